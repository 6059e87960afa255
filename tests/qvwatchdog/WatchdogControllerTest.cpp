#include "qvwatchdog/WatchdogController.h"

#include "foundation/LocaleDates.h"
#include "foundation/PathUtils.h"
#include "qvwatchdog/BackupThread.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/FullDisk.h"
#include "tests/fakes/RunToEnd.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/TestLists.h"
#include "tests/fakes/WaitFor.h"
#include "tests/qvwatchdog/BlockingDestinations.h"
#include "tests/qvwatchdog/TaskFiles.h"
#include "transfer/ExtFileTools.h"
#include "transfer/HandleStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace QvWatchdog;

namespace {

// The time of the fake clock as log lines show it: the locale's date form.
QString Stamp()
{
    return LocaleDateText(QDate(2024, 3, 5)) + QStringLiteral(" 14:07:09");
}

// One monitored folder "Data" of the task file "t.buj" in a test folder, the settings in "settings".
class WatchdogControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = QDir(FDir.path()).canonicalPath();
        FData = FRoot + QStringLiteral("/Data");
        ASSERT_TRUE(QDir().mkpath(FData));
        ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/settings")));
        WriteTask(QStringLiteral("@ROOT@/Backup"));
        Attach(FCtl);
        FCtl.LoadSettings(FRoot + QStringLiteral("/settings"));
        FCtl.Monitors().Add(std::make_unique<TMonTask>(TaskFile(), FData));
    }

    void TearDown() override { FCtl.StopMonitoring(); }

    QString TaskFile() const { return FRoot + QStringLiteral("/t.buj"); }
    void WriteTask(const QString& Destination)
    {
        WriteTaskFile(TaskFile(),
                      QStringLiteral("[Global]\nDestination=") + Destination +
                          QStringLiteral("\nDestMode=1\nCompress=0\nDirCount=1\n[Dir000]\nSource=@ROOT@/Data\n"
                                         "BackupMode=1\nExclude=\n"),
                      FRoot);
    }
    void Attach(TWatchdogController& Ctl)
    {
        Ctl.OnLog = [this](const QString& Line) {
            FLog << Line;
            if (FOnLog)
                FOnLog();
        };
        Ctl.OnHint = [this](const QString& Text) { FHints << Text; };
    }
    TMonTask& Task() { return FCtl.Monitors().Task(0); }
    // Puts Bytes under Name of Data in one step: written outside the watched tree and moved in, so the watcher
    // reports one change, not a truncation and a write that could fall on either side of a run.
    void Put(const QString& Name, const QByteArray& Bytes)
    {
        const QString staged = FRoot + QStringLiteral("/staged");
        WriteBytes(staged, Bytes);
        ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(FData + Name).constData()), 0);
    }
    void Pending(const QString& Name) { FCtl.Monitors().ChangeNotified(1, DirAction::Added, Name); }
    // The copy of a file of Data below the destination Dest, in the full original structure.
    QString Copy(const QString& Dest, const QString& Name) const
    {
        return AddPath(Dest, RemoveDrive(FData + u'/' + Name));
    }
    // Monitoring with "a.txt" pending and a run whose copy of it hangs in Stuck's opener. The file is written
    // before the watch starts, so that no change of it can come in during the run.
    void StartStuckRun(TStuckDestination& Stuck)
    {
        WriteBytes(FData + QStringLiteral("/a.txt"), "one");
        ASSERT_TRUE(FCtl.StartMonitoring());
        Pending(QStringLiteral("a.txt"));
        FCtl.RequestBackup();
        FCtl.Tick();
        ASSERT_TRUE(WaitFor([&] { return Stuck.Stuck() == 1; }));
    }
    // The pending files of the first task as the settings on disk hold them, sorted.
    QStringList SavedPending() const
    {
        TWatchdogController saved;
        saved.LoadSettings(FRoot + QStringLiteral("/settings"));
        if (saved.Monitors().Count() == 0)
            return {};
        QStringList items = saved.Monitors().Task(0).FileList.Items();
        items.sort();
        return items;
    }
    // Ticks until every backup thread has ended and been freed.
    void Settle()
    {
        EXPECT_TRUE(WaitFor([this] {
            FCtl.Tick();
            return !FCtl.BackupRunning();
        }));
    }

    QTemporaryDir FDir;
    QString FRoot;
    QString FData;
    TFakeMountTable FMounts; // the root file system alone
    TFakeClock FClock{2024, 3, 5, 14, 7, 9};
    QStringList FLog;
    QStringList FHints;
    std::function<void()> FOnLog;
    TWatchdogController FCtl;
};

