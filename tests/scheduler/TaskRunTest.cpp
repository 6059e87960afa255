#include "scheduler/TaskRun.h"

#include "scheduler/SystemdBackend.h"

#include "tests/fakes/FakeMainProgram.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs stored tasks through the run helper qv-task-run, as the system's units start it, with the fake main
// program as the task's program.
class TaskRunTest : public ::testing::Test
{
protected:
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
    int RunHelper(const QString& Id, const QDateTime& Elapse = QDateTime(), QString* Output = nullptr,
                  const QString& Timer = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.path());
        env.remove(QStringLiteral("TRIGGER_UNIT"));
        if (Elapse.isValid()) {
            env.insert(QStringLiteral("TRIGGER_UNIT"),
                       Timer.isEmpty() ? TSystemdTaskBackend::UnitName(Id, "timer") : Timer);
            env.insert(QStringLiteral("TRIGGER_TIMER_REALTIME_USEC"),
                       QString::number(Elapse.toMSecsSinceEpoch() * 1000));
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QV_TASK_RUN_PATH), {QStringLiteral("run"), Id});
        EXPECT_TRUE(p.waitForFinished(60000));
        if (Output)
            *Output = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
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
};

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

} // namespace
