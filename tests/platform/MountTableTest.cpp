#include "platform/MountTable.h"

#include "tests/fakes/FakeMountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The machine's source reads /proc, /sys and /dev below a root folder; the test builds them there: a
// system disk on SATA, a USB hard disk that reports fixed media with a label holding a blank, an encrypted
// volume on a USB stick (a device-mapper device whose slave is the stick's partition), and a network share.
class LinuxMountSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Root = QDir(Temp.path()).canonicalPath();
        // Mount points and sources with blanks are written as "\040" by the kernel.
        Write("proc/self/mountinfo",
              "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
              "40 27 8:17 / /media/user/BACKUP\\040DISK rw,nosuid shared:5 - ext4 /dev/sdb1 rw\n"
              "41 27 253:0 / /media/user/crypt rw shared:7 master:2 - ext4 /dev/mapper/luks-1 rw\n"
              "42 27 0:50 / /mnt/nfs rw - nfs4 server:/export\\040share rw,vers=4.2\n"
              "garbage line\n");
        const QString sata = "sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
        const QString usbDisk = "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host3/block/sdb";
        const QString usbStick = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host4/block/sdc";
        const QString dm = "sys/devices/virtual/block/dm-0";
        Write(sata + "/removable", "0\n");
        Write(sata + "/sda2/partition", "2\n");
        Write(usbDisk + "/removable", "0\n");
        Write(usbDisk + "/sdb1/partition", "1\n");
        Write(usbStick + "/removable", "1\n");
        Write(usbStick + "/sdc1/partition", "1\n");
        Write(dm + "/removable", "0\n");
        Link(sata + "/sda2", "sys/dev/block/8:2");
        Link(usbDisk + "/sdb1", "sys/dev/block/8:17");
        Link(dm, "sys/dev/block/253:0");
        Link(usbStick + "/sdc1", dm + "/slaves/sdc1");
        for (const char* node : {"dev/sda2", "dev/sdb1", "dev/dm-0"})
            Write(node, "");
        Link("dev/dm-0", "dev/mapper/luks-1");
        Link("dev/sdb1", "dev/disk/by-label/BACKUP\\x20DISK");
        Link("dev/dm-0", "dev/disk/by-label/crypt");
    }

    void Write(const QString& Name, const QByteArray& Data)
    {
        const QString path = Root + "/" + Name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Data);
    }

    void Link(const QString& Target, const QString& Name)
    {
        const QString path = Root + "/" + Name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile::link(Root + "/" + Target, path));
    }

    QTemporaryDir Temp;
    QString Root;
};

TEST_F(LinuxMountSourceTest, ReadsMountsLabelsAndBuses)
{
    TLinuxMountSource source(Root);
    const QList<TMountEntry> mounts = source.Mounts();
    ASSERT_EQ(mounts.size(), 4);

    struct Case
    {
        const char* mountPoint;
        const char* device;
        const char* fsType;
        const char* label;
        bool removable;
        bool usb;
        bool network;
    };
    const Case cases[] = {
        {"/", "/dev/sda2", "ext4", "", false, false, false},
        {"/media/user/BACKUP DISK", "/dev/sdb1", "ext4", "BACKUP DISK", false, true, false},
        {"/media/user/crypt", "/dev/mapper/luks-1", "ext4", "crypt", true, true, false},
        {"/mnt/nfs", "server:/export share", "nfs4", "", false, false, true},
    };
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const Case& c = cases[i];
        const TMountEntry& m = mounts[i];
        EXPECT_EQ(m.MountPoint, c.mountPoint);
        EXPECT_EQ(m.Device, c.device) << c.mountPoint;
        EXPECT_EQ(m.FsType, c.fsType) << c.mountPoint;
        EXPECT_EQ(m.Label, c.label) << c.mountPoint;
        EXPECT_EQ(m.Removable, c.removable) << c.mountPoint;
        EXPECT_EQ(m.Usb, c.usb) << c.mountPoint;
        EXPECT_EQ(m.IsNetwork(), c.network) << c.mountPoint;
    }

    // A relabelled volume shows its new label although the mount table did not change.
    ASSERT_TRUE(QFile::rename(Root + "/dev/disk/by-label/crypt", Root + "/dev/disk/by-label/vault"));
    EXPECT_EQ(source.Mounts().at(2).Label, "vault");
}

TEST_F(LinuxMountSourceTest, NoMountTableGivesNoMounts)
{
    ASSERT_TRUE(QFile::remove(Root + "/proc/self/mountinfo"));
    EXPECT_TRUE(TLinuxMountSource(Root).Mounts().isEmpty());
}

TEST(MountTable, SizesOfAFileSystem)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    TDiskSpace space;
    ASSERT_TRUE(TLinuxMountSource().Space(temp.path(), space));
    EXPECT_GT(space.Total, 0);
    EXPECT_LE(space.Free, space.Total);
    EXPECT_LE(space.Available, space.Free);
    EXPECT_FALSE(TLinuxMountSource().Space(temp.path() + "/missing", space));
    EXPECT_EQ(space.Total, -1);
}

TEST(MountTable, MountOfTakesTheInnermostVisibleMount)
{
    TFakeMountTable fake;
    fake.Add("/", "ext4", "system");
    fake.Add("/data", "ext4", "data");
    fake.Add("/data/in", "xfs", "inner");
    fake.Add("/data", "ext4", "over"); // hides "data" and, below it, "inner"
    struct Case
    {
        const char* path;
        const char* label;
    };
    const Case cases[] = {{"/etc", "system"}, {"/database", "system"}, {"/data", "over"}, {"/data/in/x", "over"}};
    for (const Case& c : cases) {
        TMountEntry entry;
        ASSERT_TRUE(MountTable::MountOf(c.path, entry)) << c.path;
        EXPECT_EQ(entry.Label, c.label) << c.path;
    }
    EXPECT_EQ(MountTable::IndexOfMount(fake.Entries, "/data/in"), 3);
    TMountEntry entry;
    EXPECT_FALSE(MountTable::MountOf("relative", entry));
    // A listed root folder is the only one.
    EXPECT_EQ(MountTable::Mounts().size(), fake.Entries.size());
}

// In a chroot the root folder is no mount point and the table lacks it.
TEST(MountTable, RootFolderMissingFromTheTableHoldsThePathsOfNoOtherMount)
{
    TFakeMountTable fake;
    EXPECT_EQ(MountTable::Mounts().size(), 1);
    TMountEntry entry;
    ASSERT_TRUE(MountTable::MountOf("/etc", entry));
    EXPECT_EQ(entry.MountPoint, "/");

    // Top mounts, as a chroot's own mounts are, and a mount made on one of them; one of them has the id that
    // the root entry would otherwise take.
    fake.Add("/data", "ext4", "data").Id = -1;
    fake.Add("/proc", "proc", "proc");
    fake.Add("/data/in", "xfs", "inner").ParentId = -1;
    const QList<TMountEntry> mounts = MountTable::Mounts();
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts.first().MountPoint, "/");
    EXPECT_TRUE(mounts.first().FsType.isEmpty());
    struct Case
    {
        const char* path;
        const char* mountPoint;
    };
    const Case cases[] = {
        {"/", "/"},          {"/etc/x", "/"}, {"/database", "/"}, {"/data/x", "/data"}, {"/data/in/x", "/data/in"},
        {"/proc/1", "/proc"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(MountTable::MountOf(c.path, entry)) << c.path;
        EXPECT_EQ(entry.MountPoint, c.mountPoint) << c.path;
    }
}

} // namespace
