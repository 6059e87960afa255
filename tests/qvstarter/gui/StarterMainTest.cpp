/*
 * Drives the starter's main window offscreen the way a user would, by setting controls, clicking
 * buttons and closing it, and checks the result in the controls, the settings file, the scripted
 * message boxes and the recorded starts. The fixture first points the home, settings, desktop and
 * registry variables into a temporary folder, so a window finds only what the test wrote there.
 * Start then builds the window and swaps its dialogs for lambdas that answer from Input, Files and
 * Password and log what was asked in Asked, so a test sets those members before the click that
 * needs them. What must survive a restart is checked by closing one window in an inner scope and
 * then reading the file or starting a second window.
 */
#include "qvstarter/gui/StarterMain.h"

#include "crypto/Crypt.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinShell.h"
#include "foundation/gui/StyleUtils.h"
#include "qvstarter/StarterShortcut.h"
#include "qvstarter/gui/AppDialog.h"
#include "qvstarter/gui/ShortcutDialog.h"
#include "scheduler/TaskStore.h"
#include "scheduler/gui/SelectSchedTaskDialog.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/FakeUserProcess.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/UnconnectedControls.h"
#include "tests/fakes/WhenShown.h"
#include "tests/fakes/WidgetCounter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace QvStarter;

namespace {

// A temporary home with its settings folder, a registry that names the fake main program, and task files.
class StarterMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its temporary folder.
        ASSERT_TRUE(Dir.isValid());
        // Ends with a slash on purpose: IniName and the log name expected further down are made by
        // appending a file name directly.
        SettingsDir = Dir.filePath("home/.config/Quorvane6/");
        // Has to be on disk before a window or an unattended run starts, since this entry is where
        // the path of the fake main program comes from.
        WriteBytes(Dir.filePath("registry/machine.ini"),
                   ("[Software\\Quorvane6]\nProgram=" + FakeMainProgramPath() + "\n").toUtf8());
        // The space in "daily a.buj" is deliberate: the edit test expects this path to arrive as
        // one argument, not split in two.
        TaskA = Dir.filePath("tasks/daily a.buj");
        TaskB = Dir.filePath("tasks/b.buj");
        WriteBytes(TaskA, "[Global]\n");
        WriteBytes(TaskB, "[Global]\n");
        Records = Dir.filePath("records");
        ASSERT_TRUE(QDir().mkpath(Records));
    }

    // The window as the program builds it, shown offscreen, with the dialogs of its own handlers answered by the
    // test: a text input gives Input, the open dialog Files, the password prompts Password (empty: cancelled).
    std::unique_ptr<TMainForm> Start(const QStringList& Args = {})
    {
        auto form = StartQvStarter(Args);
        EXPECT_NE(form, nullptr);
        // The lambdas capture the fixture and read its members when they are called, not when they
        // are set. A test can therefore change Input, Files or Password between two clicks and get
        // another answer from the same window.
        TStarterFormDialogs& d = form->FormDialogs;
        d.InputText = [this](const QPoint&, const QString& Title, const QString&, QString& Text) {
            Asked << Title;
            Text = Input;
            return !Input.isEmpty();
        };
        // There is no separate result for Cancel: an empty Files list stands for it, so a test
        // clears Files to cancel the open dialog.
        d.OpenFiles = [this](const QString& Title, const QString&, const QString&, bool) {
            Asked << Title;
            return Files;
        };
        d.NewPassword = [this](const QPoint&, const QString& Title, QString& Pwd, int) {
            Asked << Title;
            Pwd = Password;
            return !Password.isEmpty();
        };
        // Logs the text instead of the title, because the text is what names the account and the
        // task. It shares Password with the new-password dialog, so one value answers both.
        d.AskPassword = [this](const QString&, const QString& Text, QString& Pwd) {
            Asked << Text;
            Pwd = Password;
            return !Password.isEmpty();
        };
        form->show();
        return form;
    }

    // Built from ProgramName() instead of a fixed name, because the running program here is the
    // test executable and the window names its settings file after that.
    QString IniName() const { return SettingsDir + ProgramName() + ".ini"; }
    // Counts files, not starts: the edit test makes two starts with the same task file and expects
    // 1.
    int RecordCount() const { return static_cast<int>(QDir(Records).entryList(QDir::Files).size()); }

    // Must stay the first member. Members are built in the order of declaration, and the
    // environment variables below call Dir.filePath in their initialisers. They are in place once
    // the fixture is constructed, which is before SetUp runs.
    QTemporaryDir Dir;
    QString SettingsDir, TaskA, TaskB, Records;
    QString Input, Password;
    QStringList Files, Asked;
    TScopedEnvVar HomeVar{"HOME", Dir.filePath("home")};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Dir.filePath("home/.config")};
    TScopedEnvVar DesktopVar{"XDG_DESKTOP_DIR", Dir.filePath("home/Desktop")};
    TScopedEnvVar RegistryVar{"QV_REGISTRY_DIR", Dir.filePath("registry")};
};

