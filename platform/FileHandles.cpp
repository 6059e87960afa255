#include "platform/FileHandles.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t PermissionMask = 0777;

// 0 for a regular file, else the code that refuses what Mode describes.
int RegularFileCode(mode_t Mode)
{
    if (S_ISREG(Mode))
        return WinError::Success;
    if (S_ISLNK(Mode))
        return WinError::StoppedOnSymlink;
    return S_ISDIR(Mode) ? WinError::AccessDenied : WinError::BadFileType;
}

} // namespace

int FileHandles::OpenRegular(const QString& Path, bool FollowLink, int& Handle)
{
    return OpenRegular(AT_FDCWD, Path, FollowLink, Handle);
}

int FileHandles::OpenRegular(int Folder, const QString& Name, bool FollowLink, int& Handle)
{
    Handle = -1;
    const QByteArray path = NativePath(Name);
    struct stat status;
    if (::fstatat(Folder, path.constData(), &status, FollowLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return LastWinError();
    if (const int rc = RegularFileCode(status.st_mode); rc != WinError::Success)
        return rc;
    const int handle = ::openat(Folder, path.constData(),
                                O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW));
    if (handle < 0) {
        const int err = errno;
        // The name became a link since it was looked at.
        return err == ELOOP && !FollowLink ? WinError::StoppedOnSymlink : WinErrorFromErrno(err);
    }
    // What was opened counts, not what the name showed a moment before.
    int rc = ::fstat(handle, &status) == 0 ? RegularFileCode(status.st_mode) : LastWinError();
    // Opened with no other status flag, the file loses the one that kept a FIFO from holding the open.
    if (rc == WinError::Success && ::fcntl(handle, F_SETFL, 0) != 0)
        rc = LastWinError();
    if (rc != WinError::Success) {
        ::close(handle);
        return rc;
    }
    Handle = handle;
    return WinError::Success;
}

int FileHandles::OpenBelow(const QString& Root, const QList<QByteArray>& Names, int Flags, int& Handle)
{
    constexpr int folderFlags = O_PATH | O_DIRECTORY;
    Handle = -1;
    int current = ::open(NativePath(Root).constData(), (Names.isEmpty() ? Flags : folderFlags) | O_CLOEXEC);
    if (current < 0)
        return LastWinError();
    for (qsizetype i = 0; i < Names.size(); ++i) {
        const int flags = i + 1 < Names.size() ? folderFlags : Flags;
        const int next = ::openat(current, Names[i].constData(), flags | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            int rc = LastWinError();
            struct stat status;
            if (::fstatat(current, Names[i].constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                rc = WinError::StoppedOnSymlink;
            ::close(current);
            return rc;
        }
        ::close(current);
        current = next;
    }
    Handle = current;
    return WinError::Success;
}

int FileHandles::CheckOpenedBelow(int Handle, const QString& Root, const QString& Path)
{
    const QString root = Root.endsWith(u'/') ? Root : Root + u'/';
    if (!Path.startsWith(root))
        return WinError::InvalidName;
    QList<QByteArray> folders;
    for (const QString& name : Path.sliced(root.size()).split(u'/')) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return WinError::InvalidName;
        folders.append(NativePath(name));
    }
    const QByteArray name = folders.takeLast();
    int folder = -1;
    if (const int rc = OpenBelow(Root, folders, O_PATH | O_DIRECTORY, folder); rc != WinError::Success)
        return rc;
    struct stat named;
    struct stat opened;
    int rc = WinError::Success;
    if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(Handle, &opened) != 0)
        rc = LastWinError();
    else if (S_ISLNK(named.st_mode))
        rc = WinError::StoppedOnSymlink;
    else if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        rc = WinError::SharingViolation;
    ::close(folder);
    return rc;
}

void FileHandles::Close(int Handle)
{
    if (Handle >= 0)
        ::close(Handle);
}

int FileHandles::CreateLocked(const QString& Path, int& Handle)
{
    return CreateLocked(AT_FDCWD, Path, Handle);
}

int FileHandles::CreateLocked(int Folder, const QString& Name, int& Handle)
{
    Handle = ::openat(Folder, NativePath(Name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Handle < 0)
        return LastWinError();
    Lock(Handle);
    return WinError::Success;
}

void FileHandles::Lock(int Handle)
{
    // Only a look for leftovers can hold the lock of a new file, and only for a moment. On a file system that
    // keeps no locks the file stays unlocked; there no look for leftovers finds a file unlocked either.
    while (::flock(Handle, LOCK_EX) != 0 && errno == EINTR) {
    }
}

int FileHandles::CreateUnnamed(int Folder, int& Handle)
{
    Handle = -1;
    // The file gets its name through its link in /proc; without privileges there is no other way.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    if (!procFds)
        return WinError::NotSupported;
    Handle = ::openat(Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Handle >= 0)
        return WinError::Success;
    const int err = errno;
    // Refused by the file system (or by a system that does not know the flag and took it for O_DIRECTORY).
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL ? WinError::NotSupported : WinErrorFromErrno(err);
}

QString FileHandles::UnnamedFileName(int Handle)
{
    return QStringLiteral("/proc/self/fd/%1").arg(Handle);
}

int FileHandles::LinkUnnamed(int Handle, int Folder, const QString& Name)
{
    if (::linkat(AT_FDCWD, NativePath(UnnamedFileName(Handle)).constData(), Folder, NativePath(Name).constData(),
                 AT_SYMLINK_FOLLOW) != 0)
        return LastWinError();
    return WinError::Success;
}

int FileHandles::DeleteIfUnlocked(const QString& Path, int64_t MinAgeSeconds)
{
    return DeleteIfUnlocked(AT_FDCWD, Path, MinAgeSeconds);
}

int FileHandles::DeleteIfUnlocked(int Folder, const QString& Name, int64_t MinAgeSeconds)
{
    int handle = -1;
    if (const int rc = OpenRegular(Folder, Name, false, handle); rc != WinError::Success)
        return rc;
    const QByteArray path = NativePath(Name);
    int rc = WinError::Success;
    struct stat opened;
    struct stat named;
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0 || ::fstat(handle, &opened) != 0) {
        rc = LastWinError();
    } else if (::time(nullptr) - opened.st_mtime < MinAgeSeconds) {
        rc = WinError::Busy;
    } else if (::fstatat(Folder, path.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        rc = LastWinError();
    } else if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        // Another file took the name meanwhile: it is not the one that was found unlocked.
        rc = WinError::SharingViolation;
    } else if (::unlinkat(Folder, path.constData(), 0) != 0) {
        rc = LastWinError();
    }
    Close(handle);
    return rc;
}

int FileHandles::PermissionBits(int Handle, uint32_t& Bits)
{
    struct stat status;
    if (::fstat(Handle, &status) != 0)
        return LastWinError();
    Bits = status.st_mode & PermissionMask;
    return WinError::Success;
}

int FileHandles::CopyPermissionBits(int Source, int Copy, uint32_t& Bits)
{
    struct stat source;
    if (::fstat(Source, &source) != 0)
        return LastWinError();
    return AdoptPermissionBits(source.st_mode, source.st_gid, Copy, Bits);
}

int FileHandles::AdoptPermissionBits(uint32_t SourceBits, uint32_t SourceGroup, int Copy, uint32_t& Bits)
{
    struct stat copy;
    if (::fstat(Copy, &copy) != 0)
        return LastWinError();
    Bits = SourceBits & PermissionMask;
    // AT_EMPTY_PATH: the open file itself, also one opened only as a place.
    if (copy.st_gid != SourceGroup &&
        ::fchownat(Copy, "", static_cast<uid_t>(-1), static_cast<gid_t>(SourceGroup), AT_EMPTY_PATH) != 0) {
        // The group may do no more than everybody may.
        const uint32_t others = Bits & S_IRWXO;
        Bits &= ~S_IRWXG | (others << 3);
    }
    return WinError::Success;
}

int FileHandles::SetPermissionBits(int Handle, uint32_t Bits)
{
    const mode_t mode = static_cast<mode_t>(Bits) & PermissionMask;
    if (::fchmod(Handle, mode) == 0)
        return WinError::Success;
    // A descriptor opened only as a place takes no fchmod; the link of the descriptor leads to the file itself.
    if (errno != EBADF || ::chmod(NativePath(UnnamedFileName(Handle)).constData(), mode) != 0)
        return LastWinError();
    return WinError::Success;
}

uint32_t FileHandles::DefaultPermissionBits()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return 0666 & ~mask;
        }
    }
    return 0600;
}

int FileHandles::ReplaceFile(const QString& OldName, const QString& NewName)
{
    if (::rename(QFile::encodeName(OldName).constData(), QFile::encodeName(NewName).constData()) != 0)
        return LastWinError();
    return WinError::Success;
}

int FileHandles::CopyRange(int From, int To, int64_t Count, int64_t& Copied)
{
    Copied = 0;
    for (;;) {
        const ssize_t done = ::copy_file_range(From, nullptr, To, nullptr, static_cast<size_t>(Count), 0);
        if (done >= 0) {
            Copied = done;
            return WinError::Success;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        // Kernels and file systems that cannot copy between these two files say so in several ways.
        if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF)
            return WinError::NotSupported;
        return WinErrorFromErrno(err);
    }
}

int FileHandles::Flush(int Handle)
{
    if (::fsync(Handle) != 0)
        return LastWinError();
    return WinError::Success;
}

void FileHandles::AdviseSequential(int Handle)
{
    ::posix_fadvise(Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
}
