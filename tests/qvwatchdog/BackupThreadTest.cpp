#include "qvwatchdog/BackupThread.h"

#include "foundation/LocaleDates.h"
#include "foundation/PathUtils.h"
#include "platform/WriteAccess.h"
#include "qvwatchdog/MonTask.h"
#include "tests/fakes/FailingDisk.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/FullDisk.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/ScopedUmask.h"
#include "tests/fakes/SwappingDestination.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/TestLists.h"
#include "transfer/ExtFileTools.h"
#include "transfer/HandleStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace QvWatchdog;

namespace {

// Holds the opening of a copy's destination for as long as Hold says so for the folder the copy is written in (the
// files of a test that uses it lie in folders of their own), at most 30 seconds.
class TGateDestination : public TCopyDestination
{
public:
    explicit TGateDestination(std::function<bool(const QString& Folder)> AHold) : Hold(std::move(AHold)) {}
    // The copies that have reached the opener so far.
    int Entered() const { return FEntered.load(); }

protected:
    std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const override
    {
        ++FEntered;
        const QString folder = QFileInfo(QFileInfo(FileName).path()).fileName();
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (Hold(folder) && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::make_unique<THandleStream>(Handle, FileName);
    }

private:
    std::function<bool(const QString& Folder)> Hold;
    mutable std::atomic<int> FEntered{0};
};

class BackupThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The canonical form, since the copies are named after the source's path below its mount point.
        FRoot = QDir(FDir.path()).canonicalPath();
        FSource = FRoot + QStringLiteral("/Data");
        ASSERT_TRUE(QDir().mkpath(FSource));
        FJob.Id = 3;
        FJob.Base = FSource;
        FJob.Dest = FRoot + QStringLiteral("/Backup/");
    }

    // Runs the job over Files and returns the result lines; Failed receives the failed names, Outcomes what
    // became of each file.
    QStringList Run(const QStringList& Files, QStringList* Failed = nullptr, QList<TFileOutcome>* Outcomes = nullptr)
    {
        FJob.Files = Files;
        QStringList lines;
        QList<TFileOutcome> outcomes;
        TBackupThread thread(
            FJob,
            [&lines, &outcomes](const TFileReport& Report) {
                lines << Report.Line;
                outcomes << Report.Outcome;
            },
            nullptr);
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!thread.Finished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(thread.Finished());
        EXPECT_EQ(lines.size(), Files.size());
        if (Failed != nullptr)
            *Failed = thread.Failed();
        if (Outcomes != nullptr)
            *Outcomes = outcomes;
        return lines;
    }

    QString Head(const QString& Name) const
    {
        return LocaleDateText(QDate(2024, 3, 5)) + QStringLiteral(" 14:07:09 - 03: ") + FSource + u'/' + Name +
               QStringLiteral(" => ") + FJob.Dest;
    }
    // The copy's folder: the full original structure below the destination.
    QString Copy(const QString& Name) const { return AddPath(FJob.Dest, RemoveDrive(FSource + u'/' + Name)); }

    QTemporaryDir FDir;
    QString FRoot;
    QString FSource;
    TBackupJob FJob;
    TFakeMountTable FMounts; // the root file system alone
    TFakeClock FClock{2024, 3, 5, 14, 7, 9};
};

// Log lines carry the date in the locale's form with a four-digit year, as the other programs' logs do.
TEST(BackupThreadLog, DateFollowsTheLocale)
{
    const QLocale saved;
    TFakeClock clock(2024, 3, 5, 14, 7, 9);
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "05.03.2024 14:07:09"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "03/05/2024 14:07:09"},
    };
    for (const auto& [locale, text] : cases) {
        QLocale::setDefault(locale);
        EXPECT_EQ(LogDateTimeText(), QString::fromLatin1(text));
    }
    QLocale::setDefault(saved);
}

