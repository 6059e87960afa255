#include "scheduler/TaskRun.h"

#include "scheduler/SystemdBackend.h"
#include "scheduler/TaskTime.h"
#include "scheduler/WinTaskScheduler.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/LogindMock.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/UserManagerMock.h"
#include "tests/fakes/WaitFor.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Runs stored tasks through the run helper qv-task-run, as the system's units start it, with the fake main
// program or a small shell script as the task's program, on a power supply of the test's own (on mains unless the
// test switches it) and without the system's manager.
class TaskRunTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMains(true); }
    TStoredTask Save(const TTaskData& Task)
    {
        TStoredTask saved;
        QString error;
        EXPECT_EQ(FStore.Save(QStringLiteral("\\"), QStringLiteral("Run test"), Task, saved, error), 0)
            << error.toStdString();
        return saved;
    }
    // Starts the helper for Id; Elapse set: as the timer Timer (the task's calendar timer when empty) would at that
    // time.
    // The helper works without the system's manager, unless a test's own mock manager answers (FManagerRuns).
    std::unique_ptr<QProcess> StartHelper(const QString& Id, const QDateTime& Elapse = QDateTime(),
                                          const QString& Timer = QString())
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.path());
        env.insert(QStringLiteral("QV_POWER_SUPPLY_DIR"), FDir.filePath(QStringLiteral("power")));
        if (!FManagerRuns)
            env.insert(QStringLiteral("QV_TASK_BACKEND"), QStringLiteral("null"));
        env.remove(QStringLiteral("TRIGGER_UNIT"));
        if (Elapse.isValid()) {
            env.insert(QStringLiteral("TRIGGER_UNIT"),
                       Timer.isEmpty() ? TSystemdTaskBackend::UnitName(Id, "timer") : Timer);
            env.insert(QStringLiteral("TRIGGER_TIMER_REALTIME_USEC"),
                       QString::number(Elapse.toMSecsSinceEpoch() * 1000));
        }
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QV_TASK_RUN_PATH), {QStringLiteral("run"), Id});
        return p;
    }
    // Waits for a helper that StartHelper started; its exit code.
    static int Finish(QProcess& Helper, QString* Output = nullptr)
    {
        EXPECT_TRUE(Helper.waitForFinished(60000));
        if (Output)
            *Output = QString::fromLocal8Bit(Helper.readAllStandardError());
        return Helper.exitStatus() == QProcess::NormalExit ? Helper.exitCode() : -1;
    }
    int RunHelper(const QString& Id, const QDateTime& Elapse = QDateTime(), QString* Output = nullptr,
                  const QString& Timer = QString())
    {
        return Finish(*StartHelper(Id, Elapse, Timer), Output);
    }
    // The computer's one external supply, online or not.
    void SetMains(bool Online)
    {
        WriteBytes(FDir.filePath(QStringLiteral("power/AC/type")), "Mains\n");
        WriteBytes(FDir.filePath(QStringLiteral("power/AC/online")), Online ? "1\n" : "0\n");
    }
    // A task whose program notes "start" in the log, runs Seconds, notes "end" and exits with Exit.
    TTaskData ShellTask(int Seconds, int Exit = 0, std::shared_ptr<TTriggerData> Trigger = nullptr) const
    {
        return MakeTask(QStringLiteral("/bin/sh"),
                        QStringLiteral("-c \"echo start >> %1; sleep %2; echo end >> %1; exit %3\"")
                            .arg(FLog)
                            .arg(Seconds)
                            .arg(Exit),
                        std::move(Trigger));
    }
    // A task whose program notes "start" in the log, waits until the test opens the gate, notes "end" and ends.
    TTaskData GatedTask() const
    {
        return MakeTask(QStringLiteral("/bin/sh"),
                        QStringLiteral("-c \"echo start >> %1; while [ ! -e %2 ]; do sleep 0.1; done; echo end >> %1\"")
                            .arg(FLog, FGate));
    }
    void OpenGate() const { WriteBytes(FGate, QByteArray()); }
    QString LogText() const { return QString::fromUtf8(ReadBytes(FLog)).simplified(); }
    int Starts() const { return static_cast<int>(LogText().split(u' ').count(QStringLiteral("start"))); }
    bool WaitForStart() const
    {
        return WaitFor([this] { return Starts() == 1; });
    }
    // Whether the helper that runs task Id has taken the starts handed to it.
    bool HandedStartsTaken(const QString& Id) const
    {
        return !QFileInfo::exists(FStore.Root() + QStringLiteral("/.running/") + Id + QStringLiteral(".starts"));
    }
    TStoredTask Load(const QString& Id)
    {
        TStoredTask task;
        QString error;
        EXPECT_EQ(FStore.Load(Id, task, error), 0) << error.toStdString();
        return task;
    }

    QTemporaryDir FDir;
    TTaskStore FStore{FDir.path() + QStringLiteral("/Quorvane6/tasks")};
    const QString FRecord = FDir.filePath(QStringLiteral("record.txt"));
    const QString FLog = FDir.filePath(QStringLiteral("program.log"));
    const QString FGate = FDir.filePath(QStringLiteral("gate"));
    bool FManagerRuns = false;
};

