#include "scheduler/SystemdBackend.h"

#include "scheduler/WinTaskScheduler.h"
#include "tests/fakes/PrivateBus.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QDBusMessage>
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
              "OnCalendar=Mon,Fri *-*-* 08:30:00\nOnStartupSec=30\nPersistent=true\nRandomizedDelaySec=600\n"
              "AccuracySec=1s\nUnit=qv-task-0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.service\n\n[Install]\n"
              "WantedBy=timers.target\n");
    const QString service = TSystemdTaskBackend::ServiceText(task, QStringLiteral("/opt/q v/%run$"));
    EXPECT_EQ(service.toStdString(),
              "[Unit]\nDescription=Quorvane6 scheduled task 0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11\n"
              "ConditionACPower=true\n\n[Service]\nType=exec\n"
              "ExecStart=\"/opt/q v/%%run$$\" run 0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11\n");
    // Nothing of the user's names, paths or arguments.
    for (const QString& text : {TSystemdTaskBackend::TimerText(task), service})
        for (const char* word : {"Mail backup", "QvMail", "/ini:", "HOME"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(word))) << word;

    // A task without timed triggers has no timer.
    EXPECT_EQ(TSystemdTaskBackend::TimerText(StoredTask(MakeTask(QStringLiteral("/bin/true"), {}, nullptr))),
              QString());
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

// A mock systemd user manager on a private bus (python3-dbusmock's systemd template plus the calls it lacks).
class SystemdManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString missing = TPrivateBus::MissingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "the mock manager needs " << missing.toStdString();
        QString error;
        ASSERT_TRUE(FBus.Start(error)) << error.toStdString();
        ASSERT_TRUE(FBus.StartMock({QStringLiteral("--template"), QStringLiteral("systemd"), QStringLiteral("-l"),
                                    FDir.filePath(QStringLiteral("calls.log"))},
                                   QStringLiteral("org.freedesktop.systemd1"), error))
            << error.toStdString();
        AddMethod(QStringLiteral("Reload"), {}, {}, {});
        AddMethod(QStringLiteral("EnableUnitFiles"), QStringLiteral("asbb"), QStringLiteral("ba(sss)"),
                  QStringLiteral("ret = (False, [])"));
        AddMethod(QStringLiteral("DisableUnitFiles"), QStringLiteral("asb"), QStringLiteral("a(sss)"),
                  QStringLiteral("ret = []"));
        AddMethod(QStringLiteral("RestartUnit"), QStringLiteral("ss"), QStringLiteral("o"),
                  QStringLiteral("ret = '/org/freedesktop/systemd1/job/1'"));
        MockCall(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMockUnit"),
                 {TSystemdTaskBackend::UnitName(TaskId, "service")});
        FAddress.emplace("QV_SYSTEMD_BUS_ADDRESS", FBus.Address());
    }

    void AddMethod(const QString& Name, const QString& In, const QString& Out, const QString& Code)
    {
        MockCall(QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
                 {QStringLiteral("org.freedesktop.systemd1.Manager"), Name, In, Out, Code});
    }
    void MockCall(const QString& Interface, const QString& Method, const QVariantList& Args)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"), Interface, Method);
        msg.setArguments(Args);
        const QDBusMessage reply = FBus.Connection().call(msg);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    // The manager's methods called since the last look, without their arguments' details: "Name arg1".
    QString TakeCalls()
    {
        QFile log(FDir.filePath(QStringLiteral("calls.log")));
        QStringList calls;
        if (log.open(QIODevice::ReadOnly) && log.seek(FMark)) {
            const QByteArray all = log.readAll();
            FMark += all.size();
            for (const QByteArray& line : all.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() >= 2 && words[1] != "Get" && words[1] != "emit" && words[1] != "AddMockUnit" &&
                    words[1] != "AddMethod" && words.value(2) != "raised:")
                    calls << QString::fromUtf8(words[1]);
            }
        }
        return calls.join(u' ');
    }

    QTemporaryDir FDir;
    TPrivateBus FBus;
    qint64 FMark = 0;
    std::optional<TScopedEnvVar> FAddress;
};

TEST_F(SystemdManagerTest, AppliesRunsStopsAndRemovesThroughTheManager)
{
    TSystemdTaskBackend backend(FDir.filePath(QStringLiteral("units")), QStringLiteral("/usr/bin/qv-task-run"));
    ASSERT_TRUE(backend.Connected());
    TStoredTask task = StoredTask(MakeTask(QStringLiteral("/bin/true"), {}));
    QString message;
    TakeCalls();
    ASSERT_EQ(backend.Apply(task, message), 0) << message.toStdString();
    EXPECT_EQ(TakeCalls(), QStringLiteral("Reload EnableUnitFiles RestartUnit"));
    EXPECT_TRUE(backend.Applied(TaskId));
    EXPECT_EQ(backend.State(TaskId), TBackendTaskState::Ready);

    EXPECT_EQ(backend.Run(TaskId, message), 0) << message.toStdString();
    EXPECT_EQ(backend.State(TaskId), TBackendTaskState::Running);
    EXPECT_EQ(backend.Stop(TaskId, message), 0);
    EXPECT_EQ(backend.State(TaskId), TBackendTaskState::Ready);
    TakeCalls();

    // Disabled: the timer is stopped and disabled, the units stay.
    task.Enabled = false;
    EXPECT_EQ(backend.Apply(task, message), 0);
    EXPECT_EQ(TakeCalls(), QStringLiteral("Reload StopUnit DisableUnitFiles"));

    EXPECT_EQ(backend.Remove(TaskId, message), 0);
    EXPECT_FALSE(backend.Applied(TaskId));
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("units/qv-task-%1.timer").arg(TaskId))));
    EXPECT_EQ(backend.State(TaskId), TBackendTaskState::Unknown);

    // A refusal of the manager comes back as a code and its text.
    EXPECT_NE(backend.Run(QStringLiteral("6f0e4c44-8a0b-4a39-8d36-0a3ad5b0b1f2"), message), 0);
    EXPECT_FALSE(message.isEmpty());
}

} // namespace
