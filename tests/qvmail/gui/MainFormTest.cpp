/*
 * Drives the main window through its start, its controls and its dialogs, and checks what reaches
 * the settings file, the job files, the desktop and the task store. The fixture points home,
 * settings and registry to a temporary folder before the window is built, and a test writes its
 * files there before it calls Start. Message boxes go to a script and dialogs to replaced
 * callbacks, timers or WhenShown, all set up before the click that opens them, because such a
 * click returns after the dialog has ended. Backups run a fake main program, which is found
 * through the registry file and can record its arguments and job.
 */
#include "qvmail/gui/MainForm.h"

#include "foundation/CommandLine.h"
#include "foundation/WinShell.h"
#include "platform/KnownFolders.h"
#include "qvmail/gui/DesktopIconDialog.h"
#include "qvmail/gui/SelectProfileDialog.h"
#include "scheduler/ErrorActions.h"
#include "scheduler/TaskStore.h"
#include "scheduler/WinTaskScheduler.h"
#include "scheduler/gui/TaskScheduleDialog.h"

#include "dialogs/NewPwdDialog.h"
#include "dialogs/ShowMemo.h"
#include "dialogs/StatusWindow.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/UnicodeIniFile.h"
#include "tests/fakes/FakeMountTable.h"
#include "tests/fakes/FakeProcessTable.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ThunderbirdFolder.h"
#include "tests/fakes/UnconnectedControls.h"
#include "tests/fakes/WhenShown.h"
#include "tests/fakes/WidgetCounter.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace QvMail;

namespace {

// A temporary home with its settings folder and registry; no Thunderbird, no main program.
class MainFormTest : public ::testing::Test
{
protected:
    // The window as the program builds it.
    static std::unique_ptr<TMainForm> Start(const QStringList& Args)
    {
        // StartQvMail gives no window for an unattended start such as "/force"; the tests that
        // come through here expect one, so a null result is reported together with the arguments.
        auto form = StartQvMail(Args);
        EXPECT_NE(form, nullptr) << Args.join(u' ').toStdString();
        return form;
    }

    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without
        // its temporary home.
        ASSERT_TRUE(Dir.isValid());
        SettingsDir = Dir.filePath("home/.config/Quorvane6/");
    }

    // Has to stay the first member: the variables below take their values from it when they are
    // built. Destroyed in reverse order, they end before the folder is removed.
    QTemporaryDir Dir;
    QString SettingsDir;
    TScopedEnvVar HomeVar{"HOME", Dir.filePath("home")};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Dir.filePath("home/.config")};
    // Tests that start a backup write "machine.ini" in this folder, with the fake main program's
    // path as Program.
    TScopedEnvVar RegistryVar{"QV_REGISTRY_DIR", Dir.filePath("registry")};
};

TEST_F(MainFormTest, FormCreateReadsTheSettingsFile)
{
    // The values differ from the defaults that DefaultsAndIniOption expects (calendar on, 5
    // minutes or seconds aside, status 1), so a value that was not read shows up as a failure.
    WriteText(SettingsDir + ProgramName() + ".ini", "[Config]\nTop=40\nLeft=60\nBackupDirectory=/media/bu/%date%\n"
                                                    "BackupCalendar=0\nWaitTime=12\nStatusWindow=3\n"
                                                    "ExcludedFiles=a.lock,b.db\nExcludedTypes=TMP\n");
    const auto form = Start({"/taskdir:" + Dir.filePath("jobs")});
    EXPECT_EQ(form->Settings().SettingsDir, SettingsDir);
    EXPECT_EQ(form->Settings().IniName, SettingsDir + ProgramName() + ".ini");
    EXPECT_EQ(form->Settings().Config.BackupDirectory, "/media/bu/%date%");
    EXPECT_EQ(form->leBackupDir->text(), "/media/bu/%date%");
    EXPECT_FALSE(form->cbCalendar->isChecked());
    EXPECT_EQ(form->reWait->value(), 12);
    EXPECT_EQ(form->cbxStatus->currentIndex(), 3);
    EXPECT_EQ(form->Run().Job.ExcludedFiles, "a.lock,b.db");
    EXPECT_EQ(form->Run().Job.ExcludedTypes, "TMP");
    // A /taskdir: that does not exist gives the documents folder's "Quorvane/".
    EXPECT_EQ(form->Run().JobDir, Dir.filePath("home/Documents/Quorvane/"));
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("jobs")));
    const auto withJobs = Start({"/taskdir:" + Dir.filePath("jobs")});
    EXPECT_EQ(withJobs->Run().JobDir, Dir.filePath("jobs") + "/");
    // The log viewer's printer settings come from the main program's settings file.
    EXPECT_EQ(ViewerIniName(), SettingsDir + "Quorvane.ini");
}

// The unattended run starts as the program does and ends without a window: its boxes close by themselves,
// not one widget is built for it, and the settings file is not written.
TEST_F(MainFormTest, UnattendedStartBuildsNoWidget)
{
    MessageBoxScript boxes;
    {
        // Shows first that the counter works: an ordinary start builds widgets and counts above 0.
        // Without this, the 0 expected of the unattended start would prove nothing.
        TWidgetCounter widgets;
        EXPECT_NE(Start({}), nullptr);
        EXPECT_GT(widgets.Count, 0);
    }
    EXPECT_EQ(MessageBox::UnattendedDelay(), 0);
    TWidgetCounter widgets;
    EXPECT_EQ(StartQvMail({"/force"}), nullptr);
    EXPECT_EQ(widgets.Count, 0);
    EXPECT_EQ(MessageBox::UnattendedDelay(), UnattendedBoxDelay);
    // The delay belongs to the whole process and not to the window, so it is set back for the
    // tests that follow.
    MessageBox::SetUnattendedDelay(0);
    ASSERT_EQ(boxes.Texts().size(), 1);
    // Only the end is compared, because other text stands before the message in the unattended
    // run's box.
    EXPECT_TRUE(boxes.Texts().first().endsWith("\r\nNo Thunderbird profiles found!"))
        << boxes.Texts().first().toStdString();
    // This covers the ordinary start above as well: its window was destroyed without FormClose and
    // wrote no settings either.
    EXPECT_FALSE(QFileInfo::exists(SettingsDir + ProgramName() + ".ini"));
}