TEST_F(WatchdogControllerTest, ChangedFilesAreCopiedWhenTheIntervalEndsAndLogged)
{
    FCtl.Config.Interval = 3;
    FCtl.Config.WriteLog = true;
    Task().RetainBak = 1;
    ASSERT_TRUE(FCtl.StartMonitoring());
    EXPECT_EQ(Task().RunStatus(), rsWatch);
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    Put(QStringLiteral("/a.txt"), "one");
    ASSERT_TRUE(QDir(FData).mkdir(QStringLiteral("Sub")));
    Put(QStringLiteral("/Sub/b.txt"), "two");
    ASSERT_TRUE(WaitFor([this] { return FCtl.FileCount() == 2; }));

    // The countdown runs the backup at its end and starts over.
    FCtl.Tick();
    FCtl.Tick();
    EXPECT_EQ(FCtl.RemainingTimeText(), QStringLiteral("1 s"));
    EXPECT_FALSE(FCtl.BackupRunning());
    FCtl.Tick();
    EXPECT_EQ(FCtl.FileCount(), 0);
    EXPECT_EQ(FCtl.TimeCount(), 3);
    EXPECT_EQ(Task().RunStatus(), rsBackup);
    Settle();
    EXPECT_EQ(Task().RunStatus(), rsWatch);
    const QString dest = FRoot + QStringLiteral("/Backup/");
    EXPECT_EQ(ReadBytes(Copy(dest, QStringLiteral("a.txt"))), "one");
    EXPECT_EQ(ReadBytes(Copy(dest, QStringLiteral("Sub/b.txt"))), "two");

    // A changed file on request, its former copy kept as a version.
    Put(QStringLiteral("/a.txt"), "three");
    ASSERT_TRUE(WaitFor([this] { return FCtl.FileCount() == 1; }));
    FCtl.RequestBackup();
    FCtl.Tick();
    Settle();
    EXPECT_EQ(ReadBytes(Copy(dest, QStringLiteral("a.txt"))), "three");
    EXPECT_EQ(ReadBytes(BackupVersionName(Copy(dest, QStringLiteral("a.txt")), 1, QString())), "one");

    const QString head = Stamp() + QStringLiteral(" - 01: ") + FData;
    const QStringList lines = {head + QStringLiteral("/a.txt => ") + dest,
                               head + QStringLiteral("/Sub/b.txt => ") + dest,
                               head + QStringLiteral("/a.txt => ") + dest + QStringLiteral(" (+1)")};
    EXPECT_EQ(FLog, lines) << qPrintable(FLog.join(u'|'));
    const QString logName = FCtl.DayLogName(QDate(2024, 3, 5));
    EXPECT_EQ(logName, FRoot + QStringLiteral("/settings/QvWatchdog 2024-03-05.log"));
    const QByteArray logged = "\xEF\xBB\xBF" + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    EXPECT_EQ(ReadBytes(logName), logged);

    // A later run appends to the day's log.
    Put(QStringLiteral("/c.txt"), "four");
    ASSERT_TRUE(WaitFor([this] { return FCtl.FileCount() == 1; }));
    FCtl.StopMonitoring();
    EXPECT_EQ(Task().RunStatus(), rsOff);
    EXPECT_EQ(ReadBytes(Copy(dest, QStringLiteral("c.txt"))), "four");
    EXPECT_TRUE(ReadBytes(logName).startsWith(logged));
    EXPECT_TRUE(ReadBytes(logName).endsWith(QStringLiteral("/c.txt => %1\r\n").arg(dest).toUtf8()))
        << ReadBytes(logName).constData();
}

TEST_F(WatchdogControllerTest, ADestinationByLabelIsReadyOnlyOnItsMountedVolume)
{
    WriteTask(QStringLiteral(":BACKUP:/dest"));
    ASSERT_TRUE(FCtl.StartMonitoring());
    Put(QStringLiteral("/a.txt"), "one");
    Pending(QStringLiteral("a.txt"));

    // Not mounted: logged, counted, kept; an immediate run warns at once.
    FCtl.RequestBackup();
    FCtl.Tick();
    EXPECT_EQ(FLog,
              QStringList{QStringLiteral(" *** ") + Stamp() + QStringLiteral(" - 01: Drive \"BACKUP\" not ready!")});
    EXPECT_EQ(Task().FileList.Items(), L({"a.txt"}));
    EXPECT_EQ(Task().ErrCount, 1);
    const QString warning = QStringLiteral("Backup destination \":BACKUP:/dest/\" not available!\r\n"
                                           "Monitored directory \"01: %1\"\r\n")
                                .arg(FData);
    EXPECT_EQ(FHints,
              QStringList{warning + QStringLiteral("Please check that the backup medium is connected correctly!")});

    // The label on the root file system: the folder left by an unmounted disk is never filled.
    FMounts.Entries.clear();
    FMounts.Add(QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("BACKUP"));
    // Timed runs warn after the fourth in a row; stopping tried once more.
    FHints.clear();
    FCtl.Config.Interval = 1;
    FCtl.StopMonitoring();
    EXPECT_EQ(Task().ErrCount, 2);
    ASSERT_TRUE(FCtl.StartMonitoring());
    FCtl.Tick();
    EXPECT_EQ(FHints, QStringList{});
    FCtl.Tick();
    EXPECT_EQ(Task().ErrCount, 4);
    EXPECT_EQ(FHints, QStringList{warning + QStringLiteral("This was the case with the last 4 backups.\r\n"
                                                           "Please check that the backup medium is connected "
                                                           "correctly!")});
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/dest")));
    EXPECT_EQ(Task().FileList.Items(), L({"a.txt"}));

    // Mounted: copied there, the count starts over.
    FMounts.Entries.clear();
    const QString volume = FRoot + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(volume));
    FMounts.Add(volume, QStringLiteral("ext4"), QStringLiteral("BACKUP"));
    FCtl.Tick();
    Settle();
    EXPECT_EQ(Task().ErrCount, 0);
    EXPECT_EQ(FCtl.FileCount(), 0);
    EXPECT_EQ(ReadBytes(Copy(volume + QStringLiteral("/dest/"), QStringLiteral("a.txt"))), "one");
}

