#include "scheduler/SystemdBackend.h"

#include "scheduler/WinTaskScheduler.h"
#include "scheduler/WinTaskTriggers.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/UserManagerMock.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString TaskId = QStringLiteral("0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11");

TStoredTask StoredTask(TTaskData Definition)
{
    TStoredTask task;
    task.Id = TaskId;
    task.Name = QStringLiteral("Mail backup %x% $HOME \"quoted\" \\ ;");
    task.Definition = std::move(Definition);
    return task;
}

TEST(SystemdBackendTest, UnitsHoldOnlyTheIdAndTheTiming)
{
    auto weekly = MakeTrigger(3, "2024-03-04T08:30:00");
    weekly->DaysOfWeek = 0x22;
    weekly->RandomDelay = QStringLiteral("PT10M");
    auto logon = MakeTrigger(9, "");
    logon->Delay = QStringLiteral("PT30S");
    TTaskData def =
        MakeTask(QStringLiteral("/opt/Qv Mail/QvMail"), QStringLiteral("/force \"/ini:/x/%s$y\\\""), weekly);
    def.Triggers.push_back(logon);
    auto idle = MakeTrigger(6, "2024-03-04T08:30:00");
    idle->Enabled = false;
    def.Triggers.push_back(idle);
    def.RunIfMissed = true;
    const TStoredTask task = StoredTask(def);

    EXPECT_EQ(TSystemdTaskBackend::TimerText(task).toStdString(),
              "[Unit]\nDescription=Quorvane6 scheduled task 0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11\n\n[Timer]\n"
              "OnCalendar=Mon,Fri *-*-* 08:30:00\nPersistent=true\nRandomizedDelaySec=600\n"
              "AccuracySec=1s\nUnit=qv-task-0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.service\n\n[Install]\n"
              "WantedBy=timers.target\n");
    EXPECT_EQ(TSystemdTaskBackend::StartupTimerText(task).toStdString(),
              "[Unit]\nDescription=Quorvane6 scheduled task 0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11\n\n[Timer]\n"
              "OnStartupSec=30\nAccuracySec=1s\nUnit=qv-task-0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.service\n\n"
              "[Install]\nWantedBy=timers.target\n");
    const QString service = TSystemdTaskBackend::ServiceText(task, QStringLiteral("/opt/q v/%run$"));
    EXPECT_EQ(service.toStdString(),
              "[Unit]\nDescription=Quorvane6 scheduled task 0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11\n"
              "ConditionACPower=true\n\n[Service]\nType=exec\n"
              "ExecStart=\"/opt/q v/%%run$$\" run 0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11\n");
    // A task that may not be ended hard is asked to end when it is stopped, and never killed.
    TStoredTask gentle = task;
    gentle.Definition.AllowHardTerminate = false;
    EXPECT_TRUE(
        TSystemdTaskBackend::ServiceText(gentle, QStringLiteral("/r")).endsWith(QStringLiteral("\nSendSIGKILL=no\n")));
    // Nothing of the user's names, paths or arguments.
    for (const QString& text :
         {TSystemdTaskBackend::TimerText(task), TSystemdTaskBackend::StartupTimerText(task), service})
        for (const char* word : {"Mail backup", "QvMail", "/ini:", "HOME"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(word))) << word;

    // A task without timed triggers has no timer, one without log-on and start-up triggers no start-up timer.
    EXPECT_EQ(TSystemdTaskBackend::TimerText(StoredTask(MakeTask(QStringLiteral("/bin/true"), {}, nullptr))),
              QString());
    EXPECT_EQ(TSystemdTaskBackend::StartupTimerText(StoredTask(MakeTask(QStringLiteral("/bin/true"), {}))), QString());
}