// Without /force the window opens on the settings; with it the groups run without one widget and without
// writing the settings file.
TEST_F(StarterMainTest, WindowWithoutForceUnattendedRunWithout)
{
    MessageBoxScript boxes;
    {
        // The window case also proves the counter: it must see widgets here for the count of 0 in
        // the unattended run below to mean anything.
        TWidgetCounter widgets;
        const auto form = StartQvStarter({});
        ASSERT_NE(form, nullptr);
        EXPECT_GT(widgets.Count, 0);
        EXPECT_EQ(form->Settings().IniName, IniName());
        EXPECT_EQ(form->windowTitle(), "Start Quorvane under different user account");
    }
    TFakeMainProgramEnv fake(0, 0, 0, Records + "/%t");
    TWidgetCounter widgets;
    int status = -1;
    // No settings file exists yet, so no group is called "Nightly". The forced run returns no
    // window and gives its result through status, which starts at -1 so that an unset value cannot
    // pass for a real one.
    EXPECT_EQ(StartQvStarter({"Nightly", "/force"}, &status), nullptr);
    EXPECT_EQ(widgets.Count, 0);
    EXPECT_EQ(status, ssErrors) << "the group is unknown";
    MessageBox::SetUnattendedDelay(0);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    // Covers both halves of the test. The first window was destroyed without close(), so a window
    // that merely goes away does not write its settings either.
    EXPECT_FALSE(QFileInfo::exists(IniName()));
}

// Quitting with nothing to keep in the main program's settings file makes none.
TEST_F(StarterMainTest, QuittingMakesNoMainSettingsFile)
{
    MessageBoxScript boxes;
    {
        const auto form = Start();
        form->bbQuit->click();
    }
    EXPECT_TRUE(QFileInfo::exists(IniName()));
    EXPECT_FALSE(QFileInfo::exists(SettingsDir + "Quorvane.ini"));
}

// What the user sets in the window (groups, account, fixed password, options, task files with their marks) is
// in the settings file after closing and comes back into the controls at the next start.
TEST_F(StarterMainTest, GroupsAndAccountsSurviveSaveAndLoad)
{
    {
        const auto form = Start();
        // With no settings file the window still has one group to work on, named "New group". It
        // becomes section Task00 in the checks below.
        ASSERT_EQ(form->cbTasks->count(), 1);
        EXPECT_EQ(form->cbTasks->currentText(), "New group");
        form->edAccount->setText("dom\\bob");
        Password = "s3cret pw";
        form->btnUserPwd->click();
        EXPECT_TRUE(form->rbPwdFixed->isChecked());
        form->rbStatus.at(3)->click();
        form->reWait->setValue(7);
        form->cbParallel->click();
        // The delay's check box is not touched in this test. After the reload it must be checked
        // all the same, because it follows from the stored 15 seconds being more than zero.
        form->reDelay->setValue(15);
        form->cbSound->setChecked(true);
        form->edLogDir->setText(Dir.filePath("logs"));
        Files = {TaskA, TaskB};
        form->bbAddTask->click();
        // The second entry has index 1, so it is stored under TaskFile01, and its cleared mark
        // becomes a "#" before the path. Loading must take the "#" off again: the item's text is
        // expected to be the bare path.
        form->lbTasks->item(1)->setCheckState(Qt::Unchecked);
        Input = "Weekly";
        // Adding a group switches the window to it, so everything set above has to be stored in
        // the first group during this click. The empty task list and the unchecked sound show that
        // the new group inherits neither.
        form->bbNewGroup->click();
        EXPECT_EQ(form->cbTasks->currentText(), "Weekly");
        EXPECT_EQ(form->lbTasks->count(), 0);
        EXPECT_FALSE(form->cbSound->isChecked()) << "a group made in the window plays no sound";
        form->edAccount->setText("alice");
        // Closing writes the file. The end of the scope then destroys the window, so the second
        // one below can get its values from the file alone.
        form->close();
    }
    const auto ini = TUnicodeIniFile::CreateForRead(IniName());
    EXPECT_EQ(ini->ReadString("Config", "LastTask", ""), "Weekly");
    EXPECT_NE(ini->ReadString("Task00", "Password", ""), "") << "stored, as a password string";
    EXPECT_FALSE(ini->ReadString("Task00", "Password", "").contains("s3cret"));
    EXPECT_EQ(ini->ReadString("Task00", "TaskFile01", ""), "#" + TaskB);

    const auto form = Start();
    ASSERT_EQ(form->Settings().Groups.size(), 2);
    EXPECT_EQ(form->cbTasks->currentText(), "Weekly");
    EXPECT_EQ(form->edAccount->text(), "alice");
    // Setting the index from code is not a choice made by the user, for which Qt has a signal of
    // its own. The test therefore calls the handler itself to load the first group into the
    // controls.
    form->cbTasks->setCurrentIndex(0);
    form->cbTasksCloseUp(0);
    const TTaskProperties& nightly = form->Settings().Groups.at(0);
    EXPECT_EQ(nightly.User, "dom\\bob");
    EXPECT_EQ(nightly.Password(), "s3cret pw");
    EXPECT_FALSE(nightly.PwdPrompt);
    EXPECT_EQ(form->edAccount->text(), "dom\\bob");
    EXPECT_TRUE(form->rbPwdFixed->isChecked());
    EXPECT_TRUE(form->rbStatus.at(3)->isChecked());
    // isVisible is true only when the parents are shown as well, which is one reason why Start
    // shows the window. The panel belongs to status choices 1 and 3, and 3 was saved.
    EXPECT_TRUE(form->paStat->isVisible());
    EXPECT_EQ(form->reWait->value(), 7);
    EXPECT_TRUE(form->cbParallel->isChecked());
    EXPECT_EQ(form->reDelay->value(), 15);
    EXPECT_TRUE(form->cbDelay->isChecked());
    EXPECT_TRUE(form->cbSound->isChecked());
    EXPECT_EQ(form->edLogDir->text(), Dir.filePath("logs"));
    ASSERT_EQ(form->lbTasks->count(), 2);
    EXPECT_EQ(form->lbTasks->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->lbTasks->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->lbTasks->item(1)->text(), TaskB);
}

