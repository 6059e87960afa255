#include "scheduler/TaskRun.h"

#include "foundation/Clock.h"
#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/Power.h"
#include "platform/ProcessPriority.h"
#include "platform/WinErrors.h"
#include "scheduler/TaskBackend.h"
#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskInstanceLock.h"
#include "scheduler/TaskTime.h"
#include "scheduler/WinTask.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <deque>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {

// How the run helper was started and why a start did or did not run: the elapse and its acceptance, each start of
// a program, its result, and (debug) the starts that arrive while the helper lives. Never a program's arguments,
// which may hold what only the task should know.
Q_LOGGING_CATEGORY(lcRun, "qv.scheduler.run", QtWarningMsg)

// How often the helper looks at its runs while one lasts or a start waits; how often it looks for starts handed
// to it while it only waits for the next repetition; how often it asks for the power supply and the idle state.
constexpr int BusyStepMs = 200;
constexpr int QuietStepMs = 1000;
constexpr int LookStepMs = 1000;
// How long a stopped program gets to end before it is killed.
constexpr int StopGraceMs = 5000;
// How often the helper looks whether the process groups it stopped have ended.
constexpr int GroupLookMs = 50;
// A helper with nothing to do ends before a start that the system's timer makes itself only when that start is
// further away than this: a timer that elapses while the service still ends would be ignored.
constexpr int ExitMarginSecs = 5;
// A program that a signal ended is recorded as this plus the signal's number, as shells report it, so that its
// result tells it from any exit code the program chose (0 to 127 by convention). Qt gives the signal's number as
// the exit code of a process that crashed.
constexpr qint32 SignalResultBase = 128;
// A start by hand in the mailbox; a start of the schedule is written as its time.
const QString ByHand = QStringLiteral("-");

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

const TActionData* ExecAction(const TTaskData& Task)
{
    const auto action =
        std::find_if(Task.Actions.begin(), Task.Actions.end(), [](const auto& a) { return a->Type == 0; });
    return action == Task.Actions.end() ? nullptr : action->get();
}

// The priority a task's program runs at, from the task's priority (0 highest .. 10 lowest, 4 to 6 normal). The
// priorities above normal would need rights the user does not have: they run at normal.
TProcessPriority PriorityOfTask(int Priority)
{
    using TIo = TProcessPriority::TIoClass;
    if (Priority >= 10)
        return {19, TIo::Idle, 7};
    if (Priority == 9)
        return {10, TIo::BestEffort, 7};
    if (Priority >= 7)
        return {5, TIo::BestEffort, 6};
    return {};
}

// One start of the task: what it is allowed and how far it got.
struct TStart
{
    QDateTime Elapse;          // the time of the schedule that made it; invalid: by hand
    quint32 Limit = 0;         // seconds a run may last; 0: without limit
    QDateTime DurationEnd;     // the end of the repetition duration that stops the run; invalid: none
    bool FromTimer = false;    // a start the system's timer makes itself when the helper does not run
    bool PowerChecked = false; // the system's manager checked AC power before it started the helper
    int Attempt = 0;           // restarts after failed runs before it
    QDateTime WaitingSince;    // when it began to wait for an idle computer
};

// The limits of a start that Trigger (null: none, a start by hand) made at Elapse, with Base the start of the
// trigger's repetition.
TStart MakeStart(const TTaskData& Task, const QDateTime& Elapse, const TTriggerData* Trigger, const QDateTime& Base)
{
    TStart start;
    start.Elapse = Elapse;
    start.Limit = DurationToSeconds(Task.ExecutionTimeLimit);
    const auto shorter = [&](const QString& Limit) {
        const quint32 seconds = DurationToSeconds(Limit);
        if (seconds != 0 && (start.Limit == 0 || seconds < start.Limit))
            start.Limit = seconds;
    };
    if (Trigger)
        shorter(Trigger->ExecutionTimeLimit);
    else
        for (const auto& t : Task.Triggers)
            if (t->Enabled)
                shorter(t->ExecutionTimeLimit);
    const quint32 duration = Trigger ? DurationToSeconds(Trigger->RepetitionDuration) : 0;
    if (Trigger && Trigger->StopAtDurationEnd && DurationToSeconds(Trigger->RepetitionInterval) > 0 && duration > 0)
        start.DurationEnd = Base.addSecs(duration);
    return start;
}

