#include "foundation/DestinationDrive.h"

#include "foundation/PathUtils.h"
#include "foundation/StoredNames.h"
#include "foundation/WinDevUtils.h"
#include "platform/MemIniFile.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"

#include <QDir>
#include <sys/stat.h>

namespace {

const QString FileSystemKey = QStringLiteral("DriveFileSystem");

QString Clean(const QString& Path)
{
    return QDir::cleanPath(Path);
}

bool FolderStatus(const QString& Path, struct stat& Status)
{
    return ::stat(NativePath(Path).constData(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

} // namespace

bool TDestinationDrive::IsFor(const QString& Destination) const
{
    return !Dest.isEmpty() && !MountPoint.isEmpty() && Clean(Dest) == Clean(Destination);
}

bool DestinationReady(const QString& Dest, bool NamedByVolume, const TDestinationDrive& Drive)
{
    if (!IsDriveReady(Dest, NamedByVolume))
        return false;
    TMountEntry now;
    if (!Drive.IsFor(Dest) || !FindMount(Dest, now))
        return true;
    if (now.MountPoint != Drive.MountPoint)
        // The noted disk was mounted below the file system that holds the destination now: it is away. A disk
        // mounted since below the noted one (over an empty mount folder) is one the user put there.
        return !IsSubPath(now.MountPoint, Drive.MountPoint);
    struct stat status;
    if (FolderStatus(Dest, status))
        return true;
    // A missing destination folder is made again on the file system it was on, mounted anew or not (a mount's id
    // changes with every boot). A note kept before the file system was noted does not tell: the folder is made.
    quint64 fileSystem = 0;
    return Drive.FileSystem == 0 ||
           (MountTable::FileSystem(now.MountPoint, fileSystem) && fileSystem == Drive.FileSystem);
}

QString DestinationDriveName(const QString& Dest, const QString& Label, const TDestinationDrive& Drive)
{
    if (!Label.isEmpty())
        return Label;
    if (Drive.IsFor(Dest))
        return Drive.Label.isEmpty() ? Drive.MountPoint : Drive.Label;
    const QString drive = ExtractFileDrive(Dest);
    return drive.isEmpty() ? Dest : drive;
}

bool NoteDestinationDrive(const QString& Dest, TDestinationDrive& Drive)
{
    TMountEntry entry;
    struct stat status;
    if (!FolderStatus(Dest, status) || !FindMount(Dest, entry))
        return false;
    // The file system of the mount point, which is what a later look at a missing destination compares.
    quint64 fileSystem = 0;
    if (!MountTable::FileSystem(entry.MountPoint, fileSystem))
        return false;
    Drive = {Clean(Dest), entry.MountPoint, entry.Label.trimmed(), fileSystem};
    return true;
}

TDestinationDrive ReadDestinationDrive(const TMemIniFile& Ini, const QString& Section)
{
    TDestinationDrive drive;
    drive.Dest = ReadStoredName(Ini, Section, QStringLiteral("DriveOf"));
    drive.MountPoint = ReadStoredName(Ini, Section, QStringLiteral("DriveMount"));
    drive.Label = ReadStoredName(Ini, Section, QStringLiteral("DriveLabel"));
    drive.FileSystem = Ini.ReadString(Section, FileSystemKey, QString()).toULongLong();
    return drive;
}

void WriteDestinationDrive(TMemIniFile& Ini, const QString& Section, const TDestinationDrive& Drive)
{
    if (Drive.Dest.isEmpty())
        return;
    WriteStoredName(Ini, Section, QStringLiteral("DriveOf"), Drive.Dest);
    WriteStoredName(Ini, Section, QStringLiteral("DriveMount"), Drive.MountPoint);
    if (!Drive.Label.isEmpty())
        WriteStoredName(Ini, Section, QStringLiteral("DriveLabel"), Drive.Label);
    Ini.WriteString(Section, FileSystemKey, QString::number(Drive.FileSystem));
    // The keys of notes kept before, which named the mount and device instead.
    Ini.DeleteKey(Section, QStringLiteral("DriveMountId"));
    Ini.DeleteKey(Section, QStringLiteral("DriveDevice"));
}
