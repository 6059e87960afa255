#pragma once

// What a folder watcher's worker has read and the main thread has not taken yet. A flood of changes (a folder
// renamed back and forth, a program rewriting the same files) must neither grow the memory without end nor
// bury the main thread under calls, so the changes are merged by name: a name changed many times is handed on
// once, with what its changes amount to, at the place where it first came. At most Limit names are kept; the
// changes beyond them are dropped and their folders are to be read again instead, as after an overflow of the
// system's own queue. Those folders are kept as few as cover them all, at most MaxRescanFolders; beyond that the
// whole watched tree is read again.
//
// Not thread-safe: the watcher guards it with its lock.

#include "platform/DirChangeSource.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace QvWatchdog {

class TChangeHandOff
{
public:
    static constexpr qsizetype DefaultLimit = 10000;
    static constexpr qsizetype MaxRescanFolders = 32;

    explicit TChangeHandOff(qsizetype Limit = DefaultLimit) : FLimit(Limit) {}

    // What the main thread takes at once.
    struct TBatch
    {
        QList<TDirChange> Changes;
        // Folders to read again, relative to the watched one with "/" between sub-folders; "" is the watched
        // folder itself. Each one holds none of the others.
        QStringList Rescan;
        bool IsEmpty() const { return Changes.isEmpty() && Rescan.isEmpty(); }
    };

    void Add(const TDirChange& Change);
    bool IsEmpty() const { return FBatch.IsEmpty(); }
    // Hands out what was added since the last Take and starts anew.
    TBatch Take();

private:
    void AddRescan(const QString& Folder);

    qsizetype FLimit;
    TBatch FBatch;
    // The place in FBatch.Changes of each name, and of each fault by its kind and folder.
    QHash<QString, qsizetype> FPlaces;
};

} // namespace QvWatchdog
