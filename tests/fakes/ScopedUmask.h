#pragma once

// Sets the process's file-creation mask while it lives and puts the previous one back. The mask belongs to the
// whole process: hold it only where no other thread creates files.

#include <sys/stat.h>

class TScopedUmask
{
public:
    explicit TScopedUmask(mode_t Mask) : FPrevious(::umask(Mask)) {}
    ~TScopedUmask() { ::umask(FPrevious); }
    TScopedUmask(const TScopedUmask&) = delete;
    TScopedUmask& operator=(const TScopedUmask&) = delete;

private:
    mode_t FPrevious;
};
