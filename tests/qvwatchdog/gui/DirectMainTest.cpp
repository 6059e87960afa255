#include "qvwatchdog/gui/DirectMain.h"

#include "foundation/PathUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/gui/WinShellTray.h"
#include "platform/DesktopEntry.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/UnconnectedControls.h"
#include "tests/fakes/WaitFor.h"
#include "tests/qvwatchdog/BlockingDestinations.h"
#include "tests/qvwatchdog/TaskFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>

using namespace QvWatchdog;

namespace {

TEST(WatchdogOptionsTest, StatusPopupGoesBesideTheTaskBar)
{
    const QRect work(0, 40, 1000, 700); // x 0..999, y 40..739
    EXPECT_EQ(StatusPopupAnchor(work, 0, 50), QPoint(50, 689));
    EXPECT_EQ(StatusPopupAnchor(work, 1, 50), QPoint(1049, 90));
    EXPECT_EQ(StatusPopupAnchor(work, 3, 50), QPoint(949, 689));
    EXPECT_EQ(StatusPopupAnchor(work, -1, 50), QPoint(949, 689));
}

class DirectMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRoot = QDir(FDir.path()).canonicalPath();
        FData = FRoot + QStringLiteral("/Data");
        FSettings = FRoot + QStringLiteral("/settings/");
        ASSERT_TRUE(QDir().mkpath(FData));
        ASSERT_TRUE(QDir().mkpath(FSettings));
        WriteTaskFile(TaskFile(),
                      QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nDestMode=1\nCompress=0\nDirCount=1\n"
                                     "[Dir000]\nSource=@ROOT@/Data\nBackupMode=1\nExclude=\n"),
                      FRoot);
        OverrideTrayAvailable(false);
        FWindows.OpenFile = [this](const QString&, const QString&, const QString&, const QString&) {
            return FOpenFile;
        };
        FWindows.ShowHint = [this](const QString&, const QString& Text) {
            FHints << Text;
            if (FOnHint)
                FOnHint();
        };
    }
    void TearDown() override
    {
        if (FForm)
            FForm->StopMonitoring();
        FForm.reset();
        OverrideTrayAvailable(std::nullopt);
    }

    QString TaskFile() const { return FRoot + QStringLiteral("/t.buj"); }
    QString IniName() const { return FSettings + QStringLiteral("QvWatchdog.ini"); }
    // A settings file with one monitored folder, Data of t.buj, with the pending names Files.
    void WriteSettings(int Interval, const QStringList& Files = {}, bool Enabled = true)
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(IniName(), true);
        ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Interval"), Interval);
        ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Count"), 1);
        const QString section = QStringLiteral("Monitor00");
        ini->WriteString(section, QStringLiteral("BackupTask"), TaskFile());
        ini->WriteString(section, QStringLiteral("Directory"), FData);
        ini->WriteBool(section, QStringLiteral("Enabled"), Enabled);
        ini->WriteInteger(section, QStringLiteral("Count"), int(Files.size()));
        for (int i = 0; i < Files.size(); ++i)
            ini->WriteString(section, QStringLiteral("File%1").arg(i, 3, 10, QChar(u'0')), Files[i]);
        ini->Save();
    }
    TMainForm& Open(const QStringList& Args = {})
    {
        FForm = std::make_unique<TMainForm>(FWindows);
        FForm->FormCreate(FSettings, Args);
        return *FForm;
    }
    // Opens the window with a.txt waiting and starts a backup whose copy hangs in Stuck (installed by the caller)
    // until its stall limit; the caller checks that the copy hangs (Stuck.Stuck() == 1).
    TMainForm& StartStuckBackup(const TStuckDestination& Stuck, std::chrono::milliseconds StallLimit)
    {
        WriteSettings(1800, {QStringLiteral("a.txt")});
        WriteBytes(FData + QStringLiteral("/a.txt"), "one");
        TMainForm& form = Open();
        form.Controller().StallLimit = StallLimit;
        form.Controller().CancelWait = std::chrono::milliseconds(300);
        form.show();
        EXPECT_TRUE(form.StartMonitoring());
        form.Controller().RequestBackup();
        form.tmBackupTimer();
        WaitFor([&] { return Stuck.Stuck() == 1; });
        return form;
    }
    QString Saved(const QString& Section, const QString& Key) const
    {
        return TUnicodeIniFile::CreateForRead(IniName())->ReadString(Section, Key, QStringLiteral("<none>"));
    }

    QTemporaryDir FDir;
    QString FRoot;
    QString FData;
    QString FSettings;
    TScopedEnvVar FConfigHome{"XDG_CONFIG_HOME", FDir.path() + QStringLiteral("/config")};
    TWatchdogWindows FWindows;
    QString FOpenFile;
    QStringList FHints;
    std::function<void()> FOnHint;
    MessageBoxScript FBoxes;
    std::unique_ptr<TMainForm> FForm;
};

