/*
 * Renames, deletes and copies the access rights of single files through direct system calls,
 * turning errno into a WinError code. A rename first asks the kernel to refuse an existing target
 * in one step, and takes the longer ways only on certain errors. Copying rights reads everything
 * from the source before it changes the destination.
 */
#include "platform/FileOperations.h"

#include "platform/ShellOperations.h"
#include "platform/WinErrors.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char* const AccessAclName = "system.posix_acl_access";

} // namespace

int FileOperations::RenameNoReplace(const QString& OldName, const QString& NewName)
{
    const QByteArray oldPath = QFile::encodeName(OldName);
    const QByteArray newPath = QFile::encodeName(NewName);
    if (::renameat2(AT_FDCWD, oldPath.constData(), AT_FDCWD, newPath.constData(), RENAME_NOREPLACE) == 0)
        return WinError::Success;
    int err = errno;
    // EINVAL comes from a file system without support for the flag, ENOSYS from a kernel without
    // the call.
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // A file system that cannot refuse the replacement itself: look first.
        struct stat status;
        // lstat, so that even a link to a missing file counts as existing.
        if (::lstat(newPath.constData(), &status) == 0)
            return WinError::AlreadyExists;
        if (::rename(oldPath.constData(), newPath.constData()) == 0)
            return WinError::Success;
        // Passed on to the checks below, so an EXDEV from the plain rename still leads to the
        // copy.
        err = errno;
    }
    if (err == EEXIST)
        return WinError::AlreadyExists;
    if (err == EXDEV) {
        struct stat status;
        // EXDEV does not tell whether NewName exists, so that is looked up before copying.
        if (::lstat(newPath.constData(), &status) == 0)
            return WinError::AlreadyExists;
        return ShellOperations::MoveByCopy(OldName, NewName);
    }
    return WinErrorFromErrno(err);
}

int FileOperations::DeleteEntry(const QString& Name)
{
    if (::unlink(QFile::encodeName(Name).constData()) != 0)
        return LastWinError();
    return WinError::Success;
}

int FileOperations::CopyAccessRights(const QString& Source, const QString& Dest)
{
    const QByteArray source = QFile::encodeName(Source);
    const QByteArray dest = QFile::encodeName(Dest);
    struct stat status;
    if (::stat(source.constData(), &status) != 0)
        return LastWinError();

    QByteArray acl;
    // Size 0 asks only for the length of the list; the second call fetches it.
    ssize_t size = ::getxattr(source.constData(), AccessAclName, nullptr, 0);
    if (size > 0) {
        acl.resize(size);
        size = ::getxattr(source.constData(), AccessAclName, acl.data(), acl.size());
    }
    // ENODATA (no list) and ENOTSUP (no support for lists) count as an empty list.
    if (size < 0 && errno != ENODATA && errno != ENOTSUP)
        return LastWinError();
    // Trims to what the second call read; an empty result selects the removal below.
    acl.resize(size > 0 ? size : 0);

    // The mode first: with an access list its group bits are the list's mask, which the list then sets.
    if (::chmod(dest.constData(), status.st_mode & 07777) != 0)
        return LastWinError();
    if (!acl.isEmpty()) {
        if (::setxattr(dest.constData(), AccessAclName, acl.constData(), acl.size(), 0) != 0)
            return LastWinError();
    } else if (::removexattr(dest.constData(), AccessAclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return LastWinError();
    }
    return WinError::Success;
}
