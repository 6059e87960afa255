/*
 * Drives the dialog that lists a program's scheduled tasks and lets the user run, stop, switch,
 * delete or pick one. The fixture keeps tasks as files of a temporary store and puts a scripted
 * backend under the scheduler, so a test sets the task states and reads which runs and stops were
 * asked for. Setup fills the list, the click methods act on the current task, and Collect turns
 * the closing result into a task and trigger index. Message boxes are answered by a script that
 * must exist before the action that asks. State changes reach the list through UpdateTick, which
 * the tests call by hand.
 */
#include "scheduler/gui/SelectSchedTaskDialog.h"

#include "foundation/LocaleDates.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/UnconnectedControls.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

// A scheduler backend whose answers the test sets, task by task.
class TScriptedBackend : public TTaskBackend
{
public:
    bool Connected() const override { return FConnected; }
    // Applying and removing succeed without a trace in Calls, so an empty Calls shows just that no
    // run or stop was asked for.
    qint32 Apply(const TStoredTask&, QString&) override { return 0; }
    qint32 Remove(const QString&, QString&) override { return 0; }
    qint32 Run(const QString& Id, QString& Message) override { return Call("run", Id, Message); }
    qint32 Stop(const QString& Id, QString& Message) override { return Call("stop", Id, Message); }
    TBackendTaskState State(const QString& Id) override
    {
        // A task without an entry counts as Ready, so a test enters only the states that differ.
        const auto state = States.find(Id);
        return state == States.end() ? TBackendTaskState::Ready : state->second;
    }
    bool Applied(const QString&) const override { return true; }

    bool FConnected = true;
    std::map<QString, TBackendTaskState> States;
    QStringList Calls;
    // The result of each run and stop; any value but 0 also fills in the refusal message.
    qint32 Failure = 0;

private:
    qint32 Call(const char* What, const QString& Id, QString& Message)
    {
        // Noted before the failure is looked at, so a refused call is found in Calls as well, for
        // example as "stop " and the id.
        Calls << QString::fromLatin1(What) + u' ' + Id;
        if (Failure != 0)
            Message = QStringLiteral("The manager refused.");
        return Failure;
    }
};

class SelectSchedTaskDialogTest : public ::testing::Test
{
protected:
    // Both programs exist as empty files, because the dialog treats a task whose program file is
    // missing differently. Each file is closed at the end of its pass.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(FDir.path()).mkpath("bin"));
        for (const char* program : {"QvMail", "QvStarter"}) {
            QFile file(Program(program));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        Connect(true);
    }

    // Builds a new scheduler on the same store folder, so tasks saved before a second call are
    // still found. The previous backend goes with its scheduler, and FBackend then points to the
    // new one.
    void Connect(bool Connected)
    {
        auto backend = std::make_unique<TScriptedBackend>();
        backend->FConnected = Connected;
        // Taken before the move, which leaves the local pointer empty.
        FBackend = backend.get();
        FScheduler = std::make_unique<TWinTaskScheduler>(std::move(backend), TTaskStore(FDir.filePath("store")));
    }

    QString Program(const char* Name) const { return FDir.filePath(QStringLiteral("bin/") + Name); }

    // Stores a task as it is, without the checks of registering; its id.
    QString Store(const QString& Name, const QString& Path,
                  std::shared_ptr<TTriggerData> Trigger = MakeTrigger(2, "2024-03-04T08:30:00"))
    {
        // Kind 2 is a daily trigger. The quoted argument with a blank lets the details be checked
        // for showing the arguments unchanged.
        TTaskData data = MakeTask(Path, "/force \"Profile 1\"", std::move(Trigger));
        data.Author = "tester";
        data.Description = "Mail of " + Name;
        data.Actions[0]->WorkingDirectory = FDir.path();
        TStoredTask saved;
        QString error;
        // A method that returns a value cannot use ASSERT_EQ, so a failed save is reported here
        // and the test goes on with whatever id is in saved.
        EXPECT_EQ(FScheduler->Store().Save("\\", Name, data, saved, error), 0) << error.toStdString();
        return saved.Id;
    }