// The start button, the edit button and closing do nothing while the main program started from the window runs;
// afterwards the window answers again.
TEST_F(StarterMainTest, NoSecondRunWhileOneWaits)
{
    MessageBoxScript boxes;
    TFakeMainProgramEnv fake(0, 0, 0, Records + "/%t");
    // The main program runs until the user's tries below are over.
    const TFakeMainProgramGate gate(Dir.filePath("gate"));
    const auto form = Start();
    Files = {TaskA};
    form->bbAddTask->click();
    bool tried = false;
    // Clicking Start does not return until the main program has ended, but events go on being
    // handled meanwhile, so the timer fires inside that click. The flag tried proves that it did;
    // without it the checks in the lambda could be skipped unnoticed.
    QTimer::singleShot(300, form.get(), [&] {
        tried = true;
        EXPECT_TRUE(form->Busy());
        EXPECT_FALSE(form->bbStart->isEnabled());
        // The handlers are called directly because click() on a disabled button does nothing, and
        // would thus not show that the handlers themselves refuse while a run is going on.
        form->bbStartClick();
        form->bbEditClick();
        form->bbStartAppClick();
        EXPECT_FALSE(form->close());
        // Comes last, since it lets the main program end. Opened earlier, the attempts above could
        // meet a window that is no longer busy.
        gate.Open();
    });
    form->bbStart->click();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->bbStart->isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(RecordCount(), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(IniName())) << "the settings are written before a run";
}

// A damaged settings file gives what can be read; an unreadable one is said, and is never replaced unseen.
TEST_F(StarterMainTest, DamagedSettingsFile)
{
    // Each line is wrong in its own way. The lone \xC3 before the line break is not valid UTF-8,
    // TaskCount promises two billion groups where one section exists, and Count says 3 with one
    // TaskFile entry. The window must come up with one group and one task file, and without a
    // message box.
    WriteBytes(IniName(), QByteArray("\x01\x02garbage\xC3\n") +
                              "[Config]\nTaskCount=2000000000\nLastTask=Nightly\n[Task00]\nDescription=Nightly\n"
                              "Username=bob\nStatusWindow=77\nWaitTime=x\nCount=3\nTaskFile00=" +
                              TaskA.toUtf8() + "\n");
    {
        MessageBoxScript boxes;
        const auto form = Start();
        ASSERT_EQ(form->Settings().Groups.size(), 1);
        EXPECT_EQ(form->cbTasks->currentText(), "Nightly");
        EXPECT_EQ(form->edAccount->text(), "bob");
        EXPECT_EQ(form->lbTasks->count(), 1);
        form->close();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    }
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    // Taken after the first window closed and saved, so it holds the file as that window wrote it.
    // It must also be read before the next line removes the right to read.
    const QByteArray before = ReadBytes(IniName());
    // Leaves the file writable but not readable. The system would allow writing over it, so the
    // contents stay only if the program itself declines to write a file that it could not read.
    QFile::setPermissions(IniName(), QFile::WriteOwner);
    MessageBoxScript boxes;
    {
        const auto form = Start();
        // Runs the queued events once, so that the message about the failed read comes up before
        // closing adds the one about the failed write. The checks below depend on that order.
        QApplication::processEvents();
        form->close();
    }
    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.at(0).startsWith("Error reading from \"" + IniName() + "\"")) << texts.at(0).toStdString();
    EXPECT_TRUE(texts.at(1).endsWith("Error writing to \"" + IniName() +
                                     "\". The file cannot be read: Permission denied (EACCES)"))
        << texts.at(1).toStdString();
    // The right to read has to be given back first, or the comparison below could not read the
    // file.
    QFile::setPermissions(IniName(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadBytes(IniName()), before);
}

// Groups that a damaged count hides are said, and saving over them is asked first: without a yes, the file with
// its groups and stored mail password stays as it was.
TEST_F(StarterMainTest, GroupsADamagedCountHidesAreNotSavedOverUnasked)
{
    // "3x" is not a number, while the file does hold three groups, Task00 to Task02. The mail
    // password is encoded as the program stores it, so the file holds something real to lose.
    WriteBytes(IniName(), "[Config]\nTaskCount=3x\n[Mail]\nSMTP=mail.example.org\nUsername=me\nPassword=" +
                              EncodeStoredPassword("mail pw").toUtf8() +
                              "\n[Task00]\nDescription=Nightly\n[Task01]\nDescription=Weekly\n"
                              "[Task02]\nDescription=Monthly\n");
    const QByteArray before = ReadBytes(IniName());
    // Each round gives mrOK to the notice after opening and then its own answer to the question on
    // closing. The file must be unchanged after the first round, as the second one starts from it.
    for (const TModalResult answer : {mrNo, mrCancel}) {
        MessageBoxScript boxes({mrOK, answer});
        {
            const auto form = Start();
            QApplication::processEvents();
            form->close();
        }
        const QStringList texts = boxes.Texts();
        ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.at(0).contains("\" is damaged: [Config] TaskCount=3x is not a valid count. The 3 entries "
                                         "that the file holds are left out."))
            << texts.at(0).toStdString();
        EXPECT_TRUE(texts.at(1).startsWith("The settings file \"" + IniName() +
                                           "\" is damaged: 3 groups or task files in it could not be read"))
            << texts.at(1).toStdString();
        EXPECT_EQ(ReadBytes(IniName()), before);
    }
    // A box left alone keeps the file too; a yes saves what the window shows.
    {
        MessageBoxScript boxes;
        // No answer is scripted, which stands for a box that nobody touches. The window is a
        // temporary and is gone at the end of the statement.
        Start()->close();
    }
    EXPECT_EQ(ReadBytes(IniName()), before);
    {
        MessageBoxScript boxes({mrYes});
        // No events are processed between opening and closing, so the notice about the damage does
        // not come up. The single scripted yes therefore goes to the question about saving, and
        // one box is expected instead of two.
        Start()->close();
        EXPECT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join(u'|').toStdString();
    }
    // The yes replaces the three groups by the one that the window had. The default of -1 tells a
    // missing key from a stored number.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(IniName())->ReadInteger("Config", "TaskCount", -1), 1);
}

