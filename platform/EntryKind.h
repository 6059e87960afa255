#pragma once

// What a directory entry is, seen by itself: a symbolic link is reported as a link and never followed.

#include <QString>

enum class TEntryKind {
    Missing,   // no entry of that name
    Regular,   // a regular file
    Directory, // a folder
    Link,      // a symbolic link, whatever it points to
    Special    // a FIFO, socket or device node
};

// Fills Kind for the entry Path (lstat). Returns 0 or the suite's error code (platform/WinErrors.h): 2 or 3 when
// there is no such entry or no folder on its way. Kind is Missing whenever the code is not 0.
int QueryEntryKind(const QString& Path, TEntryKind& Kind);
// As QueryEntryKind, the entry Name of the open folder Folder.
int QueryEntryKind(int Folder, const QString& Name, TEntryKind& Kind);