TEST_F(DirectMainTest, WindowShowsWholeAnsweredControlsAtBothScales)
{
    WriteSettings(1800, {QStringLiteral("a.txt")});
    TMainForm& form = Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(UnconnectedControls(form).join(u' ').toStdString(), "");
    EXPECT_EQ(MisplacedControls(form).join(u' ').toStdString(), "");
    EXPECT_EQ(form.lbDirs->count(), 1);
    EXPECT_EQ(form.lbDirs->item(0)->text(), QStringLiteral("01: ") + FData);
    EXPECT_EQ(form.laBuMethod->text(), QStringLiteral("Method:  Full original directory structure"));

    // Pictures for a look at the layout: the window as drawn at 1x and at 2x.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap picture(form.size() * scale);
        picture.setDevicePixelRatio(scale);
        form.render(&picture);
        const QString name = QStringLiteral(QV_TEST_BIN_DIR "/qvwatchdog-main-%1x.png").arg(int(scale));
        EXPECT_TRUE(picture.save(name)) << qPrintable(name);
    }
    EXPECT_FALSE(form.grab().isNull());

    // Monitoring shows the countdown and the count in place of "Not scheduled".
    ASSERT_TRUE(form.StartMonitoring());
    form.tmBackupTimer();
    EXPECT_TRUE(form.laCount->isVisible());
    EXPECT_FALSE(form.laNoSched->isVisible());
    EXPECT_TRUE(form.cpWait->isVisible());
    EXPECT_EQ(MisplacedControls(form).join(u' ').toStdString(), "");
    EXPECT_TRUE(form.grab().save(QStringLiteral(QV_TEST_BIN_DIR "/qvwatchdog-main-monitoring.png")));
}

TEST_F(DirectMainTest, SettingsAndPendingNamesSurviveAndBadValuesAreMended)
{
    WriteSettings(7250, {QStringLiteral("a.txt"), QStringLiteral("Sub/b.txt")});
    TMainForm& form = Open();
    EXPECT_TRUE(form.cbPeriodic->isChecked());
    EXPECT_EQ(form.reInterval->value(), 2);
    EXPECT_EQ(form.Controller().FileCount(), 2);
    form.SessionEnding();
    EXPECT_EQ(Saved(QStringLiteral("Config"), QStringLiteral("Interval")), QStringLiteral("7200"));
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("File001")), QStringLiteral("Sub/b.txt"));

    // A task file deleted since: the entry and its pending names stay, the task is marked and reported.
    ASSERT_TRUE(QFile::remove(TaskFile()));
    FForm.reset();
    TMainForm& again = Open();
    again.CheckTasks();
    EXPECT_EQ(again.Controller().Monitors().Task(0).MonStatus, mtInvalid);
    EXPECT_TRUE(again.meLog->toPlainText().contains(QStringLiteral("Task not found: ") + TaskFile()));
    EXPECT_FALSE(again.StartMonitoring());
    EXPECT_EQ(FBoxes.Texts().join(u'|'), QStringLiteral("Please specify at least one directory to be monitored!"));
    ASSERT_TRUE(again.SaveSettings(true));
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("BackupTask")), TaskFile());
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("File000")), QStringLiteral("a.txt"));
}

