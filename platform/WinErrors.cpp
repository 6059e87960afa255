#include "platform/WinErrors.h"

#include <cerrno>
#include <cstring>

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

int ErrnoOfWinError(int32_t code)
{
    const auto bits = static_cast<uint32_t>(code);
    if ((bits & 0xFFFF0000u) == 0x80070000u)
        code = static_cast<int32_t>(bits & 0xFFFFu);
    // Each code the mapping above gives stands for the errno that says best what it means here; codes that
    // the suite also sets by itself for a wider meaning (CannotMake, NotFound, InsufficientBuffer) keep
    // their own texts.
    switch (code) {
    case WinError::FileNotFound:
        return ENOENT;
    case WinError::PathNotFound:
        return ENOTDIR;
    case WinError::AccessDenied:
        return EACCES;
    case WinError::WriteProtect:
        return EROFS;
    case WinError::SharingViolation:
        return EBUSY;
    case WinError::LockViolation:
        return EAGAIN;
    case WinError::DiskFull:
    case WinError::HandleDiskFull:
        return ENOSPC;
    case WinError::AlreadyExists:
    case WinError::FileExists:
        return EEXIST;
    case WinError::DirNotEmpty:
        return ENOTEMPTY;
    case WinError::InvalidParameter:
        return EINVAL;
    case WinError::FilenameExcedRange:
    case WinError::BufferOverflow:
        return ENAMETOOLONG;
    case WinError::TooManyOpenFiles:
        return EMFILE;
    case WinError::NotEnoughMemory:
    case WinError::OutOfMemory:
        return ENOMEM;
    case WinError::NotSameDevice:
        return EXDEV;
    case WinError::GenFailure:
        return EIO;
    case WinError::InvalidHandle:
        return EBADF;
    case WinError::FileTooLarge:
        return EFBIG;
    case WinError::BrokenPipe:
        return EPIPE;
    case WinError::NotSupported:
        return EOPNOTSUPP;
    case WinError::NotReady:
        return ENOMEDIUM;
    case WinError::SemTimeout:
    case WinError::Timeout:
        return ETIMEDOUT;
    case WinError::ConnectionRefused:
        return ECONNREFUSED;
    case WinError::BadNetPath:
        return EHOSTUNREACH;
    case WinError::Cancelled:
        return ECANCELED;
    case WinError::BadExeFormat:
        return ENOEXEC;
    case WinError::WaitNoChildren:
        return ECHILD;
    case WinError::Seek:
        return ESPIPE;
    default:
        return 0;
    }
}

std::string ErrnoText(int err)
{
    // An unknown value gives "Unknown error N", which says nothing the code does not.
    if (err <= 0 || strerrorname_np(err) == nullptr)
        return {};
    char buffer[256];
    return strerror_r(err, buffer, sizeof buffer);
}

std::string ErrnoName(int err)
{
    const char* name = err > 0 ? strerrorname_np(err) : nullptr;
    return name != nullptr ? name : std::string();
}