// A start of Task given by a line of the mailbox.
TStart StartOfLine(const TTaskData& Task, const QString& Line)
{
    const QDateTime elapse = Line == ByHand ? QDateTime() : IsoToDateTime(Line);
    const TTriggerData* trigger = nullptr;
    QDateTime base;
    // The helper that wrote the line accepted the elapse from its own timer; here it only names its trigger.
    if (elapse.isValid() && (AcceptsElapse(Task, elapse, TElapseSource::Calendar, &trigger, &base) ||
                             AcceptsElapse(Task, elapse, TElapseSource::Startup, &trigger, &base)))
        return MakeStart(Task, elapse, trigger, base);
    return MakeStart(Task, QDateTime(), nullptr, QDateTime());
}

QString LineOfStart(const QDateTime& Elapse)
{
    return Elapse.isValid() ? DateTimeToIso(false, Elapse) : ByHand;
}

struct TRunning
{
    std::unique_ptr<QProcess> Process;
    // The process group that the program leads, and with it whatever it started that stayed in it: what the
    // helper ends when it ends the run.
    pid_t Group = 0;
    QString Program;
    TStart Start;
    QDateTime Deadline; // invalid: none
    bool Stopped = false;
};

// Sends Signal to the process group of Run's program.
void SignalGroup(const TRunning& Run, int Signal)
{
    if (Run.Group > 0)
        ::kill(-Run.Group, Signal);
}

// Whether anything of Run's process group is left: its program, or a process it started that stayed in its group.
bool GroupLeft(TRunning& Run)
{
    QProcess& p = *Run.Process;
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(0))
        return true;
    return Run.Group > 0 && ::kill(-Run.Group, 0) == 0;
}

// The runs of one task while the helper owns them (see TaskRun.h).
class TTaskRun
{
public:
    TTaskRun(TTaskStore& Store, TStoredTask Task, TTaskInstanceLock& Lock, const TTaskRunOptions& Options)
        : FStore(Store), FTask(std::move(Task)), FLock(Lock), FLog(Options.Log), FStopSignal(Options.StopSignal)
    {
    }

    // Makes First and every start that follows while the helper lives; the helper's result.
    int Run(const TStart& First, const TTriggerData* FirstTrigger, const QDateTime& FirstBase);

private:
    const TTaskData& Def() const { return FTask.Definition; }
    void Log(const QString& Text) const
    {
        if (FLog)
            FLog(Text);
    }
    void Record(const QDateTime& Start, std::optional<qint32> Result);

    void Arrive(const TStart& Start);
    void ArriveDue();
    void StartWaiting();
    enum class TReady { Go, Wait, Skip };
    TReady Ready(TStart& Start);
    void Launch(const TStart& Start);
    void Failed(const TStart& Start);
    void CollectEnded();
    // Looks at the power supply and the idle state, at most once a step.
    void Look(const QDateTime& Now);
    void WatchRuns();
    void Stop(TRunning& Run, const char* Why);
    // Stop's first step: logs Why, marks Run stopped and asks its process group to end (SIGTERM).
    void AskToEnd(TRunning& Run, const char* Why);
    // Waits until Grace for the process groups of Runs to end and kills those left, then waits a little more for
    // their programs, which end at once unless they are stuck in the system.
    void KillAfterGrace(const std::vector<TRunning*>& Runs, const QDeadlineTimer& Grace);
    void StopAll(const char* Why);
    // The helper was asked to end by Signal: see TTaskRunOptions::StopSignal.
    void EndAll(int Signal);
    TStart NextScheduled(const QDateTime& After) const;
    void Reload();
    bool Busy() const;
    bool AwaitsNext(const QDateTime& Now) const;

    TTaskStore& FStore;
    TStoredTask FTask;
    TTaskInstanceLock& FLock;
    std::function<void(const QString&)> FLog;
    std::function<int()> FStopSignal;
    std::vector<TRunning> FRunning;
    std::vector<TStart> FWaiting;
    std::deque<TStart> FQueued;
    std::vector<std::pair<QDateTime, TStart>> FRestarts; // when, and the start
    // A log-on or start-up trigger that started the helper: its repetition is the helper's to make.
    std::shared_ptr<TTriggerData> FEventTrigger;
    QDateTime FEventBase;
    TStart FNext; // the next start of the schedule; Elapse invalid: none
    QDateTime FLastLook;
    bool FOnBattery = false;         // at the last look, when the task stops on batteries
    bool FSwitchedToBattery = false; // since the watch of the runs last looked
    QDateTime FIdleSince;            // at the last look, when the task waits for an idle computer
    int FResult = 0;
};