// Sections of deleted groups and stored passwords that do not decode are no damage: the window says nothing and
// saves without asking, and its own save erases the stale sections.
TEST_F(StarterMainTest, StaleGroupsAndPasswordsThatDoNotDecodeSayNothing)
{
    // Here the count is valid and says 1, so Task01 and Task02 are leftovers and not lost groups.
    // That is the difference from the test above, where the count itself could not be read.
    WriteBytes(IniName(), "[Config]\nTaskCount=1\n[Mail]\nSMTP=mail.example.org\nUsername=me\nPassword=garbled~~\n"
                          "[Task00]\nDescription=Nightly\nUsername=bob\nPassword=garbled~~\nPasswordPrompt=0\n"
                          "[Task01]\nDescription=Deleted\n[Task02]\nDescription=Deleted too\n");
    {
        MessageBoxScript boxes;
        const auto form = Start();
        QApplication::processEvents();
        EXPECT_EQ(form->cbTasks->count(), 1);
        form->close();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
    }
    const auto saved = TUnicodeIniFile::CreateForRead(IniName());
    EXPECT_EQ(saved->ReadInteger("Config", "TaskCount", -1), 1);
    EXPECT_FALSE(saved->SectionExists("Task01"));
    // The stored text must come back unchanged. Were it saved as the empty result of a failed
    // decoding, merely opening and closing the window would wipe the password.
    EXPECT_EQ(saved->ReadString("Task00", "Password", ""), "garbled~~") << "kept until another one is set";
}