TEST_F(MainFormTest, EveryEnabledButtonAnswers)
{
    const auto form = Start({});
    // The names of buttons that nothing listens to are joined into one string, so a failure lists
    // them instead of giving a number.
    EXPECT_EQ(UnconnectedControls(*form).join(u' ').toStdString(), "");
}

// Three forms of "/ini:" are told apart: a bare name goes to the settings folder and gets ".ini",
// a path ending in "/" is a folder that takes the program's own file name, and a full path with an
// extension is used unchanged. The first start also shows the defaults, since "my.ini" does not
// exist.
TEST_F(MainFormTest, DefaultsAndIniOption)
{
    const auto form = Start({"/ini:my"});
    EXPECT_EQ(form->Settings().IniName, SettingsDir + "my.ini");
    EXPECT_TRUE(form->cbCalendar->isChecked());
    EXPECT_EQ(form->reWait->value(), 5);
    EXPECT_EQ(form->cbxStatus->currentIndex(), 1);
    EXPECT_EQ(form->Run().Job.ExcludedFiles, "parent.lock,global-messages-db.sqlite");
    EXPECT_EQ(form->Run().Job.ExcludedTypes, "SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK");
    EXPECT_EQ(Start({"/ini:" + Dir.filePath("cfg") + "/"})->Settings().IniName,
              Dir.filePath("cfg/") + ProgramName() + ".ini");
    EXPECT_EQ(Start({"/ini:" + Dir.filePath("x.conf")})->Settings().IniName, Dir.filePath("x.conf"));
}