// A daily schedule that started long ago, and the time its timer elapsed yesterday.
std::shared_ptr<TTriggerData> Daily()
{
    return MakeTrigger(2, "2024-03-04T08:30:00");
}

QDateTime YesterdaysElapse()
{
    return QDateTime(QDate::currentDate().addDays(-1), QTime(8, 30, 5));
}

TEST_F(TaskRunTest, StartsTheProgramFromTheStoredArgumentsAndRecordsTheResult)
{
    TFakeMainProgramEnv fake(3, 0, 0, FRecord);
    // Quotes group, a doubled quote is one, a backslash before a quote is no escape; nothing of a shell applies.
    const TStoredTask task = Save(MakeTask(
        FakeMainProgramPath(), QStringLiteral("/force \"/ini:/home/u/My Settings\\\" 50%$HOME `x` \"a \"\"b\"\"\" ;")));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(RunHelper(task.Id), 0);
    const auto record = ReadFakeMainProgramRecord(FRecord);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Args, (QStringList{QStringLiteral("/force"), QStringLiteral("/ini:/home/u/My Settings\\"),
                                         QStringLiteral("50%$HOME"), QStringLiteral("`x`"), QStringLiteral("a \"b\""),
                                         QStringLiteral(";")}));
    const TStoredTask after = Load(task.Id);
    EXPECT_EQ(after.LastResult, 3);
    EXPECT_GE(after.LastRunTime, before.addSecs(-1));
    EXPECT_EQ(after.Definition.Actions[0]->Arguments, task.Definition.Actions[0]->Arguments);
}

TEST_F(TaskRunTest, ADeathBySignalIsNoSuccess)
{
    TFakeMainProgramEnv fake(0, 0, 9, FRecord);
    const TStoredTask task = Save(MakeTask(FakeMainProgramPath(), {}));
    EXPECT_EQ(RunHelper(task.Id), 0);
    EXPECT_EQ(Load(task.Id).LastResult, 128 + 9);
}

TEST_F(TaskRunTest, AVanishedProgramIsRecordedAndTheTaskKept)
{
    const TStoredTask task = Save(MakeTask(FDir.filePath(QStringLiteral("gone/QvMail")), QStringLiteral("/force")));
    QString output;
    EXPECT_EQ(RunHelper(task.Id, QDateTime(), &output), 2);
    EXPECT_TRUE(output.contains(QStringLiteral("does not exist"))) << output.toStdString();
    const TStoredTask after = Load(task.Id);
    EXPECT_EQ(after.LastResult, static_cast<qint32>(0x80070002u));
    EXPECT_EQ(after.Definition.Actions[0]->Arguments, QStringLiteral("/force"));
}

TEST_F(TaskRunTest, ATimerElapseOutsideTheScheduleStartsNothing)
{
    TFakeMainProgramEnv fake(0, 0, 0, FRecord);
    auto trigger = MakeTrigger(2, "2024-03-04T08:30:00");
    trigger->DaysInterval = 2;
    const TStoredTask task = Save(MakeTask(FakeMainProgramPath(), {}, trigger));
    // The 5th is no day of the interval; the 6th is.
    EXPECT_EQ(RunHelper(task.Id, QDateTime(QDate(2024, 3, 5), QTime(8, 30, 20))), 0);
    EXPECT_FALSE(ReadFakeMainProgramRecord(FRecord).has_value());
    EXPECT_EQ(Load(task.Id).LastResult, TaskHasNotRun);
    EXPECT_EQ(RunHelper(task.Id, QDateTime(QDate(2024, 3, 6), QTime(8, 30, 20))), 0);
    EXPECT_TRUE(ReadFakeMainProgramRecord(FRecord).has_value());
    EXPECT_EQ(Load(task.Id).LastResult, 0);

    // After the end boundary the task has expired.
    QFile::remove(FRecord);
    trigger->EndBoundary = QStringLiteral("2024-03-07T00:00:00");
    Save(MakeTask(FakeMainProgramPath(), {}, trigger));
    QString output;
    EXPECT_EQ(RunHelper(task.Id, QDateTime::currentDateTime(), &output), 0);
    EXPECT_FALSE(ReadFakeMainProgramRecord(FRecord).has_value());
    EXPECT_TRUE(output.contains(QStringLiteral("expired"))) << output.toStdString();
}

