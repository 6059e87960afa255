#include "qvportable/DeviceCopyRun.h"

#include "foundation/LocaleDates.h"
#include "platform/FileAttributes.h"
#include "platform/WinErrors.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeDeviceBackend.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/FullDisk.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/SwappingDestination.h"
#include "tests/fakes/TestDevices.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/WaitFor.h"
#include "transfer/FileErrors.h"
#include "transfer/XlFileUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

using namespace QvPortable;

namespace {

constexpr TFileTime UnixEpochFileTime = 116444736000000000ULL;

TFileTime FileTimeOf(const QDateTime& Time)
{
    return UnixEpochFileTime + static_cast<TFileTime>(Time.toMSecsSinceEpoch()) * 10000;
}

QDateTime Local(int Month, int Day, int Hour)
{
    return QDateTime(QDate(2024, Month, Day), QTime(Hour, 0));
}

void SetWriteTime(const QString& File, const QDateTime& Time)
{
    ASSERT_EQ(SetFileTimes(File, nullptr, FileTimeOf(Time), true), 0) << qPrintable(File);
}

// Names of everything below Dir (hidden files included), relative to it.
QStringList FilesBelow(const QString& Dir)
{
    QStringList names;
    const QDir dir(Dir);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            for (const QString& name : FilesBelow(info.filePath()))
                names.append(info.fileName() + u'/' + name);
        } else {
            names.append(info.fileName());
        }
    }
    return names;
}

// A folder-backed phone named "Phone X", read by the manager:
//   Internal storage/DCIM/Camera/IMG_0001.jpg  2024-03-01 10:00
//   Internal storage/DCIM/Camera/IMG_0002.jpg  2024-03-04 20:00
//   Internal storage/DCIM/notes.txt            2024-02-01 08:00
class DeviceCopyRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        const QString dcim = Temp.path() + "/Phone/Internal storage/DCIM";
        WriteText(Temp.path() + "/Phone/device.ini", "[Device]\nName=Phone X\n");
        WriteBytes(dcim + "/Camera/IMG_0001.jpg", "first image");
        WriteBytes(dcim + "/Camera/IMG_0002.jpg", MixedBytes(300'000));
        WriteBytes(dcim + "/notes.txt", MixedBytes(5000));
        SetWriteTime(dcim + "/Camera/IMG_0001.jpg", Local(3, 1, 10));
        SetWriteTime(dcim + "/Camera/IMG_0002.jpg", Local(3, 4, 20));
        SetWriteTime(dcim + "/notes.txt", Local(2, 1, 8));
        Manager.Refresh();
        TPortableDevice* device = Manager.GetDeviceByName("Phone X");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->Content()->Refresh());
        Run.Device = device;
        Run.Destination = Out + "/%device%/%date%";
    }

    void Select(const QString& Path)
    {
        const int index = Run.Device->Content()->GetObjectIndexByPath(Path);
        ASSERT_GE(index, 0) << qPrintable(Path);
        Run.SelectedFolders.append(index);
    }

    // The log of a fresh run.
    QStringList RunLog()
    {
        Run.ClearLog();
        Result = Run.BackupSelectedFolders();
        return Run.Log();
    }

    QString Source(const QString& Name) const { return Temp.path() + "/Phone/Internal storage/DCIM/" + Name; }
    QString Target(const QString& Name) const { return Out + "/Phone X/2024-03-05/Internal storage/DCIM/" + Name; }

    TFakeClock Clock{2024, 3, 5, 12};
    QTemporaryDir Temp;
    QString Out = Temp.path() + "/out";
    TScopedEnvVar Devices{"QV_TEST_DEVICES", Temp.path() + "/Phone"};
    TPortableDeviceManager Manager;
    TDeviceCopyRun Run;
    TDeviceRunResult Result;
};

// A file's line follows its copy, once the copy is whole under its name; until then the copy's progress is told,
// from nothing on and never beyond the file's size.
TEST_F(DeviceCopyRunTest, FileLineFollowsItsCopyAndItsProgressPrecedesIt)
{
    Select("Internal storage\\DCIM\\Camera");
    QStringList order; // a copy's first progress report ("progress <name>") among the log's lines
    Run.OnProgress = [&](const QString& Name, int64_t Done, int64_t Size) {
        EXPECT_LE(Done, Size) << qPrintable(Name);
        EXPECT_FALSE(order.contains("+ Copied: " + Name)) << qPrintable(Name);
        if (!order.contains("progress " + Name)) {
            EXPECT_EQ(Done, 0) << qPrintable(Name);
            order << "progress " + Name;
        }
    };
    Run.OnLogLine = [&](const QString& Text, int) {
        if (Text.startsWith("+ ")) {
            const QString name = Text.section(": ", 1);
            EXPECT_EQ(ReadBytes(Target("Camera/" + name)), ReadBytes(Source("Camera/" + name))) << qPrintable(Text);
        }
        order << Text;
    };
    RunLog();
    EXPECT_EQ(order.mid(2), QStringList({"progress IMG_0001.jpg", "+ Copied: IMG_0001.jpg", "progress IMG_0002.jpg",
                                         "+ Copied: IMG_0002.jpg", "2 files copied"}));
}