// The timer of a task that is deleted once it expired also elapses at its deletion time, when the run helper deletes
// it; a task that never expires, or is kept, has no such elapse.
TEST(SystemdBackendTest, TheTimerElapsesWhenAnExpiredTaskIsToBeDeleted)
{
    auto once = MakeTrigger(1, "2030-01-02T03:04:05");
    once->EndBoundary = QStringLiteral("2030-01-02T04:00:00");
    TTaskData def = MakeTask(QStringLiteral("/bin/true"), {}, once);
    def.DeleteExpiredTaskAfter = QStringLiteral("P1DT30M");
    EXPECT_TRUE(TSystemdTaskBackend::TimerText(StoredTask(def))
                    .contains(QStringLiteral("\nOnCalendar=2030-01-02 03:04:05\nOnCalendar=2030-01-03 04:30:00\n")))
        << TSystemdTaskBackend::TimerText(StoredTask(def)).toStdString();
    def.DeleteExpiredTaskAfter.clear();
    EXPECT_EQ(TSystemdTaskBackend::TimerText(StoredTask(def)).count(QStringLiteral("OnCalendar=")), 1);
}

// The generated units are what systemd accepts: systemd-analyze verify reads them without a running manager.
TEST(SystemdBackendTest, GeneratedUnitsPassTheSystemsCheck)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (tool.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    QTemporaryDir dir;
    auto daily = MakeTrigger(2, "2024-03-04T08:30:00");
    daily->RandomDelay = QStringLiteral("PT1H");
    auto monthly = MakeTrigger(4, "2024-03-04T23:15:00");
    monthly->DaysOfMonth = 0x4001;
    monthly->RunOnLastDayOfMonth = true;
    monthly->MonthsOfYear = 0x41;
    auto byWeekday = MakeTrigger(5, "2024-03-04T06:00:00");
    byWeekday->DaysOfWeek = 0x7F;
    byWeekday->WeeksOfMonth = 0x5;
    byWeekday->RunOnLastWeekOfMonth = true;
    byWeekday->MonthsOfYear = 0xFFF;
    TTaskData def = MakeTask(QStringLiteral("/bin/true"), {}, daily);
    for (const auto& t :
         {monthly, byWeekday, MakeTrigger(1, "2030-01-02T03:04:05"), MakeTrigger(8, ""), MakeTrigger(9, "")})
        def.Triggers.push_back(t);
    def.RunIfMissed = true;

    TSystemdTaskBackend backend(dir.filePath(QStringLiteral("units")), QStringLiteral(QV_TASK_RUN_PATH));
    QString message;
    ASSERT_EQ(backend.Apply(StoredTask(def), message), 0) << message.toStdString();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    p.setProcessEnvironment(env);
    p.start(tool, {QStringLiteral("--user"), QStringLiteral("verify"),
                   dir.filePath(QStringLiteral("units/qv-task-%1.timer").arg(TaskId)),
                   dir.filePath(QStringLiteral("units/qv-task-%1-startup.timer").arg(TaskId)),
                   dir.filePath(QStringLiteral("units/qv-task-%1.service").arg(TaskId))});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // Warnings (an unknown or wrong key is only warned about) count as failures too.
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
}

