#include "foundation/DestinationDrive.h"

#include "foundation/PathUtils.h"
#include "foundation/ResolvedPath.h"
#include "foundation/StoredNames.h"
#include "foundation/WinDevUtils.h"
#include "platform/MemIniFile.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"

#include <QDir>
#include <sys/stat.h>

namespace {

QString Clean(const QString& Path)
{
    return QDir::cleanPath(Path);
}

// The mount that holds Path now, the links of its existing part resolved.
bool CurrentMount(const QString& Path, TMountEntry& Entry)
{
    return Path.startsWith(u'/') && !Path.startsWith(QStringLiteral("//")) &&
           MountTable::MountOf(ResolvedPath(Path), Entry);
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
    if (!Drive.IsFor(Dest) || !CurrentMount(Dest, now))
        return true;
    if (now.MountPoint != Drive.MountPoint)
        // The noted disk was mounted below the file system that holds the destination now: it is away. A disk
        // mounted since below the noted one (over an empty mount folder) is one the user put there.
        return !IsSubPath(now.MountPoint, Drive.MountPoint);
    struct stat status;
    if (FolderStatus(Dest, status))
        return true;
    return now.Id == Drive.MountId && FolderStatus(Drive.MountPoint, status) && status.st_dev == Drive.Device;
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
    if (!FolderStatus(Dest, status) || !CurrentMount(Dest, entry))
        return false;
    // The device of the mount point, which is what a later look at a missing destination compares.
    struct stat root;
    if (!FolderStatus(entry.MountPoint, root))
        return false;
    Drive = {Clean(Dest), entry.MountPoint, entry.Label.trimmed(), entry.Id, static_cast<quint64>(root.st_dev)};
    return true;
}

TDestinationDrive ReadDestinationDrive(const TMemIniFile& Ini, const QString& Section)
{
    TDestinationDrive drive;
    drive.Dest = ReadStoredName(Ini, Section, QStringLiteral("DriveOf"));
    drive.MountPoint = ReadStoredName(Ini, Section, QStringLiteral("DriveMount"));
    drive.Label = ReadStoredName(Ini, Section, QStringLiteral("DriveLabel"));
    drive.MountId = Ini.ReadInteger(Section, QStringLiteral("DriveMountId"), 0);
    drive.Device = Ini.ReadString(Section, QStringLiteral("DriveDevice"), QString()).toULongLong();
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
    Ini.WriteInteger(Section, QStringLiteral("DriveMountId"), Drive.MountId);
    Ini.WriteString(Section, QStringLiteral("DriveDevice"), QString::number(Drive.Device));
}
