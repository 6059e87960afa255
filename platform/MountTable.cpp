#include "platform/MountTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <utility>

namespace {

TMountSource* InstalledSource = nullptr;

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes blanks, tabs, line breaks and backslashes of mount points and sources as "\ooo".
QString DecodeMountField(const QByteArray& Field)
{
    QByteArray out;
    out.reserve(Field.size());
    for (qsizetype i = 0; i < Field.size(); ++i) {
        if (Field[i] == '\\' && i + 3 < Field.size() && IsOctal(Field[i + 1]) && IsOctal(Field[i + 2]) &&
            IsOctal(Field[i + 3])) {
            out += char(((Field[i + 1] - '0') << 6) | ((Field[i + 2] - '0') << 3) | (Field[i + 3] - '0'));
            i += 3;
        } else {
            out += Field[i];
        }
    }
    return QString::fromUtf8(out);
}

// udev names the links of /dev/disk/by-label with unsafe characters written as "\xHH".
QString DecodeLabelLinkName(const QString& Name)
{
    const QByteArray raw = Name.toUtf8();
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x' && isxdigit(uchar(raw[i + 2])) &&
            isxdigit(uchar(raw[i + 3]))) {
            out += char(raw.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            out += raw[i];
        }
    }
    return QString::fromUtf8(out);
}

QString Canonical(const QString& Path)
{
    return QFileInfo(Path).canonicalFilePath();
}

// The sysfs folder of a mounted block device: by its device number, else by the name its device node
// resolves to (file systems such as btrfs report a device number of their own).
QString SysBlockFolder(const QString& Root, const QString& DeviceNumber, const QString& Device)
{
    const QString byNumber = Root + QStringLiteral("/sys/dev/block/") + DeviceNumber;
    if (QFileInfo::exists(byNumber))
        return Canonical(byNumber);
    if (!Device.startsWith(QStringLiteral("/dev/")))
        return QString();
    const QString node = Canonical(Root + Device);
    if (node.isEmpty())
        return QString();
    const QString byName = Root + QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName();
    return QFileInfo::exists(byName) ? Canonical(byName) : QString();
}

void ReadBlockFacts(const QString& Folder, TMountEntry& Entry, int Depth)
{
    // A device-mapper device (encryption, LVM) sits on other block devices: the first of them tells
    // whether the volume is on a removable or USB disk.
    const QDir slaves(Folder + QStringLiteral("/slaves"));
    const QStringList names = slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (!names.isEmpty() && Depth < 8) {
        ReadBlockFacts(Canonical(slaves.filePath(names.first())), Entry, Depth + 1);
        return;
    }
    // The removable flag belongs to the whole disk, the folder above a partition's.
    const QString disk = QFileInfo::exists(Folder + QStringLiteral("/partition")) ? QFileInfo(Folder).path() : Folder;
    QFile removable(disk + QStringLiteral("/removable"));
    if (removable.open(QIODevice::ReadOnly))
        Entry.Removable = removable.readAll().trimmed() == "1";
    Entry.Usb = Folder.contains(QStringLiteral("/usb"));
}

// Labels by the canonical path of the device node they name.
QHash<QString, QString> ReadLabels(const QString& Root)
{
    QHash<QString, QString> labels;
    QDirIterator it(Root + QStringLiteral("/dev/disk/by-label"),
                    QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo link(it.next());
        const QString device = link.canonicalFilePath();
        if (!device.isEmpty())
            labels.insert(device, DecodeLabelLinkName(link.fileName()));
    }
    return labels;
}

QList<TMountEntry> ParseMountInfo(const QString& Root, const QByteArray& Text)
{
    QList<TMountEntry> entries;
    for (const QByteArray& line : Text.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-", 6);
        if (fields.size() < 6 || dash < 0 || dash + 2 >= fields.size())
            continue;
        TMountEntry entry;
        entry.Id = fields[0].toInt();
        entry.ParentId = fields[1].toInt();
        entry.MountPoint = DecodeMountField(fields[4]);
        entry.FsType = DecodeMountField(fields[dash + 1]);
        entry.Device = DecodeMountField(fields[dash + 2]);
        const QString sysFolder = SysBlockFolder(Root, QString::fromLatin1(fields[2]), entry.Device);
        if (!sysFolder.isEmpty())
            ReadBlockFacts(sysFolder, entry, 0);
        entries.append(entry);
    }
    return entries;
}

TLinuxMountSource& MachineSource()
{
    static TLinuxMountSource source;
    return source;
}

bool IsLeadingFolder(const QString& MountPoint, const QString& Path)
{
    if (MountPoint == QStringLiteral("/"))
        return Path.startsWith(u'/');
    return Path.startsWith(MountPoint) && (Path.size() == MountPoint.size() || Path[MountPoint.size()] == u'/');
}

} // namespace

bool TMountEntry::IsNetwork() const
{
    static const QStringList types = {QStringLiteral("nfs"),  QStringLiteral("nfs4"),  QStringLiteral("cifs"),
                                      QStringLiteral("smb3"), QStringLiteral("sshfs"), QStringLiteral("fuse.sshfs"),
                                      QStringLiteral("9p"),   QStringLiteral("davfs")};
    return types.contains(FsType);
}

bool TMountEntry::IsCdrom() const
{
    return FsType == QStringLiteral("iso9660") || FsType == QStringLiteral("udf");
}

bool TMountEntry::IsRamDisk() const
{
    return FsType == QStringLiteral("tmpfs") || FsType == QStringLiteral("ramfs");
}

