#include "foundation/DestinationDrive.h"

#include "tests/fakes/FakeMountTable.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A disk stands in as a folder that the fake mount table lists as mounted; the destination "Backup" lies on it.
class DestinationDriveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FRoot = QDir(FTemp.path()).canonicalPath();
        Reset();
    }
    // The disk mounted with the destination on it, the note taken.
    void Reset()
    {
        FMounts.Entries.clear();
        QDir(Disk()).removeRecursively();
        QDir(FRoot + QStringLiteral("/away")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Dest()));
        FMounts.Add(Disk(), QStringLiteral("ext4"), QStringLiteral("BACKUP")).Id = 5;
        FMounts.FileSystems[Disk()] = OnDisk;
        ASSERT_TRUE(NoteDestinationDrive(Dest(), FNote));
    }

    QString Disk() const { return FRoot + QStringLiteral("/disk"); }
    QString Dest() const { return Disk() + QStringLiteral("/Backup"); }
    // Unmounts the disk: its folder goes with it, and an empty one is left in its place when Leave.
    void Unplug(bool Leave)
    {
        FMounts.Entries.clear();
        ASSERT_TRUE(QDir().rename(Disk(), FRoot + QStringLiteral("/away")));
        if (Leave) {
            ASSERT_TRUE(QDir().mkpath(Disk()));
        }
    }

    // Mounts the disk with the file system Id in its place.
    void Mount(quint64 Id)
    {
        FMounts.Add(Disk(), QStringLiteral("ext4")).Id = 6;
        FMounts.FileSystems[Disk()] = Id;
    }

    static constexpr quint64 OnDisk = 0xd15c;
    QTemporaryDir FTemp;
    QString FRoot;
    TFakeMountTable FMounts;
    TDestinationDrive FNote;
};

TEST_F(DestinationDriveTest, ADestinationIsReadyOnlyOnTheDiskItWasLastReachedOn)
{
    EXPECT_EQ(FNote.MountPoint, Disk());
    EXPECT_EQ(FNote.Label, QStringLiteral("BACKUP"));
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool ready;
    };
    const Case cases[] = {
        {"as it was", [] {}, true},
        {"the backup folder removed from the mounted disk", [this] { QDir(Dest()).removeRecursively(); }, true},
        {"unplugged, its mount folder left empty", [this] { Unplug(true); }, false},
        {"unplugged, its mount folder gone", [this] { Unplug(false); }, false},
        {"replugged: a new mount with the backup folder",
         [this] {
             Unplug(false);
             QDir().rename(FRoot + QStringLiteral("/away"), Disk());
             Mount(OnDisk);
         },
         true},
        {"remounted with a new mount id (a restart), the backup folder removed",
         [this] {
             FMounts.Entries.clear();
             Mount(OnDisk);
             QDir(Dest()).removeRecursively();
         },
         true},
        {"another disk mounted in its place, without the backup folder",
         [this] {
             Unplug(true);
             Mount(OnDisk + 1);
         },
         false},
        {"a note kept before the file system was noted, the backup folder removed after a restart",
         [this] {
             FNote.FileSystem = 0;
             FMounts.Entries.clear();
             Mount(OnDisk);
             QDir(Dest()).removeRecursively();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        c.change();
        EXPECT_EQ(DestinationReady(Dest(), false, FNote), c.ready);
        // A note taken for another destination says nothing about this one.
        TDestinationDrive other = FNote;
        other.Dest = FRoot + QStringLiteral("/elsewhere");
        EXPECT_TRUE(DestinationReady(Dest(), false, other));
        // The drive is named after the disk it waits for.
        EXPECT_EQ(DestinationDriveName(Dest(), QString(), FNote), QStringLiteral("BACKUP"));
    }
}

// A destination first reached on the system disk (its disk was not mounted at the time) is ready once a disk is
// mounted over it: the user put it there.
TEST_F(DestinationDriveTest, ADiskMountedBelowTheNotedOneIsTaken)
{
    FMounts.Entries.clear();
    TDestinationDrive onRoot;
    ASSERT_TRUE(NoteDestinationDrive(Dest(), onRoot));
    EXPECT_EQ(onRoot.MountPoint, QStringLiteral("/"));
    FMounts.Add(Disk(), QStringLiteral("ext4")).Id = 9;
    EXPECT_TRUE(DestinationReady(Dest(), false, onRoot));
    EXPECT_EQ(DestinationDriveName(Dest(), QStringLiteral("LABEL"), onRoot), QStringLiteral("LABEL"));
}

} // namespace