TEST_F(DeviceCopyRunTest, MirrorsTheFoldersWithTheDevicesTimesAndCopiesOnlyWhatChanged)
{
    Select("Internal storage\\DCIM");
    QStringList shown;
    Run.OnLogLine = [&shown](const QString& Text, int Indent) { shown.append(QString(Indent, u' ') + Text); };
    const QStringList expected = {
        "  Destination directory: " + Out + "/Phone X/2024-03-05/Internal storage/DCIM",
        "  Subdirectory: Internal storage/DCIM/Camera",
        "    + Copied: IMG_0001.jpg",
        "    + Copied: IMG_0002.jpg",
        "  Subdirectory: Internal storage/DCIM",
        "    + Copied: notes.txt",
        "  3 files copied",
    };
    EXPECT_EQ(RunLog(), expected);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Result.Copied, 3);
    EXPECT_TRUE(Result.Succeeded());
    for (const char* name : {"Camera/IMG_0001.jpg", "Camera/IMG_0002.jpg", "notes.txt"}) {
        EXPECT_EQ(ReadBytes(Target(name)), ReadBytes(Source(name))) << name;
        EXPECT_EQ(FileAgeUtc(Target(name)), FileAgeUtc(Source(name))) << name;
    }

    // Nothing changed: every file is left alone.
    EXPECT_EQ(RunLog(),
              QStringList({expected[0], expected[1], "    - Skipped: IMG_0001.jpg", "    - Skipped: IMG_0002.jpg",
                           expected[4], "    - Skipped: notes.txt", "  No files copied, 3 skipped"}));
    EXPECT_EQ(Result.Skipped, 3);
    EXPECT_EQ(Result.Copied, 0);

    // A copy older than the device's file is updated.
    SetWriteTime(Target("Camera/IMG_0002.jpg"), Local(3, 4, 19));
    EXPECT_EQ(RunLog(),
              QStringList({expected[0], expected[1], "    - Skipped: IMG_0001.jpg", "    + Updated: IMG_0002.jpg",
                           expected[4], "    - Skipped: notes.txt", "  1 file copied, 2 skipped"}));
    EXPECT_EQ(FileAgeUtc(Target("Camera/IMG_0002.jpg")), Local(3, 4, 20).toUTC());
}

TEST_F(DeviceCopyRunTest, OverwriteRules)
{
    Select("Internal storage\\DCIM\\Camera");
    ASSERT_TRUE(Run.SetFilter(false, fmInclude, "IMG_0001.jpg"));
    struct Case
    {
        TOverwriteRule rule;
        int targetAge; // seconds of the existing copy's time after the device file's
        const char* line;
    };
    const Case cases[] = {
        {owWhenOlder, -60, "    + Updated: IMG_0001.jpg"}, {owWhenOlder, 0, "    - Skipped: IMG_0001.jpg"},
        {owWhenOlder, 60, "    - Skipped: IMG_0001.jpg"},  {owAlways, 60, "    + Updated: IMG_0001.jpg"},
        {owNever, -60, "    - Skipped: IMG_0001.jpg"},
    };
    const QString target = Target("Camera/IMG_0001.jpg");
    for (const Case& c : cases) {
        WriteBytes(target, "older copy");
        SetWriteTime(target, Local(3, 1, 10).addSecs(c.targetAge));
        Run.Overwrite = c.rule;
        const QStringList log = RunLog();
        ASSERT_EQ(log.size(), 4) << c.rule << " " << c.targetAge;
        EXPECT_EQ(log[2], c.line) << c.rule << " " << c.targetAge;
        const bool copied = QString(c.line).contains('+');
        EXPECT_EQ(ReadBytes(target), copied ? QByteArray("first image") : QByteArray("older copy"));
    }
}

TEST_F(DeviceCopyRunTest, CompressedTargetsGetTheirExtensions)
{
    Select("Internal storage\\DCIM");
    Run.Compress = true;
    // Types on the no-compress list keep their names; the others become gzip files.
    const QStringList log = RunLog();
    EXPECT_EQ(Result.Copied, 3) << log.join('\n').toStdString();
    EXPECT_EQ(FilesBelow(Out + "/Phone X/2024-03-05/Internal storage/DCIM"),
              QStringList({"Camera/IMG_0001.jpg", "Camera/IMG_0002.jpg", "notes.txt.gz"}));
    EXPECT_EQ(ReadBytes(Target("Camera/IMG_0002.jpg")), ReadBytes(Source("Camera/IMG_0002.jpg")));
    EXPECT_EQ(ReadBytes(Target("notes.txt.gz")).left(2), QByteArray("\x1f\x8b", 2));
    EXPECT_EQ(FileAgeUtc(Target("notes.txt.gz")), Local(2, 1, 8).toUTC());
    // The overwrite rule looks at the target under that name.
    EXPECT_EQ(RunLog().filter("- Skipped").size(), 3);

    // "as zip" gives every target ".zip", whether compressed or not: newer zip files are left alone, and files
    // under the plain names do not count.
    Run.AsZip = true;
    for (const char* name : {"Camera/IMG_0001.jpg.zip", "Camera/IMG_0002.jpg.zip", "notes.txt.zip"}) {
        WriteBytes(Target(name), "zip");
        SetWriteTime(Target(name), Local(3, 5, 1));
    }
    EXPECT_EQ(RunLog().filter("- Skipped").size(), 3);
    EXPECT_EQ(Result.Skipped, 3);
}

