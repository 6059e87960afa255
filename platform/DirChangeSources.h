#pragma once

// Where the change sources of folder watchers come from: the system's (TInotifySource) unless a test has
// installed a factory of its own.

#include "platform/DirChangeSource.h"

#include <memory>

class TDirChangeSourceFactory
{
public:
    virtual ~TDirChangeSourceFactory() = default;
    virtual std::unique_ptr<TDirChangeSource> Create() = 0;
};

class DirChangeSources
{
public:
    // A new source of the installed factory, else a TInotifySource.
    static std::unique_ptr<TDirChangeSource> Create();
    // Factory makes the sources until the returned factory is installed again; nullptr stands for the
    // system's. The caller keeps ownership.
    static TDirChangeSourceFactory* Install(TDirChangeSourceFactory* Factory);
};
