#pragma once

// A lock that one holder at a time has on a file, so that one program runs at a time on the files it stands for
// (QvWatchdog on its settings file). It is an exclusive flock on the open lock file: the kernel drops it when the
// holder closes the file or its process ends in any way, so an instance that crashed or was killed leaves no lock
// behind that would block the next start. The lock file itself stays; its presence means nothing. Programs that
// the holder starts do not inherit the lock.

#include <QString>

class TInstanceLock
{
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    TInstanceLock(TInstanceLock&& Other) noexcept;
    TInstanceLock& operator=(TInstanceLock&& Other) noexcept;

    // Takes the lock on FileName (created, readable and writable by its owner only, when missing) without waiting:
    // Success; 33 (lock violation) when another holder has it; 222 (not a regular file) for a folder, FIFO,
    // socket or device of that name; 50 (not supported) where the file system takes no locks; the error code of
    // opening or locking the file otherwise (a symbolic link of that name is not followed: 82, ELOOP). A lock held
    // before is given up first.
    int Acquire(const QString& FileName);
    void Release();
    bool Held() const { return FHandle >= 0; }

private:
    int FHandle = -1;
};

// The lock file Name that stands in the user's private runtime folder for the folder Folder, where Folder itself
// takes no lock (a read-only file system, one without lock support): named after Folder's identity (device and
// inode), so that every path to the folder gives the same lock file. Empty without a private runtime folder, or
// when Folder cannot be looked at.
QString RuntimeLockFile(const QString& Folder, const QString& Name);