// A copy is never readable by more people than the device's file: a private file stays private, plain or
// compressed, whatever the umask lets new files have.
// Files and the folders made for them keep the device's permission bits, whatever the umask.
TEST_F(DeviceCopyRunTest, CopiesKeepTheDeviceFilesAndFoldersPermissions)
{
    const TScopedUmask umask(022);
    ASSERT_EQ(::chmod(qPrintable(Source("notes.txt")), 0600), 0);
    ASSERT_EQ(::chmod(qPrintable(Source("Camera/IMG_0001.jpg")), 0640), 0);
    ASSERT_EQ(::chmod(qPrintable(Source("Camera")), 0700), 0);
    ASSERT_EQ(::chmod(qPrintable(Source("")), 0750), 0);
    ASSERT_EQ(::chmod(qPrintable(Source("..")), 0711), 0);
    ASSERT_TRUE(Run.Device->Content()->Refresh());
    Select("Internal storage\\DCIM");
    for (const bool compress : {false, true}) {
        Run.Compress = compress;
        QDir(Out).removeRecursively();
        RunLog();
        EXPECT_EQ(Result.Copied, 3) << compress;
        const auto mode = [](const QString& Path) {
            struct stat st
            {
            };
            return ::stat(qPrintable(Path), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        EXPECT_EQ(mode(Target(compress ? "notes.txt.gz" : "notes.txt")), 0600u) << compress;
        EXPECT_EQ(mode(Target("Camera/IMG_0001.jpg")), 0640u) << compress;
        EXPECT_EQ(mode(Target("Camera/IMG_0002.jpg")), 0644u) << compress;
        EXPECT_EQ(mode(Target("Camera")), 0700u) << compress;
        EXPECT_EQ(mode(Target("")), 0750u) << compress;
        EXPECT_EQ(mode(Target("..")), 0711u) << compress;
    }
}

TEST_F(DeviceCopyRunTest, FilterAndTimeSlotPassFilesOverWithoutALine)
{
    Select("Internal storage\\DCIM");
    ASSERT_TRUE(Run.SetFilter(false, fmInclude, "*.jpg"));
    Run.TmPeriod.Mode = tmNewer;
    Run.TmPeriod.Dat1 = QDate(2024, 3, 2);
    const QStringList log = RunLog();
    EXPECT_EQ(log.filter("IMG_").join('|'), "    + Copied: IMG_0002.jpg");
    EXPECT_TRUE(log.filter("notes").isEmpty());
    EXPECT_EQ(log.last(), "  1 file copied");
    EXPECT_FALSE(QFile::exists(Target("Camera/IMG_0001.jpg")));

    // "Not older than 1 day" on 5 March: 4 March and later.
    Run.TmPeriod.Mode = tmLastDays;
    Run.TmPeriod.Days = 1;
    QDir(Out).removeRecursively();
    EXPECT_EQ(RunLog().filter("+ ").join('|'), "    + Copied: IMG_0002.jpg");
}

TEST_F(DeviceCopyRunTest, UnusableFilterOrDestinationCopiesNothing)
{
    Select("Internal storage\\DCIM");
    WriteBytes(Target("notes.txt"), "kept");
    EXPECT_FALSE(Run.SetFilter(true, fmExclude, "(unclosed"));
    EXPECT_EQ(RunLog(), QStringList("Filter: Illegal regular expression!"));
    EXPECT_TRUE(Result.Stopped);
    EXPECT_EQ(ReadBytes(Target("notes.txt")), "kept");

    ASSERT_TRUE(Run.SetFilter(true, fmExclude, "\\.txt$"));
    EXPECT_TRUE(Run.FilterError.isEmpty());
    Run.Destination = " ";
    EXPECT_EQ(RunLog(), QStringList("Destination: No directory specified!"));
    EXPECT_TRUE(Result.Stopped);

    Run.SelectedFolders.clear();
    EXPECT_EQ(RunLog(), QStringList("No directory selected"));
    EXPECT_TRUE(Result.Stopped);
}

TEST_F(DeviceCopyRunTest, ReadOnlyDestinationKeepsItsFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Select("Internal storage\\DCIM\\Camera");
    const QString folder = Target("Camera");
    WriteBytes(folder + "/IMG_0001.jpg", "older copy");
    SetWriteTime(folder + "/IMG_0001.jpg", Local(1, 1, 1));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const QStringList log = RunLog();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto denied = [&folder](const QString& Name) {
        return "  *** " + folder + "/" + Name + ": " + SystemErrorText(HResult::FromWin32(WinError::AccessDenied));
    };
    EXPECT_EQ(log.mid(1), QStringList({"  Subdirectory: Internal storage/DCIM/Camera", "    - Failed: IMG_0001.jpg",
                                       denied("IMG_0001.jpg"), "    - Failed: IMG_0002.jpg", denied("IMG_0002.jpg"),
                                       "  No files copied, 2 failed"}));
    EXPECT_EQ(Result.Failed, 2);
    EXPECT_FALSE(Result.Succeeded());
    EXPECT_EQ(FilesBelow(folder), QStringList("IMG_0001.jpg"));
    EXPECT_EQ(ReadBytes(folder + "/IMG_0001.jpg"), "older copy");
    EXPECT_EQ(FileAgeUtc(folder + "/IMG_0001.jpg"), Local(1, 1, 1).toUTC());
}

TEST_F(DeviceCopyRunTest, FullDiskKeepsTheOlderCopy)
{
    Select("Internal storage\\DCIM\\Camera");
    const QString target = Target("Camera/IMG_0002.jpg");
    WriteBytes(target, "older copy");
    SetWriteTime(target, Local(1, 1, 1));
    const TFullDisk disk(100'000);
    const TScopedInstall<TCopyDestination> install(&disk);
    const QStringList log = RunLog();
    EXPECT_EQ(log.mid(2, 3).join('\n').toStdString(),
              QStringList({"    + Copied: IMG_0001.jpg", "    - Failed: IMG_0002.jpg",
                           "  *** " + target + ": " + SystemErrorText(WinError::DiskFull)})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(Result.Copied, 1);
    EXPECT_EQ(Result.Failed, 1);
    EXPECT_EQ(FilesBelow(Target("Camera")), QStringList({"IMG_0001.jpg", "IMG_0002.jpg"}));
    EXPECT_EQ(ReadBytes(target), "older copy");
    EXPECT_EQ(FileAgeUtc(target), Local(1, 1, 1).toUTC());
}

// A link that the tree shows is passed over with a line and counts as failed. Files and folders put in place of the
// device's after its tree was read are links to what lies outside it: they are refused, and nothing from outside
// reaches the destination.
TEST_F(DeviceCopyRunTest, LinksAreNeverFollowedEvenWhenPutInPlaceDuringTheRun)
{
    const QString outside = Temp.path() + "/outside";
    WriteBytes(outside + "/notes.txt", "secret");
    WriteBytes(outside + "/Camera/IMG_0001.jpg", "secret");
    WriteBytes(outside + "/Camera/IMG_0002.jpg", "secret");
    ASSERT_TRUE(QFile::link(outside + "/notes.txt", Source("link.txt")));
    ASSERT_TRUE(Run.Device->Content()->Refresh());
    Select("Internal storage\\DCIM");
    ASSERT_TRUE(QFile::remove(Source("notes.txt")));
    ASSERT_TRUE(QFile::link(outside + "/notes.txt", Source("notes.txt")));
    ASSERT_TRUE(QDir(Source("Camera")).removeRecursively());
    ASSERT_TRUE(QFile::link(outside + "/Camera", Source("Camera")));

    const auto denied = [this](const QString& Name) {
        return "  *** " + Target(Name) + ": " + SystemErrorText(HResult::FromWin32(WinError::AccessDenied));
    };
    EXPECT_EQ(RunLog().mid(1),
              QStringList({"  Subdirectory: Internal storage/DCIM/Camera", "    - Failed: IMG_0001.jpg",
                           denied("Camera/IMG_0001.jpg"), "    - Failed: IMG_0002.jpg", denied("Camera/IMG_0002.jpg"),
                           "  Subdirectory: Internal storage/DCIM", "    - Skipped: link.txt (no regular file)",
                           "    - Failed: notes.txt", denied("notes.txt"), "  No files copied, 4 failed"}));
    EXPECT_EQ(Result.Skipped, 0);
    EXPECT_EQ(Result.Failed, 4);
    EXPECT_FALSE(Result.Succeeded());
    EXPECT_EQ(FilesBelow(Out), QStringList());
}

// A folder of the destination that is a link the user made there, in a folder only the user may write, is the user's
// own way elsewhere and is followed. In a folder that others may write (left there by whoever could write to the
// destination) a link is never written through: its files fail with a line that says what it is. A destination
// reached through a link is the user's choice and is filled.
TEST_F(DeviceCopyRunTest, OnlyTheUsersOwnLinkInsideTheDestinationIsFollowed)
{
    const QString real = Temp.path() + "/real";
    const QString elsewhere = Temp.path() + "/elsewhere";
    const QString dcim = real + "/Phone X/2024-03-05/Internal storage/DCIM";
    ASSERT_TRUE(QDir().mkpath(dcim));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(real, Out));
    ASSERT_TRUE(QFile::link(elsewhere, Target("Camera")));
    Select("Internal storage\\DCIM");
    Run.Overwrite = owAlways;
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "others may write" : "only the user may write");
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QFile::setPermissions(
            dcim, shared ? owner | QFileDevice::WriteOther | QFileDevice::ReadOther | QFileDevice::ExeOther : owner));
        const QStringList log = RunLog();
        EXPECT_EQ(ReadBytes(dcim + "/notes.txt"), ReadBytes(Source("notes.txt")));
        if (!shared) {
            EXPECT_EQ(log.filter("***"), QStringList()) << qPrintable(log.join('\n'));
            EXPECT_EQ(Result.Copied, 3);
            EXPECT_EQ(ReadBytes(elsewhere + "/IMG_0001.jpg"), ReadBytes(Source("Camera/IMG_0001.jpg")));
            continue;
        }
        EXPECT_EQ(log.filter("***").size(), 2) << qPrintable(log.join('\n'));
        EXPECT_EQ(log.filter("\" is a symbolic link: nothing is written through it").size(), 2)
            << qPrintable(log.join('\n'));
        EXPECT_EQ(Result.Copied, 1);
        EXPECT_EQ(Result.Failed, 2);
        EXPECT_EQ(FilesBelow(elsewhere), QStringList());
    }
    ASSERT_TRUE(QFile::setPermissions(dcim, owner));
}

