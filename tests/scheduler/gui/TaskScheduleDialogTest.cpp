/*
 * Takes the scheduled task wizard from a request through its pages to a stored task, and in part
 * on to the program start. Setup opens a new, existing or picked task, Next walks the pages and
 * registers at the last one, and Finish ends the round. The fixture gives the wizard a scheduler
 * on a temporary store, the fake main program as the program to start, and a queue of names in
 * place of the name prompt. Stored reads a task back, and RunHelper starts it and returns the
 * arguments that arrived. Message boxes are caught by a script, so their texts can be compared.
 */
#include "scheduler/gui/TaskScheduleDialog.h"

#include "foundation/CommandLine.h"
#include "qvmail/QvMailCommandLine.h"
#include "scheduler/StarterOptions.h"
#include "scheduler/WinTaskScheduler.h"
#include "scheduler/gui/AdvancedScheduleDialog.h"
#include "scheduler/gui/ErrorActionDialog.h"
#include "scheduler/gui/SelectSchedTaskDialog.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/UnconnectedControls.h"
#include "tests/fakes/WhenShown.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A system scheduler that answers and starts nothing by itself: the tests run the stored tasks.
class TAnsweringBackend : public TNullTaskBackend
{
public:
    // Being connected is all that sets it apart from the null backend, with which Init gives
    // SchedServiceNotRunning.
    bool Connected() const override { return true; }
};

// A wizard on a scheduler of its own: a store in a temporary folder and a backend that starts nothing; the tasks
// it registers start the fake main program and are run through the run helper as the system's units start it.
class TaskScheduleDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FScheduler.Init(), 0);
        // The wizard works on the fixture's scheduler. A test can hand it another one later,
        // before the next Setup.
        FDialog.InitTaskScheduler(&FScheduler);
        FDialog.MainProgramFile = FakeMainProgramPath();
        FDialog.ProgramFile = FakeMainProgramPath();
        // Takes the place of the name prompt. Name brings in the proposal and carries out the
        // answer; false cancels. Each call uses up one queued name, so a test queues one for every
        // time the wizard asks, repeated questions included.
        FDialog.AskName = [this](const QString&, const QString&, QString& Name) {
            // Without a queued name the proposed one is taken; "<cancel>" cancels.
            const QString next = FNames.isEmpty() ? Name : FNames.takeFirst();
            if (next == u"<cancel>")
                return false;
            Name = next;
            return true;
        };
        QDir().mkpath(FTaskDir);
    }
    // The wizard's requests: a new task for Task with Options (task files in Path), task number TaskNr at its first
    // trigger, and the pick list of the program's tasks.
    static TWizardRequest NewTask(TQvAction Action, const QString& Path, const QString& Task, const QString& Options)
    {
        // The mode is left at its default, which makes a new task; the other two requests build on
        // this one and change the mode.
        TWizardRequest request;
        request.Action = Action;
        request.Path = Path;
        request.Task = Task;
        request.Options = Options;
        return request;
    }
    static TWizardRequest EditTask(TQvAction Action, int TaskNr, const QString& Path, const QString& Task)
    {
        TWizardRequest request = NewTask(Action, Path, Task, QString());
        request.Mode = TWizardMode::EditTask;
        // Counts from 1, so callers add 1 to the index from IndexOfTask.
        request.TaskNr = TaskNr;
        return request;
    }
    static TWizardRequest PickTask(TQvAction Action, const QString& Task, const QString& Options)
    {
        TWizardRequest request = NewTask(Action, QString(), Task, Options);
        request.Mode = TWizardMode::PickTask;
        return request;
    }
    // Goes through the pages with Next as the user would, and registers the task.
    int Complete()
    {
        // Three steps are enough from the settings page over the schedule to the user page; a
        // wizard that begins at the schedule is done after two. The limit also ends the loop when
        // registering is refused and the last page stays open.
        for (int i = 0; i < 3 && FDialog.result() != QDialog::Accepted; ++i)
            FDialog.Next();
        EXPECT_EQ(FDialog.result(), QDialog::Accepted);
        // Finish is called after a failure too, so that the round is ended either way and its
        // result can be compared.
        return FDialog.Finish(FDialog.result() == QDialog::Accepted);
    }
    TStoredTask Stored(const QString& Name)
    {
        // The folder holds what was read last, so it is read again before the name is looked up.
        FScheduler.Refresh();
        TWinTaskFolder* folder = FScheduler.TaskFolder();
        const int index = folder->IndexOfTask(Name);
        // This method returns a value, so it cannot use ASSERT_GE. The check is noted as failed,
        // the load below is skipped, and the caller gets an empty task.
        EXPECT_GE(index, 0) << Name.toStdString();
        TStoredTask task;
        QString error;
        if (index >= 0) {
            EXPECT_EQ(FScheduler.Store().Load(folder->GetTask(index)->Id(), task, error), 0) << error.toStdString();
        }
        return task;
    }
    // Runs the stored task through the run helper and returns the arguments the fake main program got.
    QStringList RunHelper(const TStoredTask& Task)
    {
        // Has to be in place before the environment is copied below, so that the helper and the
        // program it starts inherit it.
        TFakeMainProgramEnv fake(0, 0, 0, FRecord);
        // A record left by an earlier run would be mistaken for this one's if the helper started
        // nothing.
        QFile::remove(FRecord);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Leads the helper to the fixture's own store: the scheduler keeps its tasks in
        // "Quorvane6/tasks" below this same folder.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.path());
        // systemd sets this variable for a unit that another unit started. The value of the
        // surrounding session must not reach the helper, which is run by hand here.
        env.remove(QStringLiteral("TRIGGER_UNIT"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QV_TASK_RUN_PATH), {QStringLiteral("run"), Task.Id});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const auto record = ReadFakeMainProgramRecord(FRecord);
        EXPECT_TRUE(record.has_value());
        return record ? record->Args : QStringList();
    }
    QString Arguments(const TStoredTask& Task) const
    {
        // A task that was not found has no actions and gives an empty string instead of an access
        // past the end.
        return Task.Definition.Actions.empty() ? QString() : Task.Definition.Actions[0]->Arguments;
    }

    // The order of the members matters: the scheduler and the paths below are built from this
    // folder, and the dialog keeps a pointer to the scheduler. Destruction runs backwards, so the
    // dialog goes first and the folder last.
    QTemporaryDir FDir;
    TWinTaskScheduler FScheduler{std::make_unique<TAnsweringBackend>(),
                                 TTaskStore(FDir.path() + QStringLiteral("/Quorvane6/tasks"))};
    TTaskScheduleDialog FDialog;
    QStringList FNames;
    const QString FTaskDir = FDir.filePath(QStringLiteral("My Tasks"));
    const QString FRecord = FDir.filePath(QStringLiteral("record.txt"));
};

