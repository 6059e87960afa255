#pragma once

// Windows file attributes and file times on Linux files.
//
// The attributes are made up from what a Linux file has: read-only is a missing write permission of the
// owner, hidden is a name starting with "." (it follows the name and cannot be set), directory comes from the
// file type and reparse point from a symbolic link. All other attributes (archive, system, temporary, ...)
// are kept as "0x<hex>" in the extended attribute "user.DOSATTRIB" where the file system allows extended
// attributes; elsewhere they are dropped. A file without any attribute reports "normal".
//
// File times are the original platform's FILETIME values: 100 ns units since 1601-01-01 UTC. The creation
// time is the birth time where the file system records one (statx), else the last-write time; it cannot be
// set.

#include <QString>
#include <cstdint>
#include <ctime>

using TFileTime = uint64_t;

namespace FileAttribute {
constexpr uint32_t ReadOnly = 0x1;
constexpr uint32_t Hidden = 0x2;
constexpr uint32_t System = 0x4;
constexpr uint32_t Directory = 0x10;
constexpr uint32_t Archive = 0x20;
constexpr uint32_t Device = 0x40;
constexpr uint32_t Normal = 0x80;
constexpr uint32_t Temporary = 0x100;
constexpr uint32_t ReparsePoint = 0x400;
constexpr uint32_t Offline = 0x1000;
constexpr uint32_t NotContentIndexed = 0x2000;
} // namespace FileAttribute

// What the original platform reports for one directory entry: attributes, the three times and the size.
struct TWin32FileAttributeData
{
    uint32_t FileAttributes = 0;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
    TFileTime LastWriteTime = 0;
    uint64_t FileSize = 0;
};

// Fills Data for Path and returns 0 or the suite's error code. With FollowLink a symbolic link reports its
// target; without, the link itself (reparse point, plus directory when it points to a folder, size 0).
int QueryAttributeData(const QString& Path, TWin32FileAttributeData& Data, bool FollowLink);

// Fills Data for the open file Handle, opened by the name Path (which decides hidden), and returns 0 or the
// suite's error code: the data of the file that was opened, whatever the name leads to meanwhile.
int QueryOpenFileData(int Handle, const QString& Path, TWin32FileAttributeData& Data);

// Sets the attributes of Path (a link is followed): read-only and the attributes kept in "user.DOSATTRIB";
// hidden, directory, reparse point and normal are ignored. Returns 0 or the suite's error code. A file system
// without extended attributes keeps only read-only and still returns 0.
int ApplyFileAttributes(const QString& Path, uint32_t Attributes);

// Sets the last-access time (when AccessTime is not null) and the last-write time of Path; with FollowLink a
// symbolic link's target, else the link itself. Works on folders too. Returns 0 or the suite's error code.
int SetFileTimes(const QString& Path, const TFileTime* AccessTime, TFileTime WriteTime, bool FollowLink);

// Sets the last-access time (when AccessTime is not null) and the last-write time of the open file Handle.
// Returns 0 or the suite's error code.
int SetOpenFileTimes(int Handle, const TFileTime* AccessTime, TFileTime WriteTime);

// Conversions between file times and the times of the system calls.
TFileTime FileTimeFromTimespec(const timespec& Time);
timespec TimespecFromFileTime(TFileTime Time);
