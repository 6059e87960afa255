#include "foundation/FileUtils.h"

#include "foundation/Clock.h"
#include "foundation/PathUtils.h"
#include "foundation/Translate.h"
#include "platform/FileHandles.h"
#include "platform/FolderListing.h"
#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01, in milliseconds.
constexpr int64_t UnixEpochMSecs = 11644473600000LL;
constexpr int64_t TicksPerMSec = 10000;

// Calls Transfer (a read or a write of at most Size bytes at Offset) until Count bytes are done or a call does
// nothing, so that a short count always means the end of the file, also on pipes and network or user-space file
// systems that take or hand out data in pieces.
template <typename TTransfer> int TransferFully(int Count, int& DoneCount, TTransfer Transfer)
{
    DoneCount = -1;
    if (Count < 0)
        return WinError::InvalidParameter;
    int done = 0;
    while (done < Count) {
        const ssize_t n = Transfer(done, static_cast<size_t>(Count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastWinError();
        }
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    DoneCount = done;
    return WinError::Success;
}

int ReadFully(int Handle, void* Buffer, int Count, int& ReadCount)
{
    return TransferFully(Count, ReadCount, [&](int Offset, size_t Size) {
        return ::read(Handle, static_cast<char*>(Buffer) + Offset, Size);
    });
}

int WriteFully(int Handle, const void* Buffer, int Count, int& WriteCount)
{
    return TransferFully(Count, WriteCount, [&](int Offset, size_t Size) {
        return ::write(Handle, static_cast<const char*>(Buffer) + Offset, Size);
    });
}

// Copy failures name the file and end with the system's text for the code.
[[noreturn]] void RaiseCopyError(const char* Text, const QString& Name, int Code)
{
    throw ECopyError(SafeFormat(Tr(Text), Name) + QStringLiteral(". ") + SystemErrorMsg(Code), Code);
}

// The file a copy writes. A regular file, existing or new, is written under a temporary name in its folder
// and renamed over the target only when it is complete, so that a failed copy never destroys the previous
// target. A target that exists but is not a regular file (a device or a pipe) cannot be replaced and is
// written directly.
class TCopyTarget
{
public:
    TCopyTarget() = default;
    TCopyTarget(const TCopyTarget&) = delete;
    TCopyTarget& operator=(const TCopyTarget&) = delete;

    ~TCopyTarget()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        if (!FTempName.isEmpty())
            ::unlink(QFile::encodeName(FTempName).constData());
    }

    // Existing is the status of the target when it exists, else null; SourceBits are the source's permission bits.
    int Open(const QString& Dest, const struct stat* Existing, uint32_t SourceBits)
    {
        if (Existing != nullptr && !S_ISREG(Existing->st_mode)) {
            FHandle = ::open(QFile::encodeName(Dest).constData(), O_WRONLY | O_CLOEXEC);
            return FHandle >= 0 ? WinError::Success : LastWinError();
        }
        // A link is replaced by writing its target, as a write through the link would.
        FTarget = Dest;
        if (Existing != nullptr) {
            const QString canonical = QFileInfo(Dest).canonicalFilePath();
            if (!canonical.isEmpty())
                FTarget = canonical;
        }
        const QString folder = FTarget.left(FTarget.lastIndexOf(PathDelim) + 1);
        for (;;) {
            const QString name =
                folder +
                QStringLiteral(".~qv%1.tmp").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
            FHandle = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (FHandle >= 0) {
                FTempName = name;
                break;
            }
            if (errno != EEXIST)
                return LastWinError();
        }
        // The new file keeps the permissions of the one it replaces, else it gets those of its source: never more
        // readers than the data had. Where the file system keeps no permissions of its own, its mount decides.
        (void)FileHandles::SetPermissionBits(FHandle, Existing != nullptr ? Existing->st_mode : SourceBits);
        FReplacesExisting = Existing != nullptr;
        return WinError::Success;
    }

    bool Replaces() const { return !FTempName.isEmpty(); }
    // The name under which the data lies until Commit.
    const QString& WorkName() const { return FTempName; }

    int Write(const void* Buffer, int Count, int& WriteCount) { return WriteFully(FHandle, Buffer, Count, WriteCount); }

    // Closes the file; before a rename replaces an existing file its data is flushed to the disk, so that a
    // crash leaves the old or the new content. A failure here is a failed write: network file systems report
    // delayed write errors only now.
    int Close()
    {
        int rc = 0;
        if (FReplacesExisting && ::fsync(FHandle) != 0)
            rc = LastWinError();
        if (::close(FHandle) != 0 && rc == 0)
            rc = LastWinError();
        FHandle = -1;
        return rc;
    }

    int Commit()
    {
        if (::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FTarget).constData()) != 0)
            return LastWinError();
        FTempName.clear();
        return WinError::Success;
    }

private:
    int FHandle = -1;
    QString FTarget;
    QString FTempName;
    bool FReplacesExisting = false;
};

} // namespace

EExtFileStreamError::EExtFileStreamError(const char* ResText, const QList<TFormatArg>& Args, int32_t FError)
    : EQvError(SafeFormat(Tr(ResText), Args)), FErrorCode(FError)
{
}

