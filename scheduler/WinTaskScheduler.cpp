/*
 * Lists, registers, starts and deletes tasks by keeping two sides in step: a store that holds the
 * definitions and a backend that runs them. TWinTaskScheduler owns both, along with one
 * TWinTaskFolder for the current path, whose TWinRegisteredTask objects reach store and backend
 * through a reference to the scheduler. Registering goes from CheckTaskCanRun to the store, then
 * to the backend, then to a fresh listing. Calls return 0 or an error code with a message, which
 * the folder keeps as its last error. Each Refresh rebuilds the objects, so pointers to tasks and
 * folders do not outlast it.
 */
#include "scheduler/WinTaskScheduler.h"

#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/ProcessInfo.h"
#include "platform/WinErrors.h"
#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskRun.h"
#include "scheduler/TaskTime.h"

namespace {

// Sets the message and yields the code in one expression, so that a check can end with a single
// return.
qint32 Refuse(int WinCode, QString& Message, const QString& Text)
{
    Message = Text;
    return HResult::FromWin32(WinCode);
}

// A user name without the "HOST\" or "DOMAIN\" part.
QString PlainUser(const QString& User)
{
    // Without a backslash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name;
    // "HOST\ann" gives 4 and leaves "ann".
    return User.mid(User.lastIndexOf(u'\\') + 1);
}

bool IsOtherUser(const QString& User)
{
    // An empty name means that no account was asked for, which counts as the current user.
    return !User.isEmpty() && PlainUser(User) != ProcessInfo::UserName();
}

// Returns 0 for a trigger that can be served here, else a code with Message filled. Number is the
// position shown to the user, counted from 1. The first failing test decides, so the tests on days
// and months may rely on a valid start time.
qint32 CheckTrigger(const TTriggerData& T, int Number, QString& Message)
{
    using TT = TWinTaskTriggerType;
    const TT kind = TriggerTypeOfNumber(T.Type);
    const auto impossible = [&](const char* What) {
        // The callers only mark their texts for translation with QV_TR_NOOP; Tr looks them up
        // here.
        return Refuse(WinError::InvalidParameter, Message,
                      SafeFormat(Tr("Schedule %u has impossible values: %s"), Number, Tr(What)));
    };
    switch (kind) {
    case TT::ttTime:
    case TT::ttDaily:
    case TT::ttWeekly:
    case TT::ttMonthly:
    case TT::ttMonthlyDow:
        break;
    // Log-on and boot triggers return before the date tests, since they start on an event and need
    // no start time.
    case TT::ttLogon:
        if (IsOtherUser(T.UserId))
            return Refuse(WinError::AccountRestriction, Message,
                          Tr("A scheduled task can only start at the log-on of the user who owns it."));
        return 0;
    case TT::ttBoot:
        return 0;
    default:
        return Refuse(WinError::NotSupported, Message,
                      SafeFormat(Tr("The trigger mode \"%s\" cannot start scheduled tasks on this system."),
                                 TriggerTypeText(kind)));
    }
    const QDateTime start = IsoToDateTime(T.StartBoundary);
    const QDateTime end = IsoToDateTime(T.EndBoundary);
    if (IsNoDate(start))
        return impossible(QV_TR_NOOP("no valid start time"));
    // The end is optional: no date there means an open end. An end equal to the start passes.
    if (!IsNoDate(end) && end < start)
        return impossible(QV_TR_NOOP("it ends before it starts"));
    if (kind == TT::ttDaily && T.DaysInterval < 1)
        return impossible(QV_TR_NOOP("no days interval"));
    // The mask keeps the seven weekday bits, so a value with only higher bits set, such as 128,
    // counts as no day at all. The month and day masks below work the same way with 12 and 31
    // bits.
    if (kind == TT::ttWeekly && (T.WeeksInterval < 1 || (T.DaysOfWeek & 127) == 0))
        return impossible(QV_TR_NOOP("no days of the week"));
    if ((kind == TT::ttMonthly || kind == TT::ttMonthlyDow) && (T.MonthsOfYear & 0xFFF) == 0)
        return impossible(QV_TR_NOOP("no months"));
    // The last day of the month has its own flag and is enough without any day bit.
    if (kind == TT::ttMonthly && (T.DaysOfMonth & 0x7FFFFFFF) == 0 && !T.RunOnLastDayOfMonth)
        return impossible(QV_TR_NOOP("no days of the month"));
    // Both parts are needed: at least one weekday, and at least one of the four week bits or the
    // last-week flag.
    if (kind == TT::ttMonthlyDow &&
        ((T.DaysOfWeek & 127) == 0 || ((T.WeeksOfMonth & 15) == 0 && !T.RunOnLastWeekOfMonth)))
        return impossible(QV_TR_NOOP("no weeks or days of the week"));
    // An empty interval means no repetition and passes; a text that comes to zero seconds is
    // refused.
    if (DurationToSeconds(T.RepetitionInterval) == 0 && !T.RepetitionInterval.isEmpty())
        return impossible(QV_TR_NOOP("the repetition interval is no length of time"));
    return 0;
}

} // namespace