void WriteFile(const QString& Path)
{
    // Creates an empty file; the tests need task files that exist, not their contents.
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(TaskScheduleDialogTest, MainProgramTaskRoundTripsAndRuns)
{
    const QString job = FTaskDir + QStringLiteral("/Daily Backup.buj");
    // The comma also separates the files in the list, and the blank separates arguments, so this
    // name comes through whole only if it is quoted both times.
    const QString other = FDir.filePath(QStringLiteral("other, job.buj"));
    WriteFile(job);
    WriteFile(other);
    FNames << QStringLiteral("Backup Daily");
    MessageBoxScript boxes;
    // "/hide" comes from the caller and has to survive beside the options the page adds.
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QStringLiteral("/hide"))), 0);
    // A new task has no index until it is registered.
    EXPECT_EQ(FDialog.TaskIndex(), -1);
    EXPECT_EQ(FDialog.CurrentPage(), 0);
    EXPECT_EQ(FDialog.windowTitle(), "Scheduled Task Wizard (Backup)");
    // A file in the request's folder is shown without the folder, and quoted because of its blank.
    EXPECT_EQ(FDialog.edTasks->text(), "\"Daily Backup.buj\"");
    EXPECT_EQ(FDialog.edJobName->text(), "Backup Daily");
    // The page's controls as the user sets them, a second task file from another folder among them.
    FDialog.edTasks->setText(FDialog.edTasks->text() + u',' + QStringLiteral("\"") + other + u'"');
    FDialog.cbxPrompt->setCurrentIndex(3);
    FDialog.reWait->setValue(12);
    FDialog.FEndGroup->button(4)->setChecked(true);
    FDialog.edIniFile->setText(FDir.filePath(QStringLiteral("My Settings.ini")));
    FDialog.edUserOptions->setText(QStringLiteral("\"/logdir:/home/u/My Logs\""));
    // The shown options contain neither the ini file nor the user's own option. Both turn up in
    // the stored arguments below.
    EXPECT_EQ(FDialog.edOptions->text(), "/force /startapp:scheduler /hide /prompt:error /wait:12 /end:shutdown");
    ASSERT_EQ(Complete(), WizardRegistered);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();

    const TStoredTask task = Stored(QStringLiteral("Backup Daily"));
    EXPECT_EQ(task.Definition.UserData, "Backup");
    EXPECT_EQ(task.Definition.Actions[0]->Path, FakeMainProgramPath());
    // Task files come first, with full paths again. The ini file stands before "/end", and the
    // user's own option is last, without the quotes that held it together.
    const QStringList expected = {job,
                                  other,
                                  QStringLiteral("/force"),
                                  QStringLiteral("/startapp:scheduler"),
                                  QStringLiteral("/hide"),
                                  QStringLiteral("/prompt:error"),
                                  QStringLiteral("/wait:12"),
                                  QStringLiteral("/ini:") + FDir.filePath(QStringLiteral("My Settings.ini")),
                                  QStringLiteral("/end:shutdown"),
                                  QStringLiteral("/logdir:/home/u/My Logs")};
    EXPECT_EQ(SplitCommandLine(Arguments(task)), expected);
    // Read back by the page's parser, the stored arguments give the same command line again.
    TTaskOptions again;
    ParseTaskOptions(Arguments(task), FTaskDir, again);
    // Compared as text, so a change in quoting or order counts as a difference even where the
    // split list would be the same.
    EXPECT_EQ(BuildTaskArguments(again, FTaskDir), Arguments(task));
    // The last leg: what the program receives has to equal what the page meant, after storing,
    // loading and starting.
    EXPECT_EQ(RunHelper(task), expected);

    // Editing the task shows what was stored.
    ASSERT_EQ(FDialog.Setup(EditTask(TQvAction::paBackup,
                                     FScheduler.TaskFolder()->IndexOfTask(QStringLiteral("Backup Daily")) + 1, FTaskDir,
                                     QString())),
              0);
    // The first file lies in the task folder and loses its path, while the second lies outside and
    // keeps it.
    EXPECT_EQ(FDialog.edTasks->text(), "\"Daily Backup.buj\",\"" + other + u'"');
    EXPECT_EQ(FDialog.cbxPrompt->currentIndex(), 3);
    EXPECT_EQ(FDialog.edUserOptions->text(), "\"/logdir:/home/u/My Logs\"");
    // Ends the round without registering, as closing the wizard would.
    FDialog.Finish(false);
}