// The window comes back where it was saved, measured the same way both times, and inside the work area; so do
// a position that left the screen and a size that the screen cannot hold once the size is reset.
TEST_F(DirectMainTest, WindowComesBackWhereItWasAndInsideTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto startAndQuit = [&](const QPoint& Pos, int Height) {
        WriteSettings(1800);
        {
            const auto ini = TUnicodeIniFile::CreateForWrite(IniName(), false);
            ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Left"), Pos.x());
            ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Top"), Pos.y());
            ini->WriteInteger(QStringLiteral("Config"), QStringLiteral("Height"), Height);
            ini->Save();
        }
        FForm.reset();
        TMainForm& form = Open();
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.SaveSettings(false));
        return QPoint(Saved(QStringLiteral("Config"), QStringLiteral("Left")).toInt(),
                      Saved(QStringLiteral("Config"), QStringLiteral("Top")).toInt());
    };
    for (const QPoint start : {area.topLeft() + QPoint(30, 25), area.topLeft() + QPoint(-1, -20)}) {
        const QPoint first = startAndQuit(start, -1);
        EXPECT_TRUE(area.contains(FForm->frameGeometry())) << start.x() << "," << start.y();
        EXPECT_EQ(FForm->frameGeometry().topLeft(), first);
        const QPoint second = startAndQuit(first, -1);
        EXPECT_EQ(second, first) << start.x() << "," << start.y();
    }

    startAndQuit(area.topLeft() + QPoint(30, 25), area.height() * 2);
    FForm->pmiDefaultSize->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(FForm->frameGeometry()));
}

// The settings file's place taken by a folder: quitting cannot save, says so once and still ends.
TEST_F(DirectMainTest, AQuitThatCannotSaveSaysSoOnce)
{
    ASSERT_TRUE(QDir().mkpath(IniName()));
    TMainForm& form = Open();
    form.QuitProgram(true);
    ASSERT_EQ(FBoxes.Texts().size(), 1) << qPrintable(FBoxes.Texts().join(u'|'));
    EXPECT_TRUE(FBoxes.Texts().at(0).contains(IniName())) << qPrintable(FBoxes.Texts().at(0));
    EXPECT_TRUE(form.meLog->toPlainText().contains(IniName()));
    EXPECT_FALSE(form.isVisible());
}

// Pending names that a damaged count left out are not saved over unasked: not by the saves of a running monitor,
// not by a quit without a window, and a quit asks first; a stale monitor section beyond the count asks nothing.
TEST_F(DirectMainTest, WhatADamagedCountLeftOutIsNotSavedOverUnasked)
{
    WriteSettings(1800, {QStringLiteral("a.txt")});
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(IniName(), false);
        ini->WriteString(QStringLiteral("Monitor00"), QStringLiteral("Count"), QStringLiteral("one"));
        ini->Save();
    }
    const QByteArray damaged = ReadBytes(IniName());
    TMainForm& form = Open();
    EXPECT_EQ(form.Controller().LeftOut, 1);
    EXPECT_TRUE(form.meLog->toPlainText().contains(QStringLiteral("Count=one is not a valid count")));
    EXPECT_FALSE(form.SaveSettings(false));
    FBoxes.Queue(mrNo);
    EXPECT_FALSE(form.SaveSettings(true));
    ASSERT_EQ(FBoxes.Texts().size(), 1);
    EXPECT_EQ(
        FBoxes.Texts().at(0),
        QStringLiteral("The settings file \"%1\" is damaged: 1 monitored folders or waiting files in it could not "
                       "be read, and saving the settings erases them.\r\nSave anyway?")
            .arg(IniName()));
    EXPECT_EQ(ReadBytes(IniName()), damaged);
    FBoxes.Queue(mrYes);
    EXPECT_TRUE(form.SaveSettings(true));
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("Count")), QStringLiteral("0"));
    EXPECT_TRUE(form.SaveSettings(true));
    EXPECT_EQ(FBoxes.Texts().size(), 2);

    FForm.reset();
    WriteSettings(1800, {QStringLiteral("a.txt")});
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(IniName(), false);
        ini->WriteString(QStringLiteral("Monitor01"), QStringLiteral("BackupTask"), TaskFile());
        ini->Save();
    }
    TMainForm& stale = Open();
    EXPECT_EQ(stale.Controller().LeftOut, 0);
    EXPECT_FALSE(stale.meLog->toPlainText().contains(QStringLiteral("damaged")));
    EXPECT_TRUE(stale.SaveSettings(false));
    EXPECT_EQ(FBoxes.Texts().size(), 2);
}

TEST_F(DirectMainTest, DamagedSettingsFileOpensWithDefaults)
{
    WriteBytes(IniName(), QByteArray("\xff\xfe\x00\xd8garbage\x00\x01\x02[Config\nInterval=abc\n", 30));
    TMainForm& form = Open();
    EXPECT_EQ(form.lbDirs->count(), 0);
    EXPECT_TRUE(form.cbPeriodic->isChecked());
    EXPECT_EQ(IntervalSeconds(form.IntervalSetting()), 1800);
    EXPECT_FALSE(form.StartMonitoring());
    EXPECT_EQ(form.bbStop->isEnabled(), false);
}

