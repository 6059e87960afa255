#include "platform/ShellOperations.h"

#include "platform/FileHandles.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShellOperations {
namespace {

QString Child(const QString& Folder, const QString& Name)
{
    return Folder + u'/' + Name;
}

int Lstat(const QString& Path, struct stat& St)
{
    return ::lstat(NativePath(Path).constData(), &St) == 0 ? WinError::Success : LastWinError();
}

int WriteAll(int Fd, const char* Data, ssize_t Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, static_cast<size_t>(Size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastWinError();
        Data += n;
        Size -= n;
    }
    return WinError::Success;
}

ssize_t ReadSome(int Fd, char* Buffer, size_t Size)
{
    ssize_t n;
    do
        n = ::read(Fd, Buffer, Size);
    while (n < 0 && errno == EINTR);
    return n;
}

// Reads until Size bytes are in Buffer or the file ends; -1 on a read error.
ssize_t ReadFull(int Fd, char* Buffer, size_t Size)
{
    size_t done = 0;
    while (done < Size) {
        const ssize_t n = ReadSome(Fd, Buffer + done, Size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Compares the whole contents of two open files from their starts.
int CompareContents(int A, int B)
{
    if (::lseek(A, 0, SEEK_SET) < 0 || ::lseek(B, 0, SEEK_SET) < 0)
        return LastWinError();
    constexpr size_t BlockSize = 64 * 1024;
    QByteArray a(BlockSize, Qt::Uninitialized);
    QByteArray b(BlockSize, Qt::Uninitialized);
    while (true) {
        const ssize_t na = ReadFull(A, a.data(), BlockSize);
        const ssize_t nb = ReadFull(B, b.data(), BlockSize);
        if (na < 0 || nb < 0)
            return LastWinError();
        if (na != nb || std::memcmp(a.constData(), b.constData(), static_cast<size_t>(na)) != 0)
            return WinError::Crc;
        if (na == 0)
            return WinError::Success;
    }
}

// The bytes of a copy so far and whom to tell, and the stamps of the entries it read.
struct TCopyCount
{
    const TCopyProgress& Progress;
    TOpenFolder::TEntryStamps& Copied;
    qint64 Bytes = 0;
};

// A new name for the temporary file of the copy Name.
QString TempNameFor(const QString& Name)
{
    return u'.' + Name + u'.' + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// Copies the regular file Name of the open folder From into a temporary file beside the entry Name of the open
// folder Dest and renames it to Name only when it is complete (and, with Verify, equal to the source), so an
// existing Name is never left half written. The source is opened without following a link and read only when it
// is a regular file; the copy takes the bits and times of what was opened. A folder that is no longer where it was
// opened takes no copy.
int CopyFile(const TOpenFolder& From, const TOpenFolder& Dest, const QString& Name, bool Verify, TCopyCount* Count)
{
    int in = -1;
    if (const int error = From.OpenRegular(Name, in))
        return error;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int error = LastWinError();
        ::close(in);
        return error;
    }
    QString temp;
    int out = -1;
    int error = WinError::AlreadyExists;
    while (error == WinError::AlreadyExists) {
        temp = TempNameFor(Name);
        error = Dest.CreateLocked(temp, out);
    }
    if (error != 0) {
        ::close(in);
        return error;
    }

    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (error == 0) {
        const ssize_t n = ReadSome(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0)
            error = LastWinError();
        if (n <= 0)
            break;
        error = WriteAll(out, buffer.constData(), n);
        if (error == 0 && Count != nullptr && Count->Progress) {
            Count->Bytes += n;
            if (!Count->Progress(Count->Bytes))
                error = WinError::Cancelled;
        }
    }
    // Never more readers than the source has: a copy in a folder of another group gets no more for its group.
    uint32_t bits = 0;
    if (error == 0)
        error = FileHandles::AdoptPermissionBits(st.st_mode, st.st_gid, out, bits);
    if (error == 0)
        error = FileHandles::SetPermissionBits(out, bits);
    if (error == 0 && ::fsync(out) != 0)
        error = LastWinError();
    if (error == 0 && Verify)
        error = CompareContents(in, out);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (error == 0 && ::futimens(out, times) != 0)
        error = LastWinError();
    if (::close(out) != 0 && error == 0)
        error = LastWinError();
    ::close(in);
    QString failed;
    if (error == 0)
        error = Dest.CheckInPlace(failed);
    if (error == 0)
        error = Dest.Rename(temp, Name, true);
    if (error != 0)
        (void)Dest.Remove(temp);
    else if (Count != nullptr)
        Count->Copied.insert(TOpenFolder::StampOf(st));
    return error;
}

// Copies the symbolic link Name of the open folder From as a link.
int CopySymlink(const TOpenFolder& From, const TOpenFolder& Dest, const QString& Name)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n =
        ::readlinkat(From.Handle(), NativePath(Name).constData(), target.data(), static_cast<size_t>(target.size()));
    if (n < 0)
        return LastWinError();
    target.truncate(n);
    TEntryKind kind = TEntryKind::Missing;
    if (Dest.Kind(Name, kind) == 0 && kind != TEntryKind::Directory) {
        if (const int error = Dest.Remove(Name))
            return error;
    }
    return ::symlinkat(target.constData(), Dest.Handle(), NativePath(Name).constData()) == 0 ? WinError::Success
                                                                                             : LastWinError();
}

// Copies the entry Name of the open folder From to the entry DestName of the open folder Dest; a folder is merged
// into a folder of that name, never into one reached through a link. The source is read through open folders as
// the recursive removal walks them (TOpenFolder::EnterFolder): a folder swapped for a link, or for another folder,
// after it was listed is not entered, and the copy fails.
int CopyTree(const TOpenFolder& From, const QString& Name, const TOpenFolder& Dest, const QString& DestName,
             bool Verify, TCopyCount* Count = nullptr)
{
    TEntryKind source = TEntryKind::Missing;
    if (const int error = From.Kind(Name, source))
        return error;
    if (source == TEntryKind::Regular)
        return CopyFile(From, Dest, Name, Verify, Count);
    if (source == TEntryKind::Link) {
        // The link's stamp is taken before its copy, so that a link swapped meanwhile is not taken for the one copied.
        struct stat link;
        if (Count != nullptr && ::fstatat(From.Handle(), NativePath(Name).constData(), &link, AT_SYMLINK_NOFOLLOW) != 0)
            return LastWinError();
        const int error = CopySymlink(From, Dest, Name);
        if (error == 0 && Count != nullptr)
            Count->Copied.insert(TOpenFolder::StampOf(link));
        return error;
    }
    if (source != TEntryKind::Directory)
        return WinError::NotSupported;
    TOpenFolder::TPtr sourceFolder;
    if (const int error = From.EnterFolder(Name, sourceFolder))
        return error;
    struct stat st;
    if (::fstat(sourceFolder->Handle(), &st) != 0)
        return LastWinError();

    TEntryKind kind = TEntryKind::Missing;
    (void)Dest.Kind(DestName, kind);
    const bool created = kind == TEntryKind::Missing;
    if (created && ::mkdirat(Dest.Handle(), NativePath(DestName).constData(), 0700) != 0)
        return LastWinError();
    TOpenFolder::TPtr folder;
    QString failed;
    if (const int error = Dest.OpenBelow({DestName}, false, folder, failed))
        return error == WinError::Directory ? WinError::AlreadyExists : error;
    QStringList names;
    if (const int error = sourceFolder->ReadNames(names))
        return error;
    for (const QString& name : names) {
        if (const int error = CopyTree(*sourceFolder, name, *folder, name, Verify, Count))
            return error;
    }
    if (created) {
        // The folder is reached through the link of its open descriptor, never by its name again. It gets its
        // source's bits only now, so that a read-only source folder's copy could be filled.
        uint32_t bits = 0;
        if (const int error = FileHandles::AdoptPermissionBits(st.st_mode, st.st_gid, folder->Handle(), bits);
            error != 0)
            return error;
        if (const int error = FileHandles::SetPermissionBits(folder->Handle(), bits); error != 0)
            return error;
        const QByteArray self = NativePath(FileHandles::UnnamedFileName(folder->Handle()));
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, self.constData(), times, 0) != 0)
            return LastWinError();
    }
    if (Count != nullptr)
        Count->Copied.insert(TOpenFolder::StampOf(st));
    return WinError::Success;
}

// Copies Source to the full name Dest; the folders that hold them are taken as named.
int CopyTreeTo(const QString& Source, const QString& Dest, bool Verify, TCopyCount* Count = nullptr)
{
    const QFileInfo source(QDir::cleanPath(Source));
    const QFileInfo dest(Dest);
    TOpenFolder::TPtr from;
    if (const int error = TOpenFolder::OpenRoot(source.path(), false, from))
        return error;
    TOpenFolder::TPtr folder;
    if (const int error = TOpenFolder::OpenRoot(dest.absolutePath(), false, folder))
        return error;
    return CopyTree(*from, source.fileName(), *folder, dest.fileName(), Verify, Count);
}

// Removes the item Path with all it holds from its open folder (TOpenFolder::RemoveTree), adding to Counts; the
// folder that holds it is taken as named. 0 or the code of the first failure.
int DeleteTree(const QString& Path, TDeleteCounts& Counts)
{
    const QFileInfo item(QDir::cleanPath(Path));
    TOpenFolder::TPtr folder;
    if (const int error = TOpenFolder::OpenRoot(item.path(), false, folder))
        return error;
    return folder->RemoveTree(item.fileName(), Counts);
}

int DeleteTree(const QString& Path)
{
    TDeleteCounts counts;
    return DeleteTree(Path, counts);
}

// Copying a folder into itself would never end.
bool LiesInside(const QString& Dest, const QString& Source)
{
    const QString source = QDir::cleanPath(QFileInfo(Source).absoluteFilePath());
    const QString dest = QDir::cleanPath(QFileInfo(Dest).absoluteFilePath());
    return dest == source || dest.startsWith(source + u'/');
}

// The shell makes missing folders of a destination; when that fails, the operation reports why.
void MakeParentFolder(const QString& Dest)
{
    QDir().mkpath(QFileInfo(Dest).absolutePath());
}

} // namespace