// Where no systemd user manager answers, a task is kept all the same: the wizard says so from its first page on,
// with what it means for the task, saving it says so again, a start by hand says why it cannot start, and its
// status says that it will not run, without a next run time. Where one answers, the wizard says nothing of it.
TEST_F(TaskScheduleDialogTest, ATaskSavedWhereNoManagerAnswersSaysItWillNotRun)
{
    const QString job = FTaskDir + QStringLiteral("/Daily Backup.buj");
    WriteFile(job);
    MessageBoxScript boxes;
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), 0);
    EXPECT_FALSE(FDialog.laNoManager->isVisibleTo(&FDialog));
    FDialog.show();
    QApplication::processEvents();
    // Taken with a connected backend and after the layout has settled, as the measure for the
    // wizard with the notice.
    const int plainWidth = FDialog.width();
    FDialog.hide();
    FDialog.Finish(false);

    // A second scheduler with a store of its own, whose null backend stands for a system without a
    // user manager.
    TWinTaskScheduler storeOnly(std::make_unique<TNullTaskBackend>(),
                                TTaskStore(FDir.filePath(QStringLiteral("store only"))));
    // Init reports that nothing answers, but the scheduler is still usable for storing tasks.
    ASSERT_EQ(storeOnly.Init(), SchedServiceNotRunning);
    FDialog.InitTaskScheduler(&storeOnly);
    FNames << QStringLiteral("Backup Daily");
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), 0);
    EXPECT_EQ(FDialog.CurrentPage(), 0);
    EXPECT_TRUE(FDialog.laNoManager->isVisibleTo(&FDialog));
    EXPECT_EQ(FDialog.laNoManager->text().toStdString(),
              "No systemd user manager answers here, so the task does not run yet. It is kept, and runs on its "
              "schedule once a systemd user session runs it.");
    FDialog.show();
    QApplication::processEvents();
    EXPECT_EQ(MisplacedControls(FDialog).join(u' ').toStdString(), "");
    // The notice wraps: the wizard is no wider than without it.
    EXPECT_EQ(FDialog.width(), plainWidth);
    QTemporaryDir shots;
    // The picture goes to the folder named by the variable, or to a temporary one that is removed
    // at the end of the test.
    EXPECT_TRUE(FDialog.grab().save(qEnvironmentVariable("QV_SCREENSHOT_DIR", shots.path()) +
                                    QStringLiteral("/wizard-no-manager.png")));
    // A missing manager does not make registering fail: the result is the normal one, and the
    // warning box carries the news.
    ASSERT_EQ(Complete(), WizardRegistered);
    FDialog.hide();
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown()[0].DlgType, mdtWarning);
    EXPECT_EQ(boxes.Texts()[0].toStdString(),
              "The scheduled task \"Backup Daily\" is saved, but no systemd user manager answers here to run it.\r\nIt "
              "is kept, and runs on its schedule once a systemd user session runs it.");
    ASSERT_EQ(storeOnly.TaskFolder()->TaskCount(), 1);
    // Task numbers count from 1 here. Both times stay empty, since the task has neither run nor a
    // run to expect.
    EXPECT_EQ(FDialog.GetStatus(1).toStdString(),
              "Status: Will not run: no systemd user manager\r\nLast run time: \r\nNext run time: ");
    // Shows the reason in a second box; the count of boxes tells it from the warning of the save.
    FDialog.RunTask(1);
    ASSERT_EQ(boxes.Shown().size(), 2);
    EXPECT_EQ(boxes.Texts()[1].toStdString(),
              "No systemd user manager answers here, so the task cannot be started now. It is kept, and runs on "
              "its schedule once a systemd user session runs it.");
}

// Where QV_TASK_BACKEND=null turned the running of tasks off (the demo does), every place that shows a task's state
// names that switch, never a missing systemd user manager: the wizard's notice, the save, the status and "Run".
TEST_F(TaskScheduleDialogTest, TasksTurnedOffOnPurposeNameTheSwitch)
{
    // Set before the scheduler is made and before the wizard opens. The backend is the same null
    // backend as in the test above, so the variable alone accounts for the different texts.
    const TScopedEnvVar backend("QV_TASK_BACKEND", QStringLiteral("null"));
    const QString job = FTaskDir + QStringLiteral("/Daily Backup.buj");
    WriteFile(job);
    MessageBoxScript boxes;
    TWinTaskScheduler storeOnly(std::make_unique<TNullTaskBackend>(),
                                TTaskStore(FDir.filePath(QStringLiteral("turned off"))));
    ASSERT_EQ(storeOnly.Init(), SchedServiceNotRunning);
    FDialog.InitTaskScheduler(&storeOnly);
    FNames << QStringLiteral("Backup Daily");
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), 0);
    // The notice has the same label as the one for a missing manager; its text tells the two cases
    // apart.
    EXPECT_TRUE(FDialog.laNoManager->isVisibleTo(&FDialog));
    EXPECT_EQ(FDialog.laNoManager->text().toStdString(),
              "Scheduled tasks are turned off here (QV_TASK_BACKEND=null), so the task does not run. It is kept, and "
              "is never handed to a service manager to run.");
    FDialog.show();
    QApplication::processEvents();
    EXPECT_EQ(MisplacedControls(FDialog).join(u' ').toStdString(), "");
    QTemporaryDir shots;
    EXPECT_TRUE(FDialog.grab().save(qEnvironmentVariable("QV_SCREENSHOT_DIR", shots.path()) +
                                    QStringLiteral("/wizard-turned-off.png")));
    ASSERT_EQ(Complete(), WizardRegistered);
    FDialog.hide();
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0].toStdString(),
              "The scheduled task \"Backup Daily\" is saved, but scheduled tasks are turned off here "
              "(QV_TASK_BACKEND=null).\r\nIt is kept, and is never handed to a service manager to run.");
    // The status names the switch as well, and the two times are empty as for a missing manager.
    EXPECT_EQ(FDialog.GetStatus(1).toStdString(),
              "Status: Will not run: turned off (QV_TASK_BACKEND=null)\r\nLast run time: \r\nNext run time: ");
    FDialog.RunTask(1);
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(boxes.Texts()[1].toStdString(),
              "Scheduled tasks are turned off here (QV_TASK_BACKEND=null), so the task cannot be started. It is kept, "
              "and is never handed to a service manager to run.");
}