TEST_F(BackupThreadTest, CopiesBelowTheDriveFolderOrTheFullStructure)
{
    WriteBytes(FSource + QStringLiteral("/a.txt"), "alpha");
    EXPECT_EQ(Run(L({"a.txt"})), QStringList{Head(QStringLiteral("a.txt"))});
    EXPECT_EQ(ReadBytes(FRoot + QStringLiteral("/Backup") + FSource + QStringLiteral("/a.txt")), "alpha");
    FJob.Drv = QStringLiteral("Drv?");
    Run(L({"a.txt"}));
    EXPECT_EQ(ReadBytes(FRoot + QStringLiteral("/Backup/DrvRoot") + FSource + QStringLiteral("/a.txt")), "alpha");
}

// The folders made in the destination are no more open than the source folders they copy, whatever the umask; a
// file keeps its own bits.
TEST_F(BackupThreadTest, MadeFoldersKeepTheirSourcesPermissions)
{
    const TScopedUmask umask(022);
    WriteBytes(FSource + QStringLiteral("/private/deep/a.txt"), "alpha");
    const std::pair<const char*, mode_t> modes[] = {
        {"private/deep/a.txt", 0644}, {"private/deep", 0750}, {"private", 0700}};
    for (const auto& [name, mode] : modes)
        ASSERT_EQ(::chmod(QFile::encodeName(FSource + u'/' + QLatin1String(name)).constData(), mode), 0) << name;
    Run(L({"private/deep/a.txt"}));
    for (const auto& [name, mode] : modes) {
        struct stat status;
        ASSERT_EQ(::lstat(QFile::encodeName(Copy(QLatin1String(name))).constData(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 07777, mode) << name;
    }
}

TEST_F(BackupThreadTest, CompressionSuffixesFollowTheNoCompressList)
{
    struct Case
    {
        int compress;
        const char* file;
        const char* copy;
    };
    const Case cases[] = {
        {CompressGzip, "doc.txt", "doc.txt.gz"}, {CompressGzip, "pic.JPG", "pic.JPG"},
        {CompressNone, "doc.txt", "doc.txt"},    {CompressZip, "doc.txt", "doc.txt.zip"},
        {CompressZip, "pic.jpg", "pic.jpg.zip"},
    };
    FJob.NoComp = QStringLiteral("jpg,png");
    for (const Case& c : cases) {
        QDir(FJob.Dest).removeRecursively();
        const QString file = QString::fromUtf8(c.file);
        WriteBytes(FSource + u'/' + file, QByteArray(5000, 'x'));
        FJob.Compress = c.compress;
        Run(QStringList{file});
        const QStringList made = QDir(QFileInfo(Copy(file)).path()).entryList(QDir::Files);
        EXPECT_EQ(made, QStringList{QString::fromUtf8(c.copy)}) << c.file << " " << c.compress;
    }
}

TEST_F(BackupThreadTest, VersionsMoveUpAndTheOldestGoes)
{
    FJob.Retain = 2;
    FJob.Compress = CompressNone;
    const QString name = QStringLiteral("report.txt");
    const QStringList expected = {QString(), QStringLiteral(" (+1)"), QStringLiteral(" (+2)"), QStringLiteral(" (+2)")};
    for (int run = 0; run < 4; ++run) {
        WriteBytes(FSource + u'/' + name, QByteArray::number(run));
        EXPECT_EQ(Run(QStringList{name}), QStringList{Head(name) + expected[run]}) << run;
    }
    const QString copy = Copy(name);
    EXPECT_EQ(ReadBytes(copy), "3");
    EXPECT_EQ(ReadBytes(BackupVersionName(copy, 1, QString())), "2");
    EXPECT_EQ(ReadBytes(BackupVersionName(copy, 2, QString())), "1");
    EXPECT_EQ(QDir(QFileInfo(copy).path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(BackupVersionName(QStringLiteral("/b/README"), 1, QStringLiteral(".gz")),
              QStringLiteral("/b/README.bak-1.gz"));

    // Without versions a second backup replaces the copy and counts nothing.
    FJob.Retain = 0;
    WriteBytes(FSource + u'/' + name, "4");
    EXPECT_EQ(Run(QStringList{name}), QStringList{Head(name)});
    EXPECT_EQ(ReadBytes(copy), "4");
    EXPECT_EQ(ReadBytes(BackupVersionName(copy, 1, QString())), "2");
}

TEST_F(BackupThreadTest, AFailedRotationKeepsThePreviousCopyAndFails)
{
    FJob.Retain = 1;
    const QString name = QStringLiteral("a.txt");
    WriteBytes(FSource + u'/' + name, "old");
    Run(QStringList{name});
    const QString copy = Copy(name);
    // A folder in the place of the first version: the copy cannot move there.
    ASSERT_TRUE(QDir().mkpath(BackupVersionName(copy, 1, QString()) + QStringLiteral("/x")));
    WriteBytes(FSource + u'/' + name, "new");
    QStringList failed;
    const QStringList lines = Run(QStringList{name}, &failed);
    EXPECT_EQ(failed, QStringList{name});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(Head(name) + QStringLiteral("\r\n  *** Error - Could not rename temporary file (")))
        << qPrintable(lines[0]);
    EXPECT_EQ(ReadBytes(copy), "old");
    EXPECT_EQ(QDir(QFileInfo(copy).path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(BackupThreadTest, AFullDestinationFailsWithItsTextAndKeepsTheCopy)
{
    const QString name = QStringLiteral("a.txt");
    WriteBytes(FSource + u'/' + name, "old");
    Run(QStringList{name});
    WriteBytes(FSource + u'/' + name, "new data");
    TFullDisk full;
    TScopedInstall<TCopyDestination> install(&full);
    QStringList failed;
    const QStringList lines = Run(L({"a.txt", "missing.txt"}), &failed);
    EXPECT_EQ(failed, L({"a.txt", "missing.txt"}));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(Head(name) + QStringLiteral("\r\n  *** Error - Low disk space (-> Copy) (")))
        << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("*** Error - File not found (-> Copy)"))) << qPrintable(lines[1]);
    EXPECT_EQ(ReadBytes(Copy(name)), "old");
}

// A copy that the system refuses says why in the system's own words and the errno's name, behind the copy's own
// text: a file where the copy's folder goes, a folder without write permission, a full or read-only file system, a
// name too long for the file system.
TEST_F(BackupThreadTest, ErrorLinesGiveTheSystemsOwnWords)
{
    struct Case
    {
        int err;
        const char* failure;
        const char* words;
    };
    const Case cases[] = {
        {ENOTDIR, "Could not create file", "Not a directory (ENOTDIR)"},
        {EACCES, "Could not create file", "Permission denied (EACCES)"},
        {ENOSPC, "Low disk space", "No space left on device (ENOSPC)"},
        {EROFS, "Could not create file", "Read-only file system (EROFS)"},
        {ENAMETOOLONG, "Could not create file", "File name too long (ENAMETOOLONG)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const QString name = QStringLiteral("%1/a.txt").arg(c.err);
        WriteBytes(FSource + u'/' + name, "data");
        std::unique_ptr<TCopyDestination> disk;
        if (c.err == ENOTDIR)
            WriteBytes(QFileInfo(Copy(name)).path(), "a file where the copy's folder goes");
        else if (c.err == ENOSPC)
            disk = std::make_unique<TFullDisk>();
        else
            disk = std::make_unique<TFailingDisk>(c.err);
        std::optional<TScopedInstall<TCopyDestination>> install;
        if (disk != nullptr)
            install.emplace(disk.get());
        const QStringList lines = Run(QStringList{name});
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(Head(name) + QStringLiteral("\r\n  *** Error - ") + c.failure +
                                        QStringLiteral(" (-> Copy) (")))
            << qPrintable(lines[0]);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("System error: ") + c.words + u')')) << qPrintable(lines[0]);
        EXPECT_FALSE(lines[0].contains(QStringLiteral("0x"))) << qPrintable(lines[0]);
    }
}

TEST_F(BackupThreadTest, LinksAndSpecialFilesAreRefusedNotFollowed)
{
    // A link to a file and one to a folder outside the watched folder, one that leads nowhere, and a FIFO that
    // no one writes to: none is opened, each gets its line and counts.
    WriteBytes(FSource + QStringLiteral("/a.txt"), "alpha");
    WriteBytes(FRoot + QStringLiteral("/outside/secret.txt"), "secret");
    ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/outside/secret.txt"), FSource + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/outside"), FSource + QStringLiteral("/folder")));
    ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/gone"), FSource + QStringLiteral("/dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(FSource + QStringLiteral("/pipe")).constData(), 0600), 0);
    QStringList failed;
    const QStringList lines = Run(L({"a.txt", "link.txt", "folder", "dangling", "pipe"}), &failed);
    const QString link = QStringLiteral("\r\n  *** Not copied - a symbolic link, which is not followed");
    EXPECT_EQ(lines, QStringList({Head(QStringLiteral("a.txt")), Head(QStringLiteral("link.txt")) + link,
                                  Head(QStringLiteral("folder")) + link, Head(QStringLiteral("dangling")) + link,
                                  Head(QStringLiteral("pipe")) + QStringLiteral("\r\n  *** Not copied - not a "
                                                                                "regular file")}));
    EXPECT_EQ(failed, L({"link.txt", "folder", "dangling", "pipe"}));
    EXPECT_EQ(QDir(QFileInfo(Copy(QStringLiteral("a.txt"))).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              L({"a.txt"}));
}