void TTaskRun::Record(const QDateTime& Start, std::optional<qint32> Result)
{
    if (Result)
        qCInfo(lcRun, "Task %s: result 0x%x", qUtf8Printable(FTask.Id), static_cast<unsigned>(*Result));
    QString error;
    if (FStore.RecordRun(FTask.Id, Start, Result, error) != 0)
        Log(error);
}

int TTaskRun::Run(const TStart& First, const TTriggerData* FirstTrigger, const QDateTime& FirstBase)
{
    if (FirstTrigger && !IsCalendarTrigger(*FirstTrigger) && DurationToSeconds(FirstTrigger->RepetitionInterval) > 0) {
        FEventTrigger = std::make_shared<TTriggerData>(*FirstTrigger);
        FEventBase = FirstBase;
    }
    Look(Clock::currentDateTime());
    FNext = NextScheduled(Clock::currentDateTime());
    Arrive(First);
    for (;;) {
        if (const int signal = FStopSignal ? FStopSignal() : 0) {
            EndAll(signal);
            return SignalResultBase + signal;
        }
        CollectEnded();
        WatchRuns();
        for (const QString& line : FLock.TakeStarts())
            Arrive(StartOfLine(Def(), line));
        ArriveDue();
        if (FRunning.empty() && FWaiting.empty() && !FQueued.empty()) {
            FWaiting.push_back(FQueued.front());
            FQueued.pop_front();
        }
        StartWaiting();
        const QDateTime now = Clock::currentDateTime();
        if (!Busy() && !AwaitsNext(now)) {
            QStringList starts;
            if (FLock.Release(starts))
                break;
            for (const QString& line : starts)
                Arrive(StartOfLine(Def(), line));
            continue;
        }
        const qint64 untilNext = FNext.Elapse.isValid() ? std::max<qint64>(0, now.msecsTo(FNext.Elapse)) : QuietStepMs;
        const qint64 step =
            !FRunning.empty() || !FWaiting.empty() ? BusyStepMs : std::min<qint64>(QuietStepMs, untilNext);
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(step, 10)));
    }
    return FResult;
}

bool TTaskRun::Busy() const
{
    return !FRunning.empty() || !FWaiting.empty() || !FQueued.empty() || !FRestarts.empty();
}

// Whether the helper stays for the next start of the schedule: a repetition it makes itself, or a timer's start so
// close that the service might not have ended when it comes.
bool TTaskRun::AwaitsNext(const QDateTime& Now) const
{
    return FNext.Elapse.isValid() && (!FNext.FromTimer || Now.secsTo(FNext.Elapse) <= ExitMarginSecs);
}

void TTaskRun::Arrive(const TStart& Start)
{
    qCDebug(lcRun, "Task %s: a start %s arrives (attempt %d)", qUtf8Printable(FTask.Id),
            Start.Elapse.isValid() ? qUtf8Printable("of " + DateTimeToIso(false, Start.Elapse)) : "by hand",
            Start.Attempt);
    if (FRunning.empty() && FWaiting.empty() && FQueued.empty()) {
        FWaiting.push_back(Start);
        return;
    }
    switch (MultipleInstancesOf(Def().MultipleInstances)) {
    case TMultipleInstances::miParallel:
        FWaiting.push_back(Start);
        break;
    case TMultipleInstances::miQueue:
        FQueued.push_back(Start);
        break;
    case TMultipleInstances::miIgnoreNew:
        Log(SafeFormat(Tr("The scheduled task \"%s\" is running: a new start was ignored."), FTask.Name));
        break;
    case TMultipleInstances::miStopExisting:
        StopAll(QV_TR_NOOP("The program \"%s\" of the scheduled task was stopped for a new start of the task."));
        FWaiting.clear();
        FWaiting.push_back(Start);
        break;
    }
}

void TTaskRun::ArriveDue()
{
    const QDateTime now = Clock::currentDateTime();
    while (FNext.Elapse.isValid() && FNext.Elapse <= now) {
        const TStart due = FNext;
        // The task may have been changed, switched off or deleted meanwhile.
        Reload();
        FNext = NextScheduled(due.Elapse);
        if (FTask.Enabled)
            Arrive(due);
    }
    for (auto it = FRestarts.begin(); it != FRestarts.end();) {
        if (it->first > now) {
            ++it;
            continue;
        }
        const TStart again = it->second;
        it = FRestarts.erase(it);
        Arrive(again);
    }
}