// The layout and the buttons: every control inside its parent, every enabled button answered, the buttons of
// the other units' dialogs enabled once those are connected. QV_SCREENSHOT_DIR, when set, receives the window.
TEST_F(StarterMainTest, LaidOutAndAnswered)
{
    const auto form = Start();
    Files = {TaskA, TaskB};
    form->bbAddTask->click();
    // The names are joined and compared with an empty string, so that a failure prints which
    // controls are at fault instead of just a count.
    EXPECT_EQ(MisplacedControls(*form).join(u' ').toStdString(), "");
    EXPECT_EQ(UnconnectedControls(*form).join(u' ').toStdString(), "");
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one from different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(form->bbDesktop), static_cast<QWidget*>(form->bbNewWinTask),
                       static_cast<QWidget*>(form->bbEditWinTask), static_cast<QWidget*>(form->MailBtn)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    TStarterDialogs dialogs;
    dialogs.EditMail = [](const QString&, bool, TMailData&) { return false; };
    dialogs.EditShortcut = [](const QString&, const QString&, bool, const QStringList&, QString&, QString&,
                              const QString&) { return false; };
    dialogs.ScheduleTask = [](TWizardMode, const QString&, const QString&) { return 2; };
    form->ConnectDialogs(dialogs);
    for (QWidget* w : {static_cast<QWidget*>(form->bbDesktop), static_cast<QWidget*>(form->bbNewWinTask),
                       static_cast<QWidget*>(form->bbEditWinTask), static_cast<QWidget*>(form->MailBtn)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(dir + "/QvStarter-main.png");

    // The program's own dialogs enable the same buttons (the scheduler here stores tasks only).
    TScopedEnvVar backend("QV_TASK_BACKEND", QStringLiteral("null"));
    // A new window is used because the buttons of the first are already enabled and would prove
    // nothing.
    const auto connected = Start();
    ConnectStarterDialogs(*connected);
    for (QWidget* w : {static_cast<QWidget*>(connected->bbDesktop), static_cast<QWidget*>(connected->bbNewWinTask),
                       static_cast<QWidget*>(connected->bbEditWinTask), static_cast<QWidget*>(connected->MailBtn)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

// Follows two groups through adding, refusing, reordering and removing. The account "first" serves
// as a marker: where it shows up tells which group's settings the controls hold.
TEST_F(StarterMainTest, GroupListHandlers)
{
    // The one yes is for the question about the existing group. It leads to that group being
    // shown, not to a second one being made.
    MessageBoxScript boxes({mrYes});
    const auto form = Start();
    form->edAccount->setText("first");
    Input = "Second";
    form->bbNewGroup->click();
    EXPECT_EQ(form->Settings().Groups.at(0).User, "first") << "the controls are kept before another group shows";
    // Differs from "New group" in upper and lower case alone, so the match must ignore case. The
    // question quotes the name as typed.
    Input = "new GROUP";
    form->bbNewGroup->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"Group \"new GROUP\" already exists - Edit?"});
    EXPECT_EQ(form->cbTasks->currentIndex(), 0);
    EXPECT_EQ(form->edAccount->text(), "first");
    // Group names are passed on the starter's command line, as in "New group" /force. There a name
    // beginning with a slash would look like an option, and a quote would end the name too early.
    for (const QString bad : {"a,b", "/force", "-x", "say \"hi\""}) {
        Input = bad;
        form->bbNewGroup->click();
        EXPECT_TRUE(boxes.Texts().last().contains("cannot be used as a group name")) << bad.toStdString();
    }
    EXPECT_EQ(form->cbTasks->count(), 2);

    // Reordered and renamed; removing every group leaves "New group".
    form->FormDialogs.EditGroups = [](const QPoint&, const QString&, const QString&, THistEntries& Entries,
                                      int& Index) {
        // The entries arrive as "New group", "Second". After the swap, "Second" is at 0 and is
        // renamed, and Index 1 selects "New group". The account must still read "first", which
        // shows that a group's settings move along with its entry and do not stay at the old
        // position.
        std::swap(Entries[0], Entries[1]);
        Entries[0].Text = "Renamed";
        Index = 1;
        return true;
    };
    form->bbEditGroupsClick();
    EXPECT_EQ(form->cbTasks->itemText(0), "Renamed");
    EXPECT_EQ(form->cbTasks->itemText(1), "New group");
    EXPECT_EQ(form->edAccount->text(), "first");
    // Accepting an empty list must not leave the window without a group. The "New group" that
    // appears is a fresh one: its account is empty, not "first".
    form->FormDialogs.EditGroups = [](const QPoint&, const QString&, const QString&, THistEntries& Entries, int&) {
        Entries.clear();
        return true;
    };
    form->bbEditGroupsClick();
    ASSERT_EQ(form->cbTasks->count(), 1);
    EXPECT_EQ(form->cbTasks->currentText(), "New group");
    EXPECT_EQ(form->edAccount->text(), "");
}

// The list is built as A, A, B, so that moves can be followed by the text of an entry while the
// two equal ones also show that duplicates are allowed.
TEST_F(StarterMainTest, TaskListAndPasswordHandlers)
{
    MessageBoxScript boxes;
    const auto form = Start();
    Files = {TaskA};
    form->bbAddTask->click();
    form->bbAddTask->click();
    Files = {TaskB};
    form->bbAddTask->click();
    EXPECT_EQ(form->lbTasks->count(), 3) << "the same task twice gives two entries";
    EXPECT_EQ(form->Settings().LastDir, Dir.filePath("tasks") + "/");
    EXPECT_EQ(Asked.first(), "Select backup task");
    // Down on the last row changes nothing. Up then swaps rows 2 and 1, which gives A, B, A, and
    // the selection follows the moved entry to row 1. Up on row 0 is again without effect.
    form->lbTasks->setCurrentRow(2);
    form->DownBtn->click();
    EXPECT_EQ(form->lbTasks->currentRow(), 2);
    form->UpBtn->click();
    EXPECT_EQ(form->lbTasks->item(1)->text(), TaskB);
    EXPECT_EQ(form->lbTasks->currentRow(), 1);
    form->lbTasks->setCurrentRow(0);
    form->UpBtn->click();
    EXPECT_EQ(form->lbTasks->item(0)->text(), TaskA);
    // Removing the last of three entries moves the selection to the new last row, 1, so the
    // buttons still have an entry to act on.
    form->lbTasks->setCurrentRow(2);
    form->bbRemTask->click();
    EXPECT_EQ(form->lbTasks->count(), 2);
    EXPECT_EQ(form->lbTasks->currentRow(), 1);

    // "Use fixed password" without one asks; cancelled, the prompt stays chosen and the group keeps asking.
    Password.clear();
    form->rbPwdFixed->click();
    EXPECT_TRUE(form->rbPwdPrompt->isChecked());
    Password = "pw";
    form->rbPwdFixed->click();
    EXPECT_TRUE(form->rbPwdFixed->isChecked());
    EXPECT_EQ(form->UserPwd(), "pw");
    // Going back to the prompt drops "pw". Checking the other button from code sends no clicked
    // signal, so no password is asked for, and StoreGroup meets the choice "fixed" without a
    // password. It must store the group as one that asks.
    form->rbPwdPrompt->click();
    form->rbPwdFixed->setChecked(true);
    form->StoreGroup();
    EXPECT_TRUE(form->Settings().Groups.at(0).PwdPrompt) << "no password, so the group asks";

    // The password box names the account, and has a title of its own while there is none.
    Asked.clear();
    // An account made of one space counts as no account, so the first two rounds give the same
    // title and only "backup" is named.
    for (const char* account : {"", " ", "backup"}) {
        form->edAccount->setText(account);
        form->btnUserPwd->click();
    }
    EXPECT_EQ(Asked, (QStringList{"Fixed password for the user account", "Fixed password for the user account",
                                  "User name: backup"}));

    // The delay between tasks: only for a parallel group; checking it at 0 s gives 20 s.
    EXPECT_FALSE(form->cbDelay->isEnabled());
    form->cbParallel->click();
    // A delay of 0 means that the box is unchecked. Checking it has to put in a useful value,
    // since a checked box with 0 seconds would contradict itself.
    form->reDelay->setValue(0);
    form->UpdateDelayControls();
    EXPECT_FALSE(form->cbDelay->isChecked());
    form->cbDelay->click();
    EXPECT_EQ(form->reDelay->value(), 20);
    for (int i = 0; i < 5; ++i) {
        form->rbStatus.at(i)->click();
        EXPECT_EQ(form->paStat->isVisible(), i == 1 || i == 3) << i;
    }
}

// Editing a task file starts the main program with /edit, as the group's account with its fixed password, or
// after asking for it.
TEST_F(StarterMainTest, EditStartsTheMainProgramAsTheAccount)
{
    MessageBoxScript boxes;
    // Takes the place of starting a process as another user and keeps the account, password and
    // arguments of each call for the checks.
    TFakeUserProcess users;
    TFakeMainProgramEnv fake(0, 0, 0, Records + "/%t");
    const auto form = Start();
    form->bbEdit->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"No backup tasks specified!"});
    Files = {TaskA};
    form->bbAddTask->click();
    form->edAccount->setText("bob");
    form->edLogDir->setText(Dir.filePath("logs"));
    Password.clear();
    form->bbEdit->click();
    EXPECT_TRUE(users.Calls.isEmpty()) << "cancelled";
    EXPECT_EQ(Asked.last(), "Enter the password for user \"bob\"\r\nto start the backup task \"daily a.buj\"");
    Password = "asked";
    form->bbEdit->click();
    ASSERT_EQ(users.Calls.size(), 1);
    EXPECT_EQ(users.Calls.at(0).User, "bob");
    EXPECT_EQ(users.Calls.at(0).Password, "asked");
    // The expected arguments are separate list entries without quotes, so the space in the path of
    // TaskA needs no escaping. The log folder is passed on as an option before the task file.
    EXPECT_EQ(users.Calls.at(0).Args, (QStringList{FakeMainProgramPath(), "/startapp:qvstarter",
                                                   "/logdir:" + Dir.filePath("logs"), TaskA, "/edit"}));
    // Checking the button from code asks nothing, btnUserPwd asks once for the new password, and
    // the edit must then use it without asking. That makes exactly one more entry in Asked.
    const int asked = static_cast<int>(Asked.size());
    form->rbPwdFixed->setChecked(true);
    Password = "fixed";
    form->btnUserPwd->click();
    form->bbEdit->click();
    ASSERT_EQ(users.Calls.size(), 2);
    EXPECT_EQ(users.Calls.at(1).Password, "fixed");
    EXPECT_EQ(Asked.size(), asked + 1) << "only the new-password dialog";
    EXPECT_EQ(RecordCount(), 1) << "the main program ran";
    EXPECT_EQ(boxes.Texts().size(), 1);
}

// "Start an application": the dialog's account and program start as that account through the same layer; a
// failed logon is said.
TEST_F(StarterMainTest, StartApplicationAsTheAccount)
{
    MessageBoxScript boxes;
    TFakeUserProcess users;
    const auto form = Start();
    form->edAccount->setText("dom\\bob");
    QString seenUser, seenPwd;
    // User and password go both ways: the dialog receives the group's values and may change them.
    // The test keeps what came in before it overwrites the password, so both directions are
    // checked.
    form->FormDialogs.ChooseApplication = [&](QString& User, QString& Pwd, QString& App) {
        seenUser = User;
        seenPwd = Pwd;
        Pwd = "typed";
        // The program is quoted and followed by a dot, so the command line must be split into two
        // arguments, the path without its quotes and ".".
        App = "\"" + FakeMainProgramPath() + "\" .";
        return true;
    };
    form->bbStartApp->click();
    EXPECT_EQ(seenUser, "dom\\bob");
    EXPECT_EQ(seenPwd, "") << "the group asks for its password";
    ASSERT_EQ(users.Calls.size(), 1);
    EXPECT_EQ(users.Calls.at(0).User, "dom\\bob");
    EXPECT_EQ(users.Calls.at(0).Password, "typed");
    EXPECT_EQ(users.Calls.at(0).Args, (QStringList{FakeMainProgramPath(), "."}));
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // The Windows code for a failed logon. In hexadecimal 1326 is 52e, which the message shows
    // padded to eight digits as 0x0000052e.
    users.Code = 1326;
    form->StartApplication("bob", "wrong", "xdg-open .");
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().first().startsWith("Error starting application: "))
        << boxes.Texts().first().toStdString();
    EXPECT_TRUE(boxes.Texts().first().contains("(0x0000052e)")) << boxes.Texts().first().toStdString();
}