TEST_F(DirectMainTest, MonitoringCopiesOnRequestAndTheTimerShowsTheState)
{
    WriteSettings(1800);
    TMainForm& form = Open();
    ASSERT_TRUE(form.StartMonitoring());
    EXPECT_TRUE(form.bbStop->isEnabled());
    EXPECT_FALSE(form.btnRemove->isEnabled());
    EXPECT_FALSE(form.cbPeriodic->isEnabled());
    EXPECT_TRUE(form.tmBackup->isActive());
    EXPECT_EQ(form.TbStatus(), tbsWait);
    EXPECT_EQ(form.GetMonitorListText(), QStringLiteral("Directories to be monitored\r\n1st Directory: ") + FData);

    // Unticking a folder while monitoring runs is undone.
    form.lbDirs->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.lbDirs->item(0)->checkState(), Qt::Checked);

    ASSERT_TRUE(WaitFor([&] { return form.Controller().Monitors().Task(0).DirWatch->TreeWatched(); }));
    WriteBytes(FData + QStringLiteral("/a.txt"), "one");
    ASSERT_TRUE(WaitFor([&] { return form.Controller().FileCount() == 1; }));
    form.tmBackupTimer();
    EXPECT_EQ(form.TbStatus(), tbsRun);
    EXPECT_EQ(form.laFiles->text(), QStringLiteral("1 file"));
    EXPECT_EQ(form.laCount->text(), QStringLiteral("29 m"));
    EXPECT_EQ(form.GetPendingFileList(), QStringList{QStringLiteral("01: a.txt")});

    form.bbStartClick(); // while monitoring: an immediate backup at the next step
    EXPECT_FALSE(form.bbStart->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(FRoot + QStringLiteral("/Backup") + FData + "/a.txt"); }));
    EXPECT_EQ(form.Controller().FileCount(), 0);

    form.StopMonitoring();
    EXPECT_FALSE(form.Monitoring());
    EXPECT_FALSE(form.tmBackup->isActive());
    EXPECT_EQ(form.TbStatus(), tbsOff);
    EXPECT_TRUE(form.btnRemove->isEnabled());
    EXPECT_EQ(form.GetMonitorListText(),
              QStringLiteral("Directories to be monitored\r\nThe monitoring is not active!"));
}

TEST_F(DirectMainTest, QuitDuringTheLastRunWaitsForItAndSavesAfterwards)
{
    WriteSettings(1800, {QStringLiteral("a.txt")});
    WriteBytes(FData + QStringLiteral("/a.txt"), "one");
    TMainForm& form = Open();
    form.show();
    ASSERT_TRUE(form.StartMonitoring());
    // The run's result line arrives while the stop waits for the backup thread: the quit asked for then (a
    // signal, the menu) must not end anything under the wait, and the timer must not run.
    bool timerDuringWait = true;
    bool pendingDuringWait = false;
    form.Controller().OnLog = [&](const QString&) {
        timerDuringWait = form.tmBackup->isActive();
        form.QuitProgram(false);
        pendingDuringWait = form.QuitPending();
    };
    form.StopMonitoring();
    EXPECT_FALSE(timerDuringWait);
    EXPECT_TRUE(pendingDuringWait);
    EXPECT_FALSE(form.QuitPending());
    EXPECT_FALSE(form.Monitoring());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Controller().BackupRunning());
    EXPECT_EQ(ReadBytes(FRoot + QStringLiteral("/Backup") + FData + "/a.txt"), "one");
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("Count")), QStringLiteral("0"));
}

TEST_F(DirectMainTest, AQuitEndsTheProgramEvenWhenACopyIsStuck)
{
    TStuckDestination stuck(FRoot + QStringLiteral("/fifo"));
    ASSERT_TRUE(stuck.Made());
    TScopedInstall<TCopyDestination> install(&stuck);
    TMainForm& form = StartStuckBackup(stuck, std::chrono::milliseconds(300));
    ASSERT_EQ(stuck.Stuck(), 1);
    // A signal: the run hangs in its copy, yet the program ends with the file pending in its settings.
    form.QuitProgram(false);
    EXPECT_EQ(stuck.Stuck(), 1);
    EXPECT_FALSE(form.Monitoring());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("Count")), QStringLiteral("1"));
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("File000")), QStringLiteral("a.txt"));
}