TEST_F(BackupThreadTest, ALinkOnTheWayBelowTheWatchedFolderIsNotFollowed)
{
    // A folder of the watched folder that became a link to elsewhere: the file below it is not copied from there.
    WriteBytes(FRoot + QStringLiteral("/outside/secret.txt"), "secret");
    WriteBytes(FSource + QStringLiteral("/real/a.txt"), "alpha");
    ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/outside"), FSource + QStringLiteral("/sub")));
    // The watched folder itself may be named through a link.
    ASSERT_TRUE(QFile::link(FSource, FRoot + QStringLiteral("/DataLink")));
    for (const QString& base : {FSource, FRoot + QStringLiteral("/DataLink")}) {
        QDir(FJob.Dest).removeRecursively();
        FJob.Base = base;
        QStringList failed;
        QList<TFileOutcome> outcomes;
        const QStringList lines = Run(L({"sub/secret.txt", "real/a.txt"}), &failed, &outcomes);
        ASSERT_EQ(lines.size(), 2);
        // Not worth another try while the link is there.
        EXPECT_EQ(outcomes, QList<TFileOutcome>({foRefused, foCopied}));
        EXPECT_TRUE(lines[0].contains(QStringLiteral("\r\n  *** Skipped: the source is a symbolic link")))
            << qPrintable(lines[0]);
        EXPECT_EQ(failed, L({"sub/secret.txt"}));
        EXPECT_EQ(ReadBytes(Copy(QStringLiteral("real/a.txt"))), "alpha");
        // A refused source makes nothing at the destination, not even its folder.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(Copy(QStringLiteral("sub/secret.txt"))).path()));
        EXPECT_FALSE(QFileInfo::exists(AddPath(FJob.Dest, RemoveDrive(FRoot + QStringLiteral("/outside/secret.txt")))));
    }
}