// A destination on a disk (a folder that the mount table lists as mounted) that has gone since the last run, its
// mount folder left empty, is refused as not ready: nothing is written in the disk's place. Back on a new mount
// days later, the disk takes the copies again, in the folders the device's name and the new day fill in.
TEST_F(DeviceCopyRunTest, ADestinationWhoseDiskIsAwayIsRefusedAsNotReady)
{
    struct Case
    {
        const char* what;
        QString destination; // below the row's folder; "disk" is the mount point
        QString written;     // the folder the last run copies into, below the row's folder
    };
    const Case cases[] = {
        {"a folder picked on the disk", "disk/Phone", "disk/Phone/Internal storage/DCIM"},
        {"the device's and the day's folders below it", "disk/Phone/%device%/%date%",
         "disk/Phone/Phone X/2024-03-07/Internal storage/DCIM"},
        {"the user's own link to the disk's folder", "home/Backup/%date%",
         "disk/Phone/2024-03-07/Internal storage/DCIM"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeMountTable mounts;
        TFakeClock day(2024, 3, 5);
        const QString root = QDir(Temp.path()).canonicalPath() + "/row" + QString::number(++row);
        const QString disk = root + "/disk";
        const QString away = root + "/unplugged";
        ASSERT_TRUE(QDir().mkpath(disk + "/Phone"));
        ASSERT_TRUE(QDir().mkpath(root + "/home"));
        ASSERT_TRUE(QFile::link(disk + "/Phone", root + "/home/Backup"));
        mounts.Add(disk, "ext4").Id = 7;
        mounts.FileSystems[disk] = 0xd15c;
        Run.DestDrive = TDestinationDrive();
        Run.Destination = root + "/" + c.destination;
        Run.Overwrite = owAlways;
        Run.SelectedFolders.clear();
        Select("Internal storage\\DCIM");
        RunLog();
        EXPECT_TRUE(Result.Succeeded());
        EXPECT_EQ(Run.DestDrive.MountPoint, disk);

        day.Advance(24 * 3600);
        mounts.Entries.clear();
        ASSERT_TRUE(QDir().rename(disk, away));
        ASSERT_TRUE(QDir().mkpath(disk));
        EXPECT_EQ(RunLog(), QStringList("  *** Drive \"" + disk + "\" not ready!"));
        EXPECT_TRUE(Result.Stopped);
        EXPECT_EQ(FilesBelow(disk), QStringList());

        day.Advance(24 * 3600);
        ASSERT_TRUE(QDir(disk).removeRecursively());
        ASSERT_TRUE(QDir().rename(away, disk));
        mounts.Add(disk, "ext4").Id = 8;
        RunLog();
        EXPECT_TRUE(Result.Succeeded());
        EXPECT_EQ(Result.Copied, 3);
        EXPECT_TRUE(QFileInfo::exists(root + "/" + c.written + "/notes.txt"));
    }
}

// A folder of the destination that another process swaps for a link to elsewhere between the run's look at it and
// the writing of a copy there: nothing reaches elsewhere, and the file is logged as failed with a line that names
// its copy and the folder.
TEST_F(DeviceCopyRunTest, AFolderSwappedForALinkDuringTheCopyTakesNothing)
{
    const QString elsewhere = Temp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Select("Internal storage\\DCIM\\Camera");
    TSwappingDestination swapping(Target("Camera"), elsewhere);
    const TScopedInstall<TCopyDestination> install(&swapping);
    const QStringList log = RunLog();
    EXPECT_TRUE(swapping.Swapped());
    EXPECT_EQ(FilesBelow(elsewhere), QStringList());
    EXPECT_EQ(log.mid(2, 2), QStringList({"    - Failed: IMG_0001.jpg", "  *** " + Target("Camera/IMG_0001.jpg") +
                                                                            ": \"" + Target("Camera") +
                                                                            "\" is a symbolic link: nothing is "
                                                                            "written through it"}));
    EXPECT_TRUE(log.filter("+ Copied").isEmpty()) << qPrintable(log.join('\n'));
    EXPECT_EQ(Result.Copied, 0);
    EXPECT_EQ(Result.Failed, 2);
}

// In gzip mode "report.txt" is stored as "report.txt.gz", which is also the name of the copy of the file
// "report.txt.gz" beside it; names changed to be file names can meet the same way. The first file keeps its copy,
// the other is refused with a line that names both.
TEST_F(DeviceCopyRunTest, FileWhoseCopyWouldReplaceAnothersIsRefused)
{
    const QString docs = Temp.path() + "/Phone/Internal storage/Docs/";
    WriteBytes(docs + "report.txt", MixedBytes(3000));
    WriteBytes(docs + "report.txt.gz", "not compressed");
    WriteBytes(docs + "a\\b.txt", "first");
    WriteBytes(docs + "a_b.txt", "second");
    SetWriteTime(docs + "report.txt", Local(3, 1, 10));
    SetWriteTime(docs + "report.txt.gz", Local(3, 2, 10));
    ASSERT_TRUE(Run.Device->Content()->Refresh());
    Select("Internal storage\\Docs");
    Run.Compress = true;
    const QString target = Out + "/Phone X/2024-03-05/Internal storage/Docs/";
    const auto refused = [&](const QString& Name, const QString& Copy, const QString& Other) {
        return "  *** \"Internal storage/Docs/" + Name + "\" is not copied: its copy \"" + target + Copy +
               "\" would replace that of \"Internal storage/Docs/" + Other + "\"";
    };
    const QStringList expected = {"  Destination directory: " + target.chopped(1),
                                  "  Subdirectory: Internal storage/Docs",
                                  "    * The name \"a\\b.txt\" is stored as \"a_b.txt\"",
                                  "    + Copied: a\\b.txt",
                                  refused("a_b.txt", "a_b.txt.gz", "a\\b.txt"),
                                  "    + Copied: report.txt",
                                  refused("report.txt.gz", "report.txt.gz", "report.txt"),
                                  "  2 files copied, 2 failed"};
    EXPECT_EQ(RunLog(), expected);
    EXPECT_EQ(Result.Copied, 2);
    EXPECT_EQ(Result.Failed, 2);
    EXPECT_EQ(FilesBelow(target), QStringList({"a_b.txt.gz", "report.txt.gz"}));
    EXPECT_EQ(ReadBytes(target + "report.txt.gz").left(2), QByteArray("\x1f\x8b", 2));
    EXPECT_EQ(FileAgeUtc(target + "report.txt.gz"), Local(3, 1, 10).toUTC());

    // The next run finds the same clashes, whatever the copies' times say.
    EXPECT_EQ(RunLog().filter("***"), expected.filter("***"));
    EXPECT_EQ(Result.Failed, 2);
}

// A file or folder whose name is no UTF-8 cannot be copied under its name: it gets an error line that shows the
// name and counts as failed; the rest is copied.
TEST_F(DeviceCopyRunTest, NamesThatAreNoUtf8AreReportedAsNotCopied)
{
    const QString dcim = Temp.path() + "/Phone/Internal storage/DCIM";
    TRawNamedEntries entries;
    entries.WriteFile(dcim, "caf\xE9.txt", "data");
    entries.MakeFolder(dcim, "old\xFF");
    WriteBytes(dcim + "/old\xC3\xBF" + "/inside.txt", "other folder");
    ASSERT_TRUE(Run.Device->Content()->Refresh());
    Select("Internal storage\\DCIM");
    const QStringList log = RunLog();
    EXPECT_EQ(log.filter("***"),
              QStringList({"  *** \"Internal storage/DCIM/old\\xFF\" is not copied: its name is not valid UTF-8",
                           "  *** \"Internal storage/DCIM/caf\\xE9.txt\" is not copied: its name is not valid UTF-8"}));
    EXPECT_EQ(Result.Copied, 4);
    EXPECT_EQ(Result.Failed, 2);
    EXPECT_FALSE(Result.Succeeded());
    EXPECT_EQ(FilesBelow(Target("")),
              QStringList({"Camera/IMG_0001.jpg", "Camera/IMG_0002.jpg", "notes.txt", u"oldÿ/inside.txt"_qs}));

    // Selected in the tree, such a folder is refused too.
    const TPortableDeviceObject* dcimObject = Run.Device->Content()->GetObjectByPath("Internal storage\\DCIM");
    ASSERT_NE(dcimObject, nullptr);
    const TPortableDeviceObject* old = dcimObject->GetChildByName("old\\xFF");
    ASSERT_NE(old, nullptr);
    Run.SelectedFolders = {old->Index()};
    EXPECT_EQ(RunLog(), log.filter("***").mid(0, 1));
    EXPECT_EQ(Result.Failed, 1);
}

TEST_F(DeviceCopyRunTest, UnattendedRunLogsItsStartAndEndAndSavesTheLog)
{
    {
        const TFakeClock start(2024, 3, 5, 22, 10, 0);
        Run.AddLogLine(TDeviceCopyRun::HeaderLine(), 0);
        Run.BeginUnattended("/tasks/Phone task.pvj");
    }
    Run.AddLogLine("    + Copied: ä.jpg", 0);
    {
        const TFakeClock end(2024, 3, 7, 0, 13, 4);
        Run.EndUnattended();
    }
    const QString start = LocaleDateText(QDate(2024, 3, 5)) + " 22:10:00";
    const QString end = LocaleDateText(QDate(2024, 3, 7)) + " 00:13:04";
    const QStringList expected = {TDeviceCopyRun::HeaderLine(),
                                  "=========================", "==> Start: " + start + " - Backup task: Phone task.pvj",
                                  "    + Copied: ä.jpg", "==> Backup finished: " + end + " (26:03:04)"};
    EXPECT_EQ(Run.Log(), expected);

    const QString settings = Temp.path() + "/settings";
    ASSERT_TRUE(QDir().mkpath(settings));
    EXPECT_EQ(TDeviceCopyRun::LogFileName(settings, "/tasks/Phone task.pvj"), settings + "/pv-Phone task.log");
    WriteBytes(settings + "/pv-Phone task.log", "an older log that is much longer than the new one ...............");
    QString error;
    ASSERT_TRUE(Run.SaveLogFile(settings, "/tasks/Phone task.pvj", error)) << qPrintable(error);
    EXPECT_EQ(ReadBytes(settings + "/pv-Phone task.log"), "\xEF\xBB\xBF" + (expected.join("\r\n") + "\r\n").toUtf8());

    EXPECT_FALSE(Run.SaveLogFile(Temp.path() + "/no such folder", "x.pvj", error));
    EXPECT_FALSE(error.isEmpty());
}

// A file name cannot start a line of the log: its line break shows as "\n", in the log and in the file saved; nor
// can it read other than it is: a right-to-left override shows as "\u202E".
TEST_F(DeviceCopyRunTest, AFileNameCannotForgeALineOfTheLog)
{
    const QString forged = "evil\n==> Backup finished: FAKE.jpg";
    WriteBytes(Source("Camera/" + forged), "x");
    WriteBytes(Source(QStringView(u"Camera/rlo\u202Egnp.exe").toString()), "y");
    ASSERT_TRUE(Run.Device->Content()->Refresh());
    Select("Internal storage\\DCIM\\Camera");
    const QStringList log = RunLog();
    EXPECT_EQ(ReadBytes(Target("Camera/evil_==> Backup finished: FAKE.jpg")), "x");
    EXPECT_TRUE(log.contains("    + Copied: evil\\n==> Backup finished: FAKE.jpg")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("    + Copied: rlo\\u202Egnp.exe")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("    * The name \"evil\\n==> Backup finished: FAKE.jpg\" is stored as \"evil_==> Backup "
                             "finished: FAKE.jpg\""))
        << log.join('|').toStdString();

    const QString settings = Temp.path() + "/settings";
    ASSERT_TRUE(QDir().mkpath(settings));
    QString error;
    ASSERT_TRUE(Run.SaveLogFile(settings, "task.pvj", error)) << qPrintable(error);
    const QByteArray saved = ReadBytes(settings + "/pv-task.log");
    EXPECT_EQ(saved.count('\n'), saved.count("\r\n"));
    for (const QByteArray& line : saved.split('\n'))
        EXPECT_FALSE(line.startsWith("==> Backup finished: FAKE")) << saved.constData();
}

// A device's names, whatever they hold, are one name each below the destination: the device's name in its
// placeholder and in the path of the device node, storages', folders' and files' names.
TEST(DeviceCopyRunNames, EveryNameFromTheDeviceIsOneNameBelowTheDestination)
{
    struct Case
    {
        const char* device;  // the device's name
        const char* file;    // a file below the device's folder: storage/.../name
        bool deviceNode;     // the device node is selected, else the storage
        const char* copy;    // where the file's copy lies below the destination
        const char* renamed; // a line that tells how a name changed
    };
    const Case cases[] = {
        {"..", "S/f.txt", false, "__/S/f.txt", "  * The name \"..\" is stored as \"__\""},
        {".", "S/f.txt", false, "_/S/f.txt", "  * The name \".\" is stored as \"_\""},
        {"..\\..\\..\\victim", "S/f.txt", true, ".._.._.._victim/.._.._.._victim/S/f.txt",
         "  * The name \"..\\..\\..\\victim\" is stored as \".._.._.._victim\""},
        {"Stick", "..\\../f.txt", false, "Stick/.._../f.txt", "  * The name \"..\\..\" is stored as \".._..\""},
        {"Stick", "S/x\ny/..\\f.txt", false, "Stick/S/x_y/.._f.txt",
         "    * The name \"..\\f.txt\" is stored as \".._f.txt\""},
    };
    for (const Case& c : cases) {
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        // Deep enough that a copy that got out of the destination still lands in the test's folder.
        const QString out = temp.path() + "/a/b/c/out";
        WriteText(temp.path() + "/device/device.ini", QString("[Device]\nName=") + c.device + "\n");
        WriteBytes(temp.path() + "/device/" + c.file, "data");
        const TScopedEnvVar devices("QV_TEST_DEVICES", temp.path() + "/device");
        TPortableDeviceManager manager;
        TPortableDevice* device = manager.GetDevice(0);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->Content()->Refresh());
        TDeviceCopyRun run;
        run.Device = device;
        run.Destination = out + "/%device%";
        run.SelectedFolders = {c.deviceNode ? 0 : device->Content()->GetRootObject(0)->Index()};
        const TDeviceRunResult result = run.BackupSelectedFolders();

        QStringList copies = FilesBelow(temp.path()).filter(QRegularExpression("^(?!device/)"));
        EXPECT_EQ(copies, QStringList(QString("a/b/c/out/") + c.copy)) << c.device << " " << c.file;
        EXPECT_TRUE(run.Log().contains(c.renamed)) << run.Log().join('\n').toStdString();
        EXPECT_EQ(result.Copied, 1) << c.device << " " << c.file;
        EXPECT_TRUE(result.Succeeded()) << c.device << " " << c.file;
    }
}