// A quit from the menu waits for its last run; a SIGTERM that comes then ends the program within moments, not
// after the stall limit, with the file still pending in its settings.
TEST_F(DirectMainTest, ATerminationEndsAWaitingQuitWithinMoments)
{
    TStuckDestination stuck(FRoot + QStringLiteral("/fifo"));
    ASSERT_TRUE(stuck.Made());
    TScopedInstall<TCopyDestination> install(&stuck);
    TMainForm& form = StartStuckBackup(stuck, std::chrono::seconds(60));
    ASSERT_EQ(stuck.Stuck(), 1);
    QTimer::singleShot(0, &form, [&] { form.Terminate(); });
    QElapsedTimer elapsed;
    elapsed.start();
    form.QuitProgram(true);
    EXPECT_LT(elapsed.elapsed(), 30000);
    EXPECT_FALSE(form.Monitoring());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("File000")), QStringLiteral("a.txt"));
}

TEST_F(DirectMainTest, NoBoxOpenedFromTheTimerLetsAnotherStepIn)
{
    WriteSettings(1800, {QStringLiteral("a.txt")});
    // The disk that the destination lay on at an earlier run is away.
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(IniName(), false);
        ini->WriteString(QStringLiteral("Monitor00"), QStringLiteral("DriveOf"), FRoot + QStringLiteral("/Backup"));
        ini->WriteString(QStringLiteral("Monitor00"), QStringLiteral("DriveMount"), FRoot + QStringLiteral("/disk"));
        ini->Save();
    }
    TMainForm& form = Open();
    ASSERT_TRUE(form.StartMonitoring());
    // The warning about the missing destination comes from a timer step; a box that runs its own event loop for
    // longer than a second must not see another step.
    int countInBox = -1;
    bool timerInBox = true;
    FOnHint = [&] {
        const int before = form.Controller().TimeCount();
        QEventLoop loop;
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        loop.exec();
        countInBox = form.Controller().TimeCount() - before;
        timerInBox = form.tmBackup->isActive();
    };
    form.Controller().RequestBackup();
    ASSERT_TRUE(WaitFor([&] { return !FHints.isEmpty(); }));
    EXPECT_EQ(countInBox, 0);
    EXPECT_FALSE(timerInBox);
    EXPECT_TRUE(form.tmBackup->isActive());
    EXPECT_TRUE(FHints.first().startsWith(QStringLiteral("Backup destination \"")));
    EXPECT_EQ(form.Controller().FileCount(), 1); // nothing lost: the file waits for the destination
}

TEST_F(DirectMainTest, WithoutNotificationAreaTheWindowStaysInTheTaskBarUntilOneAppears)
{
    WriteSettings(1800);
    TMainForm& form = Open();
    form.show();
    form.cbSysTray->setChecked(true);
    form.bbQuitClick();
    EXPECT_TRUE(form.InBackground());
    // Offscreen counts as no display: the window goes away without a notification area.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(FindTrayIcon(&form, TMainForm::TrayId), nullptr);

    // With a display but no notification area yet (tested through the retry): the icon is added once one appears.
    form.show();
    form.showMinimized();
    form.tmTrayRetry->start();
    OverrideTrayAvailable(true);
    ASSERT_TRUE(WaitFor([&] { return FindTrayIcon(&form, TMainForm::TrayId) != nullptr; }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.tmTrayRetry->isActive());
}

// Started again on the same settings, QvWatchdog brings the running one forward (from the background too) and ends.
TEST_F(DirectMainTest, ASecondStartBringsTheRunningOneForward)
{
    TScopedEnvVar registry("QV_REGISTRY_DIR", FRoot + QStringLiteral("/registry"));
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    TScopedEnvVar runtimeDir("XDG_RUNTIME_DIR", runtime.path());
    const std::unique_ptr<TMainForm> first = StartQvWatchdog({}, FWindows);
    ASSERT_TRUE(first);
    first->hide();
    EXPECT_EQ(StartQvWatchdog({}, FWindows), nullptr);
    EXPECT_TRUE(WaitFor([&] { return first->isVisible(); }));
    EXPECT_FALSE(first->InBackground());
}

// The box of a second start is open while nothing else answers SIGTERM and SIGINT: each closes it.
TEST(BoxEndedBySignalsTest, TerminationClosesTheBox)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        // A modal box as the dialog window shows it, with the signal sent once it is open.
        struct TModalBox : MessageBoxHandler
        {
            int Signal = 0;
            bool LeftOpen = false;
            TModalResult Answer(const TMsgBox&) override
            {
                QDialog box;
                box.setModal(true);
                QTimer::singleShot(0, &box, [this] { std::raise(Signal); });
                // Only against a hang: a box that nothing closes fails the test.
                QTimer::singleShot(60000, &box, [&] {
                    LeftOpen = true;
                    box.accept();
                });
                box.exec();
                return mrOK;
            }
        } box;
        box.Signal = signal;
        MessageBoxHandler* const former = MessageBox::Install(&box);
        BoxEndedBySignals(InfoDialog, QStringLiteral("QvWatchdog is already running"), 0);
        MessageBox::Install(former);
        EXPECT_FALSE(box.LeftOpen) << signal;
    }
}