    static QStringList Column(const QTreeWidget* List, int Column)
    {
        QStringList texts;
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            texts << List->topLevelItem(i)->text(Column);
        return texts;
    }

    // The lightness of the darkest pixel of Widget as drawn.
    static int DarkestLightness(QWidget& Widget)
    {
        // Draws the widget into an image even while its dialog is hidden. The search starts at
        // 255, the lightest value, so an image without pixels gives 255.
        const QImage image = Widget.grab().toImage();
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, image.pixelColor(x, y).lightness());
        return darkest;
    }

    // A detail field's text, or its hint where the field shows it shortened.
    static QString FullText(const QLineEdit* Edit)
    {
        // An empty hint means the field shows its whole text.
        return Edit->toolTip().isEmpty() ? Edit->text() : Edit->toolTip();
    }

    static QString Current(const TSelectSchedTaskDialog& Dialog)
    {
        // Without a current task this gives an empty string.
        return Dialog.lvTasks->currentItem() ? Dialog.lvTasks->currentItem()->text(0) : QString();
    }

    // Noon on 4 March 2024 lies after the default trigger's 08:30 of that day, so its next daily
    // run is expected on 5 March at 08:30.
    TFakeClock FClock{2024, 3, 4, 12, 0};
    // Declared before the scheduler, so the folder is still there while the scheduler is
    // destroyed.
    QTemporaryDir FDir;
    // Not owned: the backend belongs to FScheduler and is gone once Connect replaces that.
    TScriptedBackend* FBackend = nullptr;
    std::unique_ptr<TWinTaskScheduler> FScheduler;
};

} // namespace

TEST(SchedTaskListTest, FailedRunsAndTheirTexts)
{
    struct Case
    {
        qint32 Result;
        bool Failed;
        const char* Text;
    };
    // A null text leaves the wording unchecked. 0x80070002 does not fit into a signed 32-bit
    // number as a positive value, so the cast makes it negative, and it still has to count as a
    // failure.
    const Case cases[] = {
        {0, false, nullptr},
        {TaskHasNotRun, false, nullptr},
        {1, true, "The program ended with exit code 1."},
        {255, true, "The program ended with exit code 255."},
        {static_cast<qint32>(0x80070002u), true, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TaskRunFailed(c.Result), c.Failed) << c.Result;
        if (c.Text) {
            EXPECT_EQ(TaskResultText(c.Result), c.Text);
        }
    }
    // Long texts come in lines of at most 50 characters.
    for (const QString& line : TaskResultText(static_cast<qint32>(0x80070002u)).split(u'\n'))
        EXPECT_LE(line.size(), 50) << line.toStdString();
}

TEST(SchedTaskListTest, TimesThatAreNoDatesSortFirst)
{
    // Compared as plain text, "Not yet run" would come after "2024-03-04 08:30", since N sorts
    // behind digits, and "B" would come before "a". The expected order therefore needs a date
    // comparison for columns 2 and 3 and one without case for names.
    TSchedTaskRow never{0, "a", TWinTaskStatus::tsReady, "Ready", "Not yet run", "", 0};
    TSchedTaskRow ran{1, "B", TWinTaskStatus::tsReady, "ready", "2024-03-04 08:30", "2024-03-05 08:30", 0};
    EXPECT_LT(TSchedTaskList::Compare(never, ran, 2), 0);
    EXPECT_LT(TSchedTaskList::Compare(never, ran, 3), 0);
    // Swapping the rows has to swap the sign, otherwise a sort would have no consistent order.
    EXPECT_GT(TSchedTaskList::Compare(ran, never, 2), 0);
    // Names and states ignore case.
    EXPECT_LT(TSchedTaskList::Compare(never, ran, 0), 0);
    EXPECT_EQ(TSchedTaskList::Compare(never, ran, 1), 0);
}