// F11 names the focused control, as in the programs' main windows: a field by its label.
TEST_F(TaskScheduleDialogTest, F11NamesTheFocusedControl)
{
    const QString job = FTaskDir + QStringLiteral("/Daily Backup.buj");
    WriteFile(job);
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), 0);
    FDialog.show();
    // F11 goes to the dialog as a whole, so the focus decides which control is named.
    FDialog.edJobName->setFocus();
    MessageBoxScript boxes;
    QTest::keyClick(&FDialog, Qt::Key_F11);
    EXPECT_EQ(boxes.Texts(), QStringList{"Name of scheduled task:"});
    FDialog.Finish(false);
}

TEST_F(TaskScheduleDialogTest, MailAndStarterTasksKeepTheirArgumentsAndRun)
{
    MessageBoxScript boxes;
    // QvMail: the profile name with a blank stays one argument.
    const QString mailArgs = QStringLiteral("\"My Profile\" /prompt:quiet \"/backupdir:/home/u/My Backups\"");
    // A mail task brings its arguments ready made, so the wizard begins with the schedule and
    // leaves out the settings page.
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paQvMail, QString(), QStringLiteral("My Profile"), mailArgs)), 0);
    EXPECT_EQ(FDialog.CurrentPage(), 1);
    // Page 1 is the first one for this task, so there is nothing to go back to.
    EXPECT_FALSE(FDialog.btnBack->isEnabled());
    EXPECT_EQ(FDialog.edJobName->text(), "QvMail-My Profile");
    ASSERT_EQ(Complete(), WizardRegistered);
    const TStoredTask mail = Stored(QStringLiteral("QvMail-My Profile"));
    EXPECT_EQ(mail.Definition.UserData, "Qv-Mail-My Profile");
    // The text is stored unchanged, with its quotes, and not rebuilt from parsed options.
    EXPECT_EQ(Arguments(mail), mailArgs);
    const QStringList mailRun = RunHelper(mail);
    // Reads the received arguments with the parser of the mail program. The quoted profile name
    // has to arrive as one argument, "/prompt:quiet" as 2, and nothing may be left over as
    // unknown.
    const QvMail::TQvMailOptions read = QvMail::ReadQvMailCommandLine(mailRun);
    EXPECT_EQ(read.MailProfile, "My Profile");
    EXPECT_EQ(read.StatusPrompt, 2);
    EXPECT_TRUE(read.IgnoredOptions.isEmpty()) << read.IgnoredOptions.join(u'|').toStdString();

    // QvStarter: groups with blanks and an ini path with blanks.
    TStarterOptions starter;
    starter.Groups = QStringList{QStringLiteral("Group A"), QStringLiteral("B")};
    starter.IniPath = FDir.filePath(QStringLiteral("My Starter.ini"));
    starter.Prompt = true;
    // Built by the starter's own function, so the later parsing checks both directions of the same
    // format.
    const QString starterArgs = BuildStarterOptions(starter).trimmed();
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paStarter, QString(), QStringLiteral("Nightly"), starterArgs)), 0);
    ASSERT_EQ(Complete(), WizardRegistered);
    const TStoredTask start = Stored(QStringLiteral("Starter-Nightly"));
    // Compared field by field, because the meaning counts here and not the exact text.
    const TStarterOptions parsed = ParseStarterOptions(Arguments(start));
    EXPECT_EQ(parsed.Groups, starter.Groups);
    EXPECT_EQ(parsed.IniPath, starter.IniPath);
    EXPECT_TRUE(parsed.Prompt);
    // The helper returns a list that is already split, hence the parser for argument lists instead
    // of the one for a single string.
    EXPECT_EQ(ParseStarterArguments(RunHelper(start)).Groups, starter.Groups);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
}