void TTaskRun::Reload()
{
    TStoredTask task;
    QString error;
    if (FStore.Load(FTask.Id, task, error) == 0) {
        FTask = std::move(task);
    } else {
        Log(error);
        FTask.Enabled = false;
    }
}

TStart TTaskRun::NextScheduled(const QDateTime& After) const
{
    TStart best;
    if (!FTask.Enabled)
        return best;
    for (const auto& t : Def().Triggers) {
        if (!t->Enabled || !IsCalendarTrigger(*t))
            continue;
        // Each trigger alone, so that its start and the start of its repetition are known.
        TTaskData one;
        one.Triggers.push_back(t);
        const QDateTime next = NextRunTime(one, After);
        QDateTime base;
        if (!next.isValid() || (best.Elapse.isValid() && next >= best.Elapse) ||
            !AcceptsElapse(one, next, TElapseSource::Calendar, nullptr, &base))
            continue;
        best = MakeStart(Def(), next, t.get(), base);
        best.FromTimer = base == next;
    }
    if (FEventTrigger) {
        const qint64 interval = DurationToSeconds(FEventTrigger->RepetitionInterval);
        const qint64 duration = DurationToSeconds(FEventTrigger->RepetitionDuration);
        const qint64 k = std::max<qint64>(0, FEventBase.secsTo(After) / interval + 1);
        const QDateTime repeat = FEventBase.addSecs(k * interval);
        const QDateTime end = IsoToDateTime(FEventTrigger->EndBoundary);
        if ((duration == 0 || k * interval < duration) && (IsNoDate(end) || repeat <= end) &&
            (!best.Elapse.isValid() || repeat < best.Elapse))
            best = MakeStart(Def(), repeat, FEventTrigger.get(), FEventBase);
    }
    return best;
}

void TTaskRun::StartWaiting()
{
    // A run stopped for a new start ends first; one that may not be killed may take a while to.
    if (MultipleInstancesOf(Def().MultipleInstances) == TMultipleInstances::miStopExisting &&
        std::any_of(FRunning.begin(), FRunning.end(), [](const TRunning& Run) { return Run.Stopped; }))
        return;
    for (auto it = FWaiting.begin(); it != FWaiting.end();) {
        switch (Ready(*it)) {
        case TReady::Wait:
            ++it;
            break;
        case TReady::Go: {
            const TStart start = *it;
            it = FWaiting.erase(it);
            Launch(start);
            break;
        }
        case TReady::Skip:
            it = FWaiting.erase(it);
            break;
        }
    }
}

TTaskRun::TReady TTaskRun::Ready(TStart& Start)
{
    const auto skip = [&](const char* Why) {
        Log(SafeFormat(Tr(Why), FTask.Name));
        return TReady::Skip;
    };
    if (Def().RunOnlyIfNetwork && !NetworkAvailable())
        return skip(QV_TR_NOOP("The scheduled task \"%s\" did not start: no network is available."));
    if (Def().DisallowOnBatteries && !Start.PowerChecked && OnBatteryPower())
        return skip(QV_TR_NOOP("The scheduled task \"%s\" did not start: the computer runs on batteries."));
    if (!Def().RunOnlyIfIdle)
        return TReady::Go;
    const QDateTime now = Clock::currentDateTime();
    Look(now);
    if (FIdleSince.isValid() && FIdleSince.secsTo(now) >= DurationToSeconds(Def().IdleDuration))
        return TReady::Go;
    if (!Start.WaitingSince.isValid()) {
        qCInfo(lcRun, "Task %s waits for an idle computer", qUtf8Printable(FTask.Id));
        Start.WaitingSince = now;
    }
    const quint32 timeout = DurationToSeconds(Def().WaitTimeout);
    if (timeout != 0 && Start.WaitingSince.secsTo(now) >= timeout)
        return skip(QV_TR_NOOP("The scheduled task \"%s\" did not start: the computer was not idle."));
    return TReady::Wait;
}