TLinuxMountSource::TLinuxMountSource(const QString& Root) : FRoot(Root) {}

QList<TMountEntry> TLinuxMountSource::Mounts()
{
    QFile file(FRoot + QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();

    // Paths are resolved to their drives file by file during a backup: the sysfs facts of an unchanged
    // table are kept (a remount changes the table's text). Labels are read every time, since relabelling
    // a mounted file system does not.
    static QMutex mutex;
    static QHash<QString, QPair<QByteArray, QList<TMountEntry>>> cache;
    QList<TMountEntry> entries;
    {
        QMutexLocker lock(&mutex);
        auto& cached = cache[FRoot];
        if (cached.first != text)
            cached = {text, ParseMountInfo(FRoot, text)};
        entries = cached.second;
    }

    const QHash<QString, QString> labels = ReadLabels(FRoot);
    if (!labels.isEmpty()) {
        for (TMountEntry& entry : entries) {
            if (entry.Device.startsWith(QStringLiteral("/dev/")))
                entry.Label = labels.value(Canonical(FRoot + entry.Device));
        }
    }
    return entries;
}

bool TLinuxMountSource::Space(const QString& MountPoint, TDiskSpace& Space)
{
    Space = TDiskSpace();
    struct statvfs info
    {
    };
    if (statvfs(QFile::encodeName(MountPoint).constData(), &info) != 0)
        return false;
    const auto unit = static_cast<qint64>(info.f_frsize ? info.f_frsize : info.f_bsize);
    Space.Total = static_cast<qint64>(info.f_blocks) * unit;
    Space.Free = static_cast<qint64>(info.f_bfree) * unit;
    Space.Available = static_cast<qint64>(info.f_bavail) * unit;
    return true;
}

bool TLinuxMountSource::FileSystem(const QString& Path, quint64& Id)
{
    const QByteArray path = QFile::encodeName(Path);
    struct statfs info
    {
    };
    if (statfs(path.constData(), &info) != 0)
        return false;
    int parts[2];
    static_assert(sizeof(parts) == sizeof(info.f_fsid));
    std::memcpy(parts, &info.f_fsid, sizeof(parts));
    Id = static_cast<quint64>(static_cast<quint32>(parts[0])) << 32 | static_cast<quint32>(parts[1]);
    if (Id != 0)
        return true;
    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0)
        return false;
    Id = static_cast<quint64>(status.st_dev);
    return true;
}

QList<TMountEntry> MountTable::Mounts()
{
    QList<TMountEntry> entries = InstalledSource != nullptr ? InstalledSource->Mounts() : MachineSource().Mounts();
    // In a chroot the root folder is usually no mount point, so the table does not list it; the file system it
    // lies on still holds every path that no listed mount holds, as the root file system does elsewhere.
    const auto isRoot = [](const TMountEntry& Entry) { return Entry.MountPoint == QLatin1String("/"); };
    if (std::none_of(entries.cbegin(), entries.cend(), isRoot)) {
        // A top mount: its own parent, under an id that no entry uses as its id or parent.
        int id = -1;
        const auto usesId = [&id](const TMountEntry& Entry) { return Entry.Id == id || Entry.ParentId == id; };
        while (std::any_of(entries.cbegin(), entries.cend(), usesId))
            --id;
        TMountEntry root;
        root.MountPoint = QStringLiteral("/");
        root.Id = id;
        root.ParentId = id;
        entries.prepend(root);
    }
    return entries;
}

bool MountTable::MountOf(const QString& Path, TMountEntry& Entry)
{
    const QList<TMountEntry> entries = Mounts();
    const qsizetype index = IndexOfMount(entries, Path);
    if (index < 0)
        return false;
    Entry = entries[index];
    return true;
}

qsizetype MountTable::IndexOfMount(const QList<TMountEntry>& Entries, const QString& Path)
{
    QHash<int, qsizetype> indexById;
    for (qsizetype i = 0; i < Entries.size(); ++i)
        indexById.insert(Entries[i].Id, i);
    const auto parentIndex = [&](qsizetype i) {
        const qsizetype parent = indexById.value(Entries[i].ParentId, -1);
        return parent == i ? -1 : parent;
    };

    qsizetype current = -1;
    // Each step goes one level down; malformed ids that form a loop end the walk after as many steps as there
    // are mounts.
    for (qsizetype step = 0; step <= Entries.size(); ++step) {
        qsizetype best = -1;
        qsizetype bestScore = -1;
        for (qsizetype i = 0; i < Entries.size(); ++i) {
            const QString& point = Entries[i].MountPoint;
            if (parentIndex(i) != current || !IsLeadingFolder(point, Path))
                continue;
            // A mount on the very point of the current one covers all of it.
            const qsizetype score =
                current >= 0 && point == Entries[current].MountPoint ? Path.size() + 1 : point.size();
            if (score >= bestScore) {
                best = i;
                bestScore = score;
            }
        }
        if (best < 0)
            break;
        current = best;
    }
    return current;
}

bool MountTable::Space(const QString& MountPoint, TDiskSpace& Space)
{
    return InstalledSource != nullptr ? InstalledSource->Space(MountPoint, Space)
                                      : MachineSource().Space(MountPoint, Space);
}

bool MountTable::FileSystem(const QString& Path, quint64& Id)
{
    return InstalledSource != nullptr ? InstalledSource->FileSystem(Path, Id) : MachineSource().FileSystem(Path, Id);
}

TMountSource* MountTable::Install(TMountSource* Source)
{
    return std::exchange(InstalledSource, Source);
}
