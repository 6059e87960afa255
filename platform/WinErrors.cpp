/*
 * Translates errors between Linux errno values and the suite's codes through two hand-written
 * switch tables, one for each direction, and gives an errno's text and symbolic name. The
 * last-error routine only feeds the thread's errno into the forward table, while the reverse table
 * first strips a result-code wrapper. The tables are not exact mirrors: several errno values share
 * one code, so EPERM becomes 5 and comes back as EACCES. A change in one table therefore has to be
 * checked against the other.
 */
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
        // The three labels share this return, so the value is tested again: EROFS gives 19, EACCES
        // and EPERM give 5.
        return err == EROFS ? WinError::WriteProtect : WinError::AccessDenied;
    case EBUSY:
    case ETXTBSY:
        return WinError::SharingViolation;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it lands here too; a case label of its
    // own would be a duplicate and not compile.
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
        // Shares code 5 with EACCES, so the way back yields EACCES and the fact that the entry was
        // a folder is lost.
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
        return WinError::NoMoreItems;
    case E2BIG:
        return WinError::BadEnvironment;
    case ERANGE:
        return WinError::InsufficientBuffer;
    default:
        // An unmapped value still yields a nonzero code, so a failure is not taken for success.
        return WinError::GenFailure;
    }
}

// Call it directly after the failed call: a later library call may overwrite errno, and a
// successful one usually leaves an old value standing.
int LastWinError()
{
    return WinErrorFromErrno(errno);
}

int ErrnoOfWinError(int32_t code)
{
    const auto bits = static_cast<uint32_t>(code);
    // Compared as unsigned because a wrapped code is negative as int32_t. For example 0x80070005
    // has the upper half 0x8007, is cut to 5 and ends as EACCES; a plain 5 passes unchanged.
    if ((bits & 0xFFFF0000u) == 0x80070000u)
        code = static_cast<int32_t>(bits & 0xFFFFu);
    // Each code stands for the errno that says best what it means here: the one the mapping above gives it, and
    // for the codes the suite sets by itself the failure behind them (an entry that is no folder where one is
    // opened, a link where none is followed, a wait whose time ran out, a refused D-Bus call).
    switch (code) {
    // Its upper half is 0x8000, so the unwrapping above leaves it whole and it needs its own
    // label.
    case HResult::Abort:
    case WinError::OperationAborted:
    case WinError::Cancelled:
        return ECANCELED;
    case WinError::InvalidFunction:
        return ENOSYS;
    case WinError::FileNotFound:
        return ENOENT;
    case WinError::PathNotFound:
    case WinError::Directory:
        return ENOTDIR;
    case WinError::AccessDenied:
        return EACCES;
    case WinError::WriteProtect:
        return EROFS;
    case WinError::SharingViolation:
    case WinError::Busy:
    case WinError::CurrentDirectory:
        return EBUSY;
    case WinError::LockViolation:
    case WinError::NetworkBusy:
        return EAGAIN;
    case WinError::DiskFull:
    case WinError::HandleDiskFull:
    case WinError::DiskTooFragmented:
        return ENOSPC;
    case WinError::AlreadyExists:
    case WinError::FileExists:
        return EEXIST;
    case WinError::DirNotEmpty:
        return ENOTEMPTY;
    case WinError::InvalidParameter:
    case WinError::NotAReparsePoint:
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
    case WinError::DiskOperationFailed:
        return EIO;
    case WinError::InvalidHandle:
        return EBADF;
    case WinError::FileTooLarge:
        return EFBIG;
    case WinError::BrokenPipe:
        return EPIPE;
    case WinError::NotSupported:
    case WinError::CallNotImplemented:
        return EOPNOTSUPP;
    case WinError::NotReady:
        return ENOMEDIUM;
    case WinError::InvalidDrive:
    case WinError::DeviceNotConnected:
        return ENODEV;
    case WinError::SemTimeout:
    case WinError::Timeout:
        return ETIMEDOUT;
    case WinError::WaitTimeout:
        // One-way: the forward table has no case for ETIME, so it would come back as GenFailure.
        // EINPROGRESS, ELIBACC and ENETRESET below behave alike.
        return ETIME;
    case WinError::ConnectionRefused:
        return ECONNREFUSED;
    case WinError::BadNetPath:
    case WinError::BadNetName:
        return EHOSTUNREACH;
    case WinError::UnexpectedNetworkError:
        return ENETRESET;
    case WinError::BadExeFormat:
        return ENOEXEC;
    case WinError::WaitNoChildren:
        return ECHILD;
    case WinError::Seek:
        return ESPIPE;
    case WinError::CannotMake:
    case WinError::StoppedOnSymlink:
        return ELOOP;
    case WinError::InsufficientBuffer:
        return ERANGE;
    case WinError::BadEnvironment:
        return E2BIG;
    case WinError::NoMoreItems:
        return ENODATA;
    case WinError::IoPending:
        return EINPROGRESS;
    case WinError::ModNotFound:
        return ELIBACC;
    case WinError::PrivilegeNotHeld:
    case WinError::InvalidOwner:
        return EPERM;
    default:
        // Success ends here as well, so 0 does not tell it from a code without an errno. Passed on
        // to ErrnoText or ErrnoName, 0 gives an empty string.
        return 0;
    }
}

std::string ErrnoText(int err)
{
    // An unknown value gives "Unknown error N", which says nothing the code does not.
    if (err <= 0 || strerrorname_np(err) == nullptr)
        return {};
    char buffer[256];
    // This is the GNU strerror_r, which returns a pointer that may lead to a fixed text instead of
    // buffer. The result must be used, not buffer, and it is copied into the string before buffer
    // goes out of scope.
    return strerror_r(err, buffer, sizeof buffer);
}

std::string ErrnoName(int err)
{
    const char* name = err > 0 ? strerrorname_np(err) : nullptr;
    // The null test is needed because building a std::string from a null pointer is undefined.
    return name != nullptr ? name : std::string();
}
