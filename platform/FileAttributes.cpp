#include "platform/FileAttributes.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const char* const AttributeXattr = "user.DOSATTRIB";

// The attributes that only the extended attribute can carry; the others follow the file's type, mode or name.
constexpr uint32_t StoredMask = ~(FileAttribute::ReadOnly | FileAttribute::Hidden | FileAttribute::Directory |
                                  FileAttribute::Device | FileAttribute::Normal | FileAttribute::ReparsePoint);

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t UnixEpochSeconds = 11644473600LL;
constexpr int64_t TicksPerSecond = 10000000LL;

bool IsHiddenName(const QString& Path)
{
    qsizetype end = Path.size();
    while (end > 1 && Path.at(end - 1) == u'/')
        --end;
    const qsizetype start = Path.lastIndexOf(u'/', end - 1) + 1;
    const QStringView name = QStringView(Path).mid(start, end - start);
    return name.startsWith(u'.') && name != u"." && name != u"..";
}

// The attributes kept in the extended attribute whose value Value holds Size bytes (fewer than 2: none).
uint32_t ParseStoredAttributes(const char* Value, ssize_t Size)
{
    if (Size < 2 || Value[0] != '0' || (Value[1] != 'x' && Value[1] != 'X'))
        return 0;
    uint32_t result = 0;
    for (ssize_t i = 2; i < Size; ++i) {
        const char c = Value[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        result = result << 4 | static_cast<uint32_t>(digit);
    }
    return result & StoredMask;
}

uint32_t StoredAttributes(const QByteArray& Path)
{
    char value[32];
    return ParseStoredAttributes(value, getxattr(Path.constData(), AttributeXattr, value, sizeof(value) - 1));
}

// Writes the stored attributes, or removes the extended attribute when there are none. A file system or
// file type that takes no user attributes is not an error: those attributes simply are not kept.
int StoreAttributes(const QByteArray& Path, uint32_t Attributes, mode_t Mode)
{
    int rc;
    if (Attributes == 0) {
        rc = removexattr(Path.constData(), AttributeXattr);
        if (rc != 0 && errno == ENODATA)
            return WinError::Success;
    } else {
        const QByteArray value = "0x" + QByteArray::number(Attributes, 16);
        rc = setxattr(Path.constData(), AttributeXattr, value.constData(), value.size(), 0);
    }
    if (rc == 0 || errno == ENOTSUP)
        return WinError::Success;
    if (errno == EPERM && !S_ISREG(Mode) && !S_ISDIR(Mode))
        return WinError::Success; // devices, pipes and sockets take no user attributes
    return LastWinError();
}

} // namespace

TFileTime FileTimeFromTimespec(const timespec& Time)
{
    if (Time.tv_sec < -UnixEpochSeconds)
        return 0;
    const uint64_t seconds = static_cast<uint64_t>(Time.tv_sec + UnixEpochSeconds);
    if (seconds > (UINT64_MAX - TicksPerSecond) / TicksPerSecond)
        return UINT64_MAX;
    return seconds * TicksPerSecond + static_cast<uint64_t>(Time.tv_nsec / 100);
}

timespec TimespecFromFileTime(TFileTime Time)
{
    timespec result{};
    result.tv_sec = static_cast<time_t>(static_cast<int64_t>(Time / TicksPerSecond) - UnixEpochSeconds);
    result.tv_nsec = static_cast<long>(Time % TicksPerSecond) * 100;
    return result;
}

