#include "platform/FileHandles.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    Handle = -1;
    const QByteArray path = NativePath(Path);
    struct stat status;
    if ((FollowLink ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status)) != 0)
        return LastWinError();
    if (const int rc = RegularFileCode(status.st_mode); rc != WinError::Success)
        return rc;
    const int handle =
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW));
    if (handle < 0) {
        const int err = errno;
        // The name became a link since it was looked at.
        return err == ELOOP && !FollowLink ? WinError::StoppedOnSymlink : WinErrorFromErrno(err);
    }
    // What was opened counts, not what the name showed a moment before.
    int rc = ::fstat(handle, &status) == 0 ? RegularFileCode(status.st_mode) : LastWinError();
    if (rc == WinError::Success && ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0)
        rc = LastWinError();
    if (rc != WinError::Success) {
        ::close(handle);
        return rc;
    }
    Handle = handle;
    return WinError::Success;
}

void FileHandles::Close(int Handle)
{
    if (Handle >= 0)
        ::close(Handle);
}

int FileHandles::CreateNew(const QString& Path)
{
    const int handle = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0)
        return LastWinError();
    ::close(handle);
    return WinError::Success;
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