TEST_F(MainFormTest, FormCloseWritesTheConfigKeysInOrder)
{
    const QString iniName = SettingsDir + ProgramName() + ".ini";
    // A section of the folder picker stays where it is.
    WriteText(iniName, "[Directories]\nLast=/x\n[Config]\nExcludedTypes=OLD\n");
    const auto form = Start({});
    // setText does not emit textEdited in Qt, which is for the user's typing. The signal is sent
    // by hand so that the window takes the text over as if it had been typed.
    form->leBackupDir->setText("/backup/mail");
    form->leBackupDir->textEdited("/backup/mail");
    form->cbxStatus->setCurrentIndex(0);
    form->reWait->setValue(7);
    form->FormClose();

    QFile file(iniName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file was written above as plain text; closing turns it into UTF-16LE, mark included.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16LE with byte-order mark";
    QStringDecoder decoder(QStringConverter::Utf16LE);
    // Skips the two bytes of the mark, which would otherwise be decoded as a character in front of
    // the text.
    const QString text = decoder.decode(bytes.mid(2));
    const qsizetype config = text.indexOf("[Config]");
    ASSERT_GE(config, 0);
    QStringList keys;
    // The leading "[Config]" line is dropped by mid(1), and the loop ends at the next section, so
    // keys of other sections do not get into the list.
    for (const QString& line : text.mid(config).split("\r\n", Qt::SkipEmptyParts).mid(1)) {
        if (line.startsWith('['))
            break;
        keys << line.section('=', 0, 0);
    }
    EXPECT_EQ(keys, (QStringList{"ExcludedTypes", "Top", "Left", "BackupDirectory", "MailProfile", "BackupCalendar",
                                 "WaitTime", "StatusWindow", "ExcludedFiles"}))
        << "a key that was there keeps its place, new ones follow in the window's order";
    auto ini = TUnicodeIniFile::CreateForRead(iniName);
    EXPECT_EQ(ini->ReadString("Directories", "Last", ""), "/x");
    EXPECT_EQ(ini->ReadString("Config", "BackupDirectory", ""), "/backup/mail");
    EXPECT_EQ(ini->ReadString("Config", "StatusWindow", ""), "0");
    EXPECT_EQ(ini->ReadString("Config", "WaitTime", ""), "7");
    // Neither the file nor the test set this key: the window writes its default, too.
    EXPECT_EQ(ini->ReadString("Config", "BackupCalendar", ""), "1");
    EXPECT_EQ(ini->ReadString("Config", "ExcludedTypes", ""), "OLD");
    EXPECT_EQ(ini->ReadString("Unicode", "Program", ""), ProgramVersionInfo().InternalName);
}

// The counterpart to the test above: with no earlier file, ExcludedTypes comes last, where the
// window puts it, and not first.
TEST_F(MainFormTest, FreshSettingsFileHasTheKeysInTheWindowsOrder)
{
    const auto form = Start({});
    form->FormClose();
    QFile file(SettingsDir + ProgramName() + ".ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringDecoder decoder(QStringConverter::Utf16LE);
    const QString text = decoder.decode(file.readAll().mid(2));
    // MultilineOption lets "^" match at the start of every line. The search runs to the end of the
    // file without stopping at a section, so a section with keys after [Config] would add them to
    // the list.
    static const QRegularExpression key(QStringLiteral("^(\\w+)="), QRegularExpression::MultilineOption);
    const QString config = text.mid(text.indexOf("[Config]"));
    QStringList keys;
    for (auto it = key.globalMatch(config); it.hasNext();)
        keys << it.next().captured(1);
    EXPECT_EQ(keys, (QStringList{"Top", "Left", "BackupDirectory", "MailProfile", "BackupCalendar", "WaitTime",
                                 "StatusWindow", "ExcludedFiles", "ExcludedTypes"}));
}

// Values no version of the window wrote, and a file that is no text at all, give the defaults; the file itself
// is only replaced by the window's own values when it closes.
TEST_F(MainFormTest, GarbageInTheSettingsFileGivesDefaults)
{
    const QString iniName = SettingsDir + ProgramName() + ".ini";
    // The first file has words where numbers belong, an empty value, a negative index and an
    // unknown profile; the second has numbers that are out of range. The third needs its length of
    // 16 given, because it contains zero bytes, at which a plain string would end.
    const QByteArray files[] = {
        "[Config]\nTop=x\nLeft=\nBackupCalendar=maybe\nWaitTime=soon\nStatusWindow=-3\nMailProfile=nobody\n",
        "[Config]\nWaitTime=100000\nStatusWindow=5\n",
        QByteArray("\xFF\xFE\x00\xD8[\x00\x01\x02garbage\xC3", 16),
    };
    ASSERT_TRUE(QDir().mkpath(SettingsDir));
    for (const QByteArray& bytes : files) {
        QFile file(iniName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        MessageBoxScript boxes;
        const auto form = Start({});
        EXPECT_TRUE(form->cbCalendar->isChecked()) << bytes.toStdString();
        // The files may lead to different wait times; what must hold for all of them is the range
        // from 1 to 99.
        EXPECT_GE(form->reWait->value(), 1) << bytes.toStdString();
        EXPECT_LE(form->reWait->value(), 99) << bytes.toStdString();
        EXPECT_EQ(form->cbxStatus->currentIndex(), 1) << bytes.toStdString();
        EXPECT_EQ(form->Run().MailProfile, "") << bytes.toStdString();
        EXPECT_EQ(form->Run().Job.ExcludedFiles, "parent.lock,global-messages-db.sqlite");
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
        // The same QFile is opened again for reading, which works because it was closed after
        // writing. The window is still open here, so nothing has replaced the bytes yet.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes) << "reading changes nothing";
    }
}

TEST_F(MainFormTest, ShownWithoutProfilesTheWindowSaysSoAndCloses)
{
    MessageBoxScript boxes;
    const auto form = Start({});
    form->show();
    // Without a profile FormShow reports false after its box and closes the window that show() had
    // opened.
    EXPECT_FALSE(form->FormShow());
    EXPECT_EQ(boxes.Texts(), QStringList{"No Thunderbird profiles found!"});
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, JobStateMapsToAndFromTheControls)
{
    const auto form = Start({});
    // A reference into the window's own run: the test sets it, the click changes it and
    // ControlsToJob writes to it, so no copy has to be fetched between the steps.
    TMailJobSettings& job = form->Run().Job;
    job.NoCompression = true;
    job.Encrypt = true;
    job.FixPassword = true;
    job.LogKind = 1;
    job.SyncMode = 1;
    job.UseRecycler = true;
    job.MailMode = mmError;
    form->JobToControls();
    EXPECT_TRUE(form->cbNoComp->isChecked());
    EXPECT_TRUE(form->cbFixPwd->isChecked());
    EXPECT_TRUE(form->cbFixPwd->isEnabled());
    EXPECT_TRUE(form->cbSyncRecycle->isEnabled());
    EXPECT_TRUE(form->cbMail->isChecked());

    // Unchecking "Synchronize backup directory" takes "Move deleted files to the trash" with it.
    form->cbSync->click();
    // The click itself has changed the job; ControlsToJob has not been called yet.
    EXPECT_EQ(job.SyncMode, 0);
    EXPECT_FALSE(form->cbSyncRecycle->isEnabled());
    EXPECT_TRUE(form->Changed());
    form->cbStatusOnTop->setChecked(true);
    form->ControlsToJob();
    EXPECT_TRUE(job.NoCompression);
    EXPECT_TRUE(job.Encrypt);
    EXPECT_EQ(job.LogKind, 1);
    // It was true before JobToControls. Clearing the synchronization has to clear this too, or a
    // disabled box would still be in force.
    EXPECT_FALSE(job.UseRecycler);
    EXPECT_TRUE(form->Run().Status.OnTop);
}

// A profile without a job: every control of the job shows a new job before and after the profile is chosen, the
// first backup writes what the controls show, and what is written is shown at the next start.
TEST_F(MainFormTest, NewJobShowsWhatItWrites)
{
    // Two profiles are needed for the change at the end, which must not carry the options of the
    // first over to the second.
    const QString tbDir = Dir.filePath("home/.thunderbird");
    for (const char* folder : {"/x1.work", "/x2.private"})
        ASSERT_TRUE(QDir().mkpath(tbDir + folder));
    WriteText(tbDir + "/profiles.ini", "[Profile0]\nName=Work\nIsRelative=1\nPath=x1.work\n\n"
                                       "[Profile1]\nName=Private\nIsRelative=1\nPath=x2.private\n");
    WriteText(Dir.filePath("registry/machine.ini"), "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
    WriteText(SettingsDir + ProgramName() + ".ini", "[Config]\nBackupDirectory=" + Dir.filePath("backup") + "\n");
    TFakeMainProgramEnv fake(0);
    MessageBoxScript boxes;
    // Run at three moments (window built, window shown, next profile chosen), with When in the
    // message to tell which of them failed.
    const auto expectNewJob = [](const TMainForm& Form, const char* When) {
        EXPECT_FALSE(Form.gbEncrypt->isChecked()) << When;
        EXPECT_FALSE(Form.cbFixPwd->isChecked()) << When;
        EXPECT_FALSE(Form.btnCryptPassword->isEnabled()) << When;
        EXPECT_TRUE(Form.rbLogShort->isChecked()) << When;
        EXPECT_FALSE(Form.cbNoComp->isChecked()) << When;
        EXPECT_FALSE(Form.cbSync->isChecked()) << When;
        EXPECT_FALSE(Form.cbSyncRecycle->isEnabled()) << When;
        EXPECT_FALSE(Form.cbMail->isChecked()) << When;
    };
    // The default "?" sets a missing key apart from one that was written as "0".
    const auto written = [](const QString& JobFile, const char* Key) {
        return TUnicodeIniFile::CreateForRead(JobFile)->ReadString("Global", Key, "?");
    };

    // The argument names the profile, so FormShow does not have to ask although there are two.
    const auto form = Start({"Work"});
    expectNewJob(*form, "built");
    ASSERT_TRUE(form->FormShow());
    expectNewJob(*form, "shown");
    form->bbBackup->click();
    const QString workJob = form->Run().JobFileName();
    EXPECT_EQ(written(workJob, "Encrypt"), "0");
    EXPECT_EQ(written(workJob, "LogFile"), "1");
    EXPECT_EQ(written(workJob, "Compress"), "1");

    // Ticked by the user, the box writes encryption on, and the next start shows it so.
    form->gbEncrypt->setChecked(true);
    // QGroupBox emits clicked for a user's action and not for setChecked, so the signal is sent by
    // hand after the tick.
    Q_EMIT form->gbEncrypt->clicked(true);
    form->bbBackup->click();
    EXPECT_EQ(written(workJob, "Encrypt"), "1");
    const auto next = Start({"Work"});
    ASSERT_TRUE(next->FormShow());
    EXPECT_TRUE(next->gbEncrypt->isChecked());

    // The next profile without a job starts a new one, not with the options shown for the profile before.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TSelectProfileDialog*>(QApplication::activeModalWidget())) {
            dialog->lbProfiles->setCurrentRow(1);
            dialog->btOk->click();
        }
    });
    next->bbProfileClick();
    ASSERT_EQ(next->Run().MailProfile, "Private");
    expectNewJob(*next, "next profile");
    next->bbBackup->click();
    // The job of "Work" has Encrypt=1 by now, so a 0 here shows that the new job took nothing over
    // from it.
    EXPECT_EQ(written(next->Run().JobFileName(), "Encrypt"), "0");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// While a backup runs, the buttons that start another run on the profile are disabled, and enabled again after it.
TEST_F(MainFormTest, RunButtonsAreDisabledWhileABackupRuns)
{
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("home/.thunderbird/x1.work")));
    WriteText(Dir.filePath("home/.thunderbird/profiles.ini"), "[Profile0]\nName=Work\nIsRelative=1\nPath=x1.work\n");
    WriteText(Dir.filePath("registry/machine.ini"), "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
    WriteText(SettingsDir + ProgramName() + ".ini", "[Config]\nBackupDirectory=" + Dir.filePath("backup") + "\n");
    TFakeMainProgramEnv fake(0);
    // Holds the fake main program until Open is called, so that the backup is surely still running
    // when the buttons are looked at.
    TFakeMainProgramGate gate(Dir.filePath("gate"));
    MessageBoxScript boxes;
    const auto form = Start({"Work"});
    ASSERT_TRUE(form->FormShow());
    const QList<QPushButton*> buttons{form->bbBackup, form->bbRestore, form->bbMove, form->bbProfile};
    QStringList enabledWhileRunning;
    bool probed = false;
    QTimer probe;
    // The click on the backup button returns when the run has ended, but the wait inside it
    // handles events, so this timer can look at the window meanwhile. It passes over ticks before
    // the run and acts once.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (probed || !form->Run().IsRunning())
            return;
        probed = true;
        for (QPushButton* button : buttons) {
            if (button->isEnabled())
                enabledWhileRunning << button->objectName();
        }
        // Has to happen in the probe: the click below waits for the main program, which waits for
        // the gate.
        gate.Open();
    });
    probe.start(10);
    form->bbBackup->click();
    probe.stop();
    // Without this check the empty list below would also pass if the probe had never met a running
    // backup.
    EXPECT_TRUE(probed);
    EXPECT_EQ(enabledWhileRunning, QStringList());
    for (QPushButton* button : buttons)
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// Quit while the main program runs: the window stays while the wait for it runs, shows that it waits, and
// closes as soon as the backup has ended, with its settings written.
TEST_F(MainFormTest, QuitDuringABackupClosesTheWindowWhenTheBackupEnds)
{
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("home/.thunderbird/x1.work")));
    WriteText(Dir.filePath("home/.thunderbird/profiles.ini"), "[Profile0]\nName=Work\nIsRelative=1\nPath=x1.work\n");
    WriteText(Dir.filePath("registry/machine.ini"), "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
    const QString settingsFile = SettingsDir + ProgramName() + ".ini";
    WriteText(settingsFile, "[Config]\nBackupDirectory=" + Dir.filePath("backup") + "\n");
    TFakeMainProgramEnv fake(0);
    TFakeMainProgramGate gate(Dir.filePath("gate"));
    MessageBoxScript boxes;
    const auto form = Start({"Work"});
    ASSERT_TRUE(form->FormShow());
    form->show();
    // The starting values are the failing ones: should the probe not get as far as the Quit click,
    // the checks below would fail and not pass by chance.
    bool quitWhileRunning = false, visibleAfterQuit = false, quitEnabledAfterQuit = true;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (quitWhileRunning || !form->Run().IsRunning())
            return;
        quitWhileRunning = true;
        // Quit is clicked inside the wait of the backup button's click. Closing at once would take
        // the window away from under that call, so its state is noted here, before the gate opens.
        form->bbQuit->click();
        visibleAfterQuit = form->isVisible();
        quitEnabledAfterQuit = form->bbQuit->isEnabled();
        gate.Open();
    });
    probe.start(10);
    form->bbBackup->click();
    probe.stop();
    ASSERT_TRUE(quitWhileRunning);
    EXPECT_TRUE(visibleAfterQuit) << "the window went away under the wait for the main program";
    EXPECT_FALSE(quitEnabledAfterQuit) << "nothing shows that Quit waits for the backup";
    EXPECT_FALSE(form->Run().IsRunning());
    EXPECT_FALSE(form->isVisible()) << "the window stayed open after the backup";
    // The file had no MailProfile at the start, so the value shows that the settings were written
    // on closing.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(settingsFile)->ReadString("Config", "MailProfile", ""), "Work");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// "%volume%" needs a labelled drive under the profile folder; every other placeholder goes to the end of the