TExtFileStream::TExtFileStream(const QString& AFileName, uint16_t Mode, uint32_t Rights) : FFileName(AFileName)
{
    const QByteArray path = QFile::encodeName(AFileName);
    const bool create = (Mode & 0xFF00) == fmCreate || (Mode & 0xFF00) == fmCreateNew;
    int code = WinError::Success;
    if (create) {
        // Rights are the new file's permissions; none given means read and write for all, less the umask.
        const mode_t permissions = Rights != 0 ? static_cast<mode_t>(Rights & 07777) : 0666;
        const int replace = (Mode & 0xFF00) == fmCreate ? O_TRUNC : O_EXCL;
        FHandle = ::open(path.constData(), O_RDWR | O_CREAT | replace | O_CLOEXEC, permissions);
    } else if ((Mode & fmRegularNoLink) != 0) {
        code = FileHandles::OpenRegular(AFileName, false, FHandle);
    } else {
        const int access = (Mode & 3) == fmOpenWrite ? O_WRONLY : (Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
        FHandle = ::open(path.constData(), access | O_CLOEXEC);
    }
    if (FHandle < 0) {
        if (code == WinError::Success)
            code = LastWinError();
        throw EExtFileStreamError(create ? QV_TR_NOOP("Cannot create file \"%s\". %s")
                                         : QV_TR_NOOP("Cannot open file \"%s\". %s"),
                                  {ExpandFilePath(AFileName), SystemErrorMsg(code)}, code);
    }
}

TExtFileStream::TExtFileStream(int AHandle, const QString& AFileName)
    : FHandle(AHandle), FOwnsHandle(false), FFileName(AFileName)
{
}

TExtFileStream::~TExtFileStream()
{
    if (FHandle >= 0 && FOwnsHandle)
        ::close(FHandle);
}

int TExtFileStream::Read(void* Buffer, int Count, int& ReadCount)
{
    return ReadFully(FHandle, Buffer, Count, ReadCount);
}

int TExtFileStream::Write(const void* Buffer, int Count, int& WriteCount)
{
    return WriteFully(FHandle, Buffer, Count, WriteCount);
}

int TExtFileStream::Seek(int64_t Offset, int Origin, int64_t& NewPos)
{
    const int whence = Origin == 0 ? SEEK_SET : Origin == 1 ? SEEK_CUR : SEEK_END;
    NewPos = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    return NewPos < 0 ? LastWinError() : WinError::Success;
}

int64_t TExtFileStream::Size() const
{
    struct stat status;
    return ::fstat(FHandle, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

void CopyFileBuffered(const QString& Source, const QString& Dest, int Attr, int BufferSize)
{
    if (Source == Dest)
        return;
    struct stat sourceStatus;
    if (Dest.isEmpty() || ::stat(QFile::encodeName(Source).constData(), &sourceStatus) != 0 ||
        S_ISDIR(sourceStatus.st_mode))
        RaiseCopyError(QV_TR_NOOP("File not found: \"%s\""), Source, WinError::FileNotFound);

    // A buffer size of 0 or less would copy nothing; take a usual block size instead.
    std::vector<char> buffer(static_cast<size_t>(BufferSize > 0 ? BufferSize : 0x10000));
    const TFileTime time = GetLastWriteFileTime(Source);
    uint32_t attributes = static_cast<uint32_t>(Attr);
    if (Attr < 0) {
        TWin32FileAttributeData data;
        attributes =
            QueryAttributeData(Source, data, true) == WinError::Success ? data.FileAttributes : FileAttribute::Normal;
    }

    std::optional<TExtFileStream> source;
    try {
        source.emplace(Source, fmOpenRead | fmShareDenyNone);
    } catch (const EExtFileStreamError& e) {
        RaiseCopyError(QV_TR_NOOP("Error opening \"%s\""), Source, e.ErrorCode());
    }

    // Another name of the source (a link, "..", a second mount) must not be replaced by the copy: the source
    // would be emptied before it is read. The original platform refuses such a copy with a sharing violation.
    struct stat destStatus;
    const bool destExists = ::stat(QFile::encodeName(Dest).constData(), &destStatus) == 0;
    if (destExists && ::fstat(source->Handle(), &sourceStatus) == 0 && destStatus.st_dev == sourceStatus.st_dev &&
        destStatus.st_ino == sourceStatus.st_ino)
        RaiseCopyError(QV_TR_NOOP("Error creating \"%s\""), Dest, WinError::SharingViolation);
    uint32_t sourceBits = 0600;
    (void)FileHandles::PermissionBits(source->Handle(), sourceBits);

    TCopyTarget target;
    if (const int rc = target.Open(Dest, destExists ? &destStatus : nullptr, sourceBits); rc != WinError::Success)
        RaiseCopyError(QV_TR_NOOP("Error creating \"%s\""), Dest, rc);

    // Only a read of nothing ends the copy: a short read says nothing about the end of the data.
    const int size = static_cast<int>(buffer.size());
    for (;;) {
        int readCount;
        if (const int rc = source->Read(buffer.data(), size, readCount); rc != WinError::Success)
            RaiseCopyError(QV_TR_NOOP("Error reading from \"%s\""), Source, rc);
        if (readCount == 0)
            break;
        int writeCount;
        if (const int rc = target.Write(buffer.data(), readCount, writeCount); rc != WinError::Success)
            RaiseCopyError(QV_TR_NOOP("Error writing to \"%s\""), Dest, rc);
        if (writeCount < readCount)
            RaiseCopyError(QV_TR_NOOP("Error writing to \"%s\""), Dest, WinError::DiskFull);
    }
    source.reset();
    if (const int rc = target.Close(); rc != WinError::Success)
        RaiseCopyError(QV_TR_NOOP("Error writing to \"%s\""), Dest, rc);

    // A device or pipe written directly has no time or attributes of a copied file.
    if (!target.Replaces())
        return;
    if (const int rc = SetLastWriteFileTime(target.WorkName(), time, true); rc != WinError::Success)
        RaiseCopyError(QV_TR_NOOP("Error setting timestamps of \"%s\""), Dest, rc);
    if (const int rc = ApplyFileAttributes(target.WorkName(), attributes); rc != WinError::Success)
        RaiseCopyError(QV_TR_NOOP("Error setting attributes of \"%s\""), Dest, rc);
    if (const int rc = target.Commit(); rc != WinError::Success)
        RaiseCopyError(QV_TR_NOOP("Error creating \"%s\""), Dest, rc);
}

int GetFileAttributeData(const QString& Path, TWin32FileAttributeData& Data, bool FollowLink)
{
    const int rc = QueryAttributeData(Path, Data, false);
    if (rc != WinError::Success || !FollowLink || (Data.FileAttributes & FileAttribute::ReparsePoint) == 0)
        return rc;
    // A link whose target is missing reports its own data.
    QString target;
    if (!GetReparseTarget(Path, target))
        return rc;
    return QueryAttributeData(target, Data, false);
}

TFileTime GetLastWriteFileTime(const QString& Path)
{
    TWin32FileAttributeData data;
    return QueryAttributeData(Path, data, true) == WinError::Success ? data.LastWriteTime : 0;
}

int SetLastWriteFileTime(const QString& FileName, TFileTime FileTime, bool CheckTime)
{
    if (CheckTime) {
        // Both sides of the comparison are UTC, so the day of tolerance is a day.
        const QDateTime now = Clock::currentDateTimeUtc();
        QDateTime time;
        if (!FileTimeToDateTime(FileTime, time) || time > now.addDays(1))
            DateTimeToFileTime(FileTime, now);
    }
    return SetFileTimes(FileName, nullptr, FileTime, true);
}

bool FileTimeToDateTime(TFileTime FileTime, QDateTime& DateTime)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(FileTime / static_cast<uint64_t>(TicksPerMSec)) - UnixEpochMSecs, Qt::UTC);
    if (!time.isValid() || time.date().year() > 9999) {
        DateTime = Clock::currentDateTime();
        return false;
    }
    DateTime = time;
    return true;
}

void DateTimeToFileTime(TFileTime& FileTime, const QDateTime& DateTime)
{
    FileTime = 0;
    if (!DateTime.isValid())
        return;
    const qint64 msecs = QDateTime(DateTime.date(), DateTime.time(), Qt::UTC).toMSecsSinceEpoch() + UnixEpochMSecs;
    if (msecs > 0)
        FileTime = static_cast<TFileTime>(msecs) * TicksPerMSec;
}

bool GetFindData(const QString& Path, TWin32FindData& FindData)
{
    FindData = {};
    TWin32FileAttributeData data;
    if (QueryAttributeData(Path, data, false) != WinError::Success ||
        (data.FileAttributes & FileAttribute::Directory) != 0)
        return false;
    FindData.FileAttributes = data.FileAttributes;
    FindData.CreationTime = data.CreationTime;
    FindData.LastAccessTime = data.LastAccessTime;
    FindData.LastWriteTime = data.LastWriteTime;
    FindData.FileSize = data.FileSize;
    FindData.FileName = QFileInfo(Path).fileName();
    return true;
}

bool GetReparseTarget(const QString& Path, QString& Target)
{
    Target.clear();
    const QByteArray path = QFile::encodeName(Path);
    struct stat status;
    if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return false;
    const int handle = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (handle < 0)
        return false;
    const bool found = GetFileNameFromHandle(handle, Target);
    ::close(handle);
    return found;
}

bool GetFileNameFromHandle(int Handle, QString& Name)
{
    Name.clear();
    char name[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(Handle);
    const ssize_t size = ::readlink(link.constData(), name, sizeof(name));
    // Pipes and sockets have names such as "pipe:[1234]", which are no paths.
    if (size <= 0 || size >= static_cast<ssize_t>(sizeof(name)) || name[0] != '/')
        return false;
    Name = QFile::decodeName(QByteArray(name, size));
    return true;
}

bool IsEmptyDir(const QString& Dir)
{
    return !FolderListing::HasEntries(Dir);
}