// A timer starts only its own kind of trigger: the start-up timer the log-on and start-up triggers, the calendar
// timer the time triggers.
TEST_F(TaskRunTest, ATimerStartsOnlyItsOwnKindOfTrigger)
{
    TFakeMainProgramEnv fake(0, 0, 0, FRecord);
    struct Case
    {
        int Trigger;
        bool Startup;
        bool Runs;
    };
    const Case cases[] = {{9, true, true}, {8, true, true}, {2, true, false}, {9, false, false}, {8, false, false}};
    for (const Case& c : cases) {
        const TStoredTask task =
            Save(MakeTask(FakeMainProgramPath(), {}, MakeTrigger(c.Trigger, "2024-03-04T08:30:00")));
        const QString timer = c.Startup ? TSystemdTaskBackend::StartupTimerName(task.Id) : QString();
        EXPECT_EQ(RunHelper(task.Id, QDateTime::currentDateTime(), nullptr, timer), 0);
        EXPECT_EQ(QFile::remove(FRecord), c.Runs) << c.Trigger << " " << c.Startup;
    }
}

TEST_F(TaskRunTest, UnknownOrDamagedTasksEndWithAMessage)
{
    QString output;
    EXPECT_EQ(RunHelper(QStringLiteral("0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11"), QDateTime(), &output), 2);
    EXPECT_FALSE(output.isEmpty());
    EXPECT_EQ(RunHelper(QStringLiteral("not-an-id"), QDateTime(), &output), 2);
}