// A device file's stream that hands out Good bytes and then fails, or waits until it is let go.
class TTroubledStream : public QIODevice
{
public:
    TTroubledStream(qint64 Good, QSemaphore* Gate) : FGood(Good), FGate(Gate) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        const qint64 n = std::min(MaxSize, FGood);
        if (n > 0) {
            std::fill_n(Data, n, 'x');
            FGood -= n;
            return n;
        }
        if (FGate != nullptr)
            FGate->acquire();
        setErrorString("The device was removed");
        return -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FGood;
    QSemaphore* FGate;
};

// A phone held in memory whose files a.jpg, b.jpg and c.jpg (each 10,000 bytes, of 1 March 2024) lie in the
// storage "Internal storage"; a.jpg's stream is the test's.
class DeviceTroubleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TPortableDeviceInfo info;
        info.Id = "phone";
        info.FriendlyName = "Phone";
        Backend.DeviceInfos.append(info);
        TDeviceObjectRecord storage;
        storage.Id = "S";
        storage.ParentId = DeviceObjectId;
        storage.Name = "Internal storage";
        storage.Kind = TDeviceObjectKind::Storage;
        Backend.Add(storage);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            TDeviceObjectRecord file;
            file.Id = QString("S/") + name;
            file.ParentId = "S";
            file.Name = name;
            file.Kind = TDeviceObjectKind::File;
            file.Size = 10'000;
            file.LastWriteTime = FileTimeOf(Local(3, 1, 10));
            Backend.Add(file);
            Backend.Data.insert(file.Id, QByteArray(10'000, 'd'));
        }
        Manager.Refresh();
        TPortableDevice* device = Manager.GetDeviceByName("Phone");
        ASSERT_NE(device, nullptr);
        device->Content()->Refresh();
        Run.Device = device;
        Run.Destination = Out;
        Run.SelectedFolders = {device->Content()->GetObjectIndexByPath("Internal storage")};
        Run.DeviceTimeout = 1000;
    }

    void TearDown() override
    {
        // Lets a read or an open that the run gave up on return, and its thread end and go.
        for (QSemaphore& gate : Gates)
            gate.release(10);
        QElapsedTimer waited;
        waited.start();
        while (!FilesBelow(Out + "/Internal storage").filter(".qvcopy").isEmpty() && waited.elapsed() < 30000)
            QThread::msleep(10);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(5);
        }
    }

    QStringList RunLog()
    {
        Run.ClearLog();
        Result = Run.BackupSelectedFolders();
        return Run.Log();
    }

    QTemporaryDir Temp;
    QString Out = Temp.path() + "/out";
    // One gate per case, so that a permit meant for the thread one case gave up on is never taken by the next
    // case's device; kept until the threads have gone.
    std::list<QSemaphore> Gates;
    TFakeDeviceBackend Backend;
    TPortableDeviceManager Manager;
    TDeviceCopyRun Run;
    TDeviceRunResult Result;
};