// backup folder at once.
TEST_F(MainFormTest, InsertPlaceholderChecksTheVolumeLabel)
{
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("usb/profile")));
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("home/profile")));
    // The two profile folders lie on different mounts: "usb" has a label of its own, while "home"
    // falls under "/", which has none.
    TFakeMountTable mounts;
    mounts.Add("/", "ext4");
    mounts.Add(Dir.filePath("usb"), "vfat", "MAILDISK");
    const QString refused = "Placeholder for volume name is only available for source directories on same drive!";
    struct Case
    {
        QString ProfileDir, Placeholder;
        bool Inserted;
    };
    // "%volume%" is refused both on the unlabelled drive and with no profile folder at all.
    // "%date%" goes through in the folder where "%volume%" was refused, so the check depends on
    // the placeholder.
    const Case cases[] = {
        {Dir.filePath("home/profile"), "%volume%", false},
        {QString(), "%volume%", false},
        {Dir.filePath("usb/profile"), "%volume%", true},
        {Dir.filePath("home/profile"), "%date%", true},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes;
        // A new window for each case, because Changed() would stay set after an insertion and
        // spoil the next refusal.
        const auto form = Start({});
        form->Run().Job.ProfileDir = c.ProfileDir;
        form->leBackupDir->setText("/backup/");
        form->leBackupDir->textEdited("/backup/");
        form->InsertPlaceholder(c.Placeholder);
        const QString expected = c.Inserted ? "/backup/" + c.Placeholder : "/backup/";
        const std::string what = (c.ProfileDir + " " + c.Placeholder).toStdString();
        EXPECT_EQ(form->leBackupDir->text(), expected) << what;
        // The setting follows the field at once, without FormClose, and a refusal leaves both
        // alone.
        EXPECT_EQ(form->Settings().Config.BackupDirectory, expected) << what;
        // The edit sent above does not mark the job as changed, but an inserted placeholder does;
        // hence false for the refused cases.
        EXPECT_EQ(form->Changed(), c.Inserted) << what;
        if (c.Inserted) {
            EXPECT_TRUE(boxes.Texts().isEmpty()) << what;
        } else {
            ASSERT_EQ(boxes.Texts().size(), 1) << what;
            EXPECT_TRUE(boxes.Texts().first().endsWith(refused)) << boxes.Texts().first().toStdString();
        }
    }
    // At the end of a folder's name the placeholder starts a folder of its own.
    const auto form = Start({});
    form->leBackupDir->setText("/backup/Mail");
    form->InsertPlaceholder("%date%");
    EXPECT_EQ(form->leBackupDir->text(), "/backup/Mail/%date%");
}