// A folder of the destination that is a link the user made there, in a folder only the user may write, is the user's
// way into another folder (a folder of the backup on another disk) and is followed. In a folder that others may
// write a link may be anyone's: nothing is written through it, and the line says what it is.
TEST_F(BackupThreadTest, OnlyTheUsersOwnLinkInsideTheDestinationIsFollowed)
{
    WriteBytes(FSource + QStringLiteral("/a.txt"), "alpha");
    const QString folder = QFileInfo(Copy(QStringLiteral("a.txt"))).path();
    const QString parent = GetParentDir(folder);
    const QString elsewhere = FRoot + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(parent));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    struct Case
    {
        QFileDevice::Permissions Parent;
        bool Followed;
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A folder its group may write is the user's own where that group is the user's private group.
    struct stat parentStatus;
    ASSERT_EQ(::stat(QFile::encodeName(parent).constData(), &parentStatus), 0);
    const bool privateGroup = WriteAccess::IsPrivateGroup(parentStatus.st_gid);
    const Case cases[] = {
        {owner, true},
        {owner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther, true},
        {owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup, privateGroup},
        {owner | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Parent));
        ASSERT_TRUE(QFile::setPermissions(parent, c.Parent));
        QFile::remove(elsewhere + QStringLiteral("/a.txt"));
        QStringList failed;
        QList<TFileOutcome> outcomes;
        const QStringList lines = Run(L({"a.txt"}), &failed, &outcomes);
        ASSERT_EQ(lines.size(), 1);
        if (c.Followed) {
            EXPECT_EQ(lines, QStringList{Head(QStringLiteral("a.txt"))});
            EXPECT_EQ(ReadBytes(elsewhere + QStringLiteral("/a.txt")), "alpha");
            continue;
        }
        EXPECT_EQ(lines[0], Head(QStringLiteral("a.txt")) +
                                QStringLiteral("\r\n  *** Error - Could not create file (-> Copy) (\"%1\" is a "
                                               "symbolic link: nothing is written through it)")
                                    .arg(folder));
        EXPECT_EQ(outcomes, QList<TFileOutcome>{foFailed});
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
    ASSERT_TRUE(QFile::setPermissions(parent, owner));

    // A destination named through a link is the user's choice.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/Backup"), FRoot + QStringLiteral("/BackupLink")));
    FJob.Dest = FRoot + QStringLiteral("/BackupLink/");
    EXPECT_EQ(Run(L({"a.txt"})), QStringList{Head(QStringLiteral("a.txt"))});
    EXPECT_EQ(ReadBytes(FRoot + QStringLiteral("/Backup") + FSource + QStringLiteral("/a.txt")), "alpha");
}