TEST_F(DeviceTroubleTest, FailedReadOrOpenEndsOnlyThatFileAndTheNextRunRepairsIt)
{
    Backend.Streams.insert("S/a.jpg", [] { return std::make_shared<TTroubledStream>(6000, nullptr); });
    Backend.Data.remove("S/c.jpg");
    const QString a = Out + "/Internal storage/a.jpg";
    WriteBytes(a, "older copy");
    SetWriteTime(a, Local(2, 1, 10));
    EXPECT_EQ(RunLog(),
              QStringList({"  Destination directory: " + Out + "/Internal storage", "  Subdirectory: Internal storage",
                           "    - Failed: a.jpg", "  *** " + a + ": The device was removed", "    + Copied: b.jpg",
                           "    - Failed: c.jpg",
                           "  *** " + Out + "/Internal storage/c.jpg: " +
                               SystemErrorText(HResult::FromWin32(WinError::FileNotFound)),
                           "  1 file copied, 2 failed"}));
    EXPECT_EQ(Result.Copied, 1);
    EXPECT_EQ(Result.Failed, 2);
    EXPECT_FALSE(Result.Stopped);
    // The failed update left the older copy as it was, its time included, so it still counts as older.
    EXPECT_EQ(FilesBelow(Out + "/Internal storage"), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(ReadBytes(a), "older copy");
    EXPECT_EQ(FileAgeUtc(a), Local(2, 1, 10).toUTC());

    Backend.Streams.clear();
    Backend.Data.insert("S/c.jpg", QByteArray(10'000, 'd'));
    EXPECT_EQ(RunLog().filter("+ ").join('|'), "    + Updated: a.jpg|    + Copied: c.jpg");
    EXPECT_TRUE(Result.Succeeded());
    EXPECT_EQ(ReadBytes(a), QByteArray(10'000, 'd'));
}

TEST_F(DeviceTroubleTest, DeviceThatStopsAnsweringEndsTheRunInBoundedTimeWithTheEventsRunning)
{
    struct Case
    {
        const char* what;
        bool inOpen; // else while reading
    };
    const Case cases[] = {{"read", false}, {"open", true}};
    for (const Case& c : cases) {
        QSemaphore* gate = &Gates.emplace_back();
        if (c.inOpen) {
            Backend.Streams.insert("S/a.jpg", [gate] {
                gate->acquire();
                return std::make_shared<TTroubledStream>(0, nullptr);
            });
        } else {
            Backend.Streams.insert("S/a.jpg", [gate] { return std::make_shared<TTroubledStream>(5000, gate); });
        }
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();
        const QStringList log = RunLog();
        ticker.stop();
        EXPECT_LT(clock.elapsed(), 10000) << c.what; // ten times the device's time-out
        EXPECT_GT(ticks, 10) << c.what;              // the window's events went on
        EXPECT_EQ(log.mid(2),
                  QStringList({"    - Failed: a.jpg",
                               "  *** " + Out +
                                   "/Internal storage/a.jpg: The portable device did not answer within 1 "
                                   "seconds",
                               "  No files copied, 1 failed", "  Backup stopped: the portable device does not answer"}))
            << c.what;
        EXPECT_EQ(Result.Failed, 1);
        EXPECT_TRUE(Result.Stopped);
        EXPECT_FALSE(QFile::exists(Out + "/Internal storage/a.jpg")) << c.what;

        // Once the device answers, the thread given up on takes its permit and ends without leaving a file.
        gate->release();
        EXPECT_TRUE(WaitFor([gate] { return gate->available() == 0; })) << c.what;
        EXPECT_TRUE(WaitFor([this] { return FilesBelow(Out + "/Internal storage").isEmpty(); })) << c.what;
    }
}

// A device file's stream of Size bytes whose first read waits until Ready holds (at most 30 seconds).
class TWaitingStream : public QIODevice
{
public:
    TWaitingStream(qint64 Size, std::function<bool()> Ready) : FLeft(Size), FReady(std::move(Ready))
    {
        open(QIODevice::ReadOnly);
    }
    // Whether Ready held when the wait ended.
    std::atomic<bool> WasReady{false};

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        if (!FWaited) {
            FWaited = true;
            QDeadlineTimer deadline(std::chrono::seconds(30));
            while (!FReady() && !deadline.hasExpired())
                QThread::msleep(5);
            WasReady = FReady();
        }
        const qint64 n = std::min(MaxSize, FLeft);
        std::fill_n(Data, n, 'd');
        FLeft -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FLeft;
    std::function<bool()> FReady;
    bool FWaited = false;
};

// Once the device has delivered a file, several are copied at a time, and the lines still come in the order of
// the files: b.jpg is read only once c.jpg's copy is complete.
TEST_F(DeviceTroubleTest, LinesComeInTheOrderOfTheFilesWhicheverCopyEndsFirst)
{
    const QString c = Out + "/Internal storage/c.jpg";
    auto waiting = std::make_shared<TWaitingStream>(10'000, [c] { return QFile::exists(c); });
    Backend.Streams.insert("S/b.jpg", [waiting] { return waiting; });
    Run.Workers = 3;
    Run.DeviceTimeout = 30000;
    EXPECT_EQ(RunLog(),
              QStringList({"  Destination directory: " + Out + "/Internal storage", "  Subdirectory: Internal storage",
                           "    + Copied: a.jpg", "    + Copied: b.jpg", "    + Copied: c.jpg", "  3 files copied"}));
    EXPECT_TRUE(waiting->WasReady.load());
    EXPECT_EQ(Result.Copied, 3);
    EXPECT_TRUE(Result.Succeeded());
    EXPECT_EQ(ReadBytes(Out + "/Internal storage/b.jpg"), QByteArray(10'000, 'd'));
}

} // namespace
