#include "foundation/WinDevUtils.h"

#include "foundation/PathUtils.h"
#include "foundation/ResolvedPath.h"
#include "foundation/Translate.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString RootFolder = QStringLiteral("/");

bool IsNetworkPath(const QString& Path)
{
    return Path.startsWith(QStringLiteral("//"));
}

bool IsFileSystemPath(const QString& Path)
{
    return Path.startsWith(PathDelim) && !IsNetworkPath(Path);
}

int DriveTypeOf(const TMountEntry& Entry)
{
    if (Entry.IsNetwork())
        return DriveType::Remote;
    if (Entry.IsCdrom())
        return DriveType::Cdrom;
    if (Entry.IsRamDisk())
        return DriveType::RamDisk;
    // A hard disk in a USB case reports fixed media, yet it is carried away like a stick.
    if (Entry.Removable || Entry.Usb)
        return DriveType::Removable;
    return DriveType::Fixed;
}

} // namespace

// The mount table lists resolved paths: a linked home folder belongs to the file system the link leads to.
bool FindMount(const QString& Path, TMountEntry& Entry)
{
    return IsFileSystemPath(Path) && MountTable::MountOf(ResolvedPath(Path), Entry);
}

QString ExtractFileDrive(const QString& Path)
{
    if (IsNetworkPath(Path)) {
        // "//server/share": the server and share names.
        const qsizetype share = Path.indexOf(PathDelim, 2);
        const qsizetype end = share < 0 ? -1 : Path.indexOf(PathDelim, share + 1);
        return end < 0 ? Path : Path.first(end);
    }
    TMountEntry entry;
    return FindMount(Path, entry) ? entry.MountPoint : QString();
}

int GetDriveTypeEx(const QString& Path)
{
    if (IsNetworkPath(Path))
        return DriveType::Remote;
    TMountEntry entry;
    if (!FindMount(Path.startsWith(PathDelim) ? Path : AddPath(QDir::currentPath(), Path), entry))
        return DriveType::NoRootDir;
    return DriveTypeOf(entry);
}

int GetPathDriveClass(const QString& Path)
{
    if (!Path.startsWith(PathDelim))
        return DriveClass::NoDrive;
    if (IsNetworkPath(Path))
        return DriveClass::Network;
    switch (GetDriveTypeEx(Path)) {
    case DriveType::Removable:
    case DriveType::Cdrom:
        return DriveClass::Removable;
    case DriveType::Remote:
        return DriveClass::Network;
    case DriveType::Fixed:
    case DriveType::RamDisk:
        return DriveClass::Local;
    default:
        return DriveClass::Unknown;
    }
}

bool IsLocalOrRemovable(const QString& Path)
{
    const int driveClass = GetPathDriveClass(Path);
    return driveClass == DriveClass::Local || driveClass == DriveClass::Removable;
}

bool GetVolumeLabel(const QString& Path, QString& Label)
{
    TMountEntry entry;
    if (!FindMount(Path, entry)) {
        Label = Tr("not available");
        return false;
    }
    Label = entry.Label.trimmed();
    return true;
}

QString FindDriveByLabel(const QString& Label)
{
    // An empty label would name every file system that has none.
    const QString label = Label.trimmed();
    if (label.isEmpty())
        return QString();
    const QList<TMountEntry> entries = MountTable::Mounts();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A file system that a later mount hides cannot be reached under its mount point: what lies there now
        // belongs to another volume.
        if (entries[i].Label.trimmed().compare(label, Qt::CaseInsensitive) == 0 &&
            MountTable::IndexOfMount(entries, entries[i].MountPoint) == i)
            return AddPathDelimiter(entries[i].MountPoint);
    }
    return QString();
}

bool IsUsbDrive(const QString& Root)
{
    TMountEntry entry;
    return FindMount(Root, entry) && entry.Usb;
}

QString GetDriveLetter(const QString& Path)
{
    TMountEntry entry;
    if (!FindMount(Path, entry))
        return QString();
    const QString label = entry.Label.trimmed();
    if (!label.isEmpty())
        return label;
    if (entry.MountPoint == RootFolder)
        return QStringLiteral("Root");
    return QFileInfo(entry.MountPoint).fileName();
}

bool IsDriveReady(const QString& Path, bool NamedByVolume)
{
    if (GetPathDriveClass(Path) == DriveClass::Unknown)
        return false;
    TMountEntry entry;
    return !NamedByVolume || !FindMount(Path, entry) || entry.MountPoint != RootFolder;
}