namespace {

// Data of Path from its status St; Stored gives the attributes kept in the extended attribute.
void FillAttributeData(const QString& Path, const struct statx& st, uint32_t Stored, TWin32FileAttributeData& Data)
{
    uint32_t attributes = Stored;
    if (S_ISDIR(st.stx_mode))
        attributes |= FileAttribute::Directory;
    else if (S_ISREG(st.stx_mode))
        Data.FileSize = st.stx_size;
    if ((st.stx_mode & S_IWUSR) == 0)
        attributes |= FileAttribute::ReadOnly;
    if (IsHiddenName(Path))
        attributes |= FileAttribute::Hidden;
    Data.FileAttributes = attributes != 0 ? attributes : FileAttribute::Normal;

    const auto toFileTime = [](const statx_timestamp& t) {
        return FileTimeFromTimespec(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
    };
    Data.LastWriteTime = toFileTime(st.stx_mtime);
    Data.LastAccessTime = toFileTime(st.stx_atime);
    Data.CreationTime = (st.stx_mask & STATX_BTIME) != 0 ? toFileTime(st.stx_btime) : Data.LastWriteTime;
}

} // namespace

int QueryAttributeData(const QString& Path, TWin32FileAttributeData& Data, bool FollowLink)
{
    Data = {};
    const QByteArray path = QFile::encodeName(Path);
    struct statx st;
    if (statx(AT_FDCWD, path.constData(), FollowLink ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) !=
        0)
        return LastWinError();
    if (!S_ISLNK(st.stx_mode)) {
        FillAttributeData(Path, st, StoredAttributes(path), Data);
        return WinError::Success;
    }
    FillAttributeData(Path, st, FileAttribute::ReparsePoint, Data);
    struct stat target;
    if (stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode))
        Data.FileAttributes |= FileAttribute::Directory;
    return WinError::Success;
}

int QueryOpenFileData(int Handle, const QString& Path, TWin32FileAttributeData& Data)
{
    Data = {};
    struct statx st;
    if (statx(Handle, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return LastWinError();
    char value[32];
    FillAttributeData(Path, st,
                      ParseStoredAttributes(value, fgetxattr(Handle, AttributeXattr, value, sizeof(value) - 1)), Data);
    return WinError::Success;
}

int ApplyFileAttributes(const QString& Path, uint32_t Attributes)
{
    const QByteArray path = QFile::encodeName(Path);
    struct stat st;
    if (stat(path.constData(), &st) != 0)
        return LastWinError();

    const bool readOnly = (Attributes & FileAttribute::ReadOnly) != 0;
    const mode_t mode = st.st_mode & 07777;
    const mode_t newMode = readOnly ? mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    // Writing the extended attribute needs write permission on the file, also when it is read-only already:
    // the owner's write bit is set while the attribute is stored, and the final mode applied afterwards.
    const mode_t storeMode = mode | S_IWUSR;
    if (storeMode != mode && chmod(path.constData(), storeMode) != 0)
        return LastWinError();
    const int rc = StoreAttributes(path, Attributes & StoredMask, st.st_mode);
    if (newMode != storeMode && chmod(path.constData(), newMode) != 0)
        return LastWinError();
    return rc;
}

namespace {

// The access and write times for futimens/utimensat; no AccessTime leaves the access time as it is.
using TFileTimes = std::array<timespec, 2>;
TFileTimes FileTimesToSet(const TFileTime* AccessTime, TFileTime WriteTime)
{
    TFileTimes times{};
    if (AccessTime != nullptr) {
        times[0] = TimespecFromFileTime(*AccessTime);
    } else {
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
    }
    times[1] = TimespecFromFileTime(WriteTime);
    return times;
}

} // namespace

int SetOpenFileTimes(int Handle, const TFileTime* AccessTime, TFileTime WriteTime)
{
    const TFileTimes times = FileTimesToSet(AccessTime, WriteTime);
    if (futimens(Handle, times.data()) != 0)
        return LastWinError();
    return WinError::Success;
}

int SetFileTimes(const QString& Path, const TFileTime* AccessTime, TFileTime WriteTime, bool FollowLink)
{
    const TFileTimes times = FileTimesToSet(AccessTime, WriteTime);
    if (utimensat(AT_FDCWD, NativePath(Path).constData(), times.data(), FollowLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return LastWinError();
    return WinError::Success;
}