TEST_F(TaskScheduleDialogTest, WakingUpIsMarkedAndRefusedWithAClearMessage)
{
    MessageBoxScript boxes;
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paQvMail, QString(), QStringLiteral("p"), QStringLiteral("p"))), 0);
    // The wizard offers the wake-up kind but disables it and says why in the caption.
    QAbstractButton* wake = FDialog.FCycleGroup->button(wcWakeUp);
    EXPECT_EQ(wake->text(), "On waking up the computer (cannot run on this system)");
    EXPECT_FALSE(wake->isEnabled());
    EXPECT_TRUE(FDialog.rbPassword->text().endsWith("(cannot run on this system)"));
    EXPECT_FALSE(FDialog.rbPassword->isEnabled());
    EXPECT_FALSE(FDialog.cbRunLevel->isEnabled());

    // A wake-up trigger of a stored task is shown; saving it as it is explains why it cannot be registered and
    // leaves the wizard open with the entries.
    TWizardSchedule values = FDialog.CollectSchedule();
    values.Cycle = wcWakeUp;
    // The button is disabled for clicks, so the schedule is set the way a stored task would bring
    // it. Showing such a value enables the button, since a selected kind must be visible as such.
    FDialog.ShowSchedule(values);
    EXPECT_TRUE(wake->isEnabled());
    FDialog.Next();
    // The first Next leaves the schedule for the user page; this one tries to register and is
    // refused.
    FDialog.Next();
    EXPECT_NE(FDialog.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("Could not create or modify scheduled task!\r\n"));
    // Either of two explanations will do, depending on which check refuses the task first.
    EXPECT_TRUE(boxes.Texts()[0].endsWith("Scheduled tasks of this system can only start programs.") ||
                boxes.Texts()[0].contains("cannot start scheduled tasks on this system"))
        << boxes.Texts()[0].toStdString();
    // The wizard stays on its last page, so the entries are still there to change.
    EXPECT_EQ(FDialog.CurrentPage(), 2);
    // Another kind is accepted.
    FDialog.Back();
    // After going back to the schedule, another kind is enough; the failed attempt leaves nothing
    // that blocks the next one.
    FDialog.FCycleGroup->button(wcWeekly)->click();
    EXPECT_EQ(Complete(), WizardRegistered);
}

TEST_F(TaskScheduleDialogTest, ATypedNameOfAnotherTaskIsNotReplacedUnasked)
{
    const QString job = FTaskDir + QStringLiteral("/a.buj");
    WriteFile(job);
    {
        // Registers the first task in a block of its own, so that its script is gone before the
        // next one is installed.
        MessageBoxScript boxes;
        FNames << QStringLiteral("Mine");
        ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), 0);
        ASSERT_EQ(Complete(), WizardRegistered);
    }
    // The answers go in the order of the boxes: OK for the invalid name, No for the question about
    // the existing task.
    MessageBoxScript boxes({mrOK, mrNo});
    // An invalid name, then the existing one (No: asked again), then cancel.
    FNames << QStringLiteral("a/b") << QStringLiteral("Mine") << QStringLiteral("<cancel>");
    EXPECT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), WizardCancelled);
    EXPECT_EQ(boxes.Texts(),
              (QStringList{"Scheduled tasks\r\n\"a/b\" contains invalid characters (* ? < > : \" / \\ |)!",
                           "Task \"Mine\" already exists - edit?"}));
    // The cancelled round has neither added a task nor replaced "Mine".
    EXPECT_EQ(FScheduler.TaskFolder()->TaskCount(), 1);
}

TEST_F(TaskScheduleDialogTest, EveryPageIsConnectedUnclippedAndShotAt1xAnd2x)
{
    MessageBoxScript boxes;
    const QString job = FTaskDir + QStringLiteral("/a.buj");
    WriteFile(job);
    FNames << QStringLiteral("Shots");
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QString())), 0);
    FDialog.FEndGroup->button(4)->setChecked(true);
    FDialog.show();
    QTemporaryDir shots;
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", shots.path());
    // Looks at the page now shown and takes its pictures. It is called after each change of page
    // or schedule kind, because a control can be clipped in one of them and fit in the others.
    const auto check = [&](const QString& Name) {
        SCOPED_TRACE(Name.toStdString());
        // Lets pending layout and paint events finish first, otherwise the positions would be
        // those of the page before.
        QCoreApplication::processEvents();
        // The buttons of the wizard's own dialogs are enabled and answer.
        EXPECT_TRUE(FDialog.CurrentPage() != 0 || FDialog.bbErrorAction->isEnabled());
        EXPECT_TRUE(FDialog.CurrentPage() != 1 || FDialog.btnAdvanced->isEnabled());
        EXPECT_EQ(UnconnectedControls(FDialog).join(u' ').toStdString(), "");
        EXPECT_EQ(MisplacedControls(FDialog).join(u' ').toStdString(), "");
        EXPECT_TRUE(FDialog.grab().save(dir + QStringLiteral("/wizard-") + Name + QStringLiteral("-1x.png")));
        // Twice the pixels with a device ratio of 2 keep the logical size, so the page is drawn
        // finer and not larger. For a page of 600 by 400 the pixmap has 1200 by 800 pixels.
        QPixmap twice(FDialog.size() * 2);
        twice.setDevicePixelRatio(2);
        // A new pixmap has undefined contents, which would show wherever the page does not paint.
        twice.fill(Qt::transparent);
        FDialog.render(&twice);
        EXPECT_TRUE(twice.save(dir + QStringLiteral("/wizard-") + Name + QStringLiteral("-2x.png")));
    };
    check(QStringLiteral("settings"));
    FDialog.Next();
    // File names for the cycle values 0 to 5; the position in the array is cast to the cycle.
    const char* const cycles[] = {"daily", "weekly", "monthly", "onetime", "logon", "wakeup"};
    for (int c = 0; c < 6; ++c) {
        // Changes the kind alone and keeps all other entries as the page holds them.
        TWizardSchedule v = FDialog.CollectSchedule();
        v.Cycle = static_cast<TWizardCycle>(c);
        FDialog.ShowSchedule(v);
        check(QString::fromLatin1(cycles[c]));
    }
    FDialog.FCycleGroup->button(wcDaily)->click();
    FDialog.Next();
    EXPECT_EQ(FDialog.CurrentPage(), 2);
    check(QStringLiteral("user"));
    FDialog.hide();
    FDialog.Finish(false);
}

