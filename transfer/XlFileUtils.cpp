/*
 * Converts file times to and from Qt date-times, DOS stamps and Unix seconds, and puts the file
 * operations of the platform layer behind functions that mostly return an error code. Both
 * functions that set a file's timestamps first pass them through TimestampsToSet, which replaces
 * unusable values by the present time. Deleting with the read-only attribute cleared runs through
 * the attribute functions, which read the present attributes, change the bits and write them back
 * only if they differ. Names pass through ExtendedLengthPath, at the latest in the function that
 * needs it, and come out unchanged.
 */
#include "transfer/XlFileUtils.h"

#include "foundation/Clock.h"
#include "foundation/FileUtils.h"
#include "platform/DataStreams.h"
#include "platform/FileOperations.h"
#include "platform/WinErrors.h"

#include <QDir>

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01, in milliseconds.
constexpr int64_t UnixEpochMSecs = 11644473600000LL;
// One millisecond is 10000 ticks of 100 ns.
constexpr int64_t TicksPerMSec = 10000;

// Milliseconds to seconds, rounded half to even like the original platform's Round.
int64_t RoundMSecsToSeconds(int64_t MSecs)
{
    // Division truncates toward zero, so a negative rest is moved up to make the seconds a floor:
    // -1500 gives -1 and -500, then -2 and 500. The half then goes to the even second: -1500 gives
    // -2, 2500 gives 2 and 3500 gives 4.
    int64_t seconds = MSecs / 1000;
    int64_t rest = MSecs % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    if (rest > 500 || (rest == 500 && (seconds & 1) != 0))
        ++seconds;
    return seconds;
}

TFileTime NowFileTime()
{
    TFileTime now;
    DateTimeToFileTime(now, Clock::currentDateTimeUtc());
    return now;
}

} // namespace

QString ExtendedLengthPath(const QString& Path)
{
    return Path;
}

bool FileExistsXL(const QString& Name, bool FollowLink)
{
    TWin32FileAttributeData data;
    // Without following, a link to a folder counts as a file here, because the link itself is the
    // entry asked about.
    return QueryAttributeData(ExtendedLengthPath(Name), data, FollowLink) == WinError::Success &&
           ((data.FileAttributes & FileAttribute::Directory) == 0 ||
            (!FollowLink && (data.FileAttributes & FileAttribute::ReparsePoint) != 0));
}

QDateTime FileAgeUtc(const QString& Name)
{
    TWin32FileAttributeData data;
    QDateTime time;
    if (QueryAttributeData(Name, data, true) != WinError::Success || !FileTimeToDateTime(data.LastWriteTime, time))
        return QDateTime();
    return time;
}

int SetFileWriteTimeUtc(const QString& Name, const QDateTime& DateTime)
{
    TFileTime time;
    // This converts the moment, not the calendar fields: a local date-time is shifted to UTC by
    // its offset.
    DateTimeToFileTime(time, DateTime.toUTC());
    return SetFileTimes(Name, nullptr, time, true);
}

namespace {

// Timestamps as they are set: all now when they are not valid; with CheckTime a time that no date-time can hold or
// that lies more than one day after now becomes now.
TFileTimestamps TimestampsToSet(const TFileTimestamps& Timestamps, bool CheckTime)
{
    // Read once, so that all times replaced in one call are equal.
    const TFileTime now = NowFileTime();
    TFileTimestamps times = Timestamps;
    if (!times.Valid) {
        times.CreationTime = times.LastAccessTime = times.LastWriteTime = now;
    } else if (CheckTime) {
        // A day of tolerance for clocks that are not quite in step; both sides are UTC.
        const TFileTime limit = now + 24ULL * 3600 * 1000 * TicksPerMSec;
        // Each time is checked on its own, so a bad creation time leaves a good last-write time
        // alone. The limit lies 864,000,000,000 ticks after now: a time 23 hours ahead stays, one
        // 25 hours ahead becomes now. Old times are kept as long as a date-time can hold them.
        for (TFileTime* time : {&times.CreationTime, &times.LastAccessTime, &times.LastWriteTime}) {
            QDateTime converted;
            if (!FileTimeToDateTime(*time, converted) || *time > limit)
                *time = now;
        }
    }
    return times;
}

} // namespace

int SetFileTimestamps(const QString& Name, const TFileTimestamps& Timestamps, bool CheckTime, bool FollowLink,
                      bool SetCreation)
{
    const TFileTimestamps times = TimestampsToSet(Timestamps, CheckTime);
    return SetFileTimes(Name, SetCreation ? &times.LastAccessTime : nullptr, times.LastWriteTime, FollowLink);
}

