#include "platform/FolderFiles.h"

#include "platform/FileHandles.h"
#include "platform/NativePath.h"
#include "platform/OpenFolder.h"
#include "platform/WinErrors.h"
#include "platform/WriteAccess.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t PermissionMask = 0777;
constexpr mode_t OwnerReadWrite = 0600;
// Attempts at a free name for the new file; each name holds 64 random bits, so a clash means someone is at work.
constexpr int NameAttempts = 16;

// The permission bits the file Name in Folder gets: those of the regular file it replaces, else those of a new
// file; Private keeps the owner's read and write bits only. 5 for a folder of that name.
int TargetBits(int Folder, const QByteArray& Name, bool Private, mode_t& Bits)
{
    struct stat status
    {
    };
    bool replacesFile = false;
    if (::fstatat(Folder, Name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode))
            return WinError::AccessDenied;
        replacesFile = S_ISREG(status.st_mode);
    } else if (errno != ENOENT) {
        return LastWinError();
    }
    Bits = replacesFile ? status.st_mode & PermissionMask : FileHandles::DefaultPermissionBits();
    if (Private)
        Bits = replacesFile ? Bits & OwnerReadWrite : OwnerReadWrite;
    return WinError::Success;
}

int WriteAll(int Handle, const QByteArray& Bytes)
{
    const char* data = Bytes.constData();
    qsizetype left = Bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(Handle, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? LastWinError() : WinError::WriteFault;
        data += n;
        left -= n;
    }
    return WinError::Success;
}

// Creates a new file of an unused name beside Name in Folder, for its owner only, and opens it into Handle.
int CreateBeside(int Folder, const QByteArray& Name, QByteArray& TempName, int& Handle)
{
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        TempName = '.' + Name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // O_EXCL never opens an existing entry, a link included.
        Handle = ::openat(Folder, TempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          OwnerReadWrite);
        if (Handle >= 0)
            return WinError::Success;
        if (errno != EEXIST)
            return LastWinError();
    }
    return WinError::AlreadyExists;
}

// Writes Bytes as FileName through a temporary file beside it; a symbolic link of that name is kept and the file
// it points to is replaced.
int SaveFollowingLink(const QString& FileName, const QByteArray& Bytes, bool Private)
{
    QSaveFile file(FileName);
    errno = 0;
    // Unbuffered, so a write that the disk cuts short fails here instead of in a flush whose error the commit
    // would not report; the temporary file is then discarded and the old file stays.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Qt refuses a folder or a write-protected file without setting errno.
        return errno != 0 ? WinErrorFromErrno(errno) : WinError::AccessDenied;
    }
    if (Private) {
        // Set on the temporary file before it holds a byte, so that the secrets are never readable by others.
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const QFileInfo former(FileName);
        errno = 0;
        if (!file.setPermissions(former.exists() ? former.permissions() & owner : owner)) {
            file.cancelWriting();
            return errno != 0 ? WinErrorFromErrno(errno) : WinError::AccessDenied;
        }
    }
    errno = 0;
    if (file.write(Bytes) != Bytes.size() || !file.commit())
        return errno != 0 ? WinErrorFromErrno(errno) : WinError::WriteFault;
    return WinError::Success;
}

// WriteWhole in a shared place: a new file of its own name in the open folder, renamed over Path.
int WriteReplacing(const QString& Path, const QByteArray& Bytes, bool Private)
{
    const QFileInfo info(Path);
    const QByteArray name = NativePath(info.fileName());
    if (name.isEmpty())
        return WinError::InvalidName;
    TOpenFolder::TPtr open;
    if (const int rc = TOpenFolder::OpenRoot(info.path(), false, open); rc != WinError::Success)
        return rc;
    const TOpenFolder& folder = *open;
    mode_t bits = 0;
    if (const int rc = TargetBits(folder.Handle(), name, Private, bits); rc != WinError::Success)
        return rc;

    QByteArray tempName;
    int handle = -1;
    if (const int rc = CreateBeside(folder.Handle(), name, tempName, handle); rc != WinError::Success)
        return rc;
    int rc = WriteAll(handle, Bytes);
    if (rc == WinError::Success && ::fchmod(handle, bits) != 0)
        rc = LastWinError();
    if (rc == WinError::Success && ::fsync(handle) != 0)
        rc = LastWinError();
    if (::close(handle) != 0 && rc == WinError::Success)
        rc = LastWinError();
    // renameat replaces the entry itself, whatever it is, and never follows a link of that name.
    if (rc == WinError::Success &&
        ::renameat(folder.Handle(), tempName.constData(), folder.Handle(), name.constData()) != 0)
        rc = LastWinError();
    if (rc != WinError::Success)
        ::unlinkat(folder.Handle(), tempName.constData(), 0);
    return rc;
}

} // namespace

