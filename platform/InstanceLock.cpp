#include "platform/InstanceLock.h"

#include "platform/KnownFolders.h"
#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TInstanceLock::~TInstanceLock()
{
    Release();
}

TInstanceLock::TInstanceLock(TInstanceLock&& Other) noexcept : FHandle(std::exchange(Other.FHandle, -1)) {}

TInstanceLock& TInstanceLock::operator=(TInstanceLock&& Other) noexcept
{
    if (this != &Other) {
        Release();
        FHandle = std::exchange(Other.FHandle, -1);
    }
    return *this;
}

int TInstanceLock::Acquire(const QString& FileName)
{
    Release();
    // Not blocking: a FIFO put in the file's place must not hold the start up.
    const int handle =
        ::open(NativePath(FileName).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    // A folder, a socket or a device without its unit of that name cannot be opened as a file.
    if (handle < 0)
        return errno == EISDIR || errno == ENXIO ? WinError::BadFileType : WinErrorFromErrno(errno);
    // A FIFO or a device of that name would take the lock as well, and another program might use it.
    struct stat status;
    const int kind = ::fstat(handle, &status) != 0 ? LastWinError()
                     : S_ISREG(status.st_mode)     ? WinError::Success
                                                   : WinError::BadFileType;
    if (kind != WinError::Success) {
        ::close(handle);
        return kind;
    }
    int rc = 0;
    while ((rc = ::flock(handle, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        ::close(handle);
        if (err == EWOULDBLOCK)
            return WinError::LockViolation;
        return err == ENOLCK ? WinError::NotSupported : WinErrorFromErrno(err);
    }
    FHandle = handle;
    return WinError::Success;
}

void TInstanceLock::Release()
{
    if (FHandle >= 0)
        ::close(std::exchange(FHandle, -1));
}

QString RuntimeLockFile(const QString& Folder, const QString& Name)
{
    const QString runtime = PrivateRuntimeFolder();
    struct stat status
    {
    };
    if (runtime.isEmpty() || ::stat(NativePath(Folder).constData(), &status) != 0)
        return QString();
    return runtime +
           QStringLiteral("/qv-%1-%2-").arg(quint64(status.st_dev), 0, 16).arg(quint64(status.st_ino), 0, 16) + Name;
}
