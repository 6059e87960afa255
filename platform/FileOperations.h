#pragma once

// Single-file operations with the original platform's semantics and error codes (platform/WinErrors.h), for
// the file transfer toolkit: a rename that never replaces an existing file, deleting one directory entry, and
// copying a file's access rights.

#include <QString>

namespace FileOperations {

// Moves OldName to NewName like the original platform's move of a file: an existing NewName is never replaced
// (183, already exists); across file systems the file is copied, verified and only then deleted. Returns 0 or
// the error code.
int RenameNoReplace(const QString& OldName, const QString& NewName);

// Deletes the directory entry Name (a link, not its target). A folder is refused with 5 (access denied).
int DeleteEntry(const QString& Name);

// Gives Dest the access rights of Source (links followed): the permission bits and the POSIX access control
// list, which stands in for a security descriptor's access list (owners are not changed). A source without such
// a list removes one that Dest has; a Dest that cannot keep the list gives 50 (not supported). Returns 0 or the
// error code.
int CopyAccessRights(const QString& Source, const QString& Dest);

} // namespace FileOperations