// The run helper's path is the one outside text in a unit line: a path that would break the line, or that the system
// cannot start, is refused before anything is written, and a task registered meanwhile is not stored; the user is
// told why, with the control character shown.
TEST(SystemdBackendTest, RunHelperPathThatCannotStandInAUnitIsRefused)
{
    struct Case
    {
        QString Runner;
        std::optional<QString> Variable; // QV_TASK_RUNNER, for the default helper
        const char* Shown;
    };
    const Case cases[] = {
        {QStringLiteral("/opt/q\nv/qv-task-run"), {}, "\"/opt/q\\x0av/qv-task-run\" holds a control character"},
        {QString(), QStringLiteral("/opt/x\nExecStartPre=/bin/false"), "/opt/x\\x0aExecStartPre=/bin/false"},
        {QStringLiteral("/opt/tab\there/qv-task-run\r"), {}, "/opt/tab\\x09here/qv-task-run\\x0d"},
        {QStringLiteral("bin/qv-task-run"), {}, "\"bin/qv-task-run\" is not absolute"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString units = dir.filePath(QStringLiteral("units"));
        std::optional<TScopedEnvVar> variable;
        if (c.Variable)
            variable.emplace("QV_TASK_RUNNER", *c.Variable);
        TSystemdTaskBackend backend(units, c.Runner);
        QString message;
        EXPECT_EQ(backend.CanApply(message), static_cast<qint32>(0x8007007Bu)) << c.Shown;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Shown))) << message.toStdString();
        EXPECT_EQ(backend.Apply(StoredTask(MakeTask(QStringLiteral("/bin/true"), {})), message),
                  static_cast<qint32>(0x8007007Bu));
        EXPECT_FALSE(QFileInfo::exists(units)) << c.Shown;

        TWinTaskScheduler scheduler(std::make_unique<TSystemdTaskBackend>(units, c.Runner),
                                    TTaskStore(dir.filePath(QStringLiteral("store"))));
        scheduler.Init();
        auto task = scheduler.NewTask();
        task->NewAction(TWinTaskActionType::taExec)->SetPath(QStringLiteral("/bin/true"));
        task->NewTrigger(TWinTaskTriggerType::ttDaily);
        EXPECT_EQ(scheduler.TaskFolder()->RegisterTask(QStringLiteral("Nightly"), *task, {}, {}), -1);
        EXPECT_EQ(scheduler.TaskFolder()->ErrorCode(), 0x8007007Bu);
        EXPECT_TRUE(scheduler.TaskFolder()->ErrorMessage().contains(QString::fromUtf8(c.Shown)));
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("store"))).entryList({QStringLiteral("*.task")}), QStringList());
        EXPECT_FALSE(QFileInfo::exists(units)) << c.Shown;
    }
}

// An id that the store did not make names no unit file and reaches no unit line.
TEST(SystemdBackendTest, AnIdThatIsNoTaskIdIsRefused)
{
    QTemporaryDir dir;
    const QString units = dir.filePath(QStringLiteral("units"));
    ASSERT_TRUE(QDir().mkpath(units + QStringLiteral("/qv-task-x")));
    const QString victim = dir.filePath(QStringLiteral("victim.service"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TSystemdTaskBackend backend(units, QStringLiteral("/usr/bin/qv-task-run"));
    const QString path = QStringLiteral("x/../../victim");
    QString message;
    EXPECT_EQ(backend.Remove(path, message), static_cast<qint32>(0x80070057u));
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_FALSE(backend.Applied(path));

    TStoredTask task = StoredTask(MakeTask(QStringLiteral("/bin/true"), {}));
    task.Id += QStringLiteral("\nExecStartPre=/bin/false");
    EXPECT_EQ(backend.Apply(task, message), static_cast<qint32>(0x80070057u));
    EXPECT_TRUE(message.contains(QStringLiteral("\\x0aExecStartPre"))) << message.toStdString();
    EXPECT_EQ(QDir(units).entryList(QDir::Files), QStringList());
}

// The backend against a mock systemd user manager on a private bus, with the run helper as its services' program
// and a store in the configuration folder the services see.
class UserManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartUserManagerForTest(FManager, FUnits);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(
            FManager.SetEnvironment({QStringLiteral("XDG_CONFIG_HOME=") + FDir.filePath(QStringLiteral("config")),
                                     QStringLiteral("QV_FAKE_RECORD=") + FRecord}));
    }

    std::unique_ptr<TSystemdTaskBackend> Backend() const
    {
        return std::make_unique<TSystemdTaskBackend>(FUnits, QStringLiteral(QV_TASK_RUN_PATH));
    }
    TTaskStore Store() const { return TTaskStore(FDir.filePath(QStringLiteral("config/Quorvane6/tasks"))); }
    // A new task that starts the fake main program.
    static std::unique_ptr<TWinTask> NewTask(TWinTaskScheduler& Scheduler)
    {
        auto task = Scheduler.NewTask();
        task->NewAction(TWinTaskActionType::taExec)->SetPath(FakeMainProgramPath());
        return task;
    }
    QStringList UnitFiles() const { return QDir(FUnits).entryList(QDir::Files); }

    QTemporaryDir FDir;
    const QString FUnits = FDir.filePath(QStringLiteral("units"));
    const QString FRecord = FDir.filePath(QStringLiteral("record.txt"));
    TUserManagerMock FManager;
};

