#include "scheduler/TaskRun.h"

#include "foundation/Clock.h"
#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/WinErrors.h"
#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskTime.h"

#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QThread>

namespace {

bool NetworkAvailable()
{
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

// Runs the program once; the exit code N of a normal exit, 128 + S after signal S, TaskTerminated when the
// limit (seconds, 0 none) ended it, or a result code when it could not start.
qint32 RunOnce(const TActionData& Action, quint32 LimitSeconds, QString& Error)
{
    const QString program = DequotePath(Action.Path);
    if (!QFileInfo(program).isFile()) {
        Error = SafeFormat(Tr("The program \"%s\" of the scheduled task does not exist."), program);
        return HResult::FromWin32(WinError::FileNotFound);
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(SplitCommandLine(Action.Arguments));
    if (!Action.WorkingDirectory.isEmpty())
        process.setWorkingDirectory(Action.WorkingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        Error = SafeFormat(Tr("The program \"%s\" of the scheduled task cannot be started: %s"), program,
                           process.errorString());
        return HResult::FromWin32(QFileInfo(program).isExecutable() ? WinError::BadExeFormat : WinError::AccessDenied);
    }
    const int limitMs =
        LimitSeconds == 0 ? -1 : static_cast<int>(std::min<quint64>(quint64(LimitSeconds) * 1000, 0x7FFFFFFF));
    if (!process.waitForFinished(limitMs)) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(-1);
        }
        Error = SafeFormat(Tr("The program \"%s\" of the scheduled task was stopped at its time limit."), program);
        return TaskTerminated;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
}

} // namespace

int RunStoredTask(TTaskStore& Store, const QString& Id, const TTaskRunOptions& Options)
{
    const auto log = [&](const QString& Text) {
        if (Options.Log)
            Options.Log(Text);
    };
    TStoredTask task;
    QString error;
    if (Store.Load(Id, task, error) != 0) {
        log(error);
        return 2;
    }
    const TTaskData& def = task.Definition;
    const QDateTime now = Clock::currentDateTime();
    const TTriggerData* trigger = nullptr;
    QDateTime base;
    if (Options.Elapse.isValid()) {
        if (!task.Enabled)
            return 0;
        if (IsExpired(def, now)) {
            log(SafeFormat(Tr("The scheduled task \"%s\" has expired."), task.Name));
            return 0;
        }
        if (!AcceptsElapse(def, Options.Elapse, Options.Source, &trigger, &base))
            return 0;
    }
    if (def.RunOnlyIfNetwork && !NetworkAvailable()) {
        log(SafeFormat(Tr("The scheduled task \"%s\" did not start: no network is available."), task.Name));
        return 0;
    }
    const auto action =
        std::find_if(def.Actions.begin(), def.Actions.end(), [](const auto& a) { return a->Type == 0; });
    if (action == def.Actions.end()) {
        log(SafeFormat(Tr("The scheduled task \"%s\" has no program to start."), task.Name));
        Store.RecordRun(Id, now, HResult::FromWin32(WinError::InvalidParameter), error);
        return 2;
    }
    const quint32 limit = DurationToSeconds(def.ExecutionTimeLimit);
    // The repetition of the trigger that started the run: every Interval from the start for Duration (without
    // a duration until the end of that day), never beyond the trigger's end.
    const qint64 interval = trigger ? DurationToSeconds(trigger->RepetitionInterval) : 0;
    const qint64 duration = trigger ? DurationToSeconds(trigger->RepetitionDuration) : 0;
    const QDateTime until = interval == 0  ? QDateTime()
                            : duration > 0 ? base.addSecs(duration)
                                           : QDateTime(base.date().addDays(1), QTime(0, 0));
    const QDateTime end = trigger ? IsoToDateTime(trigger->EndBoundary) : QDateTime();
    int result = 0;
    for (;;) {
        const QDateTime start = Clock::currentDateTime();
        Store.RecordRun(Id, start, std::nullopt, error);
        quint32 runLimit = limit;
        if (interval > 0 && trigger->StopAtDurationEnd && until.isValid())
            runLimit = static_cast<quint32>(
                std::max<qint64>(1, std::min<qint64>(runLimit ? runLimit : LLONG_MAX, start.secsTo(until))));
        QString runError;
        const qint32 code = RunOnce(**action, runLimit, runError);
        if (!runError.isEmpty())
            log(runError);
        if (Store.RecordRun(Id, QDateTime(), code, error) != 0)
            log(error);
        if (code == HResult::FromWin32(WinError::FileNotFound) || code == HResult::FromWin32(WinError::AccessDenied) ||
            code == HResult::FromWin32(WinError::BadExeFormat))
            result = 2;
        if (interval == 0 || result != 0)
            break;
        // The next repetition after the program ended.
        const QDateTime current = Clock::currentDateTime();
        const QDateTime next = base.addSecs((base.secsTo(current) / interval + 1) * interval);
        if (next >= until || (!IsNoDate(end) && next > end))
            break;
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, current.msecsTo(next))));
    }
    return result;
}