TEST_F(TaskScheduleDialogTest, ErrorHandlingOpensTheErrorActionDialogAndKeepsItsMaskOnlyOnOk)
{
    const QString job = FTaskDir + QStringLiteral("/a.buj");
    WriteFile(job);
    MessageBoxScript boxes;
    ASSERT_EQ(
        FDialog.Setup(NewTask(TQvAction::paBackup, FTaskDir, job, QStringLiteral("/end:shutdown /erractions:37"))), 0);
    ASSERT_TRUE(FDialog.bbErrorAction->isEnabled());
    // Cancel goes first, so that the OK round also starts from 37 and the kept value can be seen
    // in between.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        bool shown = false;
        // Prepared before the click, which opens the dialog and returns only when it is closed
        // again.
        WhenShown<TErrorActionDialog>(&FDialog, [&](TErrorActionDialog& Dialog) {
            shown = true;
            EXPECT_EQ(Dialog.gbSettings->title(), "No Shutdown on these errors");
            // The dialog reads back 5, as it has no box for 32. With box 4 added this becomes 21
            // on OK, while Cancel leaves the 37.
            EXPECT_EQ(Dialog.Collect(), 1 | 4);
            Dialog.cbErr[4]->setChecked(true);
            (ok ? Dialog.OKBtn : Dialog.CancelBtn)->click();
        });
        FDialog.bbErrorAction->click();
        // Guards against a test that passes because the dialog did not open and none of the checks
        // inside ran.
        EXPECT_TRUE(shown);
        // OK keeps only the bits the dialog has boxes for.
        EXPECT_TRUE(FDialog.edOptions->text().contains(ok ? "/erractions:21 " : "/erractions:37 "))
            << FDialog.edOptions->text().toStdString();
    }
    ASSERT_EQ(Complete(), WizardRegistered);
    // The stored text has the mask before "/end", although the request gave them the other way
    // round: the page builds the options in its own order.
    EXPECT_TRUE(Arguments(Stored(QStringLiteral("Backup-a"))).contains("/erractions:21 /end:shutdown"));
}

TEST_F(TaskScheduleDialogTest, AdvancedSettingsOpenTheirDialogWithTheWizardsProposalsAndAreStored)
{
    MessageBoxScript boxes;
    ASSERT_EQ(FDialog.Setup(NewTask(TQvAction::paQvMail, QString(), QStringLiteral("p"), QStringLiteral("p"))), 0);
    ASSERT_TRUE(FDialog.btnAdvanced->isEnabled());
    bool shown = false;
    // The checks and clicks run inside the dialog's modal loop, so they have to be set up before
    // the button opens it.
    WhenShown<TAdvancedScheduleDialog>(&FDialog, [&](TAdvancedScheduleDialog& Dialog) {
        shown = true;
        // A new schedule runs on AC power only and proposes a repetition every hour for eight hours and a
        // limit of three days.
        EXPECT_TRUE(Dialog.cbPower->isChecked());
        EXPECT_TRUE(Dialog.cbOnBatteries->isChecked());
        EXPECT_FALSE(Dialog.cbRepeat->isChecked());
        EXPECT_EQ(Dialog.cbRepUnit->currentIndex(), TAdvancedScheduleDialog::ruHours);
        EXPECT_EQ(Dialog.edInterval->value(), 1);
        EXPECT_EQ(Dialog.cbDurUnit->currentIndex(), TAdvancedScheduleDialog::ruHours);
        EXPECT_EQ(Dialog.edDuration->value(), 8);
        EXPECT_FALSE(Dialog.cbLimit->isChecked());
        EXPECT_EQ(Dialog.cbLimitUnit->currentIndex(), TAdvancedScheduleDialog::luDays);
        EXPECT_EQ(Dialog.edLimit->value(), 3);
        // Clicked as a user would, so that handlers of a click run too. The proposed numbers are
        // left as they are and have to be stored with the boxes.
        Dialog.cbRepeat->click();
        Dialog.cbLimit->click();
        Dialog.cbNetwork->click();
        Dialog.OKBtn->click();
    });
    FDialog.btnAdvanced->click();
    EXPECT_TRUE(shown);
    ASSERT_EQ(Complete(), WizardRegistered);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();

    // Opened again, the task shows what the dialog set.
    const int index = FScheduler.TaskFolder()->IndexOfTask(QStringLiteral("QvMail-p"));
    // The index counts from 0 and the request from 1.
    ASSERT_EQ(FDialog.Setup(EditTask(TQvAction::paQvMail, index + 1, QString(), QStringLiteral("p"))), 0);
    const TAdvancedSettings read = FDialog.CollectSchedule().Advanced;
    EXPECT_TRUE(read.RepeatTask);
    // Values are kept in minutes: one hour is 60, eight hours are 480, and the limit of three days
    // is 3 * 24 * 60 = 4320.
    EXPECT_EQ(read.MinutesInterval, 60);
    EXPECT_EQ(read.MinutesDuration, 480);
    EXPECT_TRUE(read.UseLimit);
    EXPECT_EQ(read.MinutesLimit, 4320);
    EXPECT_TRUE(read.NetworkOnly);
    // The two power settings were not touched in the dialog, so they show that the proposals are
    // stored as well.
    EXPECT_TRUE(read.PowerOnly);
    EXPECT_TRUE(read.StopBattery);
    FDialog.Finish(false);
}