int SetOpenFileTimestamps(int Handle, const TFileTimestamps& Timestamps, bool CheckTime, bool SetCreation)
{
    const TFileTimestamps times = TimestampsToSet(Timestamps, CheckTime);
    return SetOpenFileTimes(Handle, SetCreation ? &times.LastAccessTime : nullptr, times.LastWriteTime);
}

bool FileTimeToLocalDateTime(TFileTime FileTime, QDateTime& DateTime)
{
    QDateTime utc;
    if (!FileTimeToDateTime(FileTime, utc)) {
        // Cleared, so that a caller who ignores the result does not go on with an earlier value.
        DateTime = QDateTime();
        return false;
    }
    DateTime = utc.toLocalTime();
    return true;
}

QDateTime FileTimeToLocalDateTimeDef(TFileTime FileTime)
{
    QDateTime time;
    // 1980 is also the first year that FileTimeToDosStamp can express.
    if (!FileTimeToLocalDateTime(FileTime, time))
        time = QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime);
    return time;
}

void LocalDateTimeToFileTime(TFileTime& FileTime, const QDateTime& DateTime)
{
    if (!DateTime.isValid()) {
        FileTime = 0;
        return;
    }
    // The date-time's own zone is dropped: 12:00 marked as UTC is read as 12:00 local, which in a
    // zone two hours ahead of UTC becomes 10:00 UTC.
    DateTimeToFileTime(FileTime, QDateTime(DateTime.date(), DateTime.time(), Qt::LocalTime).toUTC());
}