TEST_F(SelectSchedTaskDialogTest, WithoutTasksOfTheProgramNothingIsShown)
{
    Store("Starter", Program("QvStarter"));
    TSelectSchedTaskDialog dialog;
    int task = 5, trigger = 5;
    // With no task of the program to list, Execute returns mrNo at once. The single stored task
    // belongs to the other program and does not count.
    EXPECT_EQ(dialog.Execute("QvMail", *FScheduler, "QvMail", task, trigger), mrNo);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SelectSchedTaskDialogTest, ListsTheProgramsTasksWithStateTimesAndDetails)
{
    Store("Mail daily", Program("QvMail"));
    Store("Starter", Program("QvStarter"));
    // Kinds 9, 0 and 8 are the log-in, wake-up and start-up triggers. They have no date to compute
    // a next run from, so the list shows the event instead.
    Store("Mail logon", Program("QvMail"), MakeTrigger(9, ""));
    Store("Mail wake", Program("QvMail"), MakeTrigger(0, ""));
    Store("Mail start-up", Program("QvMail"), MakeTrigger(8, ""));
    TSelectSchedTaskDialog dialog;
    // Five tasks are stored and four counted, as "Starter" runs another program.
    ASSERT_EQ(dialog.Setup("Daily mail", *FScheduler, "QvMail"), 4);

    EXPECT_EQ(dialog.windowTitle(), "Select Scheduled Task (Daily mail)");
    // The rows come sorted by name, not in the order of storing: "Mail start-up" was saved last
    // and stands third.
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList({"Mail daily", "Mail logon", "Mail start-up", "Mail wake"}));
    EXPECT_EQ(Column(dialog.lvTasks, 1), QStringList({"Ready", "Ready", "Ready", "Ready"}));
    EXPECT_EQ(Column(dialog.lvTasks, 2), QStringList({"Not yet run", "Not yet run", "Not yet run", "Not yet run"}));
    // Run times show the locale's date form.
    EXPECT_EQ(Column(dialog.lvTasks, 3),
              QStringList({LocaleDateText(QDate(2024, 3, 5)) + " 08:30:00", "on log in", "on startup", "on wake up"}));

    EXPECT_EQ(Current(dialog), "Mail daily");
    EXPECT_EQ(dialog.gbDetails->title(), "Properties of task: Mail daily");
    EXPECT_EQ(FullText(dialog.edApplication), Program("QvMail"));
    EXPECT_EQ(FullText(dialog.edParameters), "/force \"Profile 1\"");
    EXPECT_EQ(FullText(dialog.edWorkDir), FDir.path());
    EXPECT_EQ(FullText(dialog.edComment), "Mail of Mail daily");
    EXPECT_EQ(FullText(dialog.edCreator), "tester");
    // A shortened field shows the start and end of its text.
    EXPECT_TRUE(dialog.edApplication->text().contains(QChar(0x2026)));
    // Section 1 is everything behind the first ellipsis, so the shortened text has to finish with
    // the real end of the path.
    EXPECT_TRUE(Program("QvMail").endsWith(dialog.edApplication->text().section(QChar(0x2026), 1)));
    ASSERT_EQ(dialog.lbTriggers->count(), 1);
    // The text counts triggers from 1, while rows and the index from Collect count from 0.
    EXPECT_EQ(dialog.lbTriggers->item(0)->text(), "1: At 08:30 every day");
    // The dialog is not shown in this test, so isVisible would be false for every control.
    // isVisibleTo tells whether the label would appear along with the dialog.
    EXPECT_FALSE(dialog.laMissing->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.laProblems->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.tsStatus->isChecked());
    EXPECT_TRUE(dialog.btbRun->isEnabled());
    EXPECT_EQ(dialog.btbRun->toolTip(), "Run task");
}