TEST_F(TaskScheduleDialogTest, ThePickListGivesTheTaskToEditOrWhyNot)
{
    // Two tasks of the program, the second with a daily and a one-time trigger, and one of another program.
    const auto store = [&](const QString& Name, const QString& Program, std::vector<int> Kinds) {
        // Made without a trigger, so the kinds given are the only ones and their order is the
        // order of the trigger indexes.
        TTaskData data = MakeTask(Program, QStringLiteral("p"), nullptr);
        for (const int kind : Kinds)
            data.Triggers.push_back(MakeTrigger(kind, "2024-03-04T08:30:00"));
        TStoredTask saved;
        QString error;
        ASSERT_EQ(FScheduler.Store().Save(QStringLiteral("\\"), Name, data, saved, error), 0) << error.toStdString();
    };
    store(QStringLiteral("QvMail-A"), FakeMainProgramPath(), {2});
    // Trigger 0 is daily and trigger 1 runs once, so the schedule shown later tells which of the
    // two was opened.
    store(QStringLiteral("QvMail-B"), FakeMainProgramPath(), {2, 1});
    store(QStringLiteral("Other"), QStringLiteral("/usr/bin/other"), {2});
    const auto indexOf = [&](const char* Name) {
        // Read anew each time, since the pick list can delete tasks and shift the positions.
        FScheduler.Refresh();
        return FScheduler.TaskFolder()->IndexOfTask(QString::fromLatin1(Name));
    };
    const auto select = [](TSelectSchedTaskDialog& Dialog, const char* Name) {
        // Found by name rather than by row, so the case does not depend on how the list is sorted.
        // A void lambda may use ASSERT_EQ; it ends the lambda, not the test.
        const QList<QTreeWidgetItem*> items = Dialog.lvTasks->findItems(QString::fromLatin1(Name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << Name;
        Dialog.lvTasks->setCurrentItem(items[0]);
    };
    struct Case
    {
        const char* Name;
        std::function<void(TSelectSchedTaskDialog&)> Answer;
        QList<TModalResult> Boxes;
        int Result;
        const char* Task; // the task edited, or the one whose number a closed list gives
        int Trigger;
    };
    // The deletion has to be the last case: each case expects two tasks in the list when it opens.
    const Case cases[] = {
        {"second trigger of the second task",
         [&](TSelectSchedTaskDialog& d) {
             select(d, "QvMail-B");
             d.lbTriggers->setCurrentRow(1);
             d.btbEdit->click();
         },
         {},
         0,
         "QvMail-B",
         1},
        {"closed",
         [&](TSelectSchedTaskDialog& d) {
             select(d, "QvMail-B");
             d.btbCancel->click();
         },
         {},
         WizardCancelled,
         "QvMail-B",
         0},
        {"a task deleted",
         [&](TSelectSchedTaskDialog& d) {
             select(d, "QvMail-A");
             // The delete question gets its Yes from the case's boxes. Edit afterwards finds the
             // list changed and gives nothing to edit, although QvMail-B is still there.
             d.btnDelete->click();
             d.btbEdit->click();
         },
         {mrYes},
         WizardNothingToEdit,
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MessageBoxScript boxes(c.Boxes);
        bool shown = false;
        WhenShown<TSelectSchedTaskDialog>(&FDialog, [&](TSelectSchedTaskDialog& Dialog) {
            shown = true;
            EXPECT_EQ(Dialog.windowTitle(), "Select Scheduled Task (Thunderbird mail backup)");
            // The third stored task starts another program and is left out.
            EXPECT_EQ(Dialog.lvTasks->topLevelItemCount(), 2);
            c.Answer(Dialog);
        });
        EXPECT_EQ(FDialog.Setup(PickTask(TQvAction::paQvMail, QStringLiteral("p"), QString())), c.Result);
        EXPECT_TRUE(shown);
        if (c.Task) {
            // Positions refer to the whole folder, where "Other" sorts first: QvMail-B is number 2
            // there, although it is the second row of the list. A closed list gives the selected
            // task and its first trigger as well.
            EXPECT_EQ(FDialog.TaskIndex(), indexOf(c.Task));
            EXPECT_EQ(FDialog.TriggerIndex(), c.Trigger);
        }
        if (c.Result == 0) {
            EXPECT_EQ(FDialog.edJobName->text(), c.Task);
            // The one case with result 0 chose trigger 1, the one-time one; a daily schedule here
            // would mean that the first trigger was opened.
            EXPECT_EQ(FDialog.CollectSchedule().Cycle, wcOneTime);
            FDialog.Finish(false);
        }
    }
    // The task is gone from the store too, not just from the list.
    EXPECT_EQ(indexOf("QvMail-A"), -1);
}

TEST_F(TaskScheduleDialogTest, WithoutTasksOfTheProgramThePickListIsNotShown)
{
    // Not a program any task starts, so each pick request finds nothing.
    FDialog.ProgramFile = FDir.filePath(QStringLiteral("QvNothing"));
    struct Case
    {
        TQvAction Action;
        QList<TModalResult> Boxes;
        int Result;
        const char* Box;
    };
    // A starter task is only reported as missing. For mail the box asks whether to make one: No
    // cancels, and Yes goes on as if a new task had been requested.
    const Case cases[] = {
        {TQvAction::paStarter, {}, WizardNoStarterTask, "No scheduled tasks using QvStarter found!"},
        {TQvAction::paQvMail, {mrNo}, WizardCancelled, "No scheduled tasks using QvMail found!\r\nCreate new task?"},
        {TQvAction::paQvMail, {mrYes}, 0, "No scheduled tasks using QvMail found!\r\nCreate new task?"},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes(c.Boxes);
        EXPECT_EQ(FDialog.Setup(PickTask(c.Action, QStringLiteral("p"), QStringLiteral("p"))), c.Result);
        EXPECT_EQ(boxes.Texts(), QStringList{QString::fromLatin1(c.Box)});
        if (c.Result == 0) {
            // After Yes the wizard is set up for a new task, so it has no index and proposes the
            // usual name.
            EXPECT_EQ(FDialog.TaskIndex(), -1);
            EXPECT_EQ(FDialog.edJobName->text(), "QvMail-p");
            FDialog.Finish(false);
        }
    }
}

// The program's tasks, switched on or off, with their positions in the folder; without a scheduler nothing.
TEST_F(TaskScheduleDialogTest, ActiveTasksAreTheTasksOfTheProgram)
{
    QString error;
    TStoredTask saved;
    for (const char* name : {"QvMail-A", "QvMail-B", "QvMail-C"})
        ASSERT_EQ(FScheduler.Store().Save(QStringLiteral("\\"), QString::fromLatin1(name),
                                          MakeTask(FakeMainProgramPath(), QStringLiteral("p")), saved, error),
                  0);
    // The loop leaves the last task in saved, so it is QvMail-C that is switched off. It has to be
    // listed all the same.
    ASSERT_EQ(FScheduler.Store().SetEnabled(saved.Id, false, error), 0);
    ASSERT_EQ(FScheduler.Store().Save(QStringLiteral("\\"), QStringLiteral("Other"),
                                      MakeTask(QStringLiteral("/usr/bin/other"), QStringLiteral("p")), saved, error),
              0);
    FScheduler.Refresh();
    std::vector<TTaskScheduleDialog::TActiveTask> list;
    EXPECT_EQ(FDialog.GetActiveTasks(QStringLiteral("FAKE_QUORVANE"), list), 0);
    // "Other" comes first in the folder.
    EXPECT_EQ(list,
              (std::vector<TTaskScheduleDialog::TActiveTask>{
                  {QStringLiteral("QvMail-A"), 1}, {QStringLiteral("QvMail-B"), 2}, {QStringLiteral("QvMail-C"), 3}}));
    // An empty program name filters nothing, so "Other" is in the list as well.
    EXPECT_EQ(FDialog.GetActiveTasks(QString(), list), 0);
    EXPECT_EQ(list.size(), 4u);

    TTaskScheduleDialog without;
    // Without a scheduler the call is answered as cancelled, and the list is emptied instead of
    // keeping the four entries of the call before.
    EXPECT_EQ(without.GetActiveTasks(QString(), list), WizardCancelled);
    EXPECT_TRUE(list.empty());
}

// Deleting a trigger registers the task again without it; a task of another account is refused with the logon
// result and kept as it was.
TEST_F(TaskScheduleDialogTest, DeletingATriggerRegistersTheTaskWithoutIt)
{
    QString error;
    TStoredTask saved;
    TTaskData mine = MakeTask(FakeMainProgramPath(), QStringLiteral("p"));
    // Kind 1 runs once. It comes second, so deleting trigger 0 has to leave exactly this one.
    mine.Triggers.push_back(MakeTrigger(1, "2030-01-02T03:04:05"));
    ASSERT_EQ(FScheduler.Store().Save(QStringLiteral("\\"), QStringLiteral("Mine"), mine, saved, error), 0);
    // The same task and triggers, but with a password logon for another account, which is what
    // makes registering fail.
    TTaskData other = mine;
    other.LogonType = static_cast<int>(TLogonType::ltPassword);
    other.UserId = QStringLiteral("HOST\\someone-else");
    ASSERT_EQ(FScheduler.Store().Save(QStringLiteral("\\"), QStringLiteral("Other"), other, saved, error), 0);
    FScheduler.Refresh();
    // Task numbers count from 1, the trigger passed beside them from 0.
    const auto number = [&](const char* Name) {
        return FScheduler.TaskFolder()->IndexOfTask(QString::fromLatin1(Name)) + 1;
    };

    MessageBoxScript boxes;
    EXPECT_EQ(FDialog.DeleteTrigger(number("Mine"), 0), WizardRegistered);
    TStoredTask stored = Stored(QStringLiteral("Mine"));
    ASSERT_EQ(stored.Definition.Triggers.size(), 1u);
    // Checks the kind as well as the count, because removing the wrong trigger would also leave
    // one.
    EXPECT_EQ(stored.Definition.Triggers[0]->Type, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();

    EXPECT_EQ(FDialog.DeleteTrigger(number("Other"), 1), WizardLogonError);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains("\r\nCould not create or modify scheduled task!\r\n"))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains("account of the logged-in user")) << boxes.Texts()[0].toStdString();
    // The refusal comes without a change to the store: both triggers are still there.
    EXPECT_EQ(Stored(QStringLiteral("Other")).Definition.Triggers.size(), 2u);

    // A number beyond the last task is answered as cancelled.
    EXPECT_EQ(FDialog.DeleteTrigger(99, 0), WizardCancelled);
    TTaskScheduleDialog without;
    EXPECT_EQ(without.DeleteTrigger(1, 0), WizardCancelled);
    // Neither of the two cancelled calls showed a box; the one counted is that of the refused
    // task.
    EXPECT_EQ(boxes.Texts().size(), 1);
}
