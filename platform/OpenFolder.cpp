#include "platform/OpenFolder.h"

#include "platform/FileHandles.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder Name below the open folder Parent without following a link; with Create a missing one is made
// first. 0, 681 for a link, 267 for another entry, else the system's code.
int OpenChild(int Parent, const QByteArray& Name, bool Create, int& Handle)
{
    Handle = ::openat(Parent, Name.constData(), FolderFlags);
    if (Handle < 0 && errno == ENOENT && Create) {
        // Another process may make it at the same moment: that folder is as good as ours.
        if (::mkdirat(Parent, Name.constData(), 0777) != 0 && errno != EEXIST)
            return LastWinError();
        Handle = ::openat(Parent, Name.constData(), FolderFlags);
    }
    if (Handle >= 0)
        return WinError::Success;
    const int err = errno;
    struct stat status;
    if (::fstatat(Parent, Name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            return WinError::StoppedOnSymlink;
        if (!S_ISDIR(status.st_mode))
            return WinError::Directory;
    }
    return WinErrorFromErrno(err);
}

bool SameFile(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

} // namespace

TOpenFolder::TOpenFolder(int Handle, QString Path, std::shared_ptr<const TOpenFolder> Root, QList<QByteArray> Names)
    : FHandle(Handle), FPath(std::move(Path)), FRoot(std::move(Root)), FNames(std::move(Names))
{
}

TOpenFolder::~TOpenFolder()
{
    FileHandles::Close(FHandle);
}

int TOpenFolder::OpenRoot(const QString& Path, bool Create, TPtr& Folder)
{
    Folder.reset();
    if (Path.isEmpty())
        return WinError::PathNotFound;
    if (Create)
        QDir().mkpath(Path);
    const int handle = ::open(NativePath(Path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return LastWinError();
    Folder.reset(new TOpenFolder(handle, QDir::cleanPath(Path), nullptr, {}));
    return WinError::Success;
}

int TOpenFolder::OpenPath(const QString& Path, bool Create, TPtr& Folder, QString& Failed) const
{
    return OpenBelow(Path.split(u'/', Qt::SkipEmptyParts), Create, Folder, Failed);
}

int TOpenFolder::OpenBelow(const QStringList& Names, bool Create, TPtr& Folder, QString& Failed) const
{
    Folder.reset();
    Failed.clear();
    TPtr self = shared_from_this();
    TPtr root = FRoot != nullptr ? FRoot : self;
    QList<QByteArray> names = FNames;
    QString path = FPath;
    TPtr current = self;
    for (const QString& name : Names) {
        path += u'/' + name;
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')) {
            Failed = path;
            return WinError::InvalidName;
        }
        const QByteArray native = NativePath(name);
        int handle = -1;
        if (const int rc = OpenChild(current->FHandle, native, Create, handle); rc != WinError::Success) {
            Failed = path;
            return rc;
        }
        names.append(native);
        current.reset(new TOpenFolder(handle, path, root, names));
    }
    Folder = std::move(current);
    return WinError::Success;
}

int TOpenFolder::CheckInPlace(QString& Failed) const
{
    Failed.clear();
    if (FRoot == nullptr)
        return WinError::Success;
    QString path = FRoot->FPath;
    int current = ::fcntl(FRoot->FHandle, F_DUPFD_CLOEXEC, 0);
    if (current < 0)
        return LastWinError();
    int rc = WinError::Success;
    for (const QByteArray& name : FNames) {
        path += u'/' + QFile::decodeName(name);
        int next = -1;
        rc = OpenChild(current, name, false, next);
        ::close(current);
        current = next;
        if (rc != WinError::Success)
            break;
    }
    struct stat opened;
    struct stat held;
    if (rc == WinError::Success && (::fstat(current, &opened) != 0 || ::fstat(FHandle, &held) != 0))
        rc = LastWinError();
    else if (rc == WinError::Success && !SameFile(opened, held))
        rc = WinError::SharingViolation;
    FileHandles::Close(current);
    if (rc != WinError::Success)
        Failed = rc == WinError::SharingViolation ? FPath : path;
    return rc;
}

QString TOpenFolder::PathOf(const QString& Name) const
{
    return FPath + u'/' + Name;
}

int TOpenFolder::Kind(const QString& Name, TEntryKind& Kind) const
{
    return QueryEntryKind(FHandle, Name, Kind);
}

int TOpenFolder::LastWriteTime(const QString& Name, int64_t& Msecs) const
{
    struct stat status;
    if (::fstatat(FHandle, NativePath(Name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return LastWinError();
    Msecs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return WinError::Success;
}

int TOpenFolder::CreateUnnamed(int& Handle) const
{
    return FileHandles::CreateUnnamed(FHandle, Handle);
}

int TOpenFolder::CreateLocked(const QString& Name, int& Handle) const
{
    return FileHandles::CreateLocked(FHandle, Name, Handle);
}

int TOpenFolder::LinkUnnamed(int Handle, const QString& Name) const
{
    return FileHandles::LinkUnnamed(Handle, FHandle, Name);
}

int TOpenFolder::OpenRegular(const QString& Name, int& Handle) const
{
    return FileHandles::OpenRegular(FHandle, Name, false, Handle);
}

int TOpenFolder::Rename(const QString& From, const QString& To, bool Replace) const
{
    const QByteArray from = NativePath(From);
    const QByteArray to = NativePath(To);
    if (::renameat2(FHandle, from.constData(), FHandle, to.constData(), Replace ? 0 : RENAME_NOREPLACE) == 0)
        return WinError::Success;
    int err = errno;
    if (!Replace && (err == EINVAL || err == ENOSYS || err == ENOTSUP)) {
        // A file system that cannot refuse the replacement itself: look first.
        struct stat status;
        if (::fstatat(FHandle, to.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            return WinError::AlreadyExists;
        if (::renameat(FHandle, from.constData(), FHandle, to.constData()) == 0)
            return WinError::Success;
        err = errno;
    }
    return err == EEXIST ? WinError::AlreadyExists : WinErrorFromErrno(err);
}

int TOpenFolder::Remove(const QString& Name) const
{
    if (::unlinkat(FHandle, NativePath(Name).constData(), 0) != 0)
        return LastWinError();
    return WinError::Success;
}

int TOpenFolder::ReadNames(QStringList& Names) const
{
    return FolderListing::ReadNames(FHandle, QStringLiteral("."), Names);
}

int TOpenFolder::DeleteIfUnlocked(const QString& Name, int64_t MinAgeSeconds) const
{
    return FileHandles::DeleteIfUnlocked(FHandle, Name, MinAgeSeconds);
}