// The copies' folder, swapped for a link to elsewhere by another process between the look at it and the writing of
// the copy: nothing reaches elsewhere, the copy fails with a line that names the folder, and an older copy and its
// versions stay as they were in the folder that was moved aside.
TEST_F(BackupThreadTest, AFolderSwappedForALinkDuringTheCopyTakesNothing)
{
    WriteBytes(FSource + QStringLiteral("/a.txt"), "alpha");
    const QString elsewhere = FRoot + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString folder = QFileInfo(Copy(QStringLiteral("a.txt"))).path();
    for (const int retain : {0, 1}) {
        QDir(FJob.Dest).removeRecursively();
        QDir(folder + QStringLiteral(".moved")).removeRecursively();
        FJob.Retain = retain;
        if (retain > 0)
            WriteBytes(Copy(QStringLiteral("a.txt")), "older copy");
        TSwappingDestination swapping(folder, elsewhere);
        TScopedInstall<TCopyDestination> install(&swapping);
        QList<TFileOutcome> outcomes;
        const QStringList lines = Run(L({"a.txt"}), nullptr, &outcomes);
        EXPECT_TRUE(swapping.Swapped()) << retain;
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(u'"' + folder + QStringLiteral("\" is a symbolic link"))) << qPrintable(lines[0]);
        EXPECT_EQ(outcomes, QList<TFileOutcome>{foFailed}) << retain;
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        if (retain > 0) {
            EXPECT_EQ(QDir(folder + QStringLiteral(".moved"))
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      L({"a.txt"}));
        }
    }
}