TEST_F(WatchdogControllerTest, FailedCopiesStayPendingAcrossARestart)
{
    FCtl.Monitors().Add(std::make_unique<TMonTask>(TaskFile(), FData));
    FCtl.SetEnabled(1, false);
    ASSERT_TRUE(FCtl.StartMonitoring());
    EXPECT_FALSE(FCtl.SetEnabled(1, true)); // no tick while monitoring
    Put(QStringLiteral("/a.txt"), "one");
    Put(QStringLiteral("/gone.txt"), "x");
    Pending(QStringLiteral("a.txt"));
    Pending(QStringLiteral("gone.txt"));
    ASSERT_TRUE(QFile::remove(FData + QStringLiteral("/gone.txt")));
    // Whatever the log pane does while the run waits, no second run starts inside it.
    FOnLog = [this] {
        FCtl.RequestBackup();
        FCtl.Tick();
        FCtl.RunBackup(false);
    };
    {
        TFullDisk full;
        TScopedInstall<TCopyDestination> install(&full);
        FCtl.StopMonitoring();
    }
    ASSERT_EQ(FLog.size(), 2);
    EXPECT_TRUE(FLog[0].contains(QStringLiteral("\r\n  *** Error - Low disk space (-> Copy) (System error: ")))
        << qPrintable(FLog[0]);
    EXPECT_EQ(Task().FileList.Items(), L({}));
    EXPECT_EQ(Task().Held.Items(), L({"a.txt"}));

    TWatchdogController restarted;
    restarted.LoadSettings(FRoot + QStringLiteral("/settings"));
    ASSERT_EQ(restarted.Monitors().Count(), 2);
    EXPECT_EQ(restarted.Monitors().Task(0).FileList.Items(), L({"a.txt"}));
    EXPECT_TRUE(restarted.Monitors().Task(0).UserEnabled);
    EXPECT_FALSE(restarted.Monitors().Task(1).UserEnabled);
    Attach(restarted);
    FLog.clear();
    FOnLog = nullptr;
    ASSERT_TRUE(restarted.StartMonitoring());
    restarted.StopMonitoring();
    EXPECT_EQ(ReadBytes(Copy(FRoot + QStringLiteral("/Backup/"), QStringLiteral("a.txt"))), "one");
    EXPECT_EQ(restarted.FileCount(), 0);
}

TEST_F(WatchdogControllerTest, AVanishedFolderIsLoggedAndTheTaskStays)
{
    ASSERT_TRUE(FCtl.StartMonitoring());
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    ASSERT_TRUE(QDir(FData).removeRecursively());
    ASSERT_TRUE(WaitFor([this] { return !FLog.isEmpty(); }));
    EXPECT_EQ(FLog, QStringList{QStringLiteral(" *** ") + Stamp() +
                                QStringLiteral(" - 01: The watched folder \"%1\" no longer exists.").arg(FData)});
    EXPECT_EQ(FCtl.Monitors().Count(), 1);
    EXPECT_EQ(Task().MonStatus, mtEnabled);
}

// A count that cannot be read is logged once at the start, and what it counts is left out; a stale monitor section
// beyond a count is ignored without a word.
TEST_F(WatchdogControllerTest, ADamagedCountIsLoggedOnceAtStart)
{
    WriteText(FRoot + QStringLiteral("/settings/QvWatchdog.ini"),
              QStringLiteral("[Config]\nCount=1\n[Monitor00]\nBackupTask=%1\nDirectory=%2\nCount=many\n"
                             "File000=a.txt\n[Monitor01]\nBackupTask=%1\nDirectory=%2\n")
                  .arg(TaskFile(), FData));
    TWatchdogController ctl;
    Attach(ctl);
    RunToEnd("LoadSettings", [&] { ctl.LoadSettings(FRoot + QStringLiteral("/settings")); });
    ASSERT_EQ(ctl.Monitors().Count(), 1);
    EXPECT_EQ(ctl.Monitors().Task(0).FileList.Items(), QStringList());
    EXPECT_EQ(FLog, QStringList{QStringLiteral("The file \"%1/settings/QvWatchdog.ini\" is damaged: [Monitor00] "
                                               "Count=many is not a valid count. The 1 entries that the file holds "
                                               "are left out.")
                                    .arg(FRoot)});
}