TEST_F(MainFormTest, UncheckingMailTurnsTheReportOff)
{
    const auto form = Start({});
    form->Run().Job.MailMode = mmError;
    form->JobToControls();
    ASSERT_TRUE(form->cbMail->isChecked());
    form->cbMail->click();
    // The mode is cleared by the click itself, with no call of ControlsToJob, so a backup started
    // next would send no report.
    EXPECT_EQ(form->Run().Job.MailMode, mmNone);
    EXPECT_FALSE(form->cbMail->isChecked());
    EXPECT_TRUE(form->Changed());
}

// However "Use fixed password" is ticked (a click, the Space key, a screen reader's toggle), the password is asked
// for at once; cancelled, the box stays unticked. Unticking asks nothing and keeps no password.
TEST_F(MainFormTest, TickingFixedPasswordAsksForThePassword)
{
    const auto form = Start({});
    QCheckBox* box = form->cbFixPwd;
    // Three routes to the same box. The mouse click aims near the left edge at half height, since
    // QCheckBox does not react to clicks right of its label.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"mouse", [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }},
        {"Space", [box] { QTest::keyClick(box, Qt::Key_Space); }},
        {"screen reader",
         [box] {
             QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
             ASSERT_TRUE(face && face->actionInterface());
             face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    TMailJobSettings& job = form->Run().Job;
    for (const auto& [way, tick] : ways) {
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(std::string(way) + (confirm ? " / OK" : " / Cancel"));
            // Each round starts with encryption on and no fixed password, so that the box is
            // enabled but not ticked. Without the reset, the state of the round before would
            // decide whether tick() ticks or unticks.
            job.Encrypt = true;
            job.FixPassword = false;
            job.CryptPwd.clear();
            form->JobToControls();
            ASSERT_TRUE(box->isEnabled());
            ASSERT_FALSE(box->isChecked());
            int asked = 0;
            // Set up before tick(), as the password dialog opens during it. The same text goes
            // into both fields even when Cancel follows, which shows that a cancelled entry does
            // not reach the job.
            WhenShown<TNewPwdDialog>(form.get(), [&](TNewPwdDialog& Dialog) {
                ++asked;
                Dialog.edtPwd->setText("fixed secret");
                Dialog.edtRepPwd->setText("fixed secret");
                (confirm ? Dialog.OKBtn : Dialog.CancelBtn)->click();
            });
            tick();
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(box->isChecked(), confirm);
            EXPECT_EQ(form->btnCryptPassword->isEnabled(), confirm);
            // Carries the box's state into the job before it is compared; after Cancel this must
            // not switch the fixed password on.
            form->ControlsToJob();
            EXPECT_EQ(job.FixPassword, confirm);
            EXPECT_EQ(job.CryptPwd, confirm ? QByteArray("fixed secret") : QByteArray());
            // False in both rounds for different reasons: after OK there is a password, after
            // Cancel the job does not ask for a fixed one.
            EXPECT_FALSE(MissingFixedPassword(job));
            if (!confirm)
                continue;
            // The box is ticked now, so the same action unticks it. The counter staying at 1 shows
            // that no second dialog came.
            tick();
            EXPECT_EQ(asked, 1) << "unticking asks nothing";
            EXPECT_FALSE(box->isChecked());
            EXPECT_TRUE(job.CryptPwd.isEmpty()) << "no fixed password is kept for an unticked box";
            EXPECT_FALSE(form->btnCryptPassword->isEnabled());
        }
    }
    // Showing a job that holds its password asks for none.
    job.FixPassword = true;
    job.CryptPwd = "stored secret";
    int asked = 0;
    // Set up again with a new counter and Cancel as the answer: a dialog opened by mistake would
    // be counted and closed instead of holding up the test.
    WhenShown<TNewPwdDialog>(form.get(), [&](TNewPwdDialog& Dialog) {
        ++asked;
        Dialog.CancelBtn->click();
    });
    form->JobToControls();
    // Gives a dialog that was only queued by JobToControls the chance to open before the counter
    // is read.
    QApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(job.CryptPwd, "stored secret");
}

// A job that encrypts with a fixed password but holds none (written so by hand or by an older version) is refused
// before the destination or the job is touched, and the main program does not run.
TEST_F(MainFormTest, BackupWithAnEmptyFixedPasswordIsRefused)
{
    TThunderbirdFolder tb;
    const auto form = Start({});
    tb.FillRun(form->Run());
    const QString dest = form->Run().RealDir;
    form->leBackupDir->setText(dest);
    // The field has to name the destination like a typed one, so that the backup gets as far as
    // the password check and is not stopped by a missing folder.
    form->leBackupDir->textEdited(dest);
    TMailJobSettings& job = form->Run().Job;
    job.Encrypt = true;
    job.FixPassword = true;
    job.CryptPwd.clear();
    form->JobToControls();
    MessageBoxScript boxes;
    form->bbBackup->click();
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().endsWith("Task \"" + form->Run().JobFileName() +
                                               "\" encrypts with a fixed password, but no password is set!"))
        << boxes.Texts().first().toStdString();
    // Neither the job file nor the destination folder exists afterwards, so the refusal came
    // before the steps that would create them.
    EXPECT_FALSE(QFileInfo::exists(form->Run().JobFileName()));
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(MainFormTest, ShowLogWithoutLogSaysSo)
{
    MessageBoxScript boxes;
    const auto form = Start({});
    form->bbShowLog->click();
    // Before the first backup the task names no log file at all: the box says so instead of naming none.
    ASSERT_EQ(GetTaskLogFile(form->Run().JobFileName()), "");
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().endsWith("No backup has been logged yet")) << boxes.Texts().first().toStdString();
    EXPECT_EQ(boxes.Shown().first().DlgType, mdtError);
}