// Editing one of QvStarter's scheduled tasks opens its groups and options in the shortcut dialog under this system's
// words for editing a task, with "Next" on to the wizard's pages.
TEST_F(StarterMainTest, EditingAScheduledTaskOpensItsArgumentsUnderTheEditCaption)
{
    TScopedEnvVar backend("QV_TASK_BACKEND", QStringLiteral("null"));
    // A task of this program: the test program stands in for QvStarter.
    TTaskData data;
    auto action = std::make_shared<TActionData>();
    // The task has to point to the running program, because the selection dialog offers the tasks
    // that start this program. Its arguments name "New group", the group that a window without a
    // settings file has.
    action->Path = ProgramExePath();
    action->Arguments = QStringLiteral("\"New group\" /force");
    data.Actions.push_back(action);
    TStoredTask saved;
    QString error;
    ASSERT_EQ(TTaskStore().Save(QStringLiteral("\\"), QStringLiteral("Starter-Nightly"), data, saved, error), 0)
        << error.toStdString();
    const auto form = Start();
    ConnectStarterDialogs(*form);
    QString title;
    QString next;
    // Both reactions are registered before the click, since the click does not return until the
    // dialogs are closed. The first picks the task and goes on to edit it, which opens the
    // shortcut dialog that the second one handles.
    WhenShown<TSelectSchedTaskDialog>(form.get(), [](TSelectSchedTaskDialog& Dialog) {
        Dialog.lvTasks->setCurrentItem(Dialog.lvTasks->topLevelItem(0));
        Dialog.btbEdit->click();
    });
    WhenShown<TShortcutDialog>(form.get(), [&](TShortcutDialog& Dialog) {
        // Copied out because the dialog is closed by the time of the checks. If it never opened,
        // both strings stay empty and the checks fail.
        title = Dialog.windowTitle();
        next = Dialog.OKBtn->text();
        EXPECT_EQ(MisplacedControls(Dialog).join(u' ').toStdString(), "");
        if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
            Dialog.grab().save(dir + "/QvStarter-edit-task.png");
        // Ends the edit here, so that the wizard's pages are not opened.
        Dialog.CancelBtn->click();
    });
    form->bbEditWinTask->click();
    EXPECT_EQ(title, "Edit Scheduled Task");
    EXPECT_EQ(next, "Next");
}

