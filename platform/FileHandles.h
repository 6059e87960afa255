#pragma once

// Calls on open files that the copy threads need beyond reading and writing: opening a source that must be a
// regular file, creating a file that must not exist yet, replacing a file by another in one step, copying data
// inside the kernel, and flushing a file to the disk. All return 0 or the suite's error code
// (platform/WinErrors.h).

#include <QString>
#include <cstdint>

namespace FileHandles {

// Opens the existing regular file Path for reading into Handle; the caller closes it (Close). Without
// FollowLink a symbolic link in the last part of the name is refused with 681 (stopped on a link). A folder is
// refused with 5 (access denied), anything else that is no regular file (a FIFO, a socket, a device) with 222
// (bad file type). A name that shows up as such is not even opened, since opening a device can act on it, and
// a FIFO put in its place meanwhile does not hold the caller until a writer comes.
int OpenRegular(const QString& Path, bool FollowLink, int& Handle);

// Closes Handle; -1 does nothing.
void Close(int Handle);

// Creates the empty file Path with read and write permission for everybody, less the umask. An existing
// entry of that name is never touched: 183 (already exists).
int CreateNew(const QString& Path);

// Gives the file OldName the name NewName, replacing an existing file NewName in one step: there is no
// moment without a complete NewName. Both names must lie on one file system.
int ReplaceFile(const QString& OldName, const QString& NewName);

// Copies up to Count bytes from the position of the open file From to the position of the open file To
// inside the kernel and moves both positions on. Copied receives the bytes copied: 0 at the end of From.
// 50 (not supported) when these two files cannot be copied this way; the caller then reads and writes.
int CopyRange(int From, int To, int64_t Count, int64_t& Copied);

// Writes the data and size of the open file Handle to the disk.
int Flush(int Handle);

// Tells the system that the open file Handle is read once from start to end.
void AdviseSequential(int Handle);

} // namespace FileHandles
