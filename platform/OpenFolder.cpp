#include "platform/OpenFolder.h"

#include "platform/FileHandles.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"
#include "platform/WinErrors.h"
#include "platform/WriteAccess.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder that the link Name of the open folder Parent leads to, when the link is one the user put there:
// the user owns it and only the user may write in Parent. 0; 681 for any other link; 267 when it leads to no
// folder; else the system's code (2 when it leads nowhere).
int FollowOwnLink(int Parent, const QByteArray& Name, const struct stat& Link, int& Handle)
{
    if (Link.st_uid != ::geteuid() || !WriteAccess::OnlyUserMayWrite(Parent))
        return WinError::StoppedOnSymlink;
    Handle = ::openat(Parent, Name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Handle >= 0)
        return WinError::Success;
    return errno == ENOTDIR ? WinError::Directory : LastWinError();
}

// Opens the folder Name below the open folder Parent without following a link (with FollowOwn: but for a link of
// the user's own, FollowOwnLink); with Create a missing one is made first with the bits Mode (less the umask), and
// Made tells whether it was. 0, 681 for a link, 267 for another entry, else the system's code.
int OpenChild(int Parent, const QByteArray& Name, bool Create, mode_t Mode, bool FollowOwn, int& Handle, bool& Made)
{
    Made = false;
    Handle = ::openat(Parent, Name.constData(), FolderFlags);
    if (Handle < 0 && errno == ENOENT && Create) {
        // Another process may make it at the same moment: that folder is as good as ours.
        Made = ::mkdirat(Parent, Name.constData(), Mode) == 0;
        if (!Made && errno != EEXIST)
            return LastWinError();
        Handle = ::openat(Parent, Name.constData(), FolderFlags);
    }
    if (Handle >= 0)
        return WinError::Success;
    const int err = errno;
    struct stat status;
    if (::fstatat(Parent, Name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            return FollowOwn ? FollowOwnLink(Parent, Name, status, Handle) : WinError::StoppedOnSymlink;
        if (!S_ISDIR(status.st_mode))
            return WinError::Directory;
    }
    return WinErrorFromErrno(err);
}

int OpenChild(int Parent, const QByteArray& Name, int& Handle, bool FollowOwn = false)
{
    bool made = false;
    return OpenChild(Parent, Name, false, 0, FollowOwn, Handle, made);
}

bool SameFile(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Gives the folder Handle, just made private, the access of the folder it copies.
void Adopt(int Handle, const TOpenFolder::TAccess& Access)
{
    uint32_t bits = 0;
    if (FileHandles::AdoptPermissionBits(Access.Bits, Access.Group, Handle, bits) != WinError::Success)
        return;
    // The copy gets no sticky bit, so whoever may write in a sticky source would remove others' files in the copy.
    if ((Access.Bits & S_ISVTX) != 0)
        bits &= ~static_cast<uint32_t>(S_IWGRP | S_IWOTH);
    // Its owner fills it: a read-only source folder's copy must still take the copies of its files.
    (void)FileHandles::SetPermissionBits(Handle, bits | S_IRWXU);
}

bool ValidName(const QString& Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") && !Name.contains(u'/');
}

// Enters the folder Name of the open folder Parent that a walk listed as Listed: the seam is told (Path names it),
// and the folder opened from Parent without following a link (into Folder, its status into Opened) counts only
// when it is the one that was listed. 0, 681 for a link, 267 for another entry, 32 for another folder, else the
// system's code; Folder is open (and the caller's to close) even when it was another folder.
int EnterListed(int Parent, const QByteArray& Name, const struct stat& Listed, const QString& Path, int& Folder,
                struct stat& Opened)
{
    TOpenFolder::TRemoveSteps::Tell(Path);
    int rc = OpenChild(Parent, Name, Folder);
    if (rc == WinError::Success && ::fstat(Folder, &Opened) != 0)
        rc = LastWinError();
    else if (rc == WinError::Success && !SameFile(Listed, Opened))
        rc = WinError::SharingViolation;
    return rc;
}

// What TOpenFolder::RemoveStamped removes, and where it names what it leaves; none for TOpenFolder::RemoveTree.
struct TStampFilter
{
    const TOpenFolder::TEntryStamps& Only;
    QStringList& Left;
};

// Removes the entry Name of the open folder Parent as TOpenFolder::RemoveTree does, or RemoveStamped with
// Filter; Path names it for the seam.
void RemoveEntry(int Parent, const QByteArray& Name, const QString& Path, const TStampFilter* Filter,
                 TOpenFolder::TRemoveCounts& Counts)
{
    const auto fail = [&Counts](int Code) {
        ++Counts.Errors;
        if (Counts.FirstError == WinError::Success)
            Counts.FirstError = Code;
    };
    struct stat listed;
    if (::fstatat(Parent, Name.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(LastWinError());
    if (Filter != nullptr && !Filter->Only.contains(TOpenFolder::StampOf(listed))) {
        Filter->Left.append(Path);
        return;
    }
    if (!S_ISDIR(listed.st_mode)) {
        if (::unlinkat(Parent, Name.constData(), 0) == 0)
            ++Counts.Files;
        else
            fail(LastWinError());
        return;
    }
    int folder = -1;
    struct stat opened;
    int rc = EnterListed(Parent, Name, listed, Path, folder, opened);
    const unsigned errors = Counts.Errors;
    const qsizetype left = Filter != nullptr ? Filter->Left.size() : 0;
    if (rc == WinError::Success) {
        // Entries can only be listed and removed in a folder that its owner may read and write.
        if ((opened.st_mode & S_IRWXU) != S_IRWXU)
            (void)FileHandles::SetPermissionBits(folder, opened.st_mode | S_IRWXU);
        QStringList names;
        rc = FolderListing::ReadNames(folder, QStringLiteral("."), names);
        for (const QString& name : names)
            RemoveEntry(folder, NativePath(name), Path + u'/' + name, Filter, Counts);
    }
    FileHandles::Close(folder);
    if (rc != WinError::Success)
        return fail(rc);
    // What could not be removed inside has been counted already, and what is left was named.
    if (Counts.Errors != errors || (Filter != nullptr && Filter->Left.size() != left))
        return;
    if (::unlinkat(Parent, Name.constData(), AT_REMOVEDIR) == 0)
        ++Counts.Dirs;
    else
        fail(LastWinError());
}

// Removes the entry Name of the open folder Folder for TOpenFolder::RemoveTree and RemoveStamped.
int RemoveNamed(const TOpenFolder& Folder, const QString& Name, const TStampFilter* Filter,
                TOpenFolder::TRemoveCounts& Counts)
{
    if (!ValidName(Name)) {
        ++Counts.Errors;
        if (Counts.FirstError == WinError::Success)
            Counts.FirstError = WinError::InvalidName;
    } else {
        RemoveEntry(Folder.Handle(), NativePath(Name), Folder.PathOf(Name), Filter, Counts);
    }
    return Counts.FirstError;
}

// Calls Visit with each folder above the open folder Handle, opened through "..", and its status, up to the root
// or until Visit returns false. 0, or the system's code of a folder that cannot be opened.
int WalkUp(int Handle, const std::function<bool(int Folder, const struct stat& Status)>& Visit)
{
    struct stat status;
    if (::fstat(Handle, &status) != 0)
        return LastWinError();
    int current = ::fcntl(Handle, F_DUPFD_CLOEXEC, 0);
    if (current < 0)
        return LastWinError();
    int rc = WinError::Success;
    // A bound against a loop of mounts; no tree is that deep.
    for (int depth = 0; depth < 4096; ++depth) {
        const int parent = ::openat(current, "..", FolderFlags);
        struct stat above;
        if (parent < 0 || ::fstat(parent, &above) != 0) {
            rc = LastWinError();
            FileHandles::Close(parent);
            break;
        }
        ::close(current);
        current = parent;
        if (SameFile(above, status) || !Visit(current, above))
            break;
        status = above;
    }
    FileHandles::Close(current);
    return rc;
}

// Makes the missing folders of Path one at a time, following links as the user named them, and opens the last
// into Handle. A step that fails gives its own code: the folder that could not be made says why (a read-only file
// system, no permission), where a later look at the whole path would only find it missing.
int MakePath(const QString& Path, int& Handle)
{
    Handle = -1;
    const QString clean = QDir::cleanPath(Path);
    int current = ::open(clean.startsWith(u'/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return LastWinError();
    for (const QString& name : clean.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray native = NativePath(name);
        int next = ::openat(current, native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // Another process may make it at the same moment: that folder is as good as ours.
        if (next < 0 && errno == ENOENT && (::mkdirat(current, native.constData(), 0777) == 0 || errno == EEXIST))
            next = ::openat(current, native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        ::close(current);
        if (next < 0)
            return WinErrorFromErrno(err);
        current = next;
    }
    Handle = current;
    return WinError::Success;
}

} // namespace

int TOpenFolder::ReadAccess(const QString& Path, TAccess& Access)
{
    struct stat status;
    if (::stat(NativePath(Path).constData(), &status) != 0)
        return LastWinError();
    if (!S_ISDIR(status.st_mode))
        return WinError::Directory;
    Access = {status.st_mode & 07777u, status.st_gid};
    return WinError::Success;
}

TOpenFolder::TOpenFolder(int Handle, QString Path, std::shared_ptr<const TOpenFolder> Root, QList<QByteArray> Names,
                         TLinks Links)
    : FHandle(Handle), FPath(std::move(Path)), FRoot(std::move(Root)), FNames(std::move(Names)), FLinks(Links)
{
}

TOpenFolder::~TOpenFolder()
{
    FileHandles::Close(FHandle);
}

int TOpenFolder::OpenRoot(const QString& Path, bool Create, TPtr& Folder, TLinks Links)
{
    Folder.reset();
    if (Path.isEmpty())
        return WinError::PathNotFound;
    int handle = ::open(NativePath(Path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0 && errno == ENOENT && Create) {
        if (const int rc = MakePath(Path, handle); rc != WinError::Success)
            return rc;
    }
    if (handle < 0)
        return LastWinError();
    Folder.reset(new TOpenFolder(handle, QDir::cleanPath(Path), nullptr, {}, Links));
    return WinError::Success;
}

int TOpenFolder::OpenPath(const QString& Path, bool Create, TPtr& Folder, QString& Failed,
                          const TAccessOf& AccessOf) const
{
    return OpenBelow(Path.split(u'/', Qt::SkipEmptyParts), Create, Folder, Failed, AccessOf);
}

int TOpenFolder::OpenBelow(const QStringList& Names, bool Create, TPtr& Folder, QString& Failed,
                           const TAccessOf& AccessOf) const
{
    Folder.reset();
    Failed.clear();
    TPtr self = shared_from_this();
    TPtr root = FRoot != nullptr ? FRoot : self;
    QList<QByteArray> names = FNames;
    QString path = FPath;
    TPtr current = self;
    for (qsizetype i = 0; i < Names.size(); ++i) {
        const QString& name = Names[i];
        path += u'/' + name;
        if (!ValidName(name)) {
            Failed = path;
            return WinError::InvalidName;
        }
        const QByteArray native = NativePath(name);
        // A folder that copies another one is made private and opened up once it has its group.
        const std::optional<TAccess> access = Create && AccessOf ? AccessOf(i) : std::nullopt;
        int handle = -1;
        bool made = false;
        if (const int rc = OpenChild(current->FHandle, native, Create, access ? 0700 : 0777,
                                     FLinks == TLinks::FollowOwn, handle, made);
            rc != WinError::Success) {
            Failed = path;
            return rc;
        }
        if (made && access)
            Adopt(handle, *access);
        names.append(native);
        current.reset(new TOpenFolder(handle, path, root, names, FLinks));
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
        rc = OpenChild(current, name, next, FLinks == TLinks::FollowOwn);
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

int TOpenFolder::Stamp(TEntryStamp& Stamp) const
{
    struct stat status;
    if (::fstat(FHandle, &status) != 0)
        return LastWinError();
    Stamp = StampOf(status);
    return WinError::Success;
}

bool TOpenFolder::IsOwn() const
{
    struct stat status;
    return ::fstat(FHandle, &status) == 0 && status.st_uid == ::geteuid();
}

int TOpenFolder::CheckPrivate(QString& Failed) const
{
    Failed.clear();
    const uid_t self = ::geteuid();
    struct stat status;
    if (::fstat(FHandle, &status) != 0)
        return LastWinError();
    if (status.st_uid != self || WriteAccess::OthersMayWrite(FHandle)) {
        Failed = FPath;
        return WinError::AccessDenied;
    }
    // Up through "..": the folders that hold this one now, whatever names led here.
    int rc = WinError::Success;
    const int walked = WalkUp(FHandle, [&](int Folder, const struct stat& Above) {
        const bool owned = Above.st_uid == self || Above.st_uid == 0;
        if (owned && ((Above.st_mode & S_ISVTX) != 0 || !WriteAccess::OthersMayWrite(Folder)))
            return true;
        const QString real = QFileInfo(FileHandles::UnnamedFileName(Folder)).symLinkTarget();
        Failed = real.isEmpty() ? FPath + QStringLiteral("/..") : real;
        rc = WinError::AccessDenied;
        return false;
    });
    return walked != WinError::Success ? walked : rc;
}

int TOpenFolder::Restrict(uint32_t Bits) const
{
    if (const int rc = WriteAccess::RemoveAccessLists(FHandle); rc != WinError::Success)
        return rc;
    struct stat status;
    if (::fstat(FHandle, &status) != 0)
        return LastWinError();
    return FileHandles::SetPermissionBits(FHandle, status.st_mode & Bits);
}

int TOpenFolder::LevelsBelow(const TOpenFolder& Outer, int& Levels) const
{
    Levels = -1;
    struct stat outer;
    struct stat status;
    if (::fstat(Outer.FHandle, &outer) != 0 || ::fstat(FHandle, &status) != 0)
        return LastWinError();
    if (SameFile(outer, status)) {
        Levels = 0;
        return WinError::Success;
    }
    int levels = 0;
    return WalkUp(FHandle, [&](int, const struct stat& Above) {
        ++levels;
        if (SameFile(Above, outer))
            Levels = levels;
        return Levels < 0;
    });
}

TOpenFolder::TEntryStamp TOpenFolder::StampOf(const struct stat& Status)
{
    TEntryStamp stamp{static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino)};
    if (S_ISREG(Status.st_mode)) {
        stamp.Size = Status.st_size;
        stamp.WriteTime = static_cast<int64_t>(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
    }
    return stamp;
}

int TOpenFolder::RemoveTree(const QString& Name, TRemoveCounts& Counts) const
{
    return RemoveNamed(*this, Name, nullptr, Counts);
}

int TOpenFolder::RemoveStamped(const QString& Name, const TEntryStamps& Only, TRemoveCounts& Counts,
                               QStringList& Left) const
{
    const TStampFilter filter{Only, Left};
    return RemoveNamed(*this, Name, &filter, Counts);
}

int TOpenFolder::EnterFolder(const QString& Name, TPtr& Folder) const
{
    Folder.reset();
    if (!ValidName(Name))
        return WinError::InvalidName;
    const QByteArray native = NativePath(Name);
    struct stat listed;
    if (::fstatat(FHandle, native.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0)
        return LastWinError();
    if (S_ISLNK(listed.st_mode))
        return WinError::StoppedOnSymlink;
    if (!S_ISDIR(listed.st_mode))
        return WinError::Directory;
    int handle = -1;
    struct stat opened;
    if (const int rc = EnterListed(FHandle, native, listed, PathOf(Name), handle, opened); rc != WinError::Success) {
        FileHandles::Close(handle);
        return rc;
    }
    QList<QByteArray> names = FNames;
    names.append(native);
    Folder.reset(
        new TOpenFolder(handle, PathOf(Name), FRoot != nullptr ? FRoot : shared_from_this(), names, TLinks::Never));
    return WinError::Success;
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
