#include "platform/WinErrors.h"

#include <cerrno>

int WinErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return WinError::Success;
    case ENOENT:
        return WinError::FileNotFound;
    case ENOTDIR:
        return WinError::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return err == EROFS ? WinError::WriteProtect : WinError::AccessDenied;
    case EBUSY:
    case ETXTBSY:
        return WinError::SharingViolation;
    case EAGAIN:
        return WinError::LockViolation;
    case ENOSPC:
    case EDQUOT:
        return WinError::DiskFull;
    case EEXIST:
        return WinError::AlreadyExists;
    case ENOTEMPTY:
        return WinError::DirNotEmpty;
    case EISDIR:
        return WinError::AccessDenied;
    case EINVAL:
        return WinError::InvalidParameter;
    case ENAMETOOLONG:
        return WinError::FilenameExcedRange;
    case EMFILE:
    case ENFILE:
        return WinError::TooManyOpenFiles;
    case ENOMEM:
        return WinError::NotEnoughMemory;
    case EXDEV:
        return WinError::NotSameDevice;
    case EIO:
        return WinError::GenFailure;
    case EBADF:
        return WinError::InvalidHandle;
    case EFBIG:
        return WinError::FileTooLarge;
    case EPIPE:
        return WinError::BrokenPipe;
    case ENOSYS:
    case EOPNOTSUPP:
        return WinError::NotSupported;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return WinError::NotReady;
    case ETIMEDOUT:
        return WinError::SemTimeout;
    case ECONNREFUSED:
        return WinError::ConnectionRefused;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return WinError::BadNetPath;
    case ECANCELED:
        return WinError::Cancelled;
    case ELOOP:
        return WinError::CannotMake;
    case ENOEXEC:
        return WinError::BadExeFormat;
    case ECHILD:
        return WinError::WaitNoChildren;
    case ESPIPE:
        return WinError::Seek;
    case ENODATA:
        return WinError::NotFound;
    case E2BIG:
    case ERANGE:
        return WinError::InsufficientBuffer;
    default:
        return WinError::GenFailure;
    }
}

int LastWinError()
{
    return WinErrorFromErrno(errno);
}