// A settings file that is a socket, a link to nothing or a loop of links is said to be one at the start; only a
// missing file is a first start without a word.
TEST_F(WatchdogControllerTest, ASettingsFileThatIsNoFileIsSaid)
{
    const QString iniName = FRoot + QStringLiteral("/settings/QvWatchdog.ini");
    struct Case
    {
        const char* Kind;
        std::function<void()> Make;
        const char* Text;
    };
    const Case cases[] = {
        {"missing", [] {}, nullptr},
        {"socket", [&] { MakeSocketFile(iniName); }, "Not a regular file"},
        {"link to nothing", [&] { ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/nothing.ini"), iniName)); },
         "A symbolic link to a file that does not exist"},
        {"loop of links", [&] { ASSERT_TRUE(QFile::link(iniName, iniName)); }, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        QFile::remove(iniName);
        c.Make();
        FLog.clear();
        TWatchdogController ctl;
        Attach(ctl);
        ctl.LoadSettings(FRoot + QStringLiteral("/settings"));
        const QStringList expected =
            c.Text
                ? QStringList{QStringLiteral("Error reading from \"%1\": %2").arg(iniName, QString::fromUtf8(c.Text))}
                : QStringList();
        EXPECT_EQ(FLog, expected) << c.Kind;
    }
    EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("/nothing.ini")));
}

// A load stopped half way (a signal while a long list is read) leaves the settings file as it was: the controller
// holds no part of the list and writes nothing, whatever asks it to save.
TEST_F(WatchdogControllerTest, AStoppedLoadLeavesTheSettingsFileWhole)
{
    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names.append(QStringLiteral("Sub/f%1.txt").arg(i));
    Task().FileList.AddAll(names);
    QString error;
    ASSERT_TRUE(FCtl.SaveSettings(error)) << qPrintable(error);
    const QString iniName = FRoot + QStringLiteral("/settings/QvWatchdog.ini");
    const QByteArray before = ReadBytes(iniName);
    {
        TWatchdogController stopped;
        int asked = 0;
        // Once before the file is read, then while its names are.
        EXPECT_FALSE(stopped.LoadSettings(FRoot + QStringLiteral("/settings"), [&asked] { return ++asked == 3; }));
        EXPECT_EQ(stopped.Monitors().Count(), 0);
        EXPECT_TRUE(stopped.SaveSettings(error));
    }
    EXPECT_TRUE(ReadBytes(iniName) == before);
    EXPECT_EQ(SavedPending().size(), names.size());
}

// One check of a task, as the window shows the list and as monitoring starts: the reason a task cannot be
// monitored is logged, and a task found invalid is looked at again.
TEST_F(WatchdogControllerTest, TasksAreCheckedByOneRuleAndEveryFaultIsLogged)
{
    const QString encrypted = FRoot + QStringLiteral("/encrypted.buj");
    WriteTaskFile(encrypted,
                  QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nDestMode=1\nEncrypt=1\nDirCount=1\n"
                                 "[Dir000]\nSource=@ROOT@/Data\n"),
                  FRoot);
    const QString gone = FRoot + QStringLiteral("/gone.buj");
    const QString noFolder = FRoot + QStringLiteral("/NoFolder");
    struct Case
    {
        QString TaskFile, Dir;
        bool Ticked;
        TMonTaskStatus Status;
        QString Logged;
    };
    const Case cases[] = {
        {TaskFile(), FData, true, mtEnabled, {}},
        {TaskFile(), FData, false, mtDisabled, {}},
        {gone, FData, true, mtInvalid, QStringLiteral("Task not found: ") + gone},
        {TaskFile(), noFolder, true, mtInvalid, QStringLiteral("Directory \"%1\" not found!").arg(noFolder)},
        {encrypted, FData, false, mtInvalid,
         QStringLiteral("The backup task \"%1\" has invalid settings!").arg(encrypted)},
    };
    for (const Case& c : cases) {
        TMonTask task(c.TaskFile, c.Dir);
        task.UserEnabled = c.Ticked;
        task.MonStatus = mtInvalid;
        FLog.clear();
        FCtl.CheckTask(task);
        EXPECT_EQ(task.MonStatus, c.Status) << c.TaskFile.toStdString();
        EXPECT_EQ(FLog.join(u'|').toStdString(), c.Logged.toStdString()) << c.TaskFile.toStdString();
    }

    // Monitoring starts on the same check: a missing task file is logged and leaves nothing to monitor.
    ASSERT_TRUE(QFile::rename(TaskFile(), gone));
    FLog.clear();
    EXPECT_FALSE(FCtl.StartMonitoring());
    EXPECT_EQ(Task().MonStatus, mtInvalid);
    EXPECT_EQ(FLog, QStringList{QStringLiteral("Task not found: ") + TaskFile()});
    ASSERT_TRUE(QFile::rename(gone, TaskFile()));
    FCtl.CheckTasks();
    EXPECT_EQ(Task().MonStatus, mtEnabled);
    ASSERT_TRUE(FCtl.StartMonitoring());
    Task().MonStatus = mtInvalid;
    FCtl.CheckTasks();
    EXPECT_EQ(Task().MonStatus, mtInvalid) << "not while monitoring runs";
}

TEST_F(WatchdogControllerTest, FilesBeingCopiedStayPendingUntilTheirCopyIsDone)
{
    TStuckDestination stuck(FRoot + QStringLiteral("/fifo"));
    ASSERT_TRUE(stuck.Made());
    TScopedInstall<TCopyDestination> install(&stuck);
    ASSERT_NO_FATAL_FAILURE(StartStuckRun(stuck));
    EXPECT_EQ(FCtl.FileCount(), 0); // nothing waits for the next run

    // Killed now, the program would find the file pending at its next start.
    const auto pendingAtRestart = [this] {
        TWatchdogController restarted;
        restarted.LoadSettings(FRoot + QStringLiteral("/settings"));
        return restarted.Monitors().Task(0).FileList.Items();
    };
    EXPECT_EQ(pendingAtRestart(), L({"a.txt"}));
    stuck.Release();
    Settle();
    EXPECT_EQ(ReadBytes(Copy(FRoot + QStringLiteral("/Backup/"), QStringLiteral("a.txt"))), "one");
    EXPECT_EQ(pendingAtRestart(), L({}));
}

