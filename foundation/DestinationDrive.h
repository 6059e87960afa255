#pragma once

// The disk a backup destination lies on. A disk that can be unplugged leaves behind the folder it was mounted on
// (an empty folder of the system disk), or not even that: a destination there must not be filled in its place,
// where the copies would hide under the disk once it is back and be taken for done. So the disk a destination was
// on when it was last reached is noted (TDestinationDrive, kept with the program's settings), and a destination
// counts as ready only on that disk:
// - the file system that holds the destination now must be mounted where the noted one was; one mounted higher up
//   (the system disk under an empty mount folder, or the folder gone) means that the disk is away;
// - a destination folder that is missing there is ready only on the very file system that was reached, judged by
//   an identity that lasts across boots and remounts (the user removed the folder, which is made again); on
//   another file system mounted in its place the folder must be there.
// A destination never reached has no note and is ready as IsDriveReady judges (foundation/WinDevUtils.h); its
// missing folders are made with their parents.

#include <QString>

class TMemIniFile;

struct TDestinationDrive
{
    QString Dest;       // the destination (a file-system path) the note was taken for; empty: no note
    QString MountPoint; // the mount point of its file system then
    QString Label;      // that file system's label then; empty when it had none
    // The identity of that file system then (MountTable::FileSystem); 0 in a note kept before it was taken.
    quint64 FileSystem = 0;

    bool IsFor(const QString& Destination) const;
    bool operator==(const TDestinationDrive&) const = default;
};

// Whether the destination Dest (a file-system path or a "//server/share" path) can take files now: IsDriveReady
// (Dest, NamedByVolume) and the rules above against Drive (a note taken for another destination counts as none).
bool DestinationReady(const QString& Dest, bool NamedByVolume, const TDestinationDrive& Drive);
// The name of Dest's drive in "Drive "%s" not ready!": Label when the task named the destination by it, else the
// noted label or mount point, else the drive part of Dest, else Dest.
QString DestinationDriveName(const QString& Dest, const QString& Label, const TDestinationDrive& Drive);
// Notes the disk of Dest as reached now; false, and Drive unchanged, when Dest is no folder now.
bool NoteDestinationDrive(const QString& Dest, TDestinationDrive& Drive);

// The note in the keys "Drive..." of Section; an empty note writes none.
TDestinationDrive ReadDestinationDrive(const TMemIniFile& Ini, const QString& Section);
void WriteDestinationDrive(TMemIniFile& Ini, const QString& Section, const TDestinationDrive& Drive);