void TTaskRun::Launch(const TStart& Start)
{
    const QDateTime now = Clock::currentDateTime();
    const TActionData* action = ExecAction(Def());
    if (!action) {
        Log(SafeFormat(Tr("The scheduled task \"%s\" has no program to start."), FTask.Name));
        Record(now, HResult::FromWin32(WinError::InvalidParameter));
        FResult = 2;
        return;
    }
    Record(now, std::nullopt);
    const QString program = DequotePath(action->Path);
    qCInfo(lcRun, "Task %s starts %s in %s (limit %u s)", qUtf8Printable(FTask.Id), qUtf8Printable(program),
           action->WorkingDirectory.isEmpty() ? "the helper's folder" : qUtf8Printable(action->WorkingDirectory),
           Start.Limit);
    auto process = std::make_unique<QProcess>();
    qint32 failure = 0;
    if (!QFileInfo(program).isFile()) {
        Log(SafeFormat(Tr("The program \"%s\" of the scheduled task does not exist."), program));
        failure = HResult::FromWin32(WinError::FileNotFound);
    } else {
        process->setProgram(program);
        process->setArguments(SplitCommandLine(action->Arguments));
        if (!action->WorkingDirectory.isEmpty())
            process->setWorkingDirectory(action->WorkingDirectory);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        const TProcessPriority priority = PriorityOfTask(Def().Priority);
        process->setChildProcessModifier([priority] {
            ::setpgid(0, 0);
            LowerOwnPriority(priority);
        });
        process->start();
        if (!process->waitForStarted(-1)) {
            Log(SafeFormat(Tr("The program \"%s\" of the scheduled task cannot be started: %s"), program,
                           process->errorString()));
            failure =
                HResult::FromWin32(QFileInfo(program).isExecutable() ? WinError::BadExeFormat : WinError::AccessDenied);
        }
    }
    if (failure != 0) {
        Record(QDateTime(), failure);
        FResult = 2;
        Failed(Start);
        return;
    }
    FResult = 0;
    TRunning run;
    run.Group = static_cast<pid_t>(process->processId());
    run.Process = std::move(process);
    run.Program = program;
    run.Start = Start;
    if (Start.Limit != 0)
        run.Deadline = now.addSecs(Start.Limit);
    if (Start.DurationEnd.isValid() && (!run.Deadline.isValid() || Start.DurationEnd < run.Deadline))
        run.Deadline = std::max(Start.DurationEnd, now.addSecs(1));
    FRunning.push_back(std::move(run));
}

// A failed run starts again after the restart interval while restarts are left.
void TTaskRun::Failed(const TStart& Start)
{
    const int count = std::max(Def().RestartCount, 0);
    if (Start.Attempt >= count)
        return;
    TStart again = Start;
    again.Attempt = Start.Attempt + 1;
    again.PowerChecked = false;
    again.WaitingSince = QDateTime();
    const quint32 interval = DurationToSeconds(Def().RestartInterval);
    Log(SafeFormat(Tr("The scheduled task \"%s\" failed; it starts again in %u seconds (restart %d of %d)."),
                   FTask.Name, interval, again.Attempt, count));
    FRestarts.emplace_back(Clock::currentDateTime().addSecs(interval), again);
}

void TTaskRun::CollectEnded()
{
    for (auto it = FRunning.begin(); it != FRunning.end();) {
        QProcess& p = *it->Process;
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(0)) {
            ++it;
            continue;
        }
        const qint32 code = it->Stopped                              ? TaskTerminated
                            : p.exitStatus() == QProcess::NormalExit ? p.exitCode()
                                                                     : SignalResultBase + p.exitCode();
        Record(QDateTime(), code);
        const TStart start = it->Start;
        const bool failed = !it->Stopped && code != 0;
        it = FRunning.erase(it);
        if (failed)
            Failed(start);
    }
}

void TTaskRun::Look(const QDateTime& Now)
{
    if (FLastLook.isValid() && FLastLook.msecsTo(Now) < LookStepMs)
        return;
    const bool wasOnBattery = FOnBattery;
    FOnBattery = Def().StopOnBatteries && OnBatteryPower();
    // The first look tells how the helper began, which is no switch.
    FSwitchedToBattery = FSwitchedToBattery || (FLastLook.isValid() && FOnBattery && !wasOnBattery);
    FLastLook = Now;
    FIdleSince = QDateTime();
    if (Def().RunOnlyIfIdle)
        SystemIdleSince(FIdleSince);
}