TFilePlace FolderFiles::PlaceOfFile(const QString& Path)
{
    const int folder = ::open(NativePath(QFileInfo(Path).path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return TFilePlace::Shared;
    const bool own = WriteAccess::OnlyUserMayWrite(folder);
    ::close(folder);
    return own ? TFilePlace::Own : TFilePlace::Shared;
}

int FolderFiles::WriteWhole(const QString& Path, const QByteArray& Bytes, TFilePlace Place, bool Private)
{
    return Place == TFilePlace::Shared ? WriteReplacing(Path, Bytes, Private) : SaveFollowingLink(Path, Bytes, Private);
}

int FolderFiles::OpenForAppend(const QString& Path, TFilePlace Place, int& Handle)
{
    Handle = -1;
    const QByteArray name = NativePath(Path);
    const uid_t user = ::geteuid();
    // Looked at before the open, so that a refusal names what lies there rather than a failure of the open (a
    // file of another owner would mostly give "permission denied"). A link is followed only where it can be the
    // user's own doing: in the user's own folder, which nobody else may change, and made by the user.
    struct stat entry;
    if (::lstat(name.constData(), &entry) == 0) {
        if (S_ISLNK(entry.st_mode) && (Place == TFilePlace::Shared || entry.st_uid != user))
            return WinError::StoppedOnSymlink;
        struct stat target = entry;
        if (S_ISLNK(entry.st_mode) && ::stat(name.constData(), &target) != 0) {
            // A link to a missing file: the open creates that file, as it creates a missing log.
            if (errno != ENOENT)
                return LastWinError();
        } else if (!S_ISREG(target.st_mode)) {
            return WinError::BadFileType;
        } else if (target.st_uid != user) {
            return WinError::InvalidOwner;
        }
    } else if (errno != ENOENT) {
        return LastWinError();
    }
    // Without O_NONBLOCK opening a FIFO put there meanwhile would wait for a reader.
    const int handle = ::open(name.constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                  (Place == TFilePlace::Shared ? O_NOFOLLOW : 0),
                              OwnerReadWrite);
    if (handle < 0) {
        const int err = errno;
        // A folder, a FIFO without a reader or a device without its unit: no regular file.
        if (err == EISDIR || err == ENXIO)
            return WinError::BadFileType;
        return err == ELOOP && Place == TFilePlace::Shared ? WinError::StoppedOnSymlink : WinErrorFromErrno(err);
    }
    // What was opened is looked at again: in a shared folder the entry may have been changed since.
    struct stat status;
    int rc = ::fstat(handle, &status) == 0 ? WinError::Success : LastWinError();
    if (rc == WinError::Success && !S_ISREG(status.st_mode))
        rc = WinError::BadFileType;
    if (rc == WinError::Success && status.st_uid != user)
        rc = WinError::InvalidOwner;
    // Writes to a regular file do not block; the flag only kept a FIFO from holding the open.
    if (rc == WinError::Success && ::fcntl(handle, F_SETFL, O_APPEND) != 0)
        rc = LastWinError();
    if (rc != WinError::Success) {
        ::close(handle);
        return rc;
    }
    Handle = handle;
    return WinError::Success;
}

int FolderFiles::OpenForAppend(const QString& Path, int& Handle)
{
    return OpenForAppend(Path, PlaceOfFile(Path), Handle);
}
