#pragma once

#include <QString>
#include <QStringList>

// Reading the entries of a folder. "." and ".." are never entries; everything else is, hidden names, links
// and special files included. Links are not followed.
namespace FolderListing {

// Fills Names with the names of the entries of Folder, in the order the file system keeps them, read
// completely before the caller changes the folder. Returns 0 or the suite's error code (platform/WinErrors.h);
// on an error Names holds what was read before it.
int ReadNames(const QString& Folder, QStringList& Names);
// As ReadNames, the folder Folder reached from the open folder Parent ("." for Parent itself).
int ReadNames(int Parent, const QString& Folder, QStringList& Names);

// True when Folder can be read and holds at least one entry. Reading stops at the first one.
bool HasEntries(const QString& Folder);

} // namespace FolderListing
