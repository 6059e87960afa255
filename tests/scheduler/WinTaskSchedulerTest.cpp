/*
 * Checks the task scheduler on top of its file store, with the service manager replaced by a
 * backend that only notes its calls. The fixture gives each test a fresh directory, a clock fixed
 * at noon on 4 March 2024 and an opened scheduler; tests then register tasks in the current folder
 * and look at the list, the store and the recorded calls. Expected run times and counts all follow
 * from that fixed clock. The tests at the end leave the fixture out and choose the backend through
 * environment variables.
 */
#include "scheduler/WinTaskScheduler.h"

#include "platform/ProcessInfo.h"
#include "scheduler/TaskTime.h"
#include "tests/fakes/FakeClock.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A backend that records what it is asked and answers with a state the test sets.
class TRecordingBackend : public TTaskBackend
{
public:
    bool Connected() const override { return true; }
    qint32 Apply(const TStoredTask& Task, QString&) override
    {
        // The enabled state ends the entry as 1 or 0, so a task being switched off can be told
        // from a first registration.
        Calls << QStringLiteral("apply %1 %2").arg(Task.Name).arg(Task.Enabled);
        return 0;
    }
    qint32 Remove(const QString& Id, QString&) override
    {
        Calls << QStringLiteral("remove ") + Id;
        return 0;
    }
    qint32 Run(const QString& Id, QString&) override
    {
        Calls << QStringLiteral("run ") + Id;
        return 0;
    }
    qint32 Stop(const QString& Id, QString&) override
    {
        Calls << QStringLiteral("stop ") + Id;
        return 0;
    }
    // One answer for all tasks, and not recorded, so the list of calls holds only requests that
    // change or start something.
    TBackendTaskState State(const QString&) override { return State_; }
    bool Applied(const QString&) const override { return true; }

    QStringList Calls;
    // Public, so a test can set it between two queries.
    TBackendTaskState State_ = TBackendTaskState::Ready;
};

class WinTaskSchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<TRecordingBackend>();
        // The scheduler takes ownership in the next line. This plain pointer is taken before the
        // move and stays usable only as long as FScheduler lives.
        FBackend = backend.get();
        FScheduler = std::make_unique<TWinTaskScheduler>(std::move(backend), TTaskStore(FDir.path()));
        // Opens the store; a fixture whose scheduler does not open ends the test here.
        ASSERT_EQ(FScheduler->Init(), 0);
    }
    // Asks for the folder on every call, because SetPath makes another one current; a reference
    // kept across it would not follow.
    TWinTaskFolder& Folder() { return *FScheduler->TaskFolder(); }

    // A new task that starts /bin/true daily.
    std::unique_ptr<TWinTask> NewTask()
    {
        // The new trigger starts at the present moment of the clock, as the expected next run one
        // day later shows. Tests that need an earlier end must therefore move the start first.
        auto task = FScheduler->NewTask();
        task->NewAction(TWinTaskActionType::taExec)->SetPath(QStringLiteral("/bin/true"));
        task->NewTrigger(TWinTaskTriggerType::ttDaily);
        return task;
    }

    // Members are destroyed in reverse order, so the scheduler goes first, while its directory and
    // the clock still exist.
    TFakeClock FClock{2024, 3, 4, 12, 0};
    QTemporaryDir FDir;
    TRecordingBackend* FBackend = nullptr;
    std::unique_ptr<TWinTaskScheduler> FScheduler;
};