TEST_F(StarterMainTest, MailShortcutAndWizardThroughTheirDialogs)
{
    MessageBoxScript boxes;
    const auto form = Start();
    QStringList calls;
    bool mailOk = false;
    TStarterDialogs dialogs;
    dialogs.EditMail = [&](const QString& Prompt, bool ShowPwd, TMailData& Data) {
        calls << "mail " + Prompt + (ShowPwd ? " pwd" : "");
        Data.SMTP = "mail.example.org";
        return mailOk;
    };
    dialogs.EditShortcut = [&](const QString& Title, const QString&, bool ShowLock, const QStringList& Groups,
                               QString& Name, QString& CmdLine, const QString& OkCaption) {
        // Logged before Name and CmdLine are overwritten, so the line shows what the window
        // proposed. For the desktop button that is the title, "lock", the group, " /logmode:1" and
        // "OK"; the command line's own leading space is why the expected text has two spaces.
        calls << Title + (ShowLock ? " lock " : " ") + Groups.join(u',') + " " + CmdLine + " " + OkCaption;
        Name = "Nightly run";
        CmdLine = "\"New group\" /force /logmode:1";
        return true;
    };
    // One result is used up per call of the wizard. The new task takes the first two: a failed
    // logon, then 1, which ends it. The edit takes the last two: no task found, then 1 for the
    // task made instead.
    QList<int> wizardResults = {WizardLogonError, 1, WizardNoStarterTask, 1};
    dialogs.ScheduleTask = [&](TWizardMode Mode, const QString& Name, const QString& Options) {
        const QString mode = Mode == TWizardMode::PickTask ? "pick" : Mode == TWizardMode::NewTask ? "new" : "other";
        calls << QStringLiteral("wizard %1 %2 %3").arg(mode, Name, Options);
        return wizardResults.takeFirst();
    };
    form->ConnectDialogs(dialogs);

    // Cancelled from the box, mail stays off; OK turns it on as the dialog says.
    form->cbMail->click();
    EXPECT_FALSE(form->cbMail->isChecked());
    EXPECT_FALSE(form->Settings().MailData.Enabled);
    mailOk = true;
    form->cbMail->click();
    EXPECT_TRUE(form->cbMail->isChecked());
    EXPECT_TRUE(form->Settings().MailData.Enabled);
    // Switching mail off opens no dialog, so calls still holds just the two entries from the
    // clicks that switched it on.
    form->cbMail->click();
    EXPECT_FALSE(form->Settings().MailData.Enabled);
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0), "mail Send mail on errors");

    calls.clear();
    form->bbDesktop->click();
    const QString link = ShellLinkFileName(DesktopShortcutLink("Nightly run"));
    EXPECT_TRUE(QFileInfo(link).isFile()) << link.toStdString();
    EXPECT_EQ(calls, QStringList{"Create Desktop shortcut lock New group  /logmode:1 OK"})
        << calls.join(u'|').toStdString();
    boxes.Queue(mrNo);
    // The marker text takes the place of the real shortcut. After the answer no it must still be
    // there, which shows that the file was neither replaced nor emptied.
    WriteBytes(link, "kept");
    form->bbDesktop->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"Replace existing desktop shortcut \"Nightly run\"?"});
    EXPECT_EQ(ReadBytes(link), "kept");

    calls.clear();
    form->bbNewWinTask->click();
    EXPECT_EQ(calls, (QStringList{"Create Scheduled Task New group  /logmode:1 Next",
                                  "wizard new Nightly run \"New group\" /force /logmode:1",
                                  "wizard new Nightly run \"New group\" /force /logmode:1"}))
        << "a failed logon shows the wizard again";
    calls.clear();
    boxes.Queue(mrYes);
    // With no task to pick, the yes leads into the same path as the button for a new task: the
    // shortcut dialog first, then the wizard with the name and options from it.
    form->bbEditWinTask->click();
    EXPECT_EQ(boxes.Texts().last(), "No scheduled tasks using QvStarter found!\r\nCreate new task?");
    EXPECT_EQ(calls, (QStringList{"wizard pick  New group", "Create Scheduled Task New group  /logmode:1 Next",
                                  "wizard new Nightly run \"New group\" /force /logmode:1"}));

    // Without a scheduler the wizard's buttons say why.
    dialogs.SchedulerError = "The scheduler is not available";
    // Connecting again replaces what was connected before. The buttons stay usable, but each click
    // now ends in the error text before the shortcut dialog or the wizard is reached.
    form->ConnectDialogs(dialogs);
    calls.clear();
    form->bbNewWinTask->click();
    form->bbEditWinTask->click();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(boxes.Texts().mid(boxes.Texts().size() - 2),
              (QStringList{"The scheduler is not available", "The scheduler is not available"}));
}

