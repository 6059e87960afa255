/*
 * Sorts a directory entry by the type bits from a single fstatat call; the path form runs through
 * the folder form.
 */
#include "platform/EntryKind.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <fcntl.h>
#include <sys/stat.h>

int QueryEntryKind(const QString& Path, TEntryKind& Kind)
{
    return QueryEntryKind(AT_FDCWD, Path, Kind);
}

int QueryEntryKind(int Folder, const QString& Name, TEntryKind& Kind)
{
    struct stat st;
    // If links were followed, one to a folder would count as Directory and a dangling one as
    // Missing.
    if (::fstatat(Folder, NativePath(Name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        Kind = TEntryKind::Missing;
        return LastWinError();
    }
    if (S_ISREG(st.st_mode))
        Kind = TEntryKind::Regular;
    else if (S_ISDIR(st.st_mode))
        Kind = TEntryKind::Directory;
    else if (S_ISLNK(st.st_mode))
        Kind = TEntryKind::Link;
    else
        Kind = TEntryKind::Special;
    return WinError::Success;
}
