#pragma once

// Calls on open files that the copy threads need beyond reading and writing: opening a source that must be a
// regular file, opening and checking files below a folder without following links, creating a locked file that
// must not exist yet, creating an unnamed file and naming it once it is complete, removing such files that nobody
// holds any more, the permission bits of open files, replacing
// a file by another in one step, copying data inside the kernel, and flushing a file to the disk. All return 0 or
// the suite's error code (platform/WinErrors.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace FileHandles {

// Opens the existing regular file Path for reading into Handle; the caller closes it (Close). Without
// FollowLink a symbolic link in the last part of the name is refused with 681 (stopped on a link). A folder is
// refused with 5 (access denied), anything else that is no regular file (a FIFO, a socket, a device) with 222
// (bad file type). A name that shows up as such is not even opened, since opening a device can act on it, and
// a FIFO put in its place meanwhile does not hold the caller until a writer comes.
int OpenRegular(const QString& Path, bool FollowLink, int& Handle);
// As OpenRegular, the entry Name of the open folder Folder.
int OpenRegular(int Folder, const QString& Name, bool FollowLink, int& Handle);

// Opens the entry Names (one file name each) below the folder Root with the open(2) flags Flags into Handle;
// without Names, Root itself. The caller closes it (Close). No symbolic link below Root is followed, whatever
// changes meanwhile: each folder on the way is opened from its parent's descriptor, and neither a folder nor the
// entry is taken when it is a link (681, stopped on a link). Root itself may be reached through links.
int OpenBelow(const QString& Root, const QList<QByteArray>& Names, int Flags, int& Handle);

// Checks that the open file Handle, opened by the name Path below the folder Root, is the file that Path names
// when it is looked up from Root without following a symbolic link: 0 when it is; 681 when a link lies on the way
// below Root; 32 (sharing violation) when Path names another file by now, as when a link on its way was followed
// as the file was opened and has gone again; 123 (invalid name) when Path names no entry below Root; else the
// system's code.
int CheckOpenedBelow(int Handle, const QString& Root, const QString& Path);

// Creates the empty file Path, readable and writable by its owner only, and opens it into Handle, which holds
// an exclusive lock (flock) on it until the caller closes it (Close): a file that is still being written is
// told by its lock from one that a run which ended left behind (DeleteIfUnlocked). A file system that keeps no
// locks gives a file without one. An existing entry of that name is never touched: 183 (already exists).
int CreateLocked(const QString& Path, int& Handle);
// As CreateLocked, the entry Name of the open folder Folder.
int CreateLocked(int Folder, const QString& Name, int& Handle);

// Takes the lock of CreateLocked on the open file Handle (an unnamed one, before it gets a name that a look for
// leftovers may find).
void Lock(int Handle);

// Creates an unnamed regular file in the open folder Folder, readable and writable by its owner only, and opens it
// into Handle. Nobody sees it until LinkUnnamed gives it a name, and it is gone when it is closed without one,
// also when the process is killed. 50 (not supported) where the file system makes no unnamed files or the open
// files of the process cannot be reached by name (/proc), else the system's code.
int CreateUnnamed(int Folder, int& Handle);

// The name by which the open file Handle is reached while it has none of its own.
QString UnnamedFileName(int Handle);

// Gives the unnamed open file Handle (CreateUnnamed) the name Name in the open folder Folder, in one step: 183
// (already exists) when an entry of that name exists, which is left alone.
int LinkUnnamed(int Handle, int Folder, const QString& Name);

// Deletes the regular file Path unless an open file holds a lock on it (33, lock violation) or it was written
// less than MinAgeSeconds ago (170, busy): a file is created a moment before it is locked. A link, a folder or
// a special file of that name is left alone with OpenRegular's code, and so is a file that cannot be opened for
// reading.
int DeleteIfUnlocked(const QString& Path, int64_t MinAgeSeconds);
// As DeleteIfUnlocked, the entry Name of the open folder Folder.
int DeleteIfUnlocked(int Folder, const QString& Name, int64_t MinAgeSeconds);

// Closes Handle; -1 does nothing.
void Close(int Handle);

// The read, write and execute bits of owner, group and others of the open file Handle.
int PermissionBits(int Handle, uint32_t& Bits);

// The bits that the open file Copy, a new copy of the open file Source, may get: the read, write and execute bits
// of Source. Where Copy has another group than Source (the copier's own, or that of a shared folder), other people
// may belong to it: Copy is given Source's group where the system lets it, else its group's bits are cut to
// those of others.
int CopyPermissionBits(int Source, int Copy, uint32_t& Bits);
// As CopyPermissionBits, for a source whose permission bits are SourceBits and whose group is SourceGroup.
int AdoptPermissionBits(uint32_t SourceBits, uint32_t SourceGroup, int Copy, uint32_t& Bits);

// Gives the open file Handle (a folder opened only as a place, O_PATH, too) the read, write and execute bits of
// Bits; set-user-id, set-group-id and sticky bits are never set.
int SetPermissionBits(int Handle, uint32_t Bits);

// The bits a file gets that is created with read and write permission for everybody: 0666 less the process's
// umask. The umask is read from /proc/self/status, since asking the system for it changes it for a moment for
// every thread; 0600 where it cannot be read.
uint32_t DefaultPermissionBits();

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