TEST_F(SelectSchedTaskDialogTest, WithoutTheSystemsSchedulerTasksAreListedAndSwitchedButNotStarted)
{
    // From here on FBackend is a backend that reports no connection; the store is the same one.
    Connect(false);
    const QString id = Store("Mail daily", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 1);
    EXPECT_EQ(Column(dialog.lvTasks, 1), QStringList{"Will not run: no systemd user manager"});
    EXPECT_EQ(Column(dialog.lvTasks, 3), QStringList{""});
    EXPECT_FALSE(dialog.btbRun->isEnabled());
    // Drawn as disabled too: nothing of it darker than the text of a disabled button.
    EXPECT_GE(DarkestLightness(*dialog.btbRun),
              dialog.palette().color(QPalette::Disabled, QPalette::ButtonText).lightness() - 8);
    ASSERT_TRUE(dialog.tsStatus->isEnabled());

    // Switching a task off needs no connection: the new state goes to the store, as the loaded
    // copy below shows.
    dialog.tsStatus->click();
    EXPECT_EQ(Column(dialog.lvTasks, 1), QStringList{"Disabled"});
    TStoredTask stored;
    QString error;
    ASSERT_EQ(FScheduler->Store().Load(id, stored, error), 0);
    EXPECT_FALSE(stored.Enabled);
    EXPECT_TRUE(FBackend->Calls.isEmpty());
}

TEST_F(SelectSchedTaskDialogTest, DamagedAndForeignFilesAreNamedAndLeftAsTheyAre)
{
    Store("Mail daily", Program("QvMail"));
    const QString damaged = FDir.filePath("store/broken.task");
    const QString foreign = FDir.filePath("store/other.task");
    // One file breaks off in the middle of its JSON, the other is complete JSON with a different
    // format value. Both have to be named without being counted as tasks.
    for (const auto& [file, bytes] :
         {std::pair{damaged, QByteArray("{\"format\": ")}, std::pair{foreign, QByteArray("{\"format\": \"else\"}")}}) {
        // Closed at the end of each pass, so the bytes are on disk before Setup reads the folder.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 1);
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList{"Mail daily"});
    EXPECT_TRUE(dialog.laProblems->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.laProblems->text().contains(damaged)) << dialog.laProblems->text().toStdString();
    EXPECT_TRUE(dialog.laProblems->text().contains(foreign));
    QFile in(damaged);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "{\"format\": ");
}

TEST_F(SelectSchedTaskDialogTest, ATaskWhoseProgramIsGoneIsListedAndNotStarted)
{
    // The folder "old" does not exist, but the file name is still QvMail, so the task counts as
    // one of the program's.
    Store("Gone", FDir.filePath("old/QvMail"));
    Store("Here", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    // The first row is selected after Setup, and "Gone" sorts before "Here".
    EXPECT_EQ(Current(dialog), "Gone");
    EXPECT_TRUE(dialog.laMissing->isVisibleTo(&dialog));

    MessageBoxScript script({mrYes});
    dialog.RunClick();
    // A single box means that the error came in place of the question whether to run, not after
    // it.
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].DlgType, mdtError);
    EXPECT_TRUE(script.Texts()[0].contains(FDir.filePath("old/QvMail")));
    EXPECT_TRUE(FBackend->Calls.isEmpty());
    EXPECT_EQ(dialog.lvTasks->topLevelItemCount(), 2);
}

TEST_F(SelectSchedTaskDialogTest, RunAndStopAskAndGoThroughTheScheduler)
{
    const QString id = Store("Mail daily", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 1);
    {
        // Each step has a script of its own, so Texts holds just the boxes of that step.
        MessageBoxScript script({mrNo});
        dialog.RunClick();
        EXPECT_EQ(script.Texts(), QStringList{"Run selected task?"});
        EXPECT_TRUE(FBackend->Calls.isEmpty());
    }
    {
        MessageBoxScript script({mrYes});
        dialog.RunClick();
        EXPECT_EQ(FBackend->Calls, QStringList{"run " + id});
    }
    // The state changes behind the dialog's back, and the list learns of it with the next tick.
    // The same button then stops the task instead of running it.
    FBackend->States[id] = TBackendTaskState::Running;
    dialog.UpdateTick();
    EXPECT_EQ(Column(dialog.lvTasks, 1), QStringList{"Running"});
    EXPECT_EQ(dialog.btbRun->toolTip(), "Stop task");
    EXPECT_FALSE(dialog.tsStatus->isEnabled());
    {
        FBackend->Failure = static_cast<qint32>(0x80070005u);
        MessageBoxScript script({mrYes});
        dialog.RunClick();
        // The question is followed by a second box with the text the backend filled in, and the
        // refused stop is still in Calls.
        EXPECT_EQ(script.Texts(), QStringList({"Stop selected task?", "The manager refused."}));
        EXPECT_EQ(FBackend->Calls.last(), "stop " + id);
    }
}

