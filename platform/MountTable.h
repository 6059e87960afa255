#pragma once

// The mounted file systems, which stand in for the drives of the original platform: a drive is the mount
// point of a file system. Production code asks the static facade; a test installs a source of its own for
// its duration, so that no test depends on the mounts of the machine it runs on.

#include <QList>
#include <QString>

struct TMountEntry
{
    QString MountPoint;     // absolute, without a trailing "/" (except the root "/")
    QString Device;         // the mounted source: "/dev/sdb1", "server:/export", "tmpfs", ...
    QString FsType;         // "ext4", "vfat", "nfs4", "fuse.sshfs", ...
    QString Label;          // the file system's label; empty when it has none
    bool Removable = false; // the disk reports removable media
    bool Usb = false;       // the disk is attached through a USB bus
    // The mount's id and that of the mount it was made on; a mount whose parent is not listed is a top one.
    // A mount made on the mount point of another has that one as parent and hides it with all mounts below.
    int Id = 0;
    int ParentId = 0;

    // Derived from the file-system type.
    bool IsNetwork() const;
    bool IsCdrom() const;
    bool IsRamDisk() const;
};

// Sizes of a file system in bytes; -1 when unknown.
struct TDiskSpace
{
    qint64 Total = -1;
    qint64 Free = -1;      // free blocks, including those reserved for the system
    qint64 Available = -1; // what an ordinary user may still write
};

class TMountSource
{
public:
    virtual ~TMountSource() = default;
    // The mounted file systems in the order they were mounted.
    virtual QList<TMountEntry> Mounts() = 0;
    // The sizes of the file system mounted at MountPoint; false when they cannot be read.
    virtual bool Space(const QString& MountPoint, TDiskSpace& Space) = 0;
    // Id := the identity of the file system that holds the existing path Path, one that lasts from mount to
    // mount (unlike a mount's id); false when Path cannot be read.
    virtual bool FileSystem(const QString& Path, quint64& Id) = 0;
};

// The machine's mounts: /proc/self/mountinfo for the list, sysfs for the removable flag and the USB bus
// (a device-mapper device such as an encrypted volume reports the disk beneath it), /dev/disk/by-label for
// the labels, statvfs for the sizes. Root prefixes the paths of /proc, /sys and /dev that it reads (tests
// build such a tree in a folder); the mount points themselves are never prefixed. Listing reads no file
// system itself, so an unreachable network server cannot hold it up; only Space does.
class TLinuxMountSource : public TMountSource
{
public:
    explicit TLinuxMountSource(const QString& Root = QString());
    QList<TMountEntry> Mounts() override;
    bool Space(const QString& MountPoint, TDiskSpace& Space) override;
    // The file-system id of statfs where it has one (ext4, btrfs and xfs derive it from the file system's
    // UUID), else the device number.
    bool FileSystem(const QString& Path, quint64& Id) override;

private:
    QString FRoot;
};

class MountTable
{
public:
    // The installed source's mounts, else the machine's. Where they lack the root folder "/" (a chroot), an
    // entry for it with nothing but its mount point comes first: it holds every path no other mount holds.
    static QList<TMountEntry> Mounts();
    // The mount of the file system that holds the absolute path Path, as the path is walked from the top
    // mount down through the mounts made on it: at each level the mount that covers the whole level, else
    // the one with the longest mount point leading Path. Path is taken as written (no links are resolved).
    // False when no entry holds it.
    static bool MountOf(const QString& Path, TMountEntry& Entry);
    // The index in Entries of the mount that MountOf finds for Path; -1 when none. An entry is hidden by
    // another mount when the index found for its own mount point is not its own.
    static qsizetype IndexOfMount(const QList<TMountEntry>& Entries, const QString& Path);
    static bool Space(const QString& MountPoint, TDiskSpace& Space);
    static bool FileSystem(const QString& Path, quint64& Id);
    // Source replaces the machine's mounts until the returned source is installed again; nullptr stands for
    // the machine's. The caller keeps ownership.
    static TMountSource* Install(TMountSource* Source);
};