TEST_F(UserManagerTest, AppliesRunsStopsAndRemovesThroughTheManager)
{
    auto backend = Backend();
    ASSERT_TRUE(backend->Connected());
    ASSERT_TRUE(FManager.SetEnvironment({QStringLiteral("QV_FAKE_SLEEP_MS=20000")}));
    TStoredTask task;
    QString message;
    ASSERT_EQ(
        Store().Save(QStringLiteral("\\"), QStringLiteral("Daily"), MakeTask(FakeMainProgramPath(), {}), task, message),
        0);
    FManager.TakeCalls();
    ASSERT_EQ(backend->Apply(task, message), 0) << message.toStdString();
    EXPECT_EQ(FManager.TakeCalls(), QStringLiteral("Reload EnableUnitFiles RestartUnit"));
    EXPECT_TRUE(backend->Applied(task.Id));
    EXPECT_EQ(backend->State(task.Id), TBackendTaskState::Ready);

    EXPECT_EQ(backend->Run(task.Id, message), 0) << message.toStdString();
    EXPECT_EQ(FManager.TakeStarts().join(u'|'), TSystemdTaskBackend::UnitName(task.Id, "service") + " by hand");
    EXPECT_EQ(backend->State(task.Id), TBackendTaskState::Running);
    EXPECT_EQ(backend->Stop(task.Id, message), 0);
    EXPECT_EQ(backend->State(task.Id), TBackendTaskState::Ready);
    FManager.TakeCalls();

    // Disabled: the timer is stopped and disabled, the units stay.
    task.Enabled = false;
    EXPECT_EQ(backend->Apply(task, message), 0);
    EXPECT_EQ(FManager.TakeCalls(), QStringLiteral("StopUnit DisableUnitFiles Reload"));
    EXPECT_EQ(UnitFiles().size(), 2);

    EXPECT_EQ(backend->Remove(task.Id, message), 0);
    EXPECT_FALSE(backend->Applied(task.Id));
    EXPECT_EQ(UnitFiles(), QStringList());
    EXPECT_EQ(backend->State(task.Id), TBackendTaskState::Unknown);

    // A refusal of the manager comes back as a code and its text.
    EXPECT_NE(backend->Run(QStringLiteral("6f0e4c44-8a0b-4a39-8d36-0a3ad5b0b1f2"), message), 0);
    EXPECT_FALSE(message.isEmpty());
}