int MoveItem(const QString& Source, const QString& Dest)
{
    struct stat st;
    if (const int error = Lstat(Source, st))
        return error;
    MakeParentFolder(Dest);
    if (::rename(NativePath(Source).constData(), NativePath(Dest).constData()) == 0)
        return WinError::Success;
    const int err = errno;
    if (err == EXDEV)
        return MoveByCopy(Source, Dest);

    // A folder moved onto a folder that already holds something: move its items one by one into it.
    struct stat destSt;
    if ((err == ENOTEMPTY || err == EEXIST) && S_ISDIR(st.st_mode) && Lstat(Dest, destSt) == 0 &&
        S_ISDIR(destSt.st_mode)) {
        QStringList names;
        if (const int error = FolderListing::ReadNames(Source, names))
            return error;
        for (const QString& name : names) {
            if (const int error = MoveItem(Child(Source, name), Child(Dest, name)))
                return error;
        }
        return ::rmdir(NativePath(Source).constData()) == 0 ? WinError::Success : LastWinError();
    }
    return WinErrorFromErrno(err);
}

int MoveByCopy(const QString& Source, const QString& Dest)
{
    if (LiesInside(Dest, Source))
        return WinError::InvalidParameter;
    MakeParentFolder(Dest);
    if (const int error = CopyTreeTo(Source, Dest, true))
        return error;
    return DeleteTree(Source);
}