TEST_F(WatchdogControllerTest, AStuckCopyHoldsUpTheStopOnlyUntilItIsCancelledAndLetGo)
{
    FCtl.StallLimit = std::chrono::milliseconds(300);
    FCtl.CancelWait = std::chrono::milliseconds(300);
    TStuckDestination stuck(FRoot + QStringLiteral("/fifo"));
    ASSERT_TRUE(stuck.Made());
    TScopedInstall<TCopyDestination> install(&stuck);
    ASSERT_NO_FATAL_FAILURE(StartStuckRun(stuck));
    QElapsedTimer elapsed;
    elapsed.start();
    FCtl.StopMonitoring();
    EXPECT_LT(elapsed.elapsed(), 20000);
    EXPECT_EQ(stuck.Stuck(), 1); // the copy still hangs, without anyone waiting for it
    EXPECT_FALSE(FCtl.Monitoring());
    EXPECT_FALSE(FCtl.BackupRunning());
    const QString head = QStringLiteral(" *** ") + Stamp() + QStringLiteral(" - 01: ");
    EXPECT_EQ(FLog, QStringList({head + QStringLiteral("The copy has stopped moving; the backup is cancelled."),
                                 head + QStringLiteral("The cancelled backup did not end; its files stay pending.")}));
    EXPECT_EQ(Task().FileList.Items(), L({"a.txt"}));
    TWatchdogController restarted;
    restarted.LoadSettings(FRoot + QStringLiteral("/settings"));
    EXPECT_EQ(restarted.Monitors().Task(0).FileList.Items(), L({"a.txt"}));
}

TEST_F(WatchdogControllerTest, ASlowCopyThatMovesIsWaitedFor)
{
    // Each block comes in a tenth of the limit, the whole copy takes longer than it.
    FCtl.StallLimit = std::chrono::seconds(2);
    TSlowDestination slow(std::chrono::milliseconds(200));
    TScopedInstall<TCopyDestination> install(&slow);
    const QByteArray bytes = MixedBytes(12 * 0x80000);
    WriteBytes(FData + QStringLiteral("/big.bin"), bytes);
    ASSERT_TRUE(FCtl.StartMonitoring());
    Pending(QStringLiteral("big.bin"));
    FCtl.StopMonitoring();
    EXPECT_EQ(FLog.size(), 1) << qPrintable(FLog.join(u'|'));
    EXPECT_EQ(ReadBytes(Copy(FRoot + QStringLiteral("/Backup/"), QStringLiteral("big.bin"))), bytes);
}

TEST_F(WatchdogControllerTest, ANameThatIsNotValidUtf8IsLoggedAsSuchAndCountsAsFailed)
{
    ASSERT_TRUE(FCtl.StartMonitoring());
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    const QByteArray raw = QFile::encodeName(FData) + "/bad\xff.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const auto remove = qScopeGuard([&raw] { ::unlink(raw.constData()); });
    ASSERT_TRUE(WaitFor([this] { return FCtl.FileCount() == 1; }));
    FCtl.StopMonitoring();
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_EQ(FLog[0], Stamp() + QStringLiteral(" - 01: ") + QFile::decodeName(raw) + QStringLiteral(" => ") + FRoot +
                           QStringLiteral("/Backup/\r\n  *** Not copied - the file "
                                          "name is not valid UTF-8"));
    // Not tried again before it changes: nothing would be different.
    EXPECT_EQ(FCtl.FileCount(), 0);
}

TEST_F(WatchdogControllerTest, RemainingTimeTexts)
{
    struct Case
    {
        int interval;
        const char* text;
    };
    const Case cases[] = {{5400, "1 h30 m"}, {3600, "1 h0 m"}, {900, "15 m"},
                          {320, "5 m 20 s"}, {45, "45 s"},     {-1, "on demand"}};
    for (const Case& c : cases) {
        FCtl.Config.Interval = c.interval;
        ASSERT_TRUE(FCtl.StartMonitoring());
        EXPECT_EQ(FCtl.RemainingTimeText(), QString::fromUtf8(c.text)) << c.interval;
        FCtl.StopMonitoring();
    }
}

