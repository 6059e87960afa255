#pragma once

// Small whole files and logs that the suite keeps in folders other people may write: a backup folder, a
// destination, a device, a shared job or log folder, the temporary folder. Someone who can write there can put a
// symbolic link where the suite will write next and so have the user's file replaced by ours. A whole file
// there is therefore written as a new file in the open folder and renamed into place, so that a link of its name
// is replaced and never followed; a log is opened without following a link; and a file is read without following
// one either. All return 0 or the suite's error code (platform/WinErrors.h).

#include <QByteArray>
#include <QString>

// Where a file lies, which decides whether a symbolic link of its name is followed.
enum class TFilePlace {
    // A folder of the user's own (the settings folder): a link of the file's name is followed, since people keep
    // their configuration in linked files.
    Own,
    // A folder others may write: a link of the file's name is neither read nor written through.
    Shared,
};

namespace FolderFiles {

// The place of the file Path by the folder that holds it: Own when that folder (reached through links, as the
// user named it) belongs to the user and nobody else may write it (platform/WriteAccess.h); Shared otherwise, also when
// it cannot be looked at. For folders the user chose freely (a job or log folder) and for logs, which a user may
// have linked elsewhere; a backup folder, a destination and the suite's temporary files are always Shared.
TFilePlace PlaceOfFile(const QString& Path);

// Writes Bytes as the file Path through a new file beside it that replaces Path only once it is complete, so a
// failure leaves Path as it was. Path keeps the permission bits of the file it replaces, or gets the usual ones
// of a new file (0666 less the umask); Private cuts them to the owner's read and write bits, and the new file is
// never readable by others while it is written. In the user's Own place a symbolic link Path is kept and the
// file it points to is replaced. In a Shared place an entry Path that is a link or a special file is replaced
// itself and never written through; a folder is refused with 5 (access denied) in either place.
int WriteWhole(const QString& Path, const QByteArray& Bytes, TFilePlace Place, bool Private);

// Opens the file Path for appending into Handle, creating it readable and writable by its owner only when it is
// missing; the caller closes Handle. Only a regular file of the user's own is opened: anything else at the name (a
// folder, a FIFO, a device) gives 222 (not a regular file), and a file of another owner 1307 (its owner could read
// what is written), before an open is tried. A symbolic link of that name gives 681 (stopped on a link), unless
// it lies in the user's Own place and the user made it: such a link is followed, and what it points to is judged
// as above (a missing file is created there).
int OpenForAppend(const QString& Path, TFilePlace Place, int& Handle);
// The same in the place Path lies in (PlaceOfFile): for a log whose folder the user may have chosen.
int OpenForAppend(const QString& Path, int& Handle);

} // namespace FolderFiles