QString TaskStatusText(TWinTaskStatus Status)
{
    switch (Status) {
    case TWinTaskStatus::tsReady:
        return Tr("Ready");
    case TWinTaskStatus::tsQueued:
        return Tr("Queued");
    case TWinTaskStatus::tsRunning:
        return Tr("Running");
    case TWinTaskStatus::tsDisabled:
        return Tr("Disabled");
    case TWinTaskStatus::tsUnknown:
        break;
    }
    return Tr("Unknown");
}

QString TaskNotScheduledText(const QString& TaskName)
{
    // Two lines, so that the box stays narrow.
    const QString lineBreak = QStringLiteral("\r\n");
    if (TaskRunningTurnedOff())
        return SafeFormat(Tr("The scheduled task \"%s\" is saved, but scheduled tasks are turned off here "
                             "(QV_TASK_BACKEND=null)."),
                          TaskName) +
               lineBreak + TaskKeptText();
    return SafeFormat(Tr("The scheduled task \"%s\" is saved, but no systemd user manager answers here to run it."),
                      TaskName) +
           lineBreak + TaskKeptText();
}

// Tests a definition before anything is stored, and stops at the first obstacle. User is the
// account named at registration; it and the definition's own UserId must each be empty or the
// current user. The refused logon numbers 2, 4 and 5 are ltS4U, ltGroup and ltService.
qint32 CheckTaskCanRun(const TTaskData& Task, const QString& User, QString& Message)
{
    const int logon = Task.LogonType;
    if (logon == 2 || logon == 4 || logon == 5 || IsOtherUser(User) || IsOtherUser(Task.UserId))
        return Refuse(WinError::AccountRestriction, Message,
                      Tr("Scheduled tasks of this system run only under the account of the logged-in user."));
    if (Task.RunLevel == 1)
        return Refuse(WinError::AccountRestriction, Message,
                      Tr("Scheduled tasks of this system cannot run with the highest privileges."));
    if (Task.WakeToRun)
        return Refuse(WinError::InvalidParameter, Message,
                      Tr("Scheduled tasks of this system cannot wake the computer to run."));
    if (Task.Actions.empty())
        return Refuse(WinError::InvalidParameter, Message, Tr("The scheduled task has no program to start."));
    for (const auto& a : Task.Actions) {
        // The raw number is tested because ActionType would report an unknown one as taExec.
        if (a->Type != 0)
            return Refuse(WinError::NotSupported, Message,
                          Tr("Scheduled tasks of this system can only start programs."));
        if (DequotePath(a->Path).trimmed().isEmpty())
            return Refuse(WinError::InvalidParameter, Message, Tr("The scheduled task has no program to start."));
    }
    // Disabled triggers are checked as well. A task without triggers passes and can still be
    // started by hand.
    for (size_t i = 0; i < Task.Triggers.size(); ++i)
        if (const qint32 code = CheckTrigger(*Task.Triggers[i], static_cast<int>(i + 1), Message))
            return code;
    return 0;
}

TWinRegisteredTask::TWinRegisteredTask(TWinTaskScheduler& Scheduler, TStoredTask Task)
    : FScheduler(Scheduler), FStored(std::move(Task)), FTask(CopyTaskData(FStored.Definition))
{
    // The constructor of TWinTask leaves the item lists empty, so without this call the definition
    // would show no actions or triggers.
    FTask.Refresh();
}

qint32 TWinRegisteredTask::Run()
{
    FErrMsg.clear();
    if (!FTask.Settings().AllowDemandStart()) {
        FErrMsg = Tr("The scheduled task may not be started by hand.");
        return HResult::FromWin32(WinError::AccessDenied);
    }
    // While the task's run helper lives the system's manager ignores a start of its service: the helper takes it
    // and follows the task's policy for a second instance.
    if (HandStartToRunningTask(FScheduler.Store(), FStored.Id))
        return 0;
    return FScheduler.Backend().Run(FStored.Id, FErrMsg);
}

