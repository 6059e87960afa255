#include "foundation/WinDevUtils.h"

#include "tests/fakes/FakeMountTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A machine with a system disk, a USB hard disk that reports fixed media, a USB stick, an internal card
// reader, a network share, a DVD, a RAM disk, a second internal disk with a disk mounted inside it, and a
// folder on which a second file system was mounted over a first. No path below /qvtest exists, so the
// drive routines see the paths as written.
class WinDevUtilsTest : public ::testing::Test
{
protected:
    WinDevUtilsTest()
    {
        Mounts.Add("/", "ext4", QString(), "/dev/sda2");
        Mounts.Add("/qvtest/media/BACKUP DISK", "ext4", "Backup Disk", "/dev/sdb1").Usb = true;
        TMountEntry& stick = Mounts.Add("/qvtest/media/stick", "vfat", " STICK ", "/dev/sdc1");
        stick.Usb = true;
        stick.Removable = true;
        Mounts.Add("/qvtest/card", "exfat", "PHOTOS", "/dev/mmcblk0p1").Removable = true;
        Mounts.Add("/qvtest/nfs", "nfs4", QString(), "server:/export");
        Mounts.Add("/qvtest/dvd", "iso9660", "DVD_2021", "/dev/sr0");
        Mounts.Add("/qvtest/ram", "tmpfs", QString(), "tmpfs");
        Mounts.Add("/qvtest/data", "ext4", QString(), "/dev/sdd1");
        Mounts.Add("/qvtest/data/inner", "xfs", "INNER", "/dev/sde1");
        Mounts.Add("/qvtest/over", "ext4", "OLD", "/dev/sdf1");
        Mounts.Add("/qvtest/over", "ext4", "NEW", "/dev/sdg1");
    }

    TFakeMountTable Mounts;
};

TEST_F(WinDevUtilsTest, ClassifiesTheDriveOfAPath)
{
    struct Case
    {
        const char* path;
        int type;
        int driveClass;
        bool usb;
        const char* drive;
    };
    const Case cases[] = {
        {"/home/user/file", DriveType::Fixed, DriveClass::Local, false, "/"},
        {"/qvtest/media/BACKUP DISK/Data/new/file", DriveType::Removable, DriveClass::Removable, true,
         "/qvtest/media/BACKUP DISK"},
        {"/qvtest/media/stick", DriveType::Removable, DriveClass::Removable, true, "/qvtest/media/stick"},
        {"/qvtest/card/DCIM", DriveType::Removable, DriveClass::Removable, false, "/qvtest/card"},
        {"/qvtest/nfs/share", DriveType::Remote, DriveClass::Network, false, "/qvtest/nfs"},
        {"/qvtest/dvd/", DriveType::Cdrom, DriveClass::Removable, false, "/qvtest/dvd"},
        {"/qvtest/ram/x", DriveType::RamDisk, DriveClass::Local, false, "/qvtest/ram"},
        {"/qvtest/data/innerfile", DriveType::Fixed, DriveClass::Local, false, "/qvtest/data"},
        {"/qvtest/data/inner/x", DriveType::Fixed, DriveClass::Local, false, "/qvtest/data/inner"},
        {"/qvtest/media/stick/../../data/x", DriveType::Fixed, DriveClass::Local, false, "/qvtest/data"},
        {"//server/share/dir", DriveType::Remote, DriveClass::Network, false, "//server/share"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDriveTypeEx(c.path), c.type) << c.path;
        EXPECT_EQ(GetPathDriveClass(c.path), c.driveClass) << c.path;
        EXPECT_EQ(IsUsbDrive(c.path), c.usb) << c.path;
        EXPECT_EQ(IsLocalOrRemovable(c.path),
                  c.driveClass == DriveClass::Local || c.driveClass == DriveClass::Removable)
            << c.path;
        EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
    }
}

TEST_F(WinDevUtilsTest, PathsWithoutDrivePart)
{
    for (const char* path : {"", "dir/file", ":Backup Disk:/Data"}) {
        EXPECT_EQ(GetPathDriveClass(path), DriveClass::NoDrive) << path;
        EXPECT_FALSE(IsLocalOrRemovable(path)) << path;
        EXPECT_EQ(ExtractFileDrive(path), "") << path;
        EXPECT_EQ(GetDriveLetter(path), "") << path;
    }
}