// Files changed, then two folders swapped five hundred times and the files of a third renamed one by one, with a
// hand-off far smaller than the storm: every file ends up listed under the name it has now, whether its change
// came through or its folder was read again, and the list is on disk SaveDelay after the changes, without a run
// or an exit. A program asked to end then copies nothing and keeps the list.
TEST_F(WatchdogControllerTest, ARenameStormLeavesEveryFileListedAndTheListIsSavedSoonAfter)
{
    FCtl.HandOffLimit = 50;
    ASSERT_TRUE(FCtl.StartMonitoring());
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    const auto listed = [this] {
        QStringList items = Task().FileList.Items();
        items.sort();
        return items;
    };
    QStringList before;
    for (int i = 0; i < 100; ++i)
        for (const char* folder : {"A", "B", "C"})
            before << QStringLiteral("%1/f%2.txt").arg(QLatin1String(folder)).arg(i);
    for (const QString& name : std::as_const(before))
        WriteBytes(FData + u'/' + name, "x");
    before.sort();
    ASSERT_TRUE(WaitFor([&] { return listed() == before; })) << qPrintable(listed().join(u' '));
    FCtl.Tick();
    EXPECT_EQ(SavedPending(), QStringList()) << "saved before the delay";
    FClock.Advance(3);
    FCtl.Tick();
    EXPECT_EQ(SavedPending(), before);

    QDir data(FData);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(data.rename(QStringLiteral("A"), QStringLiteral("tmp")));
        ASSERT_TRUE(data.rename(QStringLiteral("B"), QStringLiteral("A")));
        ASSERT_TRUE(data.rename(QStringLiteral("tmp"), QStringLiteral("B")));
    }
    QStringList after;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(data.rename(QStringLiteral("C/f%1.txt").arg(i), QStringLiteral("C/g%1.txt").arg(i)));
        after << QStringLiteral("A/f%1.txt").arg(i) << QStringLiteral("B/f%1.txt").arg(i)
              << QStringLiteral("C/g%1.txt").arg(i);
    }
    // Changes are handed on in order: once the last one is in, so is everything before it.
    WriteBytes(FData + QStringLiteral("/last.txt"), "x");
    after << QStringLiteral("last.txt");
    after.sort();
    ASSERT_TRUE(WaitFor([&] { return listed().contains(QStringLiteral("last.txt")); }));
    EXPECT_EQ(listed(), after);
    FClock.Advance(3);
    FCtl.Tick();
    EXPECT_EQ(SavedPending(), after);

    FCtl.EndSoon();
    FCtl.StopMonitoring();
    EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("/Backup")));
    EXPECT_EQ(SavedPending(), after);
}

// A program asked to end by a signal while a stop waits on a copy: the copy is cancelled at once, not after
// StallLimit, and its file stays pending on disk.
TEST_F(WatchdogControllerTest, AnEndRequestCancelsACopyAtOnceAndKeepsItsFilePending)
{
    FCtl.StallLimit = std::chrono::seconds(60);
    FCtl.CancelWait = std::chrono::milliseconds(300);
    TStuckDestination stuck(FRoot + QStringLiteral("/fifo"));
    ASSERT_TRUE(stuck.Made());
    TScopedInstall<TCopyDestination> install(&stuck);
    ASSERT_NO_FATAL_FAILURE(StartStuckRun(stuck));
    QObject context;
    QTimer::singleShot(0, &context, [this] { FCtl.EndSoon(); });
    QElapsedTimer elapsed;
    elapsed.start();
    FCtl.StopMonitoring();
    EXPECT_LT(elapsed.elapsed(), 30000);
    EXPECT_TRUE(FCtl.Ending());
    EXPECT_FALSE(FCtl.BackupRunning());
    const QString head = QStringLiteral(" *** ") + Stamp() + QStringLiteral(" - 01: ");
    EXPECT_EQ(FLog,
              QStringList({head + QStringLiteral("The program ends: the backup is cancelled, its files stay pending."),
                           head + QStringLiteral("The cancelled backup did not end; its files stay pending.")}));
    EXPECT_EQ(SavedPending(), L({"a.txt"}));
}

// Monitoring stopped, or the program killed, while changes wait for the main thread: they are not lost, the next
// start reads the folder again and lists what it holds, once.
TEST_F(WatchdogControllerTest, ChangesNotHandedOnWhenMonitoringEndsAreFoundAtTheNextStart)
{
    ASSERT_TRUE(FCtl.StartMonitoring());
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    WriteBytes(FData + QStringLiteral("/Sub/a.txt"), "a");
    WriteBytes(FData + QStringLiteral("/b.txt"), "b");
    // Without the event loop the main thread takes nothing: the changes wait in the hand-off.
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!Task().DirWatch->Busy() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(Task().DirWatch->Busy());
    const auto restart = [this] {
        auto next = std::make_unique<TWatchdogController>();
        Attach(*next);
        next->LoadSettings(FRoot + QStringLiteral("/settings"));
        return next;
    };
    QString error;
    ASSERT_TRUE(FCtl.SaveSettings(error)) << qPrintable(error);
    EXPECT_TRUE(restart()->Monitors().Task(0).Rescan) << "a kill now would lose the changes";

    FCtl.EndSoon();
    FCtl.StopMonitoring();
    EXPECT_EQ(FCtl.FileCount(), 0);
    const auto next = restart();
    EXPECT_TRUE(next->Monitors().Task(0).Rescan);
    ASSERT_TRUE(next->StartMonitoring());
    EXPECT_EQ(next->Monitors().Task(0).FileList.Items(), L({"b.txt", "Sub/a.txt"}));
    next->EndSoon();
    next->StopMonitoring();
    const auto third = restart();
    EXPECT_FALSE(third->Monitors().Task(0).Rescan);
    EXPECT_EQ(third->Monitors().Task(0).FileList.Items(), L({"b.txt", "Sub/a.txt"}));
}

} // namespace