qint32 TWinRegisteredTask::Stop()
{
    FErrMsg.clear();
    return FScheduler.Backend().Stop(FStored.Id, FErrMsg);
}

qint32 TWinRegisteredTask::SetEnabled(bool Value)
{
    FErrMsg.clear();
    // Asked before the store is written, so a backend that cannot take the change leaves the
    // stored flag as it was. If Apply fails later, the new flag stays in the store and in this
    // object.
    if (const qint32 code = FScheduler.Backend().CanApply(FErrMsg))
        return code;
    if (const qint32 code = FScheduler.Store().SetEnabled(FStored.Id, Value, FErrMsg))
        return code;
    FStored.Enabled = Value;
    return FScheduler.Backend().Apply(FStored, FErrMsg);
}

TWinTaskStatus TWinRegisteredTask::Status() const
{
    // The stored flag decides first; the backend is not asked about a disabled task.
    if (!FStored.Enabled)
        return TWinTaskStatus::tsDisabled;
    switch (FScheduler.Backend().State(FStored.Id)) {
    case TBackendTaskState::Ready:
        return TWinTaskStatus::tsReady;
    case TBackendTaskState::Queued:
        return TWinTaskStatus::tsQueued;
    case TBackendTaskState::Running:
        return TWinTaskStatus::tsRunning;
    case TBackendTaskState::Unknown:
        break;
    }
    return TWinTaskStatus::tsUnknown;
}

QString TWinRegisteredTask::StatusAsString() const
{
    if (FStored.Enabled && !FScheduler.IsRunning())
        return NoRunStatusText();
    return TaskStatusText(Status());
}

QString TWinRegisteredTask::LastRunTimeAsString() const
{
    return DateTimeToDisplay(LastRunTime());
}

// Worked out from the definition and the clock, not asked of the backend. The leading :: is
// needed, as the plain name would find this method and not the free function.
QDateTime TWinRegisteredTask::NextRunTime() const
{
    // Without a scheduler that runs it, a task has no next run.
    return FStored.Enabled && FScheduler.IsRunning() ? ::NextRunTime(FStored.Definition, Clock::currentDateTime())
                                                     : QDateTime();
}

int TWinRegisteredTask::NumberOfMissedRuns() const
{
    // A task that runs now is making its start; a disabled one has none to miss.
    if (!FStored.Enabled || Status() == TWinTaskStatus::tsRunning)
        return 0;
    const TTaskData& def = FStored.Definition;
    // A task that has never run is counted from its definition's date instead.
    const QDateTime since = FStored.LastRunTime.isValid() ? FStored.LastRunTime : IsoToDateTime(def.Date);
    if (IsNoDate(since))
        return 0;
    const QDateTime now = Clock::currentDateTime();
    int missed = 0;
    // Steps from one planned start to the next until now is passed. With a daily start at 08:00, a
    // last run on Monday at 08:05 and now Thursday 09:00, it counts Tuesday, Wednesday and
    // Thursday: 3. MaxMissedRuns bounds the work for a task that repeats often and has been idle
    // for long.
    for (QDateTime start = ::NextRunTime(def, since); start.isValid() && start <= now && missed < MaxMissedRuns;
         start = ::NextRunTime(def, start))
        ++missed;
    return missed;
}

QString TWinRegisteredTask::NextRunTimeAsString() const
{
    return DateTimeToDisplay(NextRunTime());
}

QString TWinRegisteredTask::Path() const
{
    // The root is itself a backslash; dropping it avoids a doubled one, so a task there reads
    // "\Name".
    const QString folder = FStored.Folder == QStringLiteral("\\") ? QString() : FStored.Folder;
    return folder + u'\\' + FStored.Name;
}

TWinTaskFolder::TWinTaskFolder(TWinTaskScheduler& Scheduler, QString Path)
    : FScheduler(Scheduler), FPath(std::move(Path))
{
}

void TWinTaskFolder::SetError(qint32 Code, const QString& Message)
{
    FErrorCode = static_cast<quint32>(Code);
    FErrMsg = Message;
}

void TWinTaskFolder::ClearError()
{
    FErrorCode = 0;
    FErrMsg.clear();
}