void TTaskRun::WatchRuns()
{
    const QDateTime now = Clock::currentDateTime();
    for (TRunning& run : FRunning)
        if (!run.Stopped && run.Deadline.isValid() && now >= run.Deadline)
            Stop(run, QV_TR_NOOP("The program \"%s\" of the scheduled task was stopped at its time limit."));
    CollectEnded();
    Look(now);
    if (std::exchange(FSwitchedToBattery, false))
        StopAll(QV_TR_NOOP("The program \"%s\" of the scheduled task was stopped: the computer switched to "
                           "batteries."));
    if (FRunning.empty() || !Def().RunOnlyIfIdle || !Def().StopOnIdleEnd || FIdleSince.isValid())
        return;
    // A run asked to end before (and not killed) is not stopped, nor started again, twice.
    std::vector<TStart> stopped;
    for (const TRunning& run : FRunning)
        if (!run.Stopped)
            stopped.push_back(run.Start);
    if (stopped.empty())
        return;
    StopAll(QV_TR_NOOP("The program \"%s\" of the scheduled task was stopped: the computer is no longer idle."));
    // They start again once the computer is idle again, waiting for it as long as a new start would.
    if (Def().RestartOnIdle)
        for (TStart& start : stopped) {
            start.PowerChecked = false;
            start.WaitingSince = QDateTime();
            FWaiting.push_back(start);
        }
}

void TTaskRun::Stop(TRunning& Run, const char* Why)
{
    AskToEnd(Run, Why);
    // A task that does not allow a hard end is only asked to end; the run lasts until its program ends.
    if (Def().AllowHardTerminate)
        KillAfterGrace({&Run}, QDeadlineTimer(StopGraceMs));
}

void TTaskRun::AskToEnd(TRunning& Run, const char* Why)
{
    Log(SafeFormat(Tr(Why), Run.Program));
    Run.Stopped = true;
    SignalGroup(Run, SIGTERM);
}

void TTaskRun::KillAfterGrace(const std::vector<TRunning*>& Runs, const QDeadlineTimer& Grace)
{
    const auto left = [&] {
        return std::any_of(Runs.begin(), Runs.end(), [](TRunning* Run) { return GroupLeft(*Run); });
    };
    while (left() && !Grace.hasExpired())
        QThread::msleep(GroupLookMs);
    for (TRunning* run : Runs) {
        if (!GroupLeft(*run))
            continue;
        SignalGroup(*run, SIGKILL);
        run->Process->waitForFinished(StopGraceMs);
    }
}

void TTaskRun::StopAll(const char* Why)
{
    // All are asked at once and share one grace.
    std::vector<TRunning*> asked;
    for (TRunning& run : FRunning) {
        if (run.Stopped)
            continue;
        AskToEnd(run, Why);
        asked.push_back(&run);
    }
    if (Def().AllowHardTerminate && !asked.empty())
        KillAfterGrace(asked, QDeadlineTimer(StopGraceMs));
    CollectEnded();
}

void TTaskRun::EndAll(int Signal)
{
    Log(SafeFormat(Tr("The run helper of the scheduled task \"%s\" was asked to end (signal %d)."), FTask.Name,
                   Signal));
    std::vector<TRunning*> runs;
    for (TRunning& run : FRunning) {
        runs.push_back(&run);
        if (!run.Stopped)
            AskToEnd(run,
                     QV_TR_NOOP("The program \"%s\" of the scheduled task was stopped: its run helper is ending."));
    }
    // All share one grace. A program that may not be ended hard is waited for until it ends: its end is recorded,
    // and a service manager that stops the helper sees the run last as long as it does.
    if (Def().AllowHardTerminate) {
        KillAfterGrace(runs, QDeadlineTimer(StopGraceMs));
    } else if (!runs.empty()) {
        Log(SafeFormat(Tr("The scheduled task \"%s\" may not be stopped hard: its run helper waits until its "
                          "program has ended."),
                       FTask.Name));
        for (TRunning* run : runs)
            run->Process->waitForFinished(-1);
    }
    for ([[maybe_unused]] const TRunning& run : FRunning)
        Record(QDateTime(), TaskTerminated);
    FRunning.clear();
}