TEST_F(DirectMainTest, HideStartsMonitoringUnseenAndEndsWhereNothingCanBeMonitored)
{
    WriteSettings(1800);
    TMainForm& form = Open({QStringLiteral("/hide")});
    EXPECT_TRUE(form.cbSysTray->isChecked());
    EXPECT_TRUE(form.CheckForce());
    EXPECT_TRUE(form.Monitoring());
    EXPECT_FALSE(form.isVisible());
    form.StopMonitoring();

    WriteSettings(1800, {}, false);
    FForm.reset();
    TMainForm& none = Open({QStringLiteral("/hide")});
    EXPECT_FALSE(none.CheckForce());
    EXPECT_FALSE(none.isVisible());
}

// An unattended start reads the task files only as monitoring starts, after the window has shown the list: the
// selected task's details are those of its task file once monitoring runs, whether the window is shown or waits
// in the background.
TEST_F(DirectMainTest, UnattendedStartShowsTheTaskAsRead)
{
    for (const char* option : {"/force", "/hide"}) {
        SCOPED_TRACE(option);
        WriteSettings(1800);
        FForm.reset();
        TMainForm& form = Open({QString::fromLatin1(option)});
        ASSERT_TRUE(form.CheckForce());
        ASSERT_TRUE(form.Monitoring());
        EXPECT_EQ(form.lbDirs->currentRow(), 0);
        EXPECT_EQ(form.edTask->text(), TaskFile());
        EXPECT_EQ(form.edBuDest->text(), FRoot + QStringLiteral("/Backup/"));
        EXPECT_EQ(form.laBuMethod->text(), QStringLiteral("Method:  Full original directory structure"));
        EXPECT_EQ(form.laCompress->text(), QStringLiteral("No compression"));
        EXPECT_FALSE(form.bbEdit->isEnabled());
        EXPECT_TRUE(form.bbFilter->isEnabled());
        if (form.isVisible()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            EXPECT_EQ(MisplacedControls(form).join(u' ').toStdString(), "");
            const QString name =
                QStringLiteral(QV_TEST_BIN_DIR "/qvwatchdog-main-force-%1x.png").arg(qRound(form.devicePixelRatioF()));
            EXPECT_TRUE(form.grab().save(name)) << qPrintable(name);
        }
        form.StopMonitoring();
    }
}

TEST_F(DirectMainTest, EditWaitsForTheMainProgramWithTheWindowBlockedAndKeepsTheTick)
{
    WriteSettings(1800, {}, false);
    TMainForm& form = Open();
    form.show();
    form.QvPath = FakeMainProgramPath();
    form.lbDirs->setCurrentRow(0);
    const QString record = FRoot + QStringLiteral("/record.txt");
    TFakeMainProgramEnv fake(0, 0, 0, record);
    const TFakeMainProgramGate gate(FRoot + QStringLiteral("/gate"));
    // While the main program runs the user removes the entry and quits: neither may act under the wait.
    bool enabledDuringWait = true;
    int entriesDuringWait = -1;
    QTimer::singleShot(300, &form, [&] {
        enabledDuringWait = form.isEnabled();
        form.btnRemoveClick();
        entriesDuringWait = form.lbDirs->count();
        form.QuitProgram(false);
        gate.Open();
    });
    form.bbEditClick();
    EXPECT_FALSE(enabledDuringWait);
    EXPECT_EQ(entriesDuringWait, 1);
    EXPECT_TRUE(FBoxes.Texts().isEmpty()) << qPrintable(FBoxes.Texts().join(u'|'));
    const auto run = ReadFakeMainProgramRecord(record);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->Args, (QStringList{TaskFile(), QStringLiteral("/edit")}));
    // Editing the task does not tick the folder the user had unticked; the quit came once the edit was over.
    EXPECT_EQ(form.Controller().Monitors().Task(0).MonStatus, mtDisabled);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Saved(QStringLiteral("Monitor00"), QStringLiteral("Enabled")), QStringLiteral("0"));
}