// The helper runs only a task of the store: an argument that merely begins with an id runs nothing, wherever it
// leads, and leaves the file there as it was.
TEST_F(TaskRunTest, AnIdWithMoreAfterItRunsNothing)
{
    TFakeMainProgramEnv fake(0, 0, 0, FRecord);
    const TStoredTask task = Save(MakeTask(FakeMainProgramPath(), {}));
    const QString outside = FDir.filePath(QStringLiteral("outside.task"));
    ASSERT_TRUE(QFile::rename(task.FileName, outside));
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();
    QString error;
    ASSERT_EQ(FStore.CreateFolder(QStringLiteral("\\"), task.Id, error), 0);
    const QString id = task.Id + QStringLiteral("/../../../outside");
    EXPECT_EQ(RunHelper(id), 2);
    EXPECT_EQ(RunHelper(id, QDateTime::currentDateTime()), 2);
    EXPECT_FALSE(ReadFakeMainProgramRecord(FRecord).has_value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

// The shorter of the task's own limit and that of the schedule ends a run, whether the schedule's timer started it or
// the user; without a limit the program ends by itself.
TEST_F(TaskRunTest, TheTimeLimitOfTheTaskOrItsScheduleStopsTheProgram)
{
    struct Case
    {
        const char* What;
        const char* TaskLimit;
        const char* ScheduleLimit;
        bool ByTimer;
        bool Stopped;
    };
    const Case cases[] = {
        {"the schedule's limit, its timer started it", "PT72H", "PT1S", true, true},
        {"the schedule's limit, started by hand", "PT72H", "PT1S", false, true},
        {"the task's own limit", "PT1S", "", false, true},
        {"the shorter of both", "PT1S", "PT1H", true, true},
        {"no limit", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(FLog);
        auto trigger = Daily();
        trigger->ExecutionTimeLimit = QString::fromLatin1(c.ScheduleLimit);
        TTaskData def = ShellTask(c.Stopped ? 30 : 1, 0, trigger);
        def.ExecutionTimeLimit = QString::fromLatin1(c.TaskLimit);
        const TStoredTask task = Save(def);
        QElapsedTimer timer;
        timer.start();
        QString output;
        EXPECT_EQ(RunHelper(task.Id, c.ByTimer ? YesterdaysElapse() : QDateTime(), &output), 0);
        EXPECT_LT(timer.elapsed(), 25000);
        EXPECT_EQ(LogText(), c.Stopped ? "start" : "start end");
        EXPECT_EQ(Load(task.Id).LastResult, c.Stopped ? TaskTerminated : 0);
        EXPECT_EQ(output.contains(QStringLiteral("time limit")), c.Stopped) << output.toStdString();
    }
}

// The helper that a schedule's timer started repeats the program every interval while the duration lasts, for a
// daily schedule as for one at log-on.
TEST_F(TaskRunTest, ARepetitionStartsAgainWhileItsDurationLasts)
{
    const QString times = FDir.filePath(QStringLiteral("starts.txt"));
    for (const int kind : {2, 9}) {
        SCOPED_TRACE(kind);
        QFile::remove(FLog);
        QFile::remove(times);
        const QDateTime start = QDateTime::currentDateTime().addMSecs(-200);
        auto trigger = MakeTrigger(kind, "");
        if (kind == 2)
            trigger->StartBoundary = DateTimeToIso(false, start);
        trigger->RepetitionInterval = QStringLiteral("PT3S");
        trigger->RepetitionDuration = QStringLiteral("PT7S");
        // The program notes when it starts (milliseconds since the epoch), then "start" and "end" in the log.
        const TStoredTask task = Save(MakeTask(
            QStringLiteral("/bin/sh"),
            QStringLiteral("-c \"date +%s%3N >> %1; echo start >> %2; echo end >> %2\"").arg(times, FLog), trigger));
        QElapsedTimer timer;
        timer.start();
        // A log-on trigger is started by the task's start-up timer, a calendar trigger by its calendar timer.
        const QString unit = kind == 9 ? TSystemdTaskBackend::StartupTimerName(task.Id) : QString();
        EXPECT_EQ(RunHelper(task.Id, start, nullptr, unit), 0);
        QList<qint64> starts;
        for (const QByteArray& line : ReadBytes(times).split('\n'))
            if (!line.isEmpty())
                starts.append(line.toLongLong() - start.toMSecsSinceEpoch());
        ASSERT_FALSE(starts.isEmpty());
        // The repetitions fall due 3 and 6 s after the start (at most a second earlier: a calendar start is kept
        // in whole seconds), 9 s is beyond the duration. The first start comes when the helper is up, mostly at
        // once; a repetition that fell due before it is not made up for, every later one runs.
        const qint64 dues[] = {3000, 6000};
        const auto dueAfterFirst =
            std::count_if(std::begin(dues), std::end(dues), [&](qint64 Due) { return Due - 1000 > starts.first(); });
        EXPECT_GE(starts.size(), 1 + dueAfterFirst) << starts.first();
        EXPECT_LE(starts.size(), 3);
        // No repetition comes before it is due: the last one at 6 s, the one before it at 3 s.
        for (qsizetype i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i], 3000 * (i + 3 - starts.size()) - 1000) << i;
        EXPECT_EQ(LogText(), QStringList(starts.size(), QStringLiteral("start end")).join(u' '));
        EXPECT_LT(timer.elapsed(), 25000);
    }
}

// A start while the program runs goes to the helper that runs it and follows the task's policy.
TEST_F(TaskRunTest, ASecondStartFollowsTheTasksPolicyForASecondInstance)
{
    struct Case
    {
        TMultipleInstances Policy;
        int StartsWhileTheFirstRuns;
        const char* Log;
    };
    const Case cases[] = {
        {TMultipleInstances::miParallel, 2, "start start end end"},
        {TMultipleInstances::miQueue, 1, "start end start end"},
        {TMultipleInstances::miIgnoreNew, 1, "start end"},
        {TMultipleInstances::miStopExisting, 2, "start start end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Policy));
        QFile::remove(FLog);
        QFile::remove(FGate);
        TTaskData def = GatedTask();
        def.MultipleInstances = static_cast<int>(c.Policy);
        const TStoredTask task = Save(def);
        const auto first = StartHelper(task.Id);
        ASSERT_TRUE(WaitForStart());
        QString output;
        EXPECT_EQ(RunHelper(task.Id, QDateTime(), &output), 0);
        EXPECT_TRUE(output.contains(QStringLiteral("handed"))) << output.toStdString();
        ASSERT_TRUE(WaitFor([&] { return HandedStartsTaken(task.Id) && Starts() == c.StartsWhileTheFirstRuns; }));
        OpenGate();
        EXPECT_EQ(Finish(*first, &output), 0);
        EXPECT_EQ(LogText(), c.Log) << output.toStdString();
        EXPECT_EQ(Load(task.Id).LastResult, 0);
    }
}

// A start by hand through the scheduler reaches the helper that runs the task; the system's manager would ignore it.
// Without a running helper it goes to the backend, which here has no manager.
TEST_F(TaskRunTest, AStartByHandThroughTheSchedulerGoesToTheRunningHelper)
{
    TTaskData def = GatedTask();
    def.MultipleInstances = static_cast<int>(TMultipleInstances::miParallel);
    Save(def);
    TWinTaskScheduler scheduler(std::make_unique<TNullTaskBackend>(), FStore);
    scheduler.Init();
    TWinRegisteredTask* task = scheduler.TaskFolder()->GetTask(0);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Run(), SchedServiceNotRunning);
    const auto helper = StartHelper(task->Id());
    ASSERT_TRUE(WaitForStart());
    EXPECT_EQ(task->Run(), 0) << task->ErrorMessage().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Starts() == 2; }));
    OpenGate();
    EXPECT_EQ(Finish(*helper), 0);
    EXPECT_EQ(LogText(), "start start end end");
}