// A task that starts at log on or start-up runs when the user manager starts at the next log on, never when it is
// registered, edited or switched on: by then the time of its timer has passed, and a timer started after its time
// elapses at once.
TEST_F(UserManagerTest, LogOnAndStartUpTasksRunAtTheNextLogOnOnly)
{
    using TT = TWinTaskTriggerType;
    struct Case
    {
        const char* Name;
        std::vector<TT> Triggers;
    };
    const Case cases[] = {{"At log in", {TT::ttLogon}},
                          {"At startup", {TT::ttBoot}},
                          {"Daily and at log on", {TT::ttDaily, TT::ttLogon}}};
    TWinTaskScheduler scheduler(Backend(), Store());
    ASSERT_EQ(scheduler.Init(), 0);
    TWinTaskFolder& folder = *scheduler.TaskFolder();
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        auto task = NewTask(scheduler);
        for (const TT kind : c.Triggers)
            task->NewTrigger(kind);
        ASSERT_EQ(folder.RegisterTask(name, *task, {}, {}), 0) << folder.ErrorMessage().toStdString();
        task->GetAction(0)->SetArguments(QStringLiteral("/edited"));
        ASSERT_EQ(folder.RegisterTask(name, *task, {}, {}), 0) << folder.ErrorMessage().toStdString();
        TWinRegisteredTask& registered = *folder.GetTask(0);
        ASSERT_EQ(registered.SetEnabled(false), 0) << registered.ErrorMessage().toStdString();
        ASSERT_EQ(registered.SetEnabled(true), 0) << registered.ErrorMessage().toStdString();
        EXPECT_EQ(FManager.TakeStarts().join(u'|').toStdString(), "") << c.Name;

        const QString id = registered.Id();
        ASSERT_TRUE(FManager.LogOn());
        EXPECT_EQ(FManager.TakeStarts().join(u'|').toStdString(),
                  (TSystemdTaskBackend::UnitName(id, "service") + " by " + TSystemdTaskBackend::StartupTimerName(id))
                      .toStdString())
            << c.Name;
        ASSERT_TRUE(FManager.WaitForServices(60000));
        const auto record = ReadFakeMainProgramRecord(FRecord);
        ASSERT_TRUE(record) << c.Name << ": " << FManager.ServiceOutput().toStdString();
        EXPECT_EQ(record->Args, QStringList{QStringLiteral("/edited")});
        ASSERT_TRUE(QFile::remove(FRecord));
        ASSERT_TRUE(folder.DeleteTask(name)) << folder.ErrorMessage().toStdString();
    }
}

// A task stays while its timer cannot be stopped: gone from the store first, it would leave a timer that keeps
// starting a task that is not there.
TEST_F(UserManagerTest, ATaskWhoseTimerCannotBeStoppedIsKept)
{
    TWinTaskScheduler scheduler(Backend(), Store());
    ASSERT_EQ(scheduler.Init(), 0);
    TWinTaskFolder& folder = *scheduler.TaskFolder();
    auto task = NewTask(scheduler);
    task->NewTrigger(TWinTaskTriggerType::ttDaily);
    task->NewTrigger(TWinTaskTriggerType::ttLogon);
    ASSERT_EQ(folder.RegisterTask(QStringLiteral("Nightly"), *task, {}, {}), 0) << folder.ErrorMessage().toStdString();
    const QStringList units = UnitFiles();
    ASSERT_EQ(units.size(), 3);
    std::vector<TStoredTask> stored;
    QStringList problems;
    QString error;

    ASSERT_TRUE(FManager.Refuse(QStringLiteral("StopUnit"), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
    EXPECT_FALSE(folder.DeleteTask(QStringLiteral("Nightly")));
    EXPECT_EQ(folder.ErrorCode(), 0x80070005u);
    EXPECT_TRUE(folder.ErrorMessage().contains(QStringLiteral("refused"))) << folder.ErrorMessage().toStdString();
    ASSERT_EQ(Store().List(QStringLiteral("\\"), stored, problems, error), 0);
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(UnitFiles().join(u' ').toStdString(), units.join(u' ').toStdString());

    ASSERT_TRUE(FManager.Refuse(QStringLiteral("StopUnit"), QString()));
    FManager.TakeCalls();
    EXPECT_TRUE(folder.DeleteTask(QStringLiteral("Nightly"))) << folder.ErrorMessage().toStdString();
    EXPECT_EQ(FManager.TakeCalls().toStdString(), "StopUnit DisableUnitFiles StopUnit DisableUnitFiles Reload");
    EXPECT_EQ(UnitFiles().join(u' ').toStdString(), "");
    ASSERT_EQ(Store().List(QStringLiteral("\\"), stored, problems, error), 0);
    EXPECT_TRUE(stored.empty());
    // Nothing is left that the next log on starts.
    ASSERT_TRUE(FManager.LogOn());
    EXPECT_EQ(FManager.TakeStarts().join(u'|').toStdString(), "");
}

} // namespace