// Deletes the expired Task with its units once its deletion time has come; true when it was due.
bool DeleteWhenDue(TTaskStore& Store, const TStoredTask& Task, const std::function<void(const QString&)>& Log)
{
    const QDateTime now = Clock::currentDateTime();
    const QDateTime at = ExpiredTaskDeletionTime(Task.Definition);
    if (!at.isValid() || now < at || !IsExpired(Task.Definition, now))
        return false;
    // The units go first: while one is left, the task stays, so that no timer keeps starting a task that is gone.
    TStoredTask deleted;
    QString error;
    if (CreateTaskBackend()->Remove(Task.Id, error) != 0 || Store.Delete(Task.Folder, Task.Name, deleted, error) != 0)
        Log(error);
    else
        Log(SafeFormat(Tr("The expired scheduled task \"%s\" was deleted."), Task.Name));
    return true;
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
    qCInfo(lcRun, "Task %s: %s", qUtf8Printable(Id),
           !Options.Elapse.isValid() ? "a start by hand"
           : Options.Source == TElapseSource::Startup
               ? qUtf8Printable("the start-up timer elapsed at " + DateTimeToIso(false, Options.Elapse))
               : qUtf8Printable("the calendar timer elapsed at " + DateTimeToIso(false, Options.Elapse)));
    if (Store.Load(Id, task, error) != 0) {
        log(error);
        return 2;
    }
    const TTaskData& def = task.Definition;
    const QDateTime now = Clock::currentDateTime();
    const TTriggerData* trigger = nullptr;
    QDateTime base;
    if (Options.Elapse.isValid()) {
        if (IsExpired(def, now)) {
            if (!DeleteWhenDue(Store, task, log))
                log(SafeFormat(Tr("The scheduled task \"%s\" has expired."), task.Name));
            return 0;
        }
        if (!task.Enabled) {
            qCInfo(lcRun, "Task %s is switched off: the timer's start does not run", qUtf8Printable(Id));
            return 0;
        }
        if (!AcceptsElapse(def, Options.Elapse, Options.Source, &trigger, &base)) {
            qCInfo(lcRun, "Task %s: no enabled schedule starts at that time (boundaries, interval or kind of start)",
                   qUtf8Printable(Id));
            return 0;
        }
    }
    if (!ExecAction(def)) {
        log(SafeFormat(Tr("The scheduled task \"%s\" has no program to start."), task.Name));
        Store.RecordRun(Id, now, HResult::FromWin32(WinError::InvalidParameter), error);
        return 2;
    }
    TTaskInstanceLock lock(Store.Root(), Id);
    switch (lock.ClaimOrHandOver(LineOfStart(Options.Elapse), error)) {
    case TTaskInstanceLock::TClaim::HandedOver:
        log(SafeFormat(Tr("The scheduled task \"%s\" is running already: the start was handed to it."), task.Name));
        return 0;
    case TTaskInstanceLock::TClaim::Failed:
        log(error);
        return 2;
    case TTaskInstanceLock::TClaim::Owner:
        break;
    }
    TStart first = MakeStart(def, Options.Elapse, trigger, base);
    first.PowerChecked = true;
    TTaskRun run(Store, task, lock, Options);
    const int result = run.Run(first, trigger, base);
    // A run that outlasted the deletion time of its expired task deletes it: the timer's elapse then was ignored.
    if (Store.Load(Id, task, error) == 0)
        DeleteWhenDue(Store, task, log);
    return result;
}

bool HandStartToRunningTask(const TTaskStore& Store, const QString& Id)
{
    if (!IsTaskId(Id))
        return false;
    TTaskInstanceLock lock(Store.Root(), Id);
    QString error;
    return lock.HandOver(LineOfStart(QDateTime()), error);
}

QDateTime ExpiredTaskDeletionTime(const TTaskData& Task)
{
    const quint32 delay = DurationToSeconds(Task.DeleteExpiredTaskAfter);
    // A delay in weeks, months or years is no length of time here: such a task is rather kept than deleted early.
    static const QRegularExpression digit(QStringLiteral("[1-9]"));
    if (Task.DeleteExpiredTaskAfter.isEmpty() || (delay == 0 && Task.DeleteExpiredTaskAfter.contains(digit)))
        return QDateTime();
    QDateTime last;
    for (const auto& t : Task.Triggers) {
        if (!t->Enabled)
            continue;
        const QDateTime end = IsoToDateTime(t->EndBoundary);
        if (IsNoDate(end))
            return QDateTime();
        if (!last.isValid() || end > last)
            last = end;
    }
    return last.isValid() ? last.addSecs(delay) : QDateTime();
}