TEST_F(MainFormTest, InfoShowsTheAboutText)
{
    MessageBoxScript boxes;
    const auto form = Start({});
    form->bbInfo->click();
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown().first().DlgType, mdtInformation);
    const QString text = boxes.Texts().first();
    EXPECT_TRUE(text.contains(ProgramVersionInfo().Version)) << text.toStdString();
    // The box opens beside the button that was clicked: 30 pixels right of its left edge, level
    // with its top, in screen coordinates.
    EXPECT_EQ(boxes.Shown().first().Pos, form->bbInfo->mapToGlobal(QPoint(30, 0)));
}

// "Select Thunderbird profile" reads the profiles again: a single one is taken after the box that names it;
// none closes the window.
TEST_F(MainFormTest, ProfileButtonReadsTheProfilesAgain)
{
    MessageBoxScript boxes;
    const auto form = Start({});
    form->show();
    const QString tbDir = Dir.filePath("tb");
    // The window started without Thunderbird. Changing the folder on the running window works
    // because the click reads profiles.ini afresh.
    form->Run().TbDir = tbDir;
    WriteBytes(tbDir + "/profiles.ini", "[Profile0]\nName=only one\nIsRelative=1\nPath=p.one\n");
    ASSERT_TRUE(QDir().mkpath(tbDir + "/p.one"));
    form->bbProfile->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"Single Thunderbird profile \"Default user\" found!"});
    // The run keeps the name from profiles.ini, while the box and the field show "Default user"
    // for a single profile.
    EXPECT_EQ(form->Run().MailProfile, "only one");
    EXPECT_EQ(form->leProfile->text(), "Default user");
    // The field shortens a folder below the Thunderbird folder; the job keeps the full path, as
    // the next line but one after this shows.
    EXPECT_EQ(form->leMailDir->text(), "<Thunderbird>/p.one");
    EXPECT_EQ(form->Run().Job.ProfileDir, tbDir + "/p.one");

    QFile::remove(tbDir + "/profiles.ini");
    form->bbProfile->click();
    EXPECT_EQ(boxes.Texts().last(), "No Thunderbird profiles found!");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, F11ShowsHintLabelOrGroup)
{
    MessageBoxScript boxes;
    const auto form = Start({});
    // One control for each source of the text: a button gives its hint, a field its label, a radio
    // button the title of its group.
    const struct
    {
        QWidget* Control;
        const char* Text;
    } cases[] = {
        {form->bbRestore, "Start restore"},
        {form->btnVolume, "Use the file system's label instead of the folder it is mounted at"},
        {form->leMailDir, "Mail directory"},
        {form->leBackupDir, "Backup directory"},
        {form->rbLogLong, "Log file"},
    };
    for (const auto& c : cases) {
        form->pcOptions->setCurrentIndex(0);
        c.Control->setFocus();
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        // Sent to the window and not to the control, so the window has to find out by itself which
        // control has the focus.
        QApplication::sendEvent(form.get(), &f11);
        ASSERT_FALSE(boxes.Shown().isEmpty()) << c.Text;
        // The script collects the boxes of all cases. If a case showed none, the last text would
        // be that of the case before, which differs, so the comparison would fail.
        EXPECT_EQ(boxes.Shown().last().Text, c.Text);
        EXPECT_EQ(boxes.Shown().last().DlgType, mdtCustom);
    }
}