TEST_F(BackupThreadTest, ABackupNeverReplacesTheBackupOfAnotherFile)
{
    // The file whose copy would take the name of another file's copy, or whose versions would, is refused and
    // named with the other; a file stored under its own name keeps it.
    struct Case
    {
        int compress;
        int retain;
        const char* noComp;
        QStringList files;
        QStringList refused;  // with the file whose backup it would replace
        QStringList expected; // what the copies' folder holds after two runs
    };
    const Case cases[] = {
        {CompressGzip, 0, "gz", L({"report.txt", "report.txt.gz"}), L({"report.txt", "report.txt.gz"}),
         L({"report.txt.gz"})},
        {CompressGzip, 2, "gz", L({"report.txt.gz", "report.txt"}), L({"report.txt", "report.txt.gz"}),
         L({"report.txt.bak-1.gz", "report.txt.gz"})},
        {CompressNone, 1, "", L({"a.txt", "a.bak-1.txt"}), L({"a.txt", "a.bak-1.txt"}),
         L({"a.bak-1.bak-1.txt", "a.bak-1.txt"})},
        // With versions a new copy is written as "<copy>.tmp" before the versions move up.
        {CompressNone, 1, "", L({"a.txt.tmp", "a.txt"}), L({"a.txt", "a.txt.tmp"}),
         L({"a.txt.bak-1.tmp", "a.txt.tmp"})},
        {CompressGzip, 2, "tmp", L({"a.txt.gz.tmp", "a.txt"}), L({"a.txt", "a.txt.gz.tmp"}),
         L({"a.txt.gz.bak-1.tmp", "a.txt.gz.tmp"})},
        // Names that only look alike.
        {CompressGzip, 1, "", L({"report.txt", "report.txt.gz"}), L({}),
         L({"report.bak-1.txt.gz", "report.txt.bak-1.gz.gz", "report.txt.gz", "report.txt.gz.gz"})},
        {CompressZip, 1, "zip", L({"a", "a.zip"}), L({}), L({"a.bak-1.zip", "a.bak-1.zip.zip", "a.zip", "a.zip.zip"})},
        {CompressNone, 0, "", L({"a.txt", "a.bak-1.txt"}), L({}), L({"a.bak-1.txt", "a.txt"})},
    };
    for (const Case& c : cases) {
        const QString info = QStringLiteral("%1/%2: ").arg(c.compress).arg(c.retain) + c.files.join(u' ');
        QDir(FJob.Dest).removeRecursively();
        QDir(FSource).removeRecursively();
        for (const QString& file : c.files)
            WriteBytes(FSource + u'/' + file, file.toUtf8());
        FJob.Compress = c.compress;
        FJob.Retain = c.retain;
        FJob.NoComp = QString::fromUtf8(c.noComp);
        QStringList failed;
        // Twice, so that versions would be made.
        Run(c.files);
        const QStringList lines = Run(c.files, &failed);
        const QString folder = QFileInfo(Copy(c.files[0])).path();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name).join(u' '), c.expected.join(u' '))
            << qPrintable(info);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(failed.join(u' '), QString()) << qPrintable(info);
            continue;
        }
        EXPECT_EQ(failed.join(u' '), c.refused[0]) << qPrintable(info);
        const QString line = Head(c.refused[0]) + QStringLiteral("\r\n  *** Not copied - its backup would replace "
                                                                 "the backup of \"%1/%2\"")
                                                      .arg(FSource, c.refused[1]);
        EXPECT_TRUE(lines.contains(line)) << qPrintable(info + u'\n' + lines.join(u'\n'));
        // The copy that stays is the other file's own.
        EXPECT_EQ(ReadBytes(folder + u'/' + c.refused[1]), c.refused[1].toUtf8()) << qPrintable(info);
    }
}