TEST_F(WinDevUtilsTest, LabelsAndDriveLetters)
{
    struct Case
    {
        const char* path;
        const char* label;
        const char* letter;
    };
    const Case cases[] = {
        {"/qvtest/media/BACKUP DISK/Data", "Backup Disk", "Backup Disk"},
        {"/qvtest/media/stick/a", "STICK", "STICK"}, // labels are trimmed
        {"/qvtest/data/x", "", "data"},
        {"/etc/fstab", "", "Root"},
        {"/qvtest/over/x", "NEW", "NEW"}, // the later mount hides the earlier one
    };
    for (const Case& c : cases) {
        QString label = "stale";
        EXPECT_TRUE(GetVolumeLabel(c.path, label)) << c.path;
        EXPECT_EQ(label, c.label) << c.path;
        EXPECT_EQ(GetDriveLetter(c.path), c.letter) << c.path;
    }
}

TEST_F(WinDevUtilsTest, FindsTheMountPointOfALabel)
{
    struct Case
    {
        const char* label;
        const char* root;
    };
    const Case cases[] = {
        {"Backup Disk", "/qvtest/media/BACKUP DISK/"},
        {"BACKUP DISK", "/qvtest/media/BACKUP DISK/"},
        {"stick", "/qvtest/media/stick/"},
        {"new", "/qvtest/over/"},
        {"OLD", ""}, // hidden under NEW: its files cannot be reached
        {"Missing", ""},
        {"", ""}, // not the first file system without a label
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDriveByLabel(c.label), c.root) << c.label;
}

TEST_F(WinDevUtilsTest, DestinationNamedByVolumeIsNeverTheRootFileSystem)
{
    // A disk that is not mounted leaves its mount folder on the root file system.
    EXPECT_FALSE(IsDriveReady("/qvtest/media/unplugged/Backup", true));
    EXPECT_TRUE(IsDriveReady("/qvtest/media/unplugged/Backup", false));
    EXPECT_TRUE(IsDriveReady("/qvtest/media/BACKUP DISK/Backup", true));
    EXPECT_TRUE(IsDriveReady("/qvtest/media/BACKUP DISK/Backup", false));
    EXPECT_TRUE(IsDriveReady("//server/share/Backup", true));
}

// In a chroot the mount table lacks the root folder: the root file system is then the drive of every path that
// no listed mount holds.
TEST(WinDevUtilsNoRootMount, RootFileSystemHoldsThePathsOfNoOtherMount)
{
    TFakeMountTable mounts;
    mounts.Add("/qvtest/only", "ext4", "ONLY");

    EXPECT_EQ(GetDriveTypeEx("/etc"), DriveType::Fixed);
    EXPECT_EQ(GetPathDriveClass("/etc"), DriveClass::Local);
    EXPECT_TRUE(IsLocalOrRemovable("/etc"));
    EXPECT_TRUE(IsDriveReady("/etc", false));
    EXPECT_FALSE(IsDriveReady("/etc", true)); // a medium named by its volume is not mounted
    EXPECT_EQ(ExtractFileDrive("/etc"), "/");
    EXPECT_EQ(GetDriveLetter("/etc"), "Root");
    QString label;
    EXPECT_TRUE(GetVolumeLabel("/etc", label));
    EXPECT_EQ(label, "");

    EXPECT_EQ(ExtractFileDrive("/qvtest/only/x"), "/qvtest/only");
    EXPECT_EQ(GetDriveLetter("/qvtest/only/x"), "ONLY");
}

// A folder linked to another disk belongs to that disk, also below the link where nothing exists yet.
TEST(WinDevUtilsLinks, LinkedFolderBelongsToTheDiskItLeadsTo)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString base = QDir(temp.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(base + "/disk/target"));
    ASSERT_TRUE(QFile::link(base + "/disk/target", base + "/link"));

    TFakeMountTable mounts;
    mounts.Add("/", "ext4");
    mounts.Add(base + "/disk", "vfat", "USBDISK").Usb = true;

    EXPECT_EQ(ExtractFileDrive(base + "/link/new/file"), base + "/disk");
    EXPECT_EQ(GetDriveTypeEx(base + "/link/new/file"), DriveType::Removable);
    EXPECT_EQ(GetDriveLetter(base + "/link"), "USBDISK");
    EXPECT_EQ(ExtractFileDrive(base + "/other"), "/");
}

} // namespace