// A shortcut or a scheduled task runs the groups as the settings file holds them: what the window shows is saved
// before either is made or edited, as before "Start".
TEST_F(StarterMainTest, ShortcutAndScheduledTaskSaveTheGroupsFirst)
{
    MessageBoxScript boxes;
    const auto form = Start();
    TStarterDialogs dialogs;
    dialogs.EditShortcut = [](const QString&, const QString&, bool, const QStringList&, QString& Name, QString&,
                              const QString&) {
        Name = "Nightly run";
        return true;
    };
    dialogs.ScheduleTask = [](TWizardMode, const QString&, const QString&) { return 1; };
    form->ConnectDialogs(dialogs);
    // The option is toggled before each button, so the value in the file is out of date every time
    // and each button has to save on its own.
    for (QPushButton* button : {form->bbDesktop, form->bbNewWinTask, form->bbEditWinTask}) {
        form->cbParallel->click();
        const bool shown = form->cbParallel->isChecked();
        button->click();
        // The default is the opposite of the expected value, so a missing key fails the check
        // instead of passing by chance.
        EXPECT_EQ(TUnicodeIniFile::CreateForRead(IniName())->ReadBool("Task00", "Parallel", !shown), shown)
            << button->objectName().toStdString();
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
}

// Without a log file the task's log asks for one (Cancel ends), the starter's log says so; the log folder comes
// from the folder picker; F11 tells what a control is for.
TEST_F(StarterMainTest, LogsFolderAndHints)
{
    MessageBoxScript boxes;
    const auto form = Start();
    form->bbShowQvLog->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"Log not available"});
    Files = {TaskA};
    form->bbAddTask->click();
    // With no file to return, the open dialog counts as cancelled. Asked is cleared as well,
    // because adding the task has already logged a title.
    Files.clear();
    Asked.clear();
    form->bbShowQvLog->click();
    EXPECT_EQ(Asked, QStringList{"Select log file"});
    // No log yet is no failure: the box says where the log is written and by which runs.
    form->bbShowLog->click();
    EXPECT_EQ(form->Run().LogName(), SettingsDir + ProgramName() + ".log");
    EXPECT_EQ(boxes.Shown().last().DlgType, mdtInformation);
    EXPECT_EQ(boxes.Texts().last().toStdString(),
              ("There is no QvStarter log yet. It is written to\r\n\"" + form->Run().LogName() +
               "\"\r\nby runs with the option /logmode:1, as the desktop shortcuts and scheduled tasks made here "
               "start them; runs started from this window are not logged.")
                  .toStdString());

    QStringList folders;
    form->FormDialogs.SelectFolder = [&](const QString& Title, const QString& HomeDir, QString& Folder) {
        // Written down before Folder is changed, so the line shows the folder the picker starts
        // from.
        folders << Title + " " + HomeDir + " " + Folder;
        Folder = "/var/log/qv";
        return true;
    };
    // Neither "no" nor "such" exists below the tasks folder. The picker must start at the nearest
    // folder that does, so tasks/no/such becomes tasks.
    form->edLogDir->setText(Dir.filePath("tasks/no/such"));
    form->bbLogDir->click();
    EXPECT_EQ(folders, QStringList{"Select log directory " + SettingsDir + " " + Dir.filePath("tasks")});
    EXPECT_EQ(form->edLogDir->text(), "/var/log/qv");

    const struct
    {
        QWidget* Control;
        const char* Text;
    } cases[] = {
        {form->rbStatus.at(2), "Status window"},  {form->rbPwdFixed, "Password"},
        {form->edAccount, "User account:"},       {form->bbAddTask, "Add backup task to list"},
        {form->lbTasks, "Selected backup tasks"},
    };
    for (const auto& c : cases) {
        // The key is sent to the window and not to the control, so the hint can only come from the
        // control that has the focus.
        c.Control->setFocus();
        QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &f11);
        EXPECT_EQ(boxes.Shown().last().Text.toStdString(), c.Text);
        EXPECT_EQ(boxes.Shown().last().DlgType, mdtCustom);
    }
}

// The plain style marks the selected task file as the original does, its colours read as blue, green, red.
TEST_F(StarterMainTest, SelectedTaskColours)
{
    // The colours below belong to the plain style, so under another one the checks would say
    // nothing about this code.
    ASSERT_TRUE(IsPlainStyleActive());
    const auto form = Start();
    // QColor takes red first. Read with blue first, F0CAA6 gives red A6, green CA and blue F0, a
    // light blue; 800000 read the same way gives the dark blue of the text.
    EXPECT_EQ(form->lbTasks->palette().color(QPalette::Highlight), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(form->lbTasks->palette().color(QPalette::HighlightedText), QColor(0x00, 0x00, 0x80));
}

} // namespace