TEST_F(WinTaskSchedulerTest, RegistersListsAndFindsTasksIgnoringCase)
{
    EXPECT_EQ(Folder().FolderName(), QString());
    EXPECT_EQ(Folder().FolderPath(), QStringLiteral("\\"));
    auto task = NewTask();
    task->SetUserData(QStringLiteral("Qv-Mail-Profile"));
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Mail backup"), *task, QStringLiteral("someone"),
                                    QStringLiteral("secret")),
              0);
    // The result is the place in the list sorted by name. "Another" gets 0 and pushes "Mail
    // backup" to 1, where the next lines look for it.
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Another"), *NewTask(), {}, {}), 0);
    ASSERT_EQ(Folder().TaskCount(), 2);
    EXPECT_EQ(Folder().IndexOfTask(QStringLiteral("MAIL BACKUP")), 1);
    TWinRegisteredTask* t = Folder().GetTask(1);
    EXPECT_EQ(t->TaskIndex(), 1);
    EXPECT_EQ(t->Definition().UserData(), QStringLiteral("Qv-Mail-Profile"));
    EXPECT_EQ(t->Path(), QStringLiteral("\\Mail backup"));
    EXPECT_EQ(t->Definition().TriggerCount(), 1);
    EXPECT_EQ(t->LastResult(), TaskHasNotRun);
    EXPECT_EQ(t->LastRunTimeAsString(), QString());
    // The trigger started at noon, which is exactly now. The next run lies strictly after the
    // present moment, so it is tomorrow's.
    EXPECT_EQ(t->NextRunTime(), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    EXPECT_EQ(t->Status(), TWinTaskStatus::tsReady);
    EXPECT_EQ(t->StatusAsString(), QStringLiteral("Ready"));

    // The password never reaches the store.
    QFile file(FDir.path() + u'/' + t->Id() + QStringLiteral(".task"));
    // The store names each file after the task's id, so the test can open it directly and search
    // the raw bytes.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret"));

    EXPECT_EQ(t->Run(), 0);
    EXPECT_EQ(t->SetEnabled(false), 0);
    EXPECT_EQ(t->Status(), TWinTaskStatus::tsDisabled);
    EXPECT_FALSE(t->NextRunTime().isValid());
    // Switching off hands the task to the backend again with 0 at the end; it is not removed.
    // Setting up the tasks and running one account for the other three entries.
    EXPECT_EQ(FBackend->Calls.join(u'|'), QStringLiteral("apply Mail backup 1|apply Another 1|run %1|apply Mail "
                                                         "backup 0")
                                              .arg(t->Id()));

    // Registering an existing name (another case) replaces that task.
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("mail BACKUP"), *NewTask(), {}, {}), 1);
    EXPECT_EQ(Folder().TaskCount(), 2);
    EXPECT_TRUE(Folder().DeleteTask(QStringLiteral("MAIL backup")));
    EXPECT_EQ(Folder().TaskCount(), 1);
    // The name is gone by now, so the second deletion fails, and the folder keeps the code and
    // message of that failure.
    EXPECT_FALSE(Folder().DeleteTask(QStringLiteral("Mail backup")));
    EXPECT_EQ(Folder().ErrorCode(), 0x80070002u);
    EXPECT_FALSE(Folder().ErrorMessage().isEmpty());
}

// The starts of the schedule that did not come since the last run, or since the task was registered; none while
// the task runs or is switched off.
TEST_F(WinTaskSchedulerTest, CountsTheMissedRuns)
{
    // Written straight to the store, because the test needs a registration date in the past and a
    // copy without one.
    TTaskData daily = MakeTask(QStringLiteral("/bin/true"), {}, MakeTrigger(2, "2024-03-01T08:00:00"));
    daily.Date = QStringLiteral("2024-02-28T10:00:00");
    TStoredTask saved;
    QString error;
    ASSERT_EQ(FScheduler->Store().Save(QStringLiteral("\\"), QStringLiteral("Daily"), daily, saved, error), 0);
    daily.Date.clear();
    TStoredTask undated;
    ASSERT_EQ(FScheduler->Store().Save(QStringLiteral("\\"), QStringLiteral("Undated"), daily, undated, error), 0);
    // The store and the backend are changed behind the folder's back, so it is refreshed and the
    // task looked up anew before each count.
    const auto missed = [&](const QString& Name) {
        FScheduler->Refresh();
        return Folder().GetTask(Folder().IndexOfTask(Name))->NumberOfMissedRuns();
    };
    // From the 1st to the 4th at 12:00, four starts at 8:00.
    EXPECT_EQ(missed(QStringLiteral("Daily")), 4);
    // With neither a run nor a registration date there is no moment to count from, so nothing is
    // reported as missed.
    EXPECT_EQ(missed(QStringLiteral("Undated")), 0);
    // The run came five seconds after the start at 8:00 on the 3rd and covers it. Only the start
    // on the 4th is left.
    ASSERT_EQ(FScheduler->Store().RecordRun(saved.Id, QDateTime(QDate(2024, 3, 3), QTime(8, 0, 5)), 0, error), 0);
    EXPECT_EQ(missed(QStringLiteral("Daily")), 1);
    FBackend->State_ = TBackendTaskState::Running;
    EXPECT_EQ(missed(QStringLiteral("Daily")), 0);
    // Back to ready, so that the last zero comes from the task being switched off and not from it
    // running.
    FBackend->State_ = TBackendTaskState::Ready;
    ASSERT_EQ(FScheduler->Store().SetEnabled(saved.Id, false, error), 0);
    EXPECT_EQ(missed(QStringLiteral("Daily")), 0);
}