// The restore and the move from the window, through its dialogs: the main program runs, the profile's folder
// follows the move, and the window shows where it lies.
TEST_F(MainFormTest, RestoreAndMoveFromTheWindow)
{
    // Declared before the window so that the folder outlives it, as the window's run holds paths
    // into it.
    TThunderbirdFolder tb;
    TFakeProcessTable processes;
    const auto form = Start({});
    tb.FillRun(form->Run());
    const QString record = Dir.filePath("record.txt");
    QStringList pickers;
    QString pick;
    // An empty pick acts as a cancelled picker; pick is captured by reference and changed between
    // the restore and the move.
    form->MailDialogs.SelectFolder = [&](const QString& Title, const QString&, QString& Folder) {
        pickers << Title;
        Folder = pick;
        return !pick.isEmpty();
    };
    form->MailDialogs.Choose = [](const TMailChoice&) { return 1; }; // "Continue"
    {
        // Without backup information the folder of the backup is chosen by hand.
        MessageBoxScript boxes({mrYes});
        TFakeMainProgramEnv fake(0, 0, 0, record);
        pick = tb.Path("by hand");
        // One prefs.js is enough for the folder to be accepted as a backup, here of the
        // uncompressed kind.
        WriteBytes(pick + "/prefs.js", "x");
        form->bbRestore->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"Could not find backup information for selected profile!\r\n"
                                             "Select backup directory manually?"});
        EXPECT_EQ(pickers, QStringList{"Select directory from which to restore files"});
        const auto run = ReadFakeMainProgramRecord(record);
        ASSERT_TRUE(run);
        // mid(1) leaves out the first argument, the job file's path.
        EXPECT_EQ(run->Args.mid(1), (QStringList{"/hide", "/prompt:wait", "/restore"}));
        EXPECT_TRUE(run->Job.contains("Source=" + pick)) << run->Job.toStdString();
        // The click has returned, so the button must be enabled again and the window no longer
        // busy; otherwise the move below could not start.
        EXPECT_TRUE(form->bbRestore->isEnabled());
        EXPECT_FALSE(form->Busy());
    }
    MessageBoxScript boxes({mrYes});
    pick = tb.Path("moved/work");
    form->bbMove->click();
    EXPECT_EQ(form->Run().Job.ProfileDir, pick);
    // Shown in full, as the new folder is not shortened to "<Thunderbird>" like one below the
    // Thunderbird folder.
    EXPECT_EQ(form->leMailDir->text(), pick);
    EXPECT_TRUE(form->Changed());
    EXPECT_TRUE(QFileInfo(pick + "/Mail/Local Folders/Inbox").isFile());
    EXPECT_TRUE(QFileInfo(tb.WorkDir).isDir() &&
                QDir(tb.WorkDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << "the former folder stays, empty";
    EXPECT_EQ(boxes.Texts().last(), "Mail data successfully moved to:\r\n\"" + pick + "\"");
    // No status window may be in sight after the move; whether it was destroyed or only hidden
    // does not matter.
    EXPECT_TRUE(form->findChildren<TStatusWindow*>().isEmpty() ||
                !form->findChildren<TStatusWindow*>().first()->isVisible());
    EXPECT_TRUE(form->bbMove->isEnabled());
}

// The desktop shortcut from the window, through its dialog: the dialog shows the defaults, its choice reaches the
// shortcut, and Cancel writes nothing.
TEST_F(MainFormTest, DesktopShortcutFromTheWindow)
{
    TThunderbirdFolder tb;
    const auto form = Start({});
    tb.FillRun(form->Run());
    form->leBackupDir->setText(form->Run().RealDir);
    form->leBackupDir->textEdited(form->Run().RealDir);
    // Gives the shortcut a known target, which is compared below and does not depend on where the
    // tests run.
    form->ShortcutProgram = "/opt/qv/QvMail";
    bool accept = false;
    QStringList shown;
    // Called in place of running the dialog: it notes what the dialog shows, makes the choices and
    // returns accept as OK or Cancel. Both clicks come through here, so the Cancel round makes the
    // same choices.
    form->ExecDialog = [&](QDialog& Dialog) {
        auto* dialog = qobject_cast<TDesktopIconDialog*>(&Dialog);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return false;
        shown << dialog->edShortcut->text() << dialog->edDescription->text()
              << dialog->FStatusGroup->checkedButton()->text() << QString::number(dialog->rbNone->isChecked())
              << QString::number(dialog->cbSplash->isChecked());
        // Has to come before the click on the error-action button, which is disabled until an
        // action is chosen.
        dialog->rbShutdown->click();
        dialog->FStatusGroup->button(4)->setChecked(true);
        // The error-action dialog, reached from the shortcut dialog: no shutdown when the destination fails.
        dialog->EditErrorActions = [&](const QString& SubAction, int& Mask) {
            shown << SubAction;
            Mask = ErrActDestination;
            return true;
        };
        dialog->bbErrorAction->click();
        return accept;
    };
    MessageBoxScript boxes;
    // The name ends in ".lnk", while the file on disk has the name that ShellLinkFileName gives,
    // so the check for existence goes through that function.
    const QString link = SpecialFolderPath(Csidl::DesktopDirectory) + "/Backup tb-work mail.lnk";
    form->bbBackupShortcut->click();
    EXPECT_EQ(shown, (QStringList{"Backup tb-work mail", "Thunderbird mail backup: Default user", "Close automatically",
                                  "1", "1", "Shutdown"}));
    // The dialog's choices were made and then cancelled: neither the shortcut nor the job file may
    // exist.
    EXPECT_FALSE(QFileInfo::exists(ShellLinkFileName(link)));
    EXPECT_FALSE(QFileInfo::exists(form->Run().JobFileName()));

    accept = true;
    form->bbBackupShortcut->click();
    QString target, args, workDir, description;
    ASSERT_TRUE(ReadShellLink(link, target, args, workDir, description));
    EXPECT_EQ(target, "/opt/qv/QvMail");
    // QvMail takes its action without asking: the action is not changeable by the user.
    EXPECT_EQ(SplitCommandLine(args), (QStringList{"work mail", "/prompt:silent", "/hide", "/noaction", "/end:shutdown",
                                                   "/erractions:2", "/wait:5", "/status:normal", "/force"}));
    // Reads the written "/erractions:2" back with the parser that QvMail uses for its arguments,
    // so writer and reader must agree on the number.
    EXPECT_EQ(ReadQvMailCommandLine(SplitCommandLine(args)).ErrorActions, ErrActDestination);
    // Accepting writes the job as well, since the shortcut's later run has no window to create it
    // from.
    EXPECT_TRUE(QFileInfo(form->Run().JobFileName()).isFile());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    // The shortcut's run reads the destination from the settings file: the window's is saved before the shortcut
    // is made.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(SettingsDir + ProgramName() + ".ini")
                  ->ReadString("Config", "BackupDirectory", ""),
              form->Run().RealDir);
}

