#include "platform/FileHandles.h"

#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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