TEST_F(SelectSchedTaskDialogTest, ATaskStaysSelectedThroughSortingAndReloads)
{
    const QString a = Store("Alpha", Program("QvMail"));
    const QString b = Store("beta", Program("QvMail"));
    Store("Gamma", Program("QvMail"));
    // One state has to differ, or sorting by status would leave nothing to see.
    FBackend->States[a] = TBackendTaskState::Queued;
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 3);
    dialog.lvTasks->setCurrentItem(dialog.lvTasks->topLevelItem(1));
    EXPECT_EQ(Current(dialog), "beta");

    // A new sort by status starts descending, the same column again ascending, by name ascending.
    dialog.SortClick(1);
    EXPECT_EQ(Column(dialog.lvTasks, 1), QStringList({"Ready", "Ready", "Queued"}));
    EXPECT_EQ(dialog.lvTasks->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    dialog.SortClick(1);
    // Ascending puts "Queued" before "Ready", and Alpha is the queued task.
    EXPECT_EQ(Column(dialog.lvTasks, 0).first(), "Alpha");
    dialog.SortClick(0);
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList({"Alpha", "beta", "Gamma"}));
    dialog.SortClick(0);
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList({"Gamma", "beta", "Alpha"}));

    // A state that changes outside reloads the list in the same order with the same task selected.
    FBackend->States[b] = TBackendTaskState::Running;
    dialog.UpdateTick();
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList({"Gamma", "beta", "Alpha"}));
    EXPECT_EQ(Current(dialog), "beta");
    EXPECT_EQ(dialog.gbDetails->title(), "Properties of task: beta");
    EXPECT_EQ(dialog.btbRun->toolTip(), "Stop task");
    // Values that Collect cannot give here, so they show whether it wrote anything.
    int task = -1, trigger = -5;
    EXPECT_EQ(dialog.Collect(mrOK, task, trigger), mrOK);
    // The number is the task's place in the scheduler's folder, not its row: with names descending
    // the rows run the other way.
    EXPECT_EQ(task, FScheduler->TaskFolder()->IndexOfTask("beta"));
}

TEST_F(SelectSchedTaskDialogTest, DeletingATaskMeansNothingToEdit)
{
    Store("Alpha", Program("QvMail"));
    Store("Beta", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    {
        MessageBoxScript script({mrYes});
        dialog.DeleteClick();
        EXPECT_EQ(script.Texts(), QStringList{"Delete selected task?"});
    }
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList{"Beta"});
    EXPECT_EQ(FScheduler->TaskFolder()->IndexOfTask("Alpha"), -1);
    int task = -1, trigger = -1;
    // After a deletion OK no longer means "edit this task": Collect turns mrOK into mrYes. The
    // index is still filled in, and Beta has moved up to 0.
    EXPECT_EQ(dialog.Collect(mrOK, task, trigger), mrYes);
    EXPECT_EQ(task, 0);

    // The last one closes the dialog.
    MessageBoxScript script({mrYes});
    dialog.DeleteClick();
    EXPECT_EQ(dialog.result(), mrYes);
    EXPECT_EQ(dialog.lvTasks->topLevelItemCount(), 0);
}

