#include "platform/EntryKind.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <sys/stat.h>

int QueryEntryKind(const QString& Path, TEntryKind& Kind)
{
    struct stat st;
    if (::lstat(NativePath(Path).constData(), &st) != 0) {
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