TEST_F(DirectMainTest, FailedEditIsReportedWithTheExitCode)
{
    WriteSettings(1800);
    TMainForm& form = Open();
    form.QvPath = FakeMainProgramPath();
    form.lbDirs->setCurrentRow(0);
    TFakeMainProgramEnv fake(3);
    form.bbEditClick();
    ASSERT_EQ(FBoxes.Texts().size(), 1);
    EXPECT_TRUE(FBoxes.Texts().first().startsWith(QStringLiteral("Error on executing Quorvane: ")));
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(form.Controller().Monitors().Task(0).MonStatus, mtEnabled);
}

TEST_F(DirectMainTest, AddingOffersTheSourcesAndRefusesATwinOrABadTask)
{
    ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/Data2")));
    const QString twoSources = FRoot + QStringLiteral("/two.buj");
    WriteTaskFile(
        twoSources,
        QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nDestMode=1\nCompress=1\nCompressAsZip=1\nDirCount=2\n"
                       "[Dir000]\nSource=@ROOT@/Data\n[Dir001]\nSource=@ROOT@/Data2\n"),
        FRoot);
    QStringList offered;
    int choice = -1;
    FWindows.SelectItem = [&](const QPoint&, const QString&, const QString& Description, const QStringList& Items) {
        offered = Items;
        offered.prepend(Description);
        return choice;
    };
    TMainForm& form = Open();
    FOpenFile = twoSources;
    form.btnAddClick(); // the choice cancelled: nothing added
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Source directories found in the backup task \"two.buj\""), FData,
                                    FRoot + QStringLiteral("/Data2")}));
    EXPECT_EQ(form.lbDirs->count(), 0);

    choice = 1;
    form.edBakCount->setValue(2);
    form.btnAddClick();
    ASSERT_EQ(form.lbDirs->count(), 1);
    EXPECT_EQ(form.lbDirs->item(0)->text(), QStringLiteral("01: ") + FRoot + QStringLiteral("/Data2"));
    EXPECT_EQ(form.Controller().Monitors().Task(0).RetainBak, 2);
    EXPECT_EQ(form.laCompress->text(), QStringLiteral("Compress files as zip"));
    form.btnAddClick(); // the same folder of the same task again: the entry is only selected
    EXPECT_EQ(form.lbDirs->count(), 1);

    // A task the watchdog cannot carry out is refused with the reason.
    WriteTaskFile(twoSources, QStringLiteral("[Global]\nDestination=@ROOT@/Backup\nEncrypt=1\nDirCount=1\n"), FRoot);
    form.btnAddClick();
    ASSERT_EQ(FBoxes.Texts().size(), 1);
    EXPECT_TRUE(FBoxes.Texts().first().startsWith(QStringLiteral("The backup task \"")))
        << qPrintable(FBoxes.Texts().first());
    EXPECT_EQ(form.lbDirs->count(), 1);
}

TEST_F(DirectMainTest, StartOnLogonWritesAndRemovesTheAutostartEntry)
{
    TMainForm& form = Open();
    EXPECT_FALSE(form.pmiStartup->isChecked());
    form.pmiStartup->setChecked(true);
    form.pmiStartupClick();
    const QString entry = FDir.path() + QStringLiteral("/config/autostart/QvWatchdog.desktop");
    TShellLinkData link;
    ASSERT_EQ(ReadDesktopEntry(entry, link), 0);
    EXPECT_EQ(link.Arguments, QStringList{QStringLiteral("/hide")});
    // The entry names the program's own icon file, which the installation puts there.
    EXPECT_EQ(link.IconFile, ProgramIconFile(QStringLiteral("QvWatchdog")));
    EXPECT_TRUE(link.IconFile.endsWith(QStringLiteral("/QvWatchdog.svg"))) << qPrintable(link.IconFile);
    EXPECT_TRUE(form.StartupLinkExists());

    form.pmiStartup->setChecked(false);
    form.pmiStartupClick();
    EXPECT_FALSE(QFileInfo::exists(entry));
}

} // namespace
