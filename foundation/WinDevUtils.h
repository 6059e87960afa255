#pragma once

// What the suite asks about the drive of a path before it writes there. A drive here is the mount point of
// the file system that holds the path (platform/MountTable.h): its drive part. "//server/share" paths count
// as network paths without any look-up. The volume-name syntax (":LABEL:" followed by the path below that
// volume's mount point) is resolved by its callers through FindDriveByLabel; a path in that syntax is not
// a file-system path and has no drive part here.
//
// A path that does not exist yet belongs to the file system of its nearest existing folder, with the
// symbolic links of that folder resolved.

#include <QString>

struct TMountEntry;

// Drive types as the routines report them.
namespace DriveType {
constexpr int Unknown = 0;
constexpr int NoRootDir = 1; // no mounted file system holds the path
constexpr int Removable = 2; // removable media or a disk on a USB bus
constexpr int Fixed = 3;
constexpr int Remote = 4;  // a network file system
constexpr int Cdrom = 5;   // iso9660 or udf
constexpr int RamDisk = 6; // tmpfs or ramfs
} // namespace DriveType

// Drive classes of GetPathDriveClass.
namespace DriveClass {
constexpr int Unknown = 0;   // unknown, or no mounted file system holds the path
constexpr int Local = 1;     // fixed disk or RAM disk
constexpr int NoDrive = 2;   // the path has no drive part (empty or relative)
constexpr int Removable = 3; // removable, USB or CD
constexpr int Network = 4;   // "//server/share" or a network file system
} // namespace DriveClass

// Entry := the mount of the file system that holds the absolute file-system path Path, the links of its
// existing part resolved; false for any other path or when no mount holds it.
bool FindMount(const QString& Path, TMountEntry& Entry);

// The drive part of Path: the mount point of its file system (no trailing delimiter except for "/"),
// "//server/share" for such a path, empty for an empty or relative path or one that no mount holds.
QString ExtractFileDrive(const QString& Path);

// The drive type of Path's drive; a relative path is taken in the current folder.
int GetDriveTypeEx(const QString& Path);
int GetPathDriveClass(const QString& Path);
// Class Local or Removable.
bool IsLocalOrRemovable(const QString& Path);

// Label := the trimmed label of the file system holding Path (empty when it has none) and true; when no
// mount holds Path, the translated "not available" and false.
bool GetVolumeLabel(const QString& Path, QString& Label);
// The mount point, with a trailing delimiter, of the first mounted file system whose label equals Label
// without regard to case and that no later mount hides; empty when none does or Label is empty.
QString FindDriveByLabel(const QString& Label);
// True when the file system holding Root (any path on it) lies on a disk attached through USB.
bool IsUsbDrive(const QString& Root);

// What stands for the drive letter where a folder is named after the drive: the label of Path's file
// system, else "Root" for the root file system, else the last name of the mount point; empty when no mount
// holds Path (as for relative and "//server/share" paths).
QString GetDriveLetter(const QString& Path);

// True when the drive of the file-system path Path can take files: its drive class is not Unknown and,
// when the destination was named by a volume label (NamedByVolume), its file system is not the root file
// system. A backup disk named by its label is never the system disk: once it is unmounted, the folder it
// was mounted on is an empty folder of the root file system, and writing there would fill the system disk.
bool IsDriveReady(const QString& Path, bool NamedByVolume);
