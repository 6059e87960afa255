#pragma once

// The file routines of the file transfer toolkit: file-time conversions, setting a file's three timestamps,
// copying a file's data streams and access rights, and the file operations that the watchdog's backup run
// uses (force folders, delete, rename, attributes, an empty UTF-8 file).
//
// Callers: the copy routine sets timestamps and copies streams and rights onto a finished copy and converts times
// for gzip headers, zip entries and encrypted files; the device copy run reads and sets last-write times; the
// watchdog's backup run creates folders, rotates versions by rename and delete and writes its log.
//
// The "XL" routines take names in the extended-length form of the original platform. Native paths have no
// such form here: ExtendedLengthPath returns a path unchanged, and the XL routines work on the names as given.
// Error codes are the suite's (platform/WinErrors.h); file times are UTC file times (platform/FileAttributes.h);
// date-times are QDateTime, where the original platform has a floating-point day count.

#include "platform/FileAttributes.h"

#include <QDateTime>
#include <QString>
#include <cstdint>

QString ExtendedLengthPath(const QString& Path);

// Whether Name exists and is not a folder; with FollowLink a link counts only when its target exists.
bool FileExistsXL(const QString& Name, bool FollowLink);

// Time conversions.

// The three times of a file as file times (UTC). Valid is false while the times are not known.
struct TFileTimestamps
{
    bool Valid = false;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
    TFileTime LastWriteTime = 0;

    void Reset() { *this = TFileTimestamps(); }
    // CTime becomes the creation time, MTime the last-access and last-write time; both are local date-times.
    void SetTimeStamps(const QDateTime& CTime, const QDateTime& MTime);
};

// The last-write time of Name (a link followed) as a UTC date-time; invalid when it cannot be read.
QDateTime FileAgeUtc(const QString& Name);
// Sets only the last-write time of Name (a file or a folder) to DateTime taken as UTC. 0 or the error code.
int SetFileWriteTimeUtc(const QString& Name, const QDateTime& DateTime);
// Sets the times of Name. Invalid Timestamps set all times to now; with CheckTime a time that no date-time can
// hold or that lies more than one day after now is replaced by now (real UTC now, from the clock). With
// FollowLink a link's target gets the times, else the link itself. With SetCreation the last-access time is set
// as well as the last-write time (a creation time cannot be set here); else only the last-write time.
// 0 or the error code.
int SetFileTimestamps(const QString& Name, const TFileTimestamps& Timestamps, bool CheckTime, bool FollowLink,
                      bool SetCreation);
// As SetFileTimestamps, for the open file Handle.
int SetOpenFileTimestamps(int Handle, const TFileTimestamps& Timestamps, bool CheckTime, bool SetCreation);
// FileTime as a local date-time; false when no date-time can hold it.
bool FileTimeToLocalDateTime(TFileTime FileTime, QDateTime& DateTime);
// As before; 1 January 1980 (local) when it cannot be converted.
QDateTime FileTimeToLocalDateTimeDef(TFileTime FileTime);
// The calendar fields of DateTime taken as local time, as a UTC file time; 0 for an invalid date-time.
void LocalDateTimeToFileTime(TFileTime& FileTime, const QDateTime& DateTime);
// The local MS-DOS date (high 16 bits) and time (low 16 bits, seconds halved) of FileTime; 0xFFFFFFFF when it
// lies outside the years 1980 to 2107.
uint32_t FileTimeToDosStamp(TFileTime FileTime);
// Seconds since 1970-01-01 of the calendar fields of DateTime (no zone conversion), rounded half to even.
int64_t DateTimeToUnixTime(const QDateTime& DateTime);
// The UTC seconds since 1970 of FileTime, rounded as DateTimeToUnixTime.
int64_t FileTimeToUnixTime(TFileTime FileTime);

// Copying a file's side data onto a copy.

// Copies every data stream of Source to Dest (platform/DataStreams.h); a source file system without streams
// has none to copy. Stops at the first failure. 0 or the error code.
int CopyAlternateStreams(const QString& Source, const QString& Dest);
// Gives Dest the access rights of Source (platform/FileOperations.h). 0 or the error code.
int CopyFilePermissions(const QString& Source, const QString& Dest);

// File operations of the watchdog's backup run.

// Creates or empties Name and writes the UTF-8 byte-order mark. 0 or the error code.
int CreateUtf8File(const QString& Name);
// Adds the attributes Attr to those of Name, or with Clear removes them; 0 when nothing changes. An entry whose
// attributes cannot be read gives that error (file not found, access denied, ...).
int SetFileAttrBits(const QString& Name, uint32_t Attr, bool Clear, bool FollowLink);
// True when Name (a link not followed) is a folder, or a link to one.
bool IsDirectory(const QString& Name);
// Creates Dir with all missing parents; true when it exists afterwards.
bool ForceDirectoriesXL(const QString& Dir);
// Deletes the file Name (a link, not its target); with ClearReadOnly its read-only attribute is cleared first
// and a failure of that is the result. 0 or the error code.
int DeleteFileXL(const QString& Name, bool ClearReadOnly);
// DeleteFileXL when Name exists (a link followed), else 0.
int DeleteFileIfExistsXL(const QString& Name, bool ClearReadOnly);
// Moves OldName to NewName; an existing NewName is not replaced (183). 0 or the error code.
int RenameFileXL(const QString& OldName, const QString& NewName);
// The attributes of Name; -1 when they cannot be read.
int FileGetAttrXL(const QString& Name, bool FollowLink);
// Sets the attributes of Name (platform/FileAttributes.h says which are kept). A link has no attributes of its
// own here: without FollowLink a link gives 50 (not supported) and its target is left alone. 0 or the error code.
int FileSetAttrXL(const QString& Name, uint32_t Attr, bool FollowLink);
int SetFileAttrBitsXL(const QString& Name, uint32_t Attr, bool Clear, bool FollowLink);
