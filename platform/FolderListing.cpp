/*
 * Reads folder entries through a DIR stream, dropping the two dot entries. Both ReadNames forms
 * share one loop, the plain one starting from the current directory. HasEntries runs its own loop,
 * which needs no list of names.
 */
#include "platform/FolderListing.h"

#include "platform/NativePath.h"
#include "platform/WinErrors.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsDotEntry(const char* Name)
{
    return std::strcmp(Name, ".") == 0 || std::strcmp(Name, "..") == 0;
}

} // namespace

namespace FolderListing {

int ReadNames(const QString& Folder, QStringList& Names)
{
    return ReadNames(AT_FDCWD, Folder, Names);
}

int ReadNames(int Parent, const QString& Folder, QStringList& Names)
{
    // Cleared before the open, so a failed open leaves no old names behind.
    Names.clear();
    const int handle = ::openat(Parent, NativePath(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return LastWinError();
    DIR* dir = ::fdopendir(handle);
    if (dir == nullptr) {
        // Saved first, as close may change errno.
        const int error = LastWinError();
        ::close(handle);
        return error;
    }
    int error = WinError::Success;
    while (true) {
        // readdir returns null both at the end and on failure; only a failure sets errno, so it is
        // zeroed before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            error = errno != 0 ? LastWinError() : WinError::Success;
            break;
        }
        if (!IsDotEntry(entry->d_name))
            Names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return error;
}

bool HasEntries(const QString& Folder)
{
    DIR* dir = ::opendir(NativePath(Folder).constData());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsDotEntry(entry->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace FolderListing