int CopyItem(const QString& Source, const QString& Dest)
{
    if (LiesInside(Dest, Source))
        return WinError::InvalidParameter;
    MakeParentFolder(Dest);
    return CopyTreeTo(Source, Dest, false);
}

int CopyFolderVerified(const TOpenFolder& Source, const TOpenFolder& Dest, const TCopyProgress& Progress,
                       TOpenFolder::TEntryStamps& Copied)
{
    QStringList names;
    if (const int error = Source.ReadNames(names))
        return error;
    TCopyCount count{Progress, Copied};
    for (const QString& name : names) {
        if (const int error = CopyTree(Source, name, Dest, name, true, &count))
            return error;
    }
    return WinError::Success;
}

int DeleteItem(const QString& Source)
{
    return DeleteTree(Source);
}

void DeleteFolderTree(const QString& Folder, TDeleteCounts& Counts)
{
    TEntryKind kind = TEntryKind::Missing;
    if (QueryEntryKind(Folder, kind) == WinError::Success && kind == TEntryKind::Directory)
        (void)DeleteTree(Folder, Counts);
}

int TrashItem(const QString& Source)
{
    struct stat st;
    if (const int error = Lstat(Source, st))
        return error;
    // QFile::moveToTrash takes a home trash that it cannot make for the current folder and moves the item
    // there; so the home trash is made first, and without one nothing is moved.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir().mkpath(dataHome))
        return WinError::PathNotFound;
    for (const QString& dir :
         {QStringLiteral("/Trash"), QStringLiteral("/Trash/files"), QStringLiteral("/Trash/info")}) {
        if (::mkdir(NativePath(dataHome + dir).constData(), 0700) != 0 && errno != EEXIST)
            return LastWinError();
    }
    // The trash reports no reason; the usual one is a file system whose trash folder cannot be made.
    return QFile::moveToTrash(Source) ? WinError::Success : WinError::AccessDenied;
}

} // namespace ShellOperations