// Names that an ini value would trim or join wait in the settings, come back after a restart exactly as they were,
// and are copied under their own names.
TEST_F(WatchdogControllerTest, OddNamesWaitAcrossARestartAndArriveWhole)
{
    const QStringList names = {QStringLiteral(" lead"),        QStringLiteral("trail "),
                               QStringLiteral("new\nline"),    QStringLiteral("tab\tend\t"),
                               QStringLiteral("\"quoted\""),   QStringLiteral("back\\slash\\n"),
                               QStringLiteral("cr\rbell\x07"), QStringLiteral(" Sub /in sub ")};
    ASSERT_TRUE(QDir(FData).mkdir(QStringLiteral(" Sub ")));
    for (const QString& name : names) {
        Put(u'/' + name, name.toUtf8());
        Pending(name);
    }
    ASSERT_EQ(FCtl.FileCount(), names.size());
    QString error;
    ASSERT_TRUE(FCtl.SaveSettings(error)) << qPrintable(error);

    TWatchdogController restarted;
    Attach(restarted);
    restarted.LoadSettings(FRoot + QStringLiteral("/settings"));
    ASSERT_EQ(restarted.Monitors().Count(), 1);
    QStringList expected = names;
    expected.sort();
    QStringList pending = restarted.Monitors().Task(0).FileList.Items();
    pending.sort();
    EXPECT_EQ(pending, expected);
    EXPECT_EQ(restarted.Monitors().Task(0).Dir, FData);

    ASSERT_TRUE(restarted.StartMonitoring());
    restarted.StopMonitoring();
    EXPECT_EQ(restarted.FileCount(), 0);
    for (const QString& name : names)
        EXPECT_EQ(ReadBytes(Copy(FRoot + QStringLiteral("/Backup/"), name)), name.toUtf8()) << qPrintable(name);
    EXPECT_FALSE(FLog.join(u'\n').contains(QStringLiteral("***"))) << qPrintable(FLog.join(u'\n'));
}

// A file name cannot start a line of the day's log: its line break shows as "\n".
TEST_F(WatchdogControllerTest, AFileNameCannotForgeALineOfTheDayLog)
{
    FCtl.Config.WriteLog = true;
    const QString forged = QStringLiteral("evil\n14.12.2026 10:00:00 - 01: FAKE LINE");
    Put(u'/' + forged, "x");
    ASSERT_TRUE(FCtl.StartMonitoring());
    Pending(forged);
    FCtl.StopMonitoring();
    const QString dest = FRoot + QStringLiteral("/Backup/");
    EXPECT_EQ(ReadBytes(Copy(dest, forged)), "x");
    const QString line = Stamp() + QStringLiteral(" - 01: ") + FData +
                         QStringLiteral("/evil\\n14.12.2026 10:00:00 - 01: FAKE LINE => ") + dest;
    EXPECT_EQ(FLog, QStringList{line});
    EXPECT_EQ(ReadBytes(FCtl.DayLogName(QDate(2024, 3, 5))), "\xEF\xBB\xBF" + (line + QStringLiteral("\r\n")).toUtf8());
}