TEST_F(BackupThreadTest, ANameThatIsNotValidUtf8IsReportedNotCopied)
{
    // The watcher hands such a name on with replacement characters, which no file on the disk bears.
    const QByteArray raw = QFile::encodeName(FSource) + "/bad\xff.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The folder's removal goes by decoded names and could not take this one.
    const auto remove = qScopeGuard([&raw] { ::unlink(raw.constData()); });
    const QString bad = QFileInfo(QFile::decodeName(raw)).fileName();
    ASSERT_TRUE(bad.contains(QChar::ReplacementCharacter));
    // A name with a replacement character of its own that is gone is just gone.
    const QString gone = QStringLiteral("gone\uFFFD.txt");
    QStringList failed;
    const QStringList lines = Run(QStringList{bad, gone}, &failed);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], Head(bad) + QStringLiteral("\r\n  *** Not copied - the file name is not valid UTF-8"));
    EXPECT_TRUE(lines[1].startsWith(Head(gone) + QStringLiteral("\r\n  *** Error - File not found (-> Copy)")))
        << qPrintable(lines[1]);
    EXPECT_EQ(failed, (QStringList{bad, gone}));
}

// The files are copied several at a time, and the lines still come in the order of the list: the first file's copy
// is held until the other three are complete.
TEST_F(BackupThreadTest, ResultsComeInTheOrderOfTheListWhicheverCopyEndsFirst)
{
    const QStringList files = L({"a/x.txt", "b/x.txt", "c/x.txt", "d/x.txt"});
    for (const QString& name : files)
        WriteBytes(FSource + u'/' + name, name.toUtf8());
    const auto othersDone = [this] {
        return QFile::exists(Copy(QStringLiteral("b/x.txt"))) && QFile::exists(Copy(QStringLiteral("c/x.txt"))) &&
               QFile::exists(Copy(QStringLiteral("d/x.txt")));
    };
    std::atomic<bool> firstHeld{false};
    TGateDestination gate([&](const QString& Folder) {
        if (Folder != QStringLiteral("a"))
            return false;
        firstHeld = true;
        return !othersDone();
    });
    TScopedInstall<TCopyDestination> install(&gate);
    FJob.Workers = 4;
    const QStringList lines = Run(files);
    EXPECT_TRUE(firstHeld.load());
    EXPECT_TRUE(othersDone());
    QStringList expected;
    for (const QString& name : files) {
        expected << Head(name);
        EXPECT_EQ(ReadBytes(Copy(name)), name.toUtf8());
    }
    EXPECT_EQ(lines, expected);
}

// A cancel stops the copies in progress, which report it and leave nothing behind, and starts no other file.
TEST_F(BackupThreadTest, ACancelMidRunEndsTheCopiesInProgressAndStartsNoOther)
{
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        files << QStringLiteral("f%1/x.txt").arg(i);
        WriteBytes(FSource + u'/' + files.back(), "data");
    }
    std::atomic<bool> released{false};
    TGateDestination gate([&](const QString&) { return !released.load(); });
    TScopedInstall<TCopyDestination> install(&gate);
    FJob.Workers = 2;
    FJob.Files = files;
    QStringList lines;
    TBackupThread thread(
        FJob, [&lines](const TFileReport& Report) { lines << Report.Line; }, nullptr);
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (gate.Entered() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(gate.Entered(), 2);
    thread.Cancel();
    released = true;
    while (!thread.Finished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(thread.Finished());
    EXPECT_EQ(gate.Entered(), 2);
    ASSERT_EQ(lines.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lines[i], Head(files[i]) + QStringLiteral("\r\n  *** Terminated by user (-> Copy)"))
            << qPrintable(lines[i]);
    EXPECT_EQ(thread.Failed(), files.mid(0, 2));
    // Neither a copy nor a temporary file stays in any of the destination's folders.
    for (const QString& name : files) {
        const QString folder = QFileInfo(Copy(name)).path();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << qPrintable(folder);
    }
}

} // namespace