TEST_F(SelectSchedTaskDialogTest, AFailedDeleteIsReportedAndTheListKept)
{
    const QString alpha = Store("Alpha", Program("QvMail"));
    Store("Beta", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    // Another program deleted the task meanwhile.
    ASSERT_TRUE(QFile::remove(FDir.filePath("store/" + alpha + ".task")));
    MessageBoxScript script({mrYes});
    dialog.DeleteClick();
    // The first box is the question, the second the error.
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].DlgType, mdtError);
    EXPECT_FALSE(script.Texts()[1].isEmpty());
    EXPECT_EQ(Column(dialog.lvTasks, 0), QStringList({"Alpha", "Beta"}));
    // A delete that failed must not count as a change, since nothing was removed.
    EXPECT_FALSE(dialog.Changed());
}

TEST_F(SelectSchedTaskDialogTest, OkGivesTheTaskAndTheChosenTrigger)
{
    // A null trigger stores a task without any, for which Collect has to give -1 as the trigger.
    Store("No trigger", Program("QvMail"), nullptr);
    const QString id = Store("Two triggers", Program("QvMail"));
    {
        TStoredTask stored;
        QString error;
        ASSERT_EQ(FScheduler->Store().Load(id, stored, error), 0);
        stored.Definition.Triggers.push_back(MakeTrigger(9, ""));
        TStoredTask saved;
        // Saving under the same name replaces the definition: Setup below still finds two tasks,
        // not three.
        ASSERT_EQ(FScheduler->Store().Save("\\", stored.Name, stored.Definition, saved, error), 0);
    }
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    int task = -5, trigger = -5;
    EXPECT_EQ(dialog.Collect(mrOK, task, trigger), mrOK);
    EXPECT_EQ(task, 0);
    EXPECT_EQ(trigger, -1);

    dialog.lvTasks->setCurrentItem(dialog.lvTasks->topLevelItem(1));
    EXPECT_EQ(dialog.Collect(mrOK, task, trigger), mrOK);
    // Selecting a task also selects its first trigger, so index 0 comes back before any trigger
    // was chosen.
    EXPECT_EQ(trigger, 0);
    dialog.lbTriggers->setCurrentRow(1);
    EXPECT_EQ(dialog.Collect(mrOK, task, trigger), mrOK);
    EXPECT_EQ(task, 1);
    EXPECT_EQ(trigger, 1);
    // Reset to a value no trigger has, to show that Cancel leaves the caller's number alone.
    trigger = -5;
    EXPECT_EQ(dialog.Collect(mrCancel, task, trigger), mrCancel);
    EXPECT_EQ(trigger, -5);

    // Edit without a task asks; Yes keeps the dialog open.
    dialog.lvTasks->setCurrentItem(nullptr);
    EXPECT_EQ(dialog.SelectedTaskIndex(), -1);
    MessageBoxScript script({mrYes});
    dialog.EditClick();
    EXPECT_EQ(script.Texts(), QStringList{"No task selected - rectify?"});
    // Still 0, the result of a dialog that was neither accepted nor rejected.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.Collect(mrOK, task, trigger), mrYes);
}

TEST_F(SelectSchedTaskDialogTest, AFailedLastRunShowsItsResult)
{
    const QString failed = Store("Failed", Program("QvMail"));
    const QString fine = Store("Fine", Program("QvMail"));
    QString error;
    // Exit code 3 counts as failed and 0 as fine. Both runs are recorded at the fake clock's noon,
    // which the last run column shows.
    ASSERT_EQ(FScheduler->Store().RecordRun(failed, FClock.currentDateTime(), 3, error), 0);
    ASSERT_EQ(FScheduler->Store().RecordRun(fine, FClock.currentDateTime(), 0, error), 0);
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    const QTreeWidgetItem* first = dialog.lvTasks->topLevelItem(0);
    const QTreeWidgetItem* second = dialog.lvTasks->topLevelItem(1);
    EXPECT_EQ(first->toolTip(1), "The program ended with exit code 3.");
    EXPECT_FALSE(first->icon(1).isNull());
    EXPECT_TRUE(second->toolTip(1).isEmpty());
    EXPECT_EQ(first->text(2), LocaleDateText(QDate(2024, 3, 4)) + " 12:00:00");
}

