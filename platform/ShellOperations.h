#pragma once

#include "platform/OpenFolder.h"

#include <QString>
#include <functional>

// The file operations that the original programs leave to the shell: move, copy, delete and move to the
// trash, on single files or whole folder trees. All return 0 or the suite's error code
// (platform/WinErrors.h) and never ask anything. Missing folders of a destination are made. Symbolic links
// are moved, copied and deleted as links, never followed.
namespace ShellOperations {

// Moves Source to Dest (the full new name). A rename where possible; a folder moved onto an existing
// folder is merged into it, an existing file of the same name is replaced. Across file systems the item
// is copied, the copy verified against the source, and only then the source deleted.
int MoveItem(const QString& Source, const QString& Dest);

// The cross-file-system part of MoveItem: copy, verify, then delete Source. A failed copy or verification
// leaves Source complete; what was already copied stays at Dest.
int MoveByCopy(const QString& Source, const QString& Dest);

// Copies Source to Dest (the full new name); folders are copied with all they hold and merged into an
// existing folder, existing files replaced through a temporary name.
int CopyItem(const QString& Source, const QString& Dest);

// Told the bytes copied so far after every block of a copy; returning false stops the copy.
using TCopyProgress = std::function<bool(qint64 Bytes)>;

// Copies what the open folder Source holds into the open folder Dest as CopyItem does, and compares every file
// with its source before it gets its name. Below Dest no name is followed through a link, and a folder that is
// swapped for one meanwhile takes no more copies (platform/OpenFolder.h). Below Source the same holds for what is
// read: each folder is entered from its open parent only when it is the folder that was listed, never through a
// link (TOpenFolder::EnterFolder), and only regular files are read; a folder swapped meanwhile fails the copy
// (681 or 32) instead of copying what another user's folder holds. Progress (when given) follows the
// bytes; when it returns false the copy stops with Cancelled. What was copied before a failure or a stop stays
// in Dest. Copied receives the stamps of the entries copied as they were read (TOpenFolder::StampOf), so that
// removing the originals afterwards takes those and nothing else (TOpenFolder::RemoveStamped).
int CopyFolderVerified(const TOpenFolder& Source, const TOpenFolder& Dest, const TCopyProgress& Progress,
                       TOpenFolder::TEntryStamps& Copied);

// Deletes Source for good, a folder with all it holds, as DeleteFolderTree does; a link is deleted as a link.
// 0 or the code of the first failure.
int DeleteItem(const QString& Source);

// What DeleteFolderTree did.
using TDeleteCounts = TOpenFolder::TRemoveCounts;

// Deletes the folder Folder with everything in it and adds the deleted files and folders and the failures to
// Counts. It goes on after a failure and deletes all it can. The tree is walked through open folders
// (TOpenFolder::RemoveTree): symbolic links are deleted as links and never followed, and a folder swapped for a
// link meanwhile is not entered, so nothing outside Folder is touched. A folder that denies writing is made
// writable for its owner first, as a read-only file is deleted like any other. A Folder that is not an
// existing folder (a link to one included) is left alone; a folder that cannot be listed counts one failure
// and is left as it is.
void DeleteFolderTree(const QString& Folder, TDeleteCounts& Counts);

// Moves Source to the freedesktop trash. When the trash cannot take it the item stays where it is and
// the failure is returned: a failed move to the trash never becomes a permanent delete.
int TrashItem(const QString& Source);

} // namespace ShellOperations