// Tasks that List delivered are kept even when it reports an error; subfolders are read only after
// a success. The outcome replaces the folder's last error, so callers that want to report an error
// of their own set it after this call.
qint32 TWinTaskFolder::Refresh()
{
    FTasks.clear();
    FFolders.clear();
    FSkipped.clear();
    std::vector<TStoredTask> tasks;
    QString error;
    qint32 code = FScheduler.Store().List(FPath, tasks, FSkipped, error);
    for (TStoredTask& t : tasks) {
        // Hidden tasks get no object, so indexes count the visible ones only and IndexOfTask does
        // not find the others.
        if (t.Definition.Hidden)
            continue;
        FTasks.push_back(std::make_unique<TWinRegisteredTask>(FScheduler, std::move(t)));
        FTasks.back()->SetTaskIndex(TaskCount() - 1);
    }
    QStringList folders;
    if (code == 0)
        code = FScheduler.Store().ListFolders(FPath, folders, error);
    const QString prefix = FPath == QStringLiteral("\\") ? QString() : FPath;
    for (const QString& name : folders)
        FFolders.push_back(std::make_unique<TWinTaskSubFolder>(name, prefix + u'\\' + name));
    if (code != 0)
        SetError(code, error);
    else
        ClearError();
    return code;
}

int TWinTaskFolder::IndexOfTask(const QString& TaskName) const
{
    for (int i = 0; i < TaskCount(); ++i)
        if (QString::compare(FTasks[static_cast<size_t>(i)]->TaskName(), TaskName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TWinTaskFolder::IndexOfFolder(const QString& FolderName) const
{
    for (int i = 0; i < FolderCount(); ++i)
        if (QString::compare(FFolders[static_cast<size_t>(i)]->Name(), FolderName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the task's index in the refreshed list, or -1 with the error set. A refusal by
// CheckTaskCanRun or CanApply comes before Save and leaves the store unchanged, whereas after a
// failed Apply the task remains saved.
int TWinTaskFolder::RegisterTask(const QString& TaskName, TWinTask& ATask, QString Username, QString Password)
{
    ClearError();
    if (ATask.LogonType() == TLogonType::ltToken) {
        // With no name left, the account test in CheckTaskCanRun looks only at the definition's
        // UserId.
        Username.clear();
        Password.clear();
    } else if (ATask.LogonType() == TLogonType::ltService) {
        Password.clear();
    }
    // The password is never stored: tasks run under the account that registers them.
    Password.clear();
    QString message;
    qint32 refused = CheckTaskCanRun(ATask.Data(), Username, message);
    if (refused == 0)
        refused = FScheduler.Backend().CanApply(message);
    if (refused != 0) {
        SetError(refused, message);
        return -1;
    }
    TStoredTask saved;
    if (const qint32 code = FScheduler.Store().Save(FPath, TaskName, ATask.Data(), saved, message)) {
        SetError(code, message);
        return -1;
    }
    const qint32 applied = FScheduler.Backend().Apply(saved, message);
    const bool registration = std::any_of(saved.Definition.Triggers.begin(), saved.Definition.Triggers.end(),
                                          [](const auto& t) { return t->Enabled && t->Type == 7; });
    if (applied == 0 && registration && saved.Enabled && FScheduler.Backend().Connected())
        FScheduler.Backend().Run(saved.Id, message);
    Refresh();
    // Reported only now, because Refresh above would have cleared or replaced the error.
    if (applied != 0) {
        SetError(applied, message);
        return -1;
    }
    const int index = IndexOfTask(TaskName);
    // Here -1 does not mean a failed registration: the hidden task is saved and applied, but
    // Refresh leaves it out of the list.
    if (index < 0 && saved.Definition.Hidden)
        SetError(HResult::FromWin32(WinError::InvalidParameter), Tr("A hidden task cannot be listed."));
    return index;
}

bool TWinTaskFolder::DeleteTask(const QString& TaskName)
{
    ClearError();
    TStoredTask task;
    QString message;
    // The units go first: a timer left behind would keep starting a task that is gone.
    qint32 code = FScheduler.Store().Find(FPath, TaskName, task, message);
    // Find supplies the id that the backend needs. If Remove fails, the stored task is kept, so
    // the deletion can be tried again.
    if (code == 0)
        code = FScheduler.Backend().Remove(task.Id, message);
    if (code == 0)
        code = FScheduler.Store().Delete(FPath, TaskName, task, message);
    if (code != 0) {
        SetError(code, message);
        return false;
    }
    return Refresh() == 0;
}

int TWinTaskFolder::CreateFolder(const QString& AName)
{
    ClearError();
    QString message;
    if (const qint32 code = FScheduler.Store().CreateFolder(FPath, AName, message)) {
        SetError(code, message);
        return -1;
    }
    return Refresh() == 0 ? IndexOfFolder(AName) : -1;
}

bool TWinTaskFolder::DeleteFolder(const QString& AName)
{
    ClearError();
    QString message;
    if (const qint32 code = FScheduler.Store().DeleteFolder(FPath, AName, message)) {
        SetError(code, message);
        return false;
    }
    return Refresh() == 0;
}

QString TWinTaskFolder::FolderName() const
{
    return FPath == QStringLiteral("\\") ? QString() : FPath.mid(FPath.lastIndexOf(u'\\') + 1);
}

// The folder keeps ownership; the pointer is valid until the next Refresh, which registering and
// deleting also cause.
TWinRegisteredTask* TWinTaskFolder::GetTask(int Index) const
{
    return Index >= 0 && Index < TaskCount() ? FTasks[static_cast<size_t>(Index)].get() : nullptr;
}

TWinTaskSubFolder* TWinTaskFolder::GetFolder(int Index) const
{
    return Index >= 0 && Index < FolderCount() ? FFolders[static_cast<size_t>(Index)].get() : nullptr;
}

TWinTaskScheduler::TWinTaskScheduler(std::unique_ptr<TTaskBackend> Backend, TTaskStore Store)
    : FBackend(Backend ? std::move(Backend) : CreateTaskBackend()), FStore(std::move(Store))
{
}

TWinTaskScheduler::~TWinTaskScheduler() = default;

// Refresh must come first, as it creates the folder object that the later steps walk through.
// Expired tasks are deleted before the loop below, so they are not handed to the backend again.
qint32 TWinTaskScheduler::Init()
{
    const qint32 code = Refresh();
    if (code == 0)
        DeleteExpiredTasks();
    // A store error takes precedence over the missing manager. In both cases the listing remains
    // usable.
    if (!FBackend->Connected())
        return code != 0 ? code : SchedServiceNotRunning;
    // Tasks stored while no manager answered get their units now.
    if (FTaskFolder) {
        QString message;
        for (int i = 0; i < FTaskFolder->TaskCount(); ++i) {
            const QString id = FTaskFolder->GetTask(i)->Id();
            TStoredTask task;
            if (!FBackend->Applied(id) && FStore.Load(id, task, message) == 0)
                FBackend->Apply(task, message);
        }
    }
    return code;
}

void TWinTaskScheduler::DeleteExpiredTasks()
{
    const QDateTime now = Clock::currentDateTime();
    // Names are collected first because each DeleteTask rebuilds the list, which would shift the
    // indexes and destroy the tasks during the walk.
    QStringList due;
    for (int i = 0; i < FTaskFolder->TaskCount(); ++i) {
        const TTaskData& def = FTaskFolder->GetTask(i)->Definition().Data();
        const QDateTime at = ExpiredTaskDeletionTime(def);
        // All three must hold: the definition has a deletion time, that time has come, and the
        // task is expired now.
        if (at.isValid() && at <= now && IsExpired(def, now))
            due << FTaskFolder->GetTask(i)->TaskName();
    }
    for (const QString& name : due)
        FTaskFolder->DeleteTask(name);
}

qint32 TWinTaskScheduler::Refresh()
{
    // The folder object itself is replaced, so pointers to the previous one become invalid too.
    FTaskFolder = std::make_unique<TWinTaskFolder>(*this, FFolder);
    return FTaskFolder->Refresh();
}

// The task belongs to the caller and is not stored until it is passed to RegisterTask.
std::unique_ptr<TWinTask> TWinTaskScheduler::NewTask() const
{
    auto task = std::make_unique<TWinTask>();
    task->Settings().SetCompatibility(GetOsCompatibility());
    return task;
}

qint32 TWinTaskScheduler::SetPath(const QString& Value)
{
    FFolder = Value;
    return Refresh();
}

// Scheduler is set even when the result is not 0, so a caller can go on using the stored tasks
// without a running manager.
qint32 CreateTaskScheduler(std::unique_ptr<TWinTaskScheduler>& Scheduler)
{
    Scheduler = std::make_unique<TWinTaskScheduler>();
    return Scheduler->Init();
}