TEST_F(WinTaskSchedulerTest, RefusesWhatCannotRunHere)
{
    struct Case
    {
        const char* Name;
        // A std::function, since the lambdas made by addTrigger carry a trigger type and cannot
        // become plain function pointers.
        std::function<void(TWinTask&)> Change;
        const char* User;
        quint32 Code;
    };
    // The type is captured by value because the returned lambda outlives this call.
    const auto addTrigger = [](TWinTaskTriggerType Type) { return [Type](TWinTask& t) { t.NewTrigger(Type); }; };
    // NewTask already supplies a program and a valid daily trigger, so one bad part has to be
    // enough to refuse the whole task. Accounts and privileges share one code, wrong or absent
    // values another, and kinds of trigger or action that are not supported a third. A path of
    // just two quotes counts as no program.
    const Case cases[] = {
        {"another account", [](TWinTask& t) { t.SetLogonType(TLogonType::ltPassword); }, "HOST\\someone-else",
         0x8007052F},
        {"a service account", [](TWinTask& t) { t.SetLogonType(TLogonType::ltService); }, "", 0x8007052F},
        {"highest privileges", [](TWinTask& t) { t.SetHighestRunLevel(true); }, "", 0x8007052F},
        {"waking the computer", [](TWinTask& t) { t.Settings().SetWakeToRun(true); }, "", 0x80070057},
        {"a wake-up event", addTrigger(TWinTaskTriggerType::ttEvent), "", 0x80070032},
        {"on idle", addTrigger(TWinTaskTriggerType::ttIdle), "", 0x80070032},
        {"another user's log-on",
         [](TWinTask& t) { t.NewTrigger(TWinTaskTriggerType::ttLogon)->SetLogonUserId(QStringLiteral("x\\other")); },
         "", 0x8007052F},
        {"weekly without days", addTrigger(TWinTaskTriggerType::ttWeekly), "", 0x80070057},
        {"monthly without months", addTrigger(TWinTaskTriggerType::ttMonthly), "", 0x80070057},
        {"ending before it starts",
         [](TWinTask& t) { t.GetTrigger(0)->SetEndTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0))); }, "", 0x80070057},
        {"no start", [](TWinTask& t) { t.GetTrigger(0)->SetStartTime(QDateTime()); }, "", 0x80070057},
        {"a message action", [](TWinTask& t) { t.NewAction(TWinTaskActionType::taMessage); }, "", 0x80070032},
        {"no program", [](TWinTask& t) { t.GetAction(0)->SetPath(QStringLiteral("\"\"")); }, "", 0x80070057},
    };
    for (const Case& c : cases) {
        auto task = NewTask();
        c.Change(*task);
        // -1 is never a place in the list, so it marks the failure; the folder then holds the
        // reason as code and text.
        EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Refused"), *task, QString::fromUtf8(c.User), {}), -1) << c.Name;
        EXPECT_EQ(Folder().ErrorCode(), c.Code) << c.Name;
        EXPECT_FALSE(Folder().ErrorMessage().isEmpty()) << c.Name;
    }
    // A refusal must leave nothing behind, however many attempts went before.
    EXPECT_EQ(Folder().TaskCount(), 0);

    // The logged-on user by name, with or without the host, is this account; log-on and start-up triggers run.
    auto own = NewTask();
    // The same log-on type that was refused above for another account; here the name decides.
    own->SetLogonType(TLogonType::ltPassword);
    own->NewTrigger(TWinTaskTriggerType::ttLogon);
    own->NewTrigger(TWinTaskTriggerType::ttBoot);
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Own"), *own, QStringLiteral("HOST\\") + ProcessInfo::UserName(),
                                    QStringLiteral("pw")),
              0)
        << Folder().ErrorMessage().toStdString();
}