// The scheduled task from the window: the wizard stores a task that runs QvMail's unattended backup of the
// profile through the run helper; the next click finds the task and removes it.
TEST_F(MainFormTest, ScheduledTaskFromTheWindowRunsTheBackup)
{
    const QString home = Dir.filePath("home");
    const QString profileDir = home + "/.thunderbird/x1.my-mails";
    ASSERT_TRUE(QDir().mkpath(profileDir));
    WriteText(home + "/.thunderbird/profiles.ini", "[Profile0]\nName=My Mails\nIsRelative=1\nPath=x1.my-mails\n");
    WriteText(Dir.filePath("registry/machine.ini"), "[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n");
    const QString dest = Dir.filePath("backup target");
    // The window's settings, and those of QvMail that the task starts.
    for (const QString& program : {ProgramName(), QStringLiteral("QvMail")})
        WriteText(SettingsDir + program + ".ini", "[Config]\nBackupDirectory=" + dest + "\nMailProfile=My Mails\n");
    // With "null" tasks are stored but not handed to the system, so the test leaves no timer
    // behind. The variable is set before the window is built.
    TScopedEnvVar backend("QV_TASK_BACKEND", QStringLiteral("null"));
    MessageBoxScript boxes;
    const auto form = Start({});
    ASSERT_TRUE(form->FormShow());
    // The window with a profile, as the user sees it: every visible control lies whole inside its parent.
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(MisplacedControls(*form).join(u' ').toStdString(), "");
    // The stored task has to start the built QvMail and not the test program, because the run
    // helper really executes it below.
    form->TaskWizard->ProgramFile = QStringLiteral(QV_TEST_BIN_DIR "/../qvmail/QvMail");
    // Accepts the proposed name unchanged, which is why the task is called "QvMail-My Mails".
    form->TaskWizard->AskName = [](const QString&, const QString&, QString&) { return true; };
    form->ExecDialog = [](QDialog&) { return true; };
    form->bbWinTask->click();
    // Tasks are turned off here: the task is kept, and the user is told that it will not run.
    EXPECT_EQ(boxes.Texts(), QStringList{TaskNotScheduledText("QvMail-My Mails")});

    std::vector<TStoredTask> tasks;
    QStringList problems;
    QString error;
    ASSERT_EQ(TTaskStore().List("\\", tasks, problems, error), 0) << error.toStdString();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Name, "QvMail-My Mails");
    ASSERT_EQ(tasks[0].Definition.Actions.size(), 1u);
    // The profile's name contains a blank and has to be quoted, or the task would pass it on as
    // two arguments.
    EXPECT_EQ(tasks[0].Definition.Actions[0]->Arguments,
              "\"My Mails\" /prompt:delay /wait:5 /status:normal /hide /force");

    // The run helper starts QvMail as the system's timer would: without a display.
    const QString record = Dir.filePath("record.txt");
    // Has to come before the environment is copied for the helper: the fake passes its settings in
    // variables, and the helper's child processes see them through that copy.
    TFakeMainProgramEnv fake(0, 0, 0, record);
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Besides the display, TRIGGER_UNIT is removed, so that a value inherited from the
    // surroundings of the test run does not reach the helper.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "TRIGGER_UNIT"})
        env.remove(QString::fromLatin1(name));
    // Points to a socket that does not exist, which keeps the helper away from the login service
    // of the machine the tests run on.
    env.insert("QV_LOGIND_BUS_ADDRESS", "unix:path=" + Dir.filePath("no-bus"));
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(QV_TASK_RUN_PATH), {QStringLiteral("run"), tasks[0].Id});
    // Allows up to 60 seconds, as the helper runs through QvMail's whole backup; a run that hangs
    // fails here instead of blocking the tests.
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    const auto run = ReadFakeMainProgramRecord(record);
    ASSERT_TRUE(run) << helper.readAllStandardError().toStdString();
    // The task's switches arrive at the main program through two processes, with the job file in
    // place of the profile's name and "/startapp:qvmail" added.
    EXPECT_EQ(run->Args, (QStringList{form->Run().JobFileName(), "/startapp:qvmail", "/prompt:delay", "/wait:5",
                                      "/status:normal", "/hide", "/force"}));
    EXPECT_TRUE(run->Job.contains("Source=" + profileDir)) << run->Job.toStdString();

    QList<TMailChoice> choices;
    // Replaced after the task exists: the first click created it through the wizard, and the
    // second finds it and asks what to do.
    form->MailDialogs.Choose = [&](const TMailChoice& Choice) {
        choices << Choice;
        return 2; // "Remove"
    };
    form->bbWinTask->click();
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].Title, "Scheduled task for mail profile: My Mails");
    // The task will not run, and the box says so: no "Ready", no next run time.
    EXPECT_TRUE(choices[0].Text.startsWith("Status: Will not run: turned off (QV_TASK_BACKEND=null)\r\n"))
        << choices[0].Text.toStdString();
    EXPECT_TRUE(choices[0].Text.endsWith("\r\nNext run time: ")) << choices[0].Text.toStdString();
    // Emptied before the second listing, so that the entry of the first one cannot be taken for a
    // task that was not removed.
    tasks.clear();
    ASSERT_EQ(TTaskStore().List("\\", tasks, problems, error), 0) << error.toStdString();
    EXPECT_TRUE(tasks.empty());
}

} // namespace
