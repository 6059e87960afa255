#pragma once

// File helpers: a file stream whose reads and writes return error codes, a buffered copy of one file that
// keeps its time stamp and attributes, and small routines for file times, attributes and folders. Error codes
// are the suite's (platform/WinErrors.h); file attributes and times are those of platform/FileAttributes.h.

#include "foundation/ExtSysUtils.h"
#include "foundation/QvError.h"
#include "platform/FileAttributes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

// Open and share modes of TExtFileStream. Linux has no mandatory sharing, so the share bits are accepted and
// have no effect.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
// Added to fmOpenRead: only a regular file is opened, and not through a symbolic link in the last part of its
// name (platform/FileHandles.h, OpenRegular, tells the codes); the copy threads read their sources so.
constexpr uint16_t fmRegularNoLink = 0x0100;
// High byte 0xFF: create the file, replacing one that exists; the low byte is then the share mode.
constexpr uint16_t fmCreate = 0xFF00;
// High byte 0xFE: create a new file; an existing entry of that name is never touched (error 183, already
// exists).
constexpr uint16_t fmCreateNew = 0xFE00;

// A failure of a file stream, with the suite's error code.
class EExtFileStreamError : public EQvError
{
public:
    EExtFileStreamError(const QString& Msg, int32_t FError) : EQvError(Msg), FErrorCode(FError) {}
    // The message is the translation of ResText filled with Args.
    EExtFileStreamError(const char* ResText, const QList<TFormatArg>& Args, int32_t FError);

    int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
    int32_t FErrorCode;
};

// A failure of CopyFileBuffered.
class ECopyError : public EExtFileStreamError
{
public:
    using EExtFileStreamError::EExtFileStreamError;
};

// A file opened or created by name whose Read and Write report failures as error codes. Only the constructor
// raises (EExtFileStreamError).
class TExtFileStream
{
public:
    // Mode fmCreate (with a share mode in the low byte) creates the file, replacing an existing one, with the
    // permissions Rights (0: read and write for everybody, less the umask), fmCreateNew only a file that does not
    // exist yet; both open it for reading and writing. Any other Mode opens an existing
    // file for reading (fmOpenRead, with fmRegularNoLink only a regular file), writing (fmOpenWrite) or both
    // (fmOpenReadWrite).
    TExtFileStream(const QString& AFileName, uint16_t Mode, uint32_t Rights = 0);
    // The file AFileName, open already as AHandle, which stays the caller's to close.
    TExtFileStream(int AHandle, const QString& AFileName);
    ~TExtFileStream();
    TExtFileStream(const TExtFileStream&) = delete;
    TExtFileStream& operator=(const TExtFileStream&) = delete;

    // Reads up to Count bytes; fewer only at the end of the file. ReadCount receives the number read, -1 on
    // failure. Returns 0 or the error code.
    int Read(void* Buffer, int Count, int& ReadCount);
    // Writes Count bytes. WriteCount receives the number written (fewer than Count when the device takes no
    // more), -1 on failure. Returns 0 or the error code.
    int Write(const void* Buffer, int Count, int& WriteCount);
    // Moves the file position by Offset from the start (Origin 0), the current position (1) or the end (2);
    // NewPos receives the new position, -1 on failure. Returns 0 or the error code.
    int Seek(int64_t Offset, int Origin, int64_t& NewPos);
    // The size of the file in bytes; -1 when it cannot be read.
    int64_t Size() const;

    int Handle() const { return FHandle; }
    const QString& FileName() const { return FFileName; }

private:
    int FHandle = -1;
    bool FOwnsHandle = true;
    QString FFileName;
};

// What a directory search reports for one entry.
struct TWin32FindData
{
    uint32_t FileAttributes = 0;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
    TFileTime LastWriteTime = 0;
    uint64_t FileSize = 0;
    QString FileName; // without its folder
};

// Copies Source to Dest in blocks of BufferSize bytes and gives Dest the last-write time of Source and the
// attributes Attr (those of Source when Attr < 0). An existing Dest is replaced only once the copy is
// complete: on any failure it stays as it was. Dest naming the same file as Source through another path (a
// link) is refused; the very same name does nothing. Raises ECopyError.
void CopyFileBuffered(const QString& Source, const QString& Dest, int Attr, int BufferSize);

// Fills Data for Path; with FollowLink a symbolic link reports its target. Returns 0 or the error code.
int GetFileAttributeData(const QString& Path, TWin32FileAttributeData& Data, bool FollowLink);

// The last-write time of Path (a link is followed); 0 when it cannot be read.
TFileTime GetLastWriteFileTime(const QString& Path);

// Sets the last-write time of FileName and leaves its other times alone. With CheckTime a time that cannot
// be converted or lies more than one day in the future is replaced by the present time. Returns 0 or the
// error code.
int SetLastWriteFileTime(const QString& FileName, TFileTime FileTime, bool CheckTime);

// The calendar fields of FileTime as a date-time in UTC. A time that no date-time can hold (after the year
// 9999) gives false and the present time.
bool FileTimeToDateTime(TFileTime FileTime, QDateTime& DateTime);

// The calendar fields of DateTime, as they stand in its own time spec, as a file time (no zone conversion);
// 0 for an invalid date-time.
void DateTimeToFileTime(TFileTime& FileTime, const QDateTime& DateTime);

// True when Path is an entry that is not a folder; FindData then holds its data (a link's own).
bool GetFindData(const QString& Path, TWin32FindData& FindData);

// True when Path is a symbolic link whose target exists; Target is then the target's full path.
bool GetReparseTarget(const QString& Path, QString& Target);

// True with the full path of the file that the open file descriptor Handle refers to.
bool GetFileNameFromHandle(int Handle, QString& Name);

// True when the folder holds no entry other than "." and ".."; also true when it cannot be listed (a
// missing folder included).
bool IsEmptyDir(const QString& Dir);