// A backup disk, here a folder that the mount table lists as mounted. While it is away (its mount folder left empty
// on the disk above, or gone) the drive is not ready: the files wait, nothing is written in its place, and the
// waiting files are copied once the disk is back, also on a new mount of it. Between runs nothing of the
// destination is held open, so that the disk can be unmounted.
TEST_F(WatchdogControllerTest, ABackupDiskThatIsAwayIsNotReadyAndItsFilesWaitForIt)
{
    const QString disk = FRoot + QStringLiteral("/media/DISK");
    const QString away = FRoot + QStringLiteral("/unplugged");
    ASSERT_TRUE(QDir().mkpath(disk));
    int mountId = 100;
    const quint64 diskFileSystem = 0xd15c;
    const auto plug = [&] {
        if (QFileInfo::exists(away)) {
            ASSERT_TRUE(QDir(disk).removeRecursively());
            ASSERT_TRUE(QDir().rename(away, disk));
        }
        FMounts.Add(disk, QStringLiteral("ext4")).Id = ++mountId;
        FMounts.FileSystems[disk] = diskFileSystem;
    };
    const auto unplug = [&](bool LeaveFolder) {
        FMounts.Entries.removeLast();
        ASSERT_TRUE(QDir().rename(disk, away));
        if (LeaveFolder) {
            ASSERT_TRUE(QDir().mkpath(disk));
        }
    };
    const auto backUp = [&](const QString& Name) {
        Put(u'/' + Name, Name.toUtf8());
        ASSERT_TRUE(WaitFor([&] { return Task().FileList.Contains(Name); }));
        FLog.clear();
        FHints.clear();
        FCtl.RequestBackup();
        FCtl.Tick();
        Settle();
    };
    const auto heldOpen = [&] {
        QStringList held;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
            if (IsSubPath(FRoot + QStringLiteral("/media"), fd.symLinkTarget()) || IsSubPath(away, fd.symLinkTarget()))
                held << fd.symLinkTarget();
        return held;
    };
    const QString notReady =
        QStringLiteral(" *** ") + Stamp() + QStringLiteral(" - 01: Drive \"%1\" not ready!").arg(disk);
    const QString dest = disk + QStringLiteral("/Backup/");
    plug();
    WriteTask(QStringLiteral("@ROOT@/media/DISK/Backup"));
    ASSERT_TRUE(FCtl.StartMonitoring());
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    backUp(QStringLiteral("first.txt"));
    EXPECT_EQ(ReadBytes(Copy(dest, QStringLiteral("first.txt"))), "first.txt");
    EXPECT_EQ(heldOpen(), QStringList());

    for (const bool leaveFolder : {true, false}) {
        SCOPED_TRACE(leaveFolder ? "mount folder left behind" : "mount folder gone");
        unplug(leaveFolder);
        const QString name = leaveFolder ? QStringLiteral("left.txt") : QStringLiteral("gone.txt");
        backUp(name);
        EXPECT_EQ(FLog, QStringList{notReady});
        EXPECT_EQ(Task().FileList.Items(), QStringList{name});
        EXPECT_EQ(Task().ErrCount, 1);
        ASSERT_EQ(FHints.size(), 1);
        EXPECT_TRUE(FHints[0].startsWith(QStringLiteral("Backup destination \"%1\" not available!").arg(dest)));
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        EXPECT_EQ(QFileInfo::exists(disk), leaveFolder);

        // Back on a new mount: the waiting file is copied.
        plug();
        FLog.clear();
        FCtl.RequestBackup();
        FCtl.Tick();
        Settle();
        EXPECT_EQ(FLog.size(), 1) << qPrintable(FLog.join(u'|'));
        EXPECT_EQ(ReadBytes(Copy(dest, name)), name.toUtf8());
        EXPECT_EQ(FCtl.FileCount(), 0);
        EXPECT_EQ(Task().ErrCount, 0);
    }

    // The backup folder removed by the user on the disk that is still mounted, or mounted anew (a restart gives the
    // mount another id): made again.
    for (const bool remount : {false, true}) {
        SCOPED_TRACE(remount ? "disk mounted anew" : "disk still mounted");
        ASSERT_TRUE(QDir(dest).removeRecursively());
        if (remount) {
            FMounts.Entries.removeLast();
            plug();
        }
        const QString name = remount ? QStringLiteral("remounted.txt") : QStringLiteral("again.txt");
        backUp(name);
        EXPECT_EQ(ReadBytes(Copy(dest, name)), name.toUtf8());
    }

    // Another disk mounted in its place, without the backup folder: not ready, nothing written on it.
    unplug(true);
    FMounts.Add(disk, QStringLiteral("ext4")).Id = ++mountId;
    FMounts.FileSystems[disk] = diskFileSystem + 1;
    backUp(QStringLiteral("other.txt"));
    EXPECT_EQ(FLog, QStringList{notReady});
    EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // The disk is remembered across a restart.
    FCtl.StopMonitoring();
    TWatchdogController restarted;
    restarted.LoadSettings(FRoot + QStringLiteral("/settings"));
    ASSERT_EQ(restarted.Monitors().Count(), 1);
    EXPECT_EQ(restarted.Monitors().Task(0).DestDrive, Task().DestDrive);
    EXPECT_EQ(restarted.Monitors().Task(0).DestDrive.MountPoint, disk);
}

// A copy that fails is logged once and held back: later intervals neither try it nor log it again. It is tried
// again when the file changes, and at the next start.
TEST_F(WatchdogControllerTest, AFailedCopyIsLoggedOnceAndTriedAgainWhenItHasAChance)
{
    FCtl.Config.Interval = 1;
    ASSERT_TRUE(FCtl.StartMonitoring());
    ASSERT_TRUE(WaitFor([this] { return Task().DirWatch->TreeWatched(); }));
    {
        TFullDisk full;
        TScopedInstall<TCopyDestination> install(&full);
        Put(QStringLiteral("/a.txt"), "one");
        ASSERT_TRUE(WaitFor([this] { return FCtl.FileCount() == 1; }));
        for (int i = 0; i < 5; ++i) {
            FCtl.Tick();
            Settle();
        }
    }
    ASSERT_EQ(FLog.size(), 1) << qPrintable(FLog.join(u'|'));
    EXPECT_TRUE(FLog[0].contains(QStringLiteral("Low disk space"))) << qPrintable(FLog[0]);
    EXPECT_EQ(Task().Held.Items(), L({"a.txt"}));
    EXPECT_EQ(SavedPending(), L({"a.txt"})) << "tried again at the next start";

    // The next change of the file is its chance.
    FLog.clear();
    Put(QStringLiteral("/a.txt"), "two");
    ASSERT_TRUE(WaitFor([this] { return FCtl.FileCount() == 1; }));
    FCtl.Tick();
    Settle();
    EXPECT_EQ(FLog.size(), 1) << qPrintable(FLog.join(u'|'));
    EXPECT_EQ(ReadBytes(Copy(FRoot + QStringLiteral("/Backup/"), QStringLiteral("a.txt"))), "two");
    EXPECT_EQ(Task().Held.Items(), L({}));
}
