#pragma once

// The temporary files that the copy routine writes a destination under, in the destination's folder:
// ".qvcopy-", 16 hexadecimal digits, ".tmp". A copy holds a lock on its temporary file from its creation until it
// has its final name or is deleted (FileHandles::CreateLocked). A file of that name that nobody holds was left by
// a copy that was killed (a crash, SIGKILL, a power cut); the first copy of a process into a folder removes those.
//
// The copy routine calls both from whichever threads copy; the folders already looked at are kept for the life
// of the process.

#include <QString>

class TOpenFolder;

// Whether the file name Name (without a folder) has the shape of a temporary file's name.
bool IsCopyTempName(const QString& Name);

// A new temporary name (without a folder). It may be taken: creating the file tells.
QString NewCopyTempName();

// The first time in this process for the open folder Folder (told by its path): deletes the temporary files of copies
// there that nobody holds and that were not written during the last minute (a new file is locked a moment after
// it is created). Links, folders and special files of such a name, other names and locked files stay.
void RemoveLeftoverCopyTemps(const TOpenFolder& Folder);