TEST_F(TaskRunTest, AFailedRunStartsAgainAsOftenAsTheTaskSays)
{
    struct Case
    {
        const char* What;
        int Exit;
        int Restarts;
        const char* Log;
    };
    const Case cases[] = {
        {"failing, two restarts", 1, 2, "start end start end start end"},
        {"succeeding", 0, 2, "start end"},
        {"failing, no restart", 1, 0, "start end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(FLog);
        TTaskData def = ShellTask(0, c.Exit);
        def.RestartCount = c.Restarts;
        def.RestartInterval = QStringLiteral("PT1S");
        const TStoredTask task = Save(def);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(RunHelper(task.Id), 0);
        EXPECT_EQ(LogText(), c.Log);
        EXPECT_GE(timer.elapsed(), (c.Exit != 0 ? c.Restarts : 0) * 1000);
        EXPECT_EQ(Load(task.Id).LastResult, c.Exit);
    }
}

TEST_F(TaskRunTest, BatteriesStopTheRunAndRefuseTheStartsTheHelperMakes)
{
    TTaskData def = ShellTask(30);
    def.StopOnBatteries = true;
    const TStoredTask task = Save(def);
    QElapsedTimer timer;
    timer.start();
    const auto helper = StartHelper(task.Id);
    ASSERT_TRUE(WaitForStart());
    SetMains(false);
    QString output;
    EXPECT_EQ(Finish(*helper, &output), 0);
    EXPECT_LT(timer.elapsed(), 25000);
    EXPECT_EQ(LogText(), "start");
    EXPECT_EQ(Load(task.Id).LastResult, TaskTerminated);
    EXPECT_TRUE(output.contains(QStringLiteral("switched to batteries"))) << output.toStdString();

    // On batteries the unit's condition decides the first start; the restart the helper makes itself is refused.
    QFile::remove(FLog);
    def = ShellTask(0, 1);
    def.DisallowOnBatteries = true;
    def.RestartCount = 1;
    def.RestartInterval = QStringLiteral("PT1S");
    Save(def);
    EXPECT_EQ(RunHelper(task.Id, QDateTime(), &output), 0);
    EXPECT_EQ(LogText(), "start end");
    EXPECT_TRUE(output.contains(QStringLiteral("runs on batteries"))) << output.toStdString();
}

TEST_F(TaskRunTest, ATaskForAnIdleComputerWaitsForItAndStopsWhenItIsInUse)
{
    TLogindMock logind;
    StartLogindForTest(logind);
    if (IsSkipped() || HasFatalFailure())
        return;
    TTaskData def = ShellTask(1);
    def.RunOnlyIfIdle = true;
    def.IdleDuration = QStringLiteral("PT1S");
    def.WaitTimeout = QStringLiteral("PT2S");
    const TStoredTask task = Save(def);

    // In use all the time it waits for: no start.
    QElapsedTimer timer;
    timer.start();
    QString output;
    EXPECT_EQ(RunHelper(task.Id, QDateTime(), &output), 0);
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_EQ(LogText(), "");
    EXPECT_TRUE(output.contains(QStringLiteral("not idle"))) << output.toStdString();

    // Idle for ten minutes: it runs.
    const auto idleSince = static_cast<quint64>(QDateTime::currentDateTime().addSecs(-600).toMSecsSinceEpoch()) * 1000;
    ASSERT_TRUE(logind.SetManagerProperty(QStringLiteral("IdleSinceHint"), QVariant::fromValue(idleSince)));
    ASSERT_TRUE(logind.SetManagerProperty(QStringLiteral("IdleHint"), true));
    EXPECT_EQ(RunHelper(task.Id), 0);
    EXPECT_EQ(LogText(), "start end");

    // Used again while it runs: it is stopped.
    QFile::remove(FLog);
    def = ShellTask(30);
    def.RunOnlyIfIdle = true;
    def.IdleDuration = QStringLiteral("PT1S");
    def.StopOnIdleEnd = true;
    Save(def);
    timer.restart();
    const auto helper = StartHelper(task.Id);
    ASSERT_TRUE(WaitForStart());
    ASSERT_TRUE(logind.SetManagerProperty(QStringLiteral("IdleHint"), false));
    EXPECT_EQ(Finish(*helper, &output), 0);
    EXPECT_LT(timer.elapsed(), 25000);
    EXPECT_EQ(LogText(), "start");
    EXPECT_EQ(Load(task.Id).LastResult, TaskTerminated);
    EXPECT_TRUE(output.contains(QStringLiteral("no longer idle"))) << output.toStdString();
}

// An expired task is deleted when its timer elapses at the deletion time, and no sooner.
TEST_F(TaskRunTest, AnExpiredTaskIsDeletedOnceItsDeletionTimeHasCome)
{
    struct Case
    {
        const char* What;
        const char* Delay;
        bool EndlessSecondSchedule;
        bool Deleted;
    };
    const Case cases[] = {
        {"at once", "PT0S", false, true},
        {"a week after it expired", "P7D", false, false},
        {"never", "", false, false},
        {"in a month (no length of time here)", "P1M", false, false},
        {"a schedule without end", "PT0S", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(FLog);
        auto trigger = Daily();
        trigger->EndBoundary = DateTimeToIso(false, QDateTime::currentDateTime().addDays(-3));
        TTaskData def = ShellTask(0, 0, trigger);
        if (c.EndlessSecondSchedule)
            def.Triggers.push_back(MakeTrigger(2, "2024-03-04T09:30:00"));
        def.DeleteExpiredTaskAfter = QString::fromLatin1(c.Delay);
        const TStoredTask task = Save(def);
        QString output;
        EXPECT_EQ(RunHelper(task.Id, QDateTime::currentDateTime(), &output), 0);
        EXPECT_EQ(QFileInfo::exists(task.FileName), !c.Deleted);
        EXPECT_EQ(output.contains(QStringLiteral("was deleted")), c.Deleted) << output.toStdString();
        // Expired, the task does not run; the schedule without end still starts it.
        EXPECT_EQ(LogText(), c.EndlessSecondSchedule ? "start end" : "");
        if (!c.Deleted) {
            QString error;
            TStoredTask gone;
            ASSERT_EQ(FStore.Delete(QStringLiteral("\\"), task.Name, gone, error), 0) << error.toStdString();
        }
    }

    // A run that lasts beyond the deletion time deletes its task when it ends.
    QFile::remove(FLog);
    auto trigger = Daily();
    trigger->EndBoundary = DateTimeToIso(false, QDateTime::currentDateTime().addSecs(1));
    TTaskData def = ShellTask(3, 0, trigger);
    def.DeleteExpiredTaskAfter = QStringLiteral("PT0S");
    const TStoredTask task = Save(def);
    QString output;
    EXPECT_EQ(RunHelper(task.Id, QDateTime(), &output), 0);
    EXPECT_EQ(LogText(), "start end");
    EXPECT_FALSE(QFileInfo::exists(task.FileName)) << output.toStdString();
}

// An expired task whose units the system's manager does not let go is kept: deleted first, it would leave a timer
// that keeps starting a task that is gone. Once the manager lets them go, the task goes too.
TEST_F(TaskRunTest, AnExpiredTaskIsKeptWhileItsUnitsCannotBeRemoved)
{
    const QString units = FDir.filePath(QStringLiteral("systemd/user"));
    TUserManagerMock manager;
    StartUserManagerForTest(manager, units);
    if (IsSkipped() || HasFatalFailure())
        return;
    FManagerRuns = true;
    auto trigger = Daily();
    trigger->EndBoundary = DateTimeToIso(false, QDateTime::currentDateTime().addDays(-3));
    TTaskData def = ShellTask(0, 0, trigger);
    def.DeleteExpiredTaskAfter = QStringLiteral("PT0S");
    const TStoredTask task = Save(def);
    QString message;
    ASSERT_EQ(TSystemdTaskBackend(units, QStringLiteral(QV_TASK_RUN_PATH)).Apply(task, message), 0)
        << message.toStdString();
    const QStringList written = QDir(units).entryList(QDir::Files);
    ASSERT_FALSE(written.isEmpty());

    ASSERT_TRUE(manager.Refuse(QStringLiteral("StopUnit"), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")));
    QString output;
    EXPECT_EQ(RunHelper(task.Id, QDateTime::currentDateTime(), &output), 0);
    EXPECT_TRUE(QFileInfo::exists(task.FileName)) << output.toStdString();
    EXPECT_EQ(QDir(units).entryList(QDir::Files), written);
    EXPECT_TRUE(output.contains(QStringLiteral("refused"))) << output.toStdString();

    ASSERT_TRUE(manager.Refuse(QStringLiteral("StopUnit"), QString()));
    EXPECT_EQ(RunHelper(task.Id, QDateTime::currentDateTime(), &output), 0);
    EXPECT_FALSE(QFileInfo::exists(task.FileName)) << output.toStdString();
    EXPECT_EQ(QDir(units).entryList(QDir::Files), QStringList());
}

// The program runs at the task's priority: the normal ones and those above at the helper's own (more is not the
// user's to take), the lower ones with less processor time and disk access, never more than the helper has.
TEST_F(TaskRunTest, TheProgramRunsAtTheTasksPriority)
{
    errno = 0;
    const int ownNice = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // The idle class (3) of the kernel's I/O priorities is the lowest there is.
    const bool ownIoIdle = ::syscall(SYS_ioprio_get, 1, 0) >> 13 == 3;
    struct Case
    {
        int Priority;
        int Nice;
        const char* Io; // as ionice shows it; null: not looked at
    };
    const Case cases[] = {{0, 0, nullptr},
                          {5, 0, nullptr},
                          {7, 5, "best-effort: prio 6"},
                          {9, 10, "best-effort: prio 7"},
                          {10, 19, "idle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Priority);
        QFile::remove(FLog);
        TTaskData def =
            MakeTask(QStringLiteral("/bin/sh"), QStringLiteral("-c \"nice >> %1; ionice >> %1\"").arg(FLog));
        def.Priority = c.Priority;
        const TStoredTask task = Save(def);
        EXPECT_EQ(RunHelper(task.Id), 0);
        const QStringList lines = QString::fromUtf8(ReadBytes(FLog)).split(u'\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0].toInt(), std::max(ownNice, c.Nice));
        if (c.Io) {
            EXPECT_EQ(lines[1].toStdString(), ownIoIdle ? "idle" : c.Io);
        }
    }
}

// The helper asked to end (its service stopped, Ctrl+C, the terminal's hang-up) passes the request on to its program,
// waits for it, and records the task's end, instead of leaving the task recorded as running and its program
// orphaned.
TEST_F(TaskRunTest, ASignalToTheHelperEndsItsProgramAndRecordsTheEnd)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(FLog);
        const TStoredTask task = Save(MakeTask(
            QStringLiteral("/bin/sh"), QStringLiteral("-c \"trap 'echo term >> %1; exit 3' TERM; echo start >> %1; "
                                                      "while [ ! -e %2 ]; do sleep 0.1; done; echo end >> %1\"")
                                           .arg(FLog, FGate)));
        auto helper = StartHelper(task.Id);
        ASSERT_TRUE(WaitForStart());
        ASSERT_EQ(kill(static_cast<pid_t>(helper->processId()), signal), 0);
        QString output;
        EXPECT_EQ(Finish(*helper, &output), 128 + signal);
        EXPECT_EQ(LogText(), "start term");
        EXPECT_EQ(Load(task.Id).LastResult, TaskTerminated);
        EXPECT_TRUE(output.contains(QStringLiteral("its run helper is ending"))) << output.toStdString();
    }
}

// A program that ignores the request to end is killed 5 seconds after it, unless the task does not allow a hard end:
// then it is asked to end and runs until it does, whether its time limit stops it or its helper is asked to end.
TEST_F(TaskRunTest, ATaskWithoutAHardEndIsOnlyAskedToEnd)
{
    for (const bool bySignal : {false, true}) {
        for (const bool hard : {true, false}) {
            SCOPED_TRACE(testing::Message() << (bySignal ? "the helper asked to end" : "the time limit")
                                            << (hard ? ", hard end allowed" : ", no hard end"));
            QFile::remove(FLog);
            QFile::remove(FGate);
            TTaskData def = MakeTask(QStringLiteral("/bin/sh"),
                                     QStringLiteral("-c \"trap 'echo term >> %1' TERM; echo start >> %1; "
                                                    "while [ ! -e %2 ]; do sleep 0.1; done; echo end >> %1\"")
                                         .arg(FLog, FGate));
            if (!bySignal)
                def.ExecutionTimeLimit = QStringLiteral("PT1S");
            def.AllowHardTerminate = hard;
            const TStoredTask task = Save(def);
            auto helper = StartHelper(task.Id);
            if (bySignal) {
                ASSERT_TRUE(WaitForStart());
                ASSERT_EQ(kill(static_cast<pid_t>(helper->processId()), SIGTERM), 0);
            }
            ASSERT_TRUE(WaitFor([this] { return LogText().contains(QStringLiteral("term")); }));
            if (!hard) {
                // Well past the time a hard end would have given it.
                QThread::sleep(7);
                OpenGate();
            }
            EXPECT_EQ(Finish(*helper), bySignal ? 128 + SIGTERM : 0);
            EXPECT_EQ(LogText(), hard ? "start term" : "start term end");
            EXPECT_EQ(Load(task.Id).LastResult, TaskTerminated);
        }
    }
}

// A process that ends when the process with Pid has ended (a child of another, which the test cannot wait for).
class TProcessEnd
{
public:
    explicit TProcessEnd(pid_t Pid) : FHandle(static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0))) {}
    ~TProcessEnd()
    {
        // A process the run left behind goes with the test.
        if (FHandle >= 0 && !Ended(0))
            ::syscall(SYS_pidfd_send_signal, FHandle, SIGKILL, nullptr, 0);
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TProcessEnd(const TProcessEnd&) = delete;
    TProcessEnd& operator=(const TProcessEnd&) = delete;
    bool Valid() const { return FHandle >= 0; }
    // Whether the process ended within TimeoutMs.
    bool Ended(int TimeoutMs) const
    {
        pollfd p{FHandle, POLLIN, 0};
        return ::poll(&p, 1, TimeoutMs) == 1;
    }

private:
    int FHandle;
};

// The helper ends a run with everything its program started and left in its process group: a child that outlives
// the program when asked to end, and one that ignores the request where the task allows a hard end. Without that
// they would run on after the run was recorded as ended.
TEST_F(TaskRunTest, AStoppedRunEndsWhatItsProgramStarted)
{
    const QString childPid = FDir.filePath(QStringLiteral("child.pid"));
    struct Case
    {
        const char* What;
        bool BySignal;
        const char* Child; // the shell command of the child the program starts in the background
    };
    const Case cases[] = {
        {"its time limit, a child that ends when asked", false, "exec sleep 1000"},
        {"its helper asked to end, a child that ends when asked", true, "exec sleep 1000"},
        {"its time limit, a child that ignores the request", false, "trap '' TERM; exec sleep 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(FLog);
        QFile::remove(childPid);
        // The program writes its child's number, and ends when it is asked to; its child stays unless it is ended.
        TTaskData def = MakeTask(QStringLiteral("/bin/sh"),
                                 QStringLiteral("-c \"(%1) & echo $! > %2.new; mv %2.new %2; echo start >> %3; "
                                                "while [ ! -e %4 ]; do sleep 0.1; done\"")
                                     .arg(QString::fromLatin1(c.Child), childPid, FLog, FGate));
        if (!c.BySignal)
            def.ExecutionTimeLimit = QStringLiteral("PT1S");
        const TStoredTask task = Save(def);
        auto helper = StartHelper(task.Id);
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(childPid); }));
        const TProcessEnd child(static_cast<pid_t>(ReadBytes(childPid).trimmed().toInt()));
        ASSERT_TRUE(child.Valid()) << "the child ended before it was looked at";
        if (c.BySignal) {
            ASSERT_EQ(kill(static_cast<pid_t>(helper->processId()), SIGTERM), 0);
        }
        EXPECT_EQ(Finish(*helper), c.BySignal ? 128 + SIGTERM : 0);
        EXPECT_EQ(Load(task.Id).LastResult, TaskTerminated);
        EXPECT_TRUE(child.Ended(30000));
    }
}

} // namespace