TEST_F(SelectSchedTaskDialogTest, EveryButtonAnswersAndNothingIsCutOff)
{
    Store("Mail daily", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 1);
    dialog.show();
    // The names are joined into one string, so a failure prints which controls are meant; an empty
    // string means none.
    EXPECT_EQ(UnconnectedControls(dialog).join(u' ').toStdString(), "");
    EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
    // The timer starts with showing and stops with hiding, so a hidden dialog does not keep
    // polling the scheduler.
    EXPECT_TRUE(dialog.tmUpdate->isActive());
    dialog.hide();
    EXPECT_FALSE(dialog.tmUpdate->isActive());
}

// Answers Yes and notes whether the dialog's update timer ran meanwhile.
class TTimerWatch : public MessageBoxHandler
{
public:
    explicit TTimerWatch(const QTimer* Timer) : FTimer(Timer) {}
    TModalResult Answer(const TMsgBox&) override
    {
        // Once true it stays true, so one check at the end covers all the questions asked.
        RanWhileAsking = RanWhileAsking || FTimer->isActive();
        return mrYes;
    }
    bool RanWhileAsking = false;

private:
    const QTimer* FTimer;
    // Initialized after RanWhileAsking and FTimer, so both are ready before a box can reach
    // Answer.
    TScopedInstall<MessageBox> FInstall{this};
};

TEST_F(SelectSchedTaskDialogTest, TheUpdateTimerWaitsWhileAnActionAsks)
{
    Store("Alpha", Program("QvMail"));
    Store("Beta", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    dialog.show();
    ASSERT_TRUE(dialog.tmUpdate->isActive());
    TTimerWatch watch(dialog.tmUpdate);
    // Running and deleting both ask and both get Yes. One task is left after that, so the dialog
    // is still open and the timer must be going again.
    dialog.RunClick();
    dialog.DeleteClick();
    EXPECT_FALSE(watch.RanWhileAsking);
    EXPECT_TRUE(dialog.tmUpdate->isActive());
    // Deleting the last task closes the dialog, and the timer stays off.
    dialog.DeleteClick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.tmUpdate->isActive());
}

TEST_F(SelectSchedTaskDialogTest, F11NamesAFieldWithoutHintByItsLabel)
{
    Store("Mail daily", Program("QvMail"));
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 1);
    dialog.show();
    // Wide enough for the creator's name to fit. A shortened field would have its full text as a
    // hint, and F11 would have that to show instead of the label.
    dialog.resize(2000, dialog.height());
    dialog.edCreator->setFocus();
    MessageBoxScript script;
    QTest::keyClick(&dialog, Qt::Key_F11);
    EXPECT_EQ(script.Texts(), QStringList{"Creator:"});
}

TEST_F(SelectSchedTaskDialogTest, NothingIsCutOffAtTheSmallestSizeWithEveryNoteShown)
{
    // Sets up both notes at once: "Gone" sorts first and is selected, which shows the missing
    // program note, and the broken file shows the problem note.
    Store("Mail daily of the profile Default", Program("QvMail"));
    Store("Gone", FDir.filePath("old/QvMail"));
    QFile out(FDir.filePath("store/broken.task"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("{");
    // Closed by hand, because the file object lives on to the end of the test and its buffered
    // byte has to be on disk before Setup.
    out.close();
    TSelectSchedTaskDialog dialog;
    ASSERT_EQ(dialog.Setup("Mail", *FScheduler, "QvMail"), 2);
    dialog.show();
    dialog.resize(dialog.minimumSizeHint());
    ASSERT_TRUE(dialog.laMissing->isVisible());
    ASSERT_TRUE(dialog.laProblems->isVisible());
    EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
    // The name column keeps a usable width.
    EXPECT_GE(dialog.lvTasks->columnWidth(0), 100);
}