TEST_F(WinTaskSchedulerTest, HiddenTasksAndUnreadableFilesAreNotListed)
{
    auto hidden = NewTask();
    hidden->Settings().SetHidden(true);
    // The result is a place among the listed tasks, and a hidden task has none, so -1 comes back.
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Hidden"), *hidden, {}, {}), -1);
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Shown"), *NewTask(), {}, {}), 0);
    // Named like a task's file, with an id and the same ending, so that the listing picks it up
    // and has to cope with its content.
    QFile damaged(FDir.path() + QStringLiteral("/0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.task"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not json");
    damaged.close();
    // One damaged file does not fail the refresh. It is left out of the tasks and reported through
    // SkippedFiles instead.
    EXPECT_EQ(Folder().Refresh(), 0);
    EXPECT_EQ(Folder().TaskCount(), 1);
    EXPECT_EQ(Folder().IndexOfTask(QStringLiteral("Hidden")), -1);
    ASSERT_EQ(Folder().SkippedFiles().size(), 1);
    EXPECT_TRUE(Folder().SkippedFiles().first().contains(QStringLiteral("is damaged")));
}

TEST_F(WinTaskSchedulerTest, SubFolders)
{
    EXPECT_EQ(Folder().CreateFolder(QStringLiteral("Suite")), 0);
    EXPECT_EQ(Folder().FolderCount(), 1);
    EXPECT_EQ(Folder().GetFolder(0)->Path(), QStringLiteral("\\Suite"));
    EXPECT_EQ(Folder().IndexOfFolder(QStringLiteral("SUITE")), 0);
    // Creating a folder that exists is an error, unlike registering a task under an existing name,
    // which replaces it.
    EXPECT_EQ(Folder().CreateFolder(QStringLiteral("Suite")), -1);
    EXPECT_EQ(FScheduler->SetPath(QStringLiteral("\\Suite")), 0);
    EXPECT_EQ(Folder().FolderName(), QStringLiteral("Suite"));
    EXPECT_EQ(Folder().RegisterTask(QStringLiteral("Inner"), *NewTask(), {}, {}), 0);
    EXPECT_EQ(Folder().GetTask(0)->Path(), QStringLiteral("\\Suite\\Inner"));
    EXPECT_EQ(FScheduler->SetPath(QStringLiteral("\\")), 0);
    // The root lists only its own tasks; the one just registered belongs to the subfolder.
    EXPECT_EQ(Folder().TaskCount(), 0);
    // The folder still holds a task, and deleting it is refused.
    EXPECT_FALSE(Folder().DeleteFolder(QStringLiteral("Suite")));
}

// An expired task whose deletion time passed while nothing ran (the computer was off at its timer) goes when the
// scheduler is opened next; one that is still to be deleted later, or never, stays.
TEST_F(WinTaskSchedulerTest, OpeningDeletesExpiredTasksWhoseDeletionTimePassed)
{
    struct Case
    {
        const char* Name;
        const char* End;
        int DeleteAfterHours; // -1: never
        bool Deleted;
    };
    // The clock stands at noon on 4 March. An end on 1 March plus 24 hours is 2 March, which has
    // passed; plus 168 hours it is 8 March, still to come. With 0 hours the last task would go at
    // its end, but that is only tomorrow.
    const Case cases[] = {
        {"deleted a day after its end", "2024-03-01T00:00:00", 24, true},
        {"deleted a week after its end", "2024-03-01T00:00:00", 168, false},
        {"kept", "2024-03-01T00:00:00", -1, false},
        {"not yet expired", "2024-03-05T00:00:00", 0, false},
    };
    for (const Case& c : cases) {
        auto task = NewTask();
        // Moved back to February because a new trigger starts at the clock's present time. With an
        // end on 1 March it would end before it starts, and registering would be refused.
        task->GetTrigger(0)->SetStartTime(QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        task->GetTrigger(0)->SetEndTime(IsoToDateTime(QString::fromLatin1(c.End)));
        task->Settings().SetDeleteExpiredTaskAfter(c.DeleteAfterHours);
        // The place returned depends on the names registered so far, so any value that is not
        // negative will do.
        ASSERT_GE(Folder().RegisterTask(QString::fromLatin1(c.Name), *task, {}, {}), 0) << c.Name;
    }
    // Drops the entries from registering, so that only what opening does is counted below.
    FBackend->Calls.clear();
    ASSERT_EQ(FScheduler->Init(), 0);
    for (const Case& c : cases)
        EXPECT_EQ(Folder().IndexOfTask(QString::fromLatin1(c.Name)) < 0, c.Deleted) << c.Name;
    // Exactly one removal reaches the backend, so the deleted task does not just vanish from the
    // list.
    EXPECT_EQ(FBackend->Calls.filter(QStringLiteral("remove ")).size(), 1);
}

// Without a systemd user manager the scheduler still works from the store and says it is not connected.
TEST(CreateTaskSchedulerTest, WithoutAManagerTheStoreStillWorks)
{
    QTemporaryDir dir;
    // Must be set before the scheduler is created, because the store's place is derived from it;
    // the task files then land in the temporary directory.
    TScopedEnvVar config("XDG_CONFIG_HOME", dir.path());
    TScopedEnvVar backend("QV_TASK_BACKEND", QStringLiteral("null"));
    std::unique_ptr<TWinTaskScheduler> scheduler;
    // The result reports the absent manager, but the scheduler is handed out all the same, so a
    // caller must not take this code for having no object.
    EXPECT_EQ(CreateTaskScheduler(scheduler), SchedServiceNotRunning);
    ASSERT_TRUE(scheduler);
    EXPECT_FALSE(scheduler->IsRunning());
    auto task = scheduler->NewTask();
    task->NewAction(TWinTaskActionType::taExec)->SetPath(QStringLiteral("/bin/true"));
    task->NewTrigger(TWinTaskTriggerType::ttDaily);
    // Registering succeeds without a manager, as the task only has to be stored. Running it below
    // needs one and fails with a message.
    EXPECT_EQ(scheduler->TaskFolder()->RegisterTask(QStringLiteral("Stored"), *task, {}, {}), 0);
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Quorvane6/tasks")).isDir());
    TWinRegisteredTask* t = scheduler->TaskFolder()->GetTask(0);
    EXPECT_EQ(t->Run(), SchedServiceNotRunning);
    EXPECT_FALSE(t->ErrorMessage().isEmpty());

    // A bus that is not there: the systemd backend is not connected and is not chosen.
    TScopedEnvVar noBackend("QV_TASK_BACKEND", std::nullopt);
    TScopedEnvVar bus("QV_SYSTEMD_BUS_ADDRESS", QStringLiteral("unix:path=") + dir.path() + QStringLiteral("/none"));
    std::unique_ptr<TWinTaskScheduler> second;
    EXPECT_EQ(CreateTaskScheduler(second), SchedServiceNotRunning);
    // The second scheduler reads the same directory, so the task stored through the first one is
    // there again.
    EXPECT_EQ(second->TaskFolder()->TaskCount(), 1);
}

// The note on a task saved that will not run names the true reason, on two lines: where tasks were turned off on
// purpose (the demo) it blames no missing user manager.
TEST(TaskNotScheduledTextTest, NamesWhyTheTaskWillNotRun)
{
    {
        // Kept in its own block, so that this setting ends before the next one for the same
        // variable begins.
        TScopedEnvVar backend("QV_TASK_BACKEND", std::nullopt);
        EXPECT_EQ(TaskNotScheduledText(QStringLiteral("T")).toStdString(),
                  "The scheduled task \"T\" is saved, but no systemd user manager answers here to run it.\r\n"
                  "It is kept, and runs on its schedule once a systemd user session runs it.");
    }
    TScopedEnvVar backend("QV_TASK_BACKEND", QStringLiteral("null"));
    EXPECT_EQ(TaskNotScheduledText(QStringLiteral("T")).toStdString(),
              "The scheduled task \"T\" is saved, but scheduled tasks are turned off here (QV_TASK_BACKEND=null).\r\n"
              "It is kept, and is never handed to a service manager to run.");
}

} // namespace