uint32_t FileTimeToDosStamp(TFileTime FileTime)
{
    QDateTime local;
    if (!FileTimeToLocalDateTime(FileTime, local))
        return 0xFFFFFFFFu;
    const QDate date = local.date();
    const QTime time = local.time();
    // The year has seven bits, counted from 1980, so 1980 + 127 = 2107 is the last one that fits.
    if (date.year() < 1980 || date.year() > 2107)
        return 0xFFFFFFFFu;
    // 17 May 2024 gives 44 << 9 | 5 << 5 | 17 = 22705. The time 13:45:31 gives 13 << 11 | 45 << 5
    // | 15 = 28079; halving the seconds loses the odd one.
    const uint32_t dosDate = static_cast<uint32_t>((date.year() - 1980) << 9 | date.month() << 5 | date.day());
    const uint32_t dosTime = static_cast<uint32_t>(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
    return dosDate << 16 | dosTime;
}

int64_t DateTimeToUnixTime(const QDateTime& DateTime)
{
    // The fields are relabelled as UTC, so 12:00 local gives the seconds of 12:00 UTC in whatever
    // zone the program runs.
    return RoundMSecsToSeconds(QDateTime(DateTime.date(), DateTime.time(), Qt::UTC).toMSecsSinceEpoch());
}

int64_t FileTimeToUnixTime(TFileTime FileTime)
{
    // The cast to a signed type comes before the subtraction, so times before 1970 come out
    // negative. For example 116444736015000000 is 11644473601500 ms, less the epoch 1500 ms, which
    // rounds to 2 seconds.
    return RoundMSecsToSeconds(static_cast<int64_t>(FileTime / TicksPerMSec) - UnixEpochMSecs);
}

int CopyAlternateStreams(const QString& Source, const QString& Dest)
{
    QList<TDataStreamInfo> streams;
    if (const int rc = ReadDataStreams(ExtendedLengthPath(Source), streams); rc != WinError::Success)
        return rc;
    for (const TDataStreamInfo& stream : streams) {
        QByteArray data;
        // Each stream is held in memory as a whole. When one fails, the streams already written to
        // Dest are not taken back here.
        int rc = ReadDataStream(ExtendedLengthPath(Source), stream.Name, data);
        if (rc == WinError::Success)
            rc = WriteDataStream(ExtendedLengthPath(Dest), stream.Name, data);
        if (rc != WinError::Success)
            return rc;
    }
    return WinError::Success;
}

int CopyFilePermissions(const QString& Source, const QString& Dest)
{
    return FileOperations::CopyAccessRights(ExtendedLengthPath(Source), ExtendedLengthPath(Dest));
}

int CreateUtf8File(const QString& Name)
{
    try {
        // The constructor reports failure by an exception, which the handler below turns into the
        // returned code; Write returns its code directly.
        TExtFileStream file(ExtendedLengthPath(Name), fmCreate);
        int written = 0;
        const int rc = file.Write("\xEF\xBB\xBF", 3, written);
        if (rc != WinError::Success)
            return rc;
        // A write that succeeds but takes fewer than three bytes is reported as a full disk.
        return written == 3 ? WinError::Success : WinError::DiskFull;
    } catch (const EExtFileStreamError& e) {
        return e.ErrorCode();
    }
}

int SetFileAttrBits(const QString& Name, uint32_t Attr, bool Clear, bool FollowLink)
{
    TWin32FileAttributeData data;
    if (const int rc = QueryAttributeData(Name, data, FollowLink); rc != WinError::Success)
        return rc;
    // With attributes 0x21 and Attr 0x01, Clear gives 0x20; without Clear nothing would change.
    const uint32_t attributes = Clear ? data.FileAttributes & ~Attr : data.FileAttributes | Attr;
    // Ending here also spares an unfollowed link the not-supported error of FileSetAttrXL when its
    // bits are already as wanted.
    if (attributes == data.FileAttributes)
        return WinError::Success;
    return FileSetAttrXL(Name, attributes, FollowLink);
}

bool IsDirectory(const QString& Name)
{
    TWin32FileAttributeData data;
    return QueryAttributeData(Name, data, false) == WinError::Success &&
           (data.FileAttributes & FileAttribute::Directory) != 0;
}

bool ForceDirectoriesXL(const QString& Dir)
{
    // An empty name is refused before Qt is asked; a folder that already exists counts as success.
    return !Dir.isEmpty() && QDir().mkpath(ExtendedLengthPath(Dir));
}

int DeleteFileXL(const QString& Name, bool ClearReadOnly)
{
    if (ClearReadOnly) {
        // The link is not followed, so the attributes of a target that outlives the deletion are
        // not touched. A missing file already fails here, with the error of the attribute query.
        if (const int rc = SetFileAttrBitsXL(Name, FileAttribute::ReadOnly, true, false); rc != WinError::Success)
            return rc;
    }
    return FileOperations::DeleteEntry(ExtendedLengthPath(Name));
}

int DeleteFileIfExistsXL(const QString& Name, bool ClearReadOnly)
{
    // What FileExistsXL does not accept, such as a folder or a link whose target is gone, stays in
    // place and gives success.
    return FileExistsXL(Name, true) ? DeleteFileXL(Name, ClearReadOnly) : WinError::Success;
}

int RenameFileXL(const QString& OldName, const QString& NewName)
{
    return FileOperations::RenameNoReplace(ExtendedLengthPath(OldName), ExtendedLengthPath(NewName));
}

int FileGetAttrXL(const QString& Name, bool FollowLink)
{
    TWin32FileAttributeData data;
    // Callers must compare with -1 before testing bits, since -1 has every bit set.
    if (QueryAttributeData(ExtendedLengthPath(Name), data, FollowLink) != WinError::Success)
        return -1;
    return static_cast<int>(data.FileAttributes);
}

int FileSetAttrXL(const QString& Name, uint32_t Attr, bool FollowLink)
{
    // ApplyFileAttributes is not told whether to follow a link, so a link has to be ruled out
    // before the call.
    if (!FollowLink) {
        TWin32FileAttributeData data;
        if (const int rc = QueryAttributeData(ExtendedLengthPath(Name), data, false); rc != WinError::Success)
            return rc;
        if ((data.FileAttributes & FileAttribute::ReparsePoint) != 0)
            return WinError::NotSupported;
    }
    return ApplyFileAttributes(ExtendedLengthPath(Name), Attr);
}

int SetFileAttrBitsXL(const QString& Name, uint32_t Attr, bool Clear, bool FollowLink)
{
    return SetFileAttrBits(ExtendedLengthPath(Name), Attr, Clear, FollowLink);
}

void TFileTimestamps::SetTimeStamps(const QDateTime& CTime, const QDateTime& MTime)
{
    // Set even when CTime or MTime is invalid; LocalDateTimeToFileTime then stores 0 for that
    // time.
    Valid = true;
    LocalDateTimeToFileTime(CreationTime, CTime);
    LocalDateTimeToFileTime(LastWriteTime, MTime);
    // Must come after the last-write time has been converted, as it copies the result.
    LastAccessTime = LastWriteTime;
}
