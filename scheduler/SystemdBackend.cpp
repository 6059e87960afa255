/*
 * Runs stored tasks through the systemd user manager by writing unit files and then asking the
 * manager over D-Bus to load, enable, start or stop them. Apply builds the texts of a service and
 * up to two timers, stops the timers that must not run, writes or removes the files, reloads the
 * manager and only then enables what is left. The constructor probes the manager once, and the
 * result, FConnected, decides for the life of the object whether requests are sent at all. Methods
 * with a qint32 result return 0 for success, else an error code with its text in Message.
 * CreateTaskBackend falls back to a backend that runs nothing when no manager answers.
 */
#include "scheduler/SystemdBackend.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/Translate.h"
#include "platform/KnownFolders.h"
#include "platform/WinErrors.h"
#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskRun.h"
#include "scheduler/TaskTime.h"
#include "scheduler/WinTaskTriggers.h"

#include <QAtomicInt>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace {

// Whether the user manager answers, the unit files written and removed, and every request to the manager with its
// refusals: what tells why a task's timer never started it.
Q_LOGGING_CATEGORY(lcBackend, "qv.scheduler.backend", QtWarningMsg)

const QString Service = QStringLiteral("org.freedesktop.systemd1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Limit of each blocking call, not of a whole method: State makes two calls and can therefore wait
// twice as long.
constexpr int CallTimeoutMs = 3000;
// Shorter than the other limit, because the constructor waits for this probe even when there is no
// manager to find.
constexpr int ProbeTimeoutMs = 1000;

// Name stays empty for the shared session bus and is filled only for a connection of our own,
// which is how the destructor knows what to close. The counter gives each backend its own name:
// connectToBus returns the existing connection for a name already in use, and one backend would
// then close the bus of another.
QDBusConnection OpenBus(QString& Name)
{
    const QString address = qEnvironmentVariable("QV_SYSTEMD_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    static QAtomicInt counter;
    Name = QStringLiteral("qv-systemd-%1").arg(counter.fetchAndAddRelaxed(1));
    return QDBusConnection::connectToBus(address, Name);
}

// A program path as one word of an Exec line: quoted, with the escapes of unit files for "\", """, "%", "$".
QString ExecWord(const QString& Path)
{
    // Backslashes are doubled first; done later, the ones added before quotes would be doubled
    // too. A folder named 50% comes out as 50%%, which systemd reads as a plain percent sign and
    // not as the start of a specifier.
    QString word = Path;
    word.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'%', QStringLiteral("%%"))
        .replace(u'$', QStringLiteral("$$"));
    return u'"' + word + u'"';
}

// Text with its control characters written as "\xNN", so that a message can show it on one line.
QString VisibleText(const QString& Text)
{
    QString visible;
    for (const QChar c : Text)
        visible += c.category() == QChar::Other_Control
                       ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                       : QString(c);
    return visible;
}

// Refuses an id that the store did not make: it would name another unit file, or break a unit line.
qint32 CheckId(const QString& Id, QString& Message)
{
    // The id is shown through VisibleText because a refused one can hold anything, line breaks
    // included.
    if (IsTaskId(Id))
        return 0;
    Message = SafeFormat(Tr("\"%s\" is not the id of a scheduled task."), VisibleText(Id));
    return HResult::FromWin32(WinError::InvalidParameter);
}

// The elapse at which the run helper deletes the task once it has expired; empty when it is never deleted.
QString DeletionCalendar(const TStoredTask& Task)
{
    // A full date and time without wildcards elapses once, unlike the repeating expressions a
    // trigger can give.
    const QDateTime at = ExpiredTaskDeletionTime(Task.Definition);
    return at.isValid() ? QStringLiteral("OnCalendar=") + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QString();
}

QString UnitSection(const TStoredTask& Task)
{
    // The text ends inside the [Unit] section, so ServiceText can add its condition line directly
    // behind it.
    return QStringLiteral("[Unit]\nDescription=Quorvane6 scheduled task %1\n").arg(Task.Id);
}

// A timer of Task with the timing Lines that starts the task's service; timers.target starts it with the manager.
QString TimerUnitText(const TStoredTask& Task, QStringList Lines)
{
    // Without AccuracySec systemd may delay a timer by up to a minute to group wake-ups. Unit= is
    // needed for the start-up timer: by default a timer starts the service of its own name, which
    // here would be "qv-task-<id>-startup.service", a unit that is never written.
    Lines << QStringLiteral("AccuracySec=1s")
          << QStringLiteral("Unit=") + TSystemdTaskBackend::UnitName(Task.Id, "service");
    return UnitSection(Task) + QStringLiteral("\n[Timer]\n") + Lines.join(u'\n') +
           QStringLiteral("\n\n[Install]\nWantedBy=timers.target\n");
}

} // namespace

// OpenBus fills FConnectionName while FBus is being initialised, so FConnectionName must stay
// declared before FBus in the class; members are built in the order of declaration, not of this
// list.
TSystemdTaskBackend::TSystemdTaskBackend(QString UnitDir, QString Runner)
    : FUnitDir(UnitDir.isEmpty() ? DefaultUnitDir() : std::move(UnitDir)),
      FRunner(Runner.isEmpty() ? DefaultRunner() : std::move(Runner)), FBus(OpenBus(FConnectionName))
{
    if (!FBus.isConnected()) {
        qCInfo(lcBackend, "No bus for the systemd user manager: %s", qUtf8Printable(FBus.lastError().message()));
        return;
    }
    // An open bus does not prove that a user manager is on it, so a property of the manager is
    // read; only a real reply sets FConnected.
    QDBusMessage msg = QDBusMessage::createMethodCall(Service, ManagerPath, PropertiesInterface, QStringLiteral("Get"));
    msg.setArguments({ManagerInterface, QStringLiteral("Version")});
    const QDBusMessage reply = FBus.call(msg, QDBus::Block, ProbeTimeoutMs);
    FConnected = reply.type() == QDBusMessage::ReplyMessage;
    if (FConnected)
        qCInfo(lcBackend, "systemd user manager %s answers; units in %s, run helper %s",
               qUtf8Printable(reply.arguments().value(0).value<QDBusVariant>().variant().toString()),
               qUtf8Printable(FUnitDir), qUtf8Printable(FRunner));
    else
        qCInfo(lcBackend, "The systemd user manager does not answer: %s", qUtf8Printable(reply.errorMessage()));
}

TSystemdTaskBackend::~TSystemdTaskBackend()
{
    // The session bus connection is shared by the whole process and is left open; only the named
    // one is closed.
    if (!FConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(FConnectionName);
}

QString TSystemdTaskBackend::DefaultUnitDir()
{
    return SpecialFolderPath(Csidl::AppData) + QStringLiteral("/systemd/user");
}

QString TSystemdTaskBackend::DefaultRunner()
{
    // A runner named in the environment is taken without a look at the disk. CanApply later
    // refuses it if its path cannot stand in a unit.
    const QString named = qEnvironmentVariable("QV_TASK_RUNNER");
    if (!named.isEmpty())
        return named;
    const QString beside = ProgramDir() + QStringLiteral("/qv-task-run");
    // Only an executable file beside the program counts; otherwise the installed path is returned,
    // whether or not a file is there.
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(QV_INSTALL_PREFIX "/bin/qv-task-run");
}

qint32 TSystemdTaskBackend::CanApply(QString& Message) const
{
    // Control characters are looked for first and decide the message, so a relative path that also
    // holds one is reported for the control character.
    const bool control =
        std::any_of(FRunner.cbegin(), FRunner.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!control && QDir::isAbsolutePath(FRunner))
        return 0;
    Message = SafeFormat(control ? Tr("The path of the run helper \"%s\" holds a control character: the system "
                                      "cannot start it for scheduled tasks. Install it in another folder.")
                                 : Tr("The path of the run helper \"%s\" is not absolute: the system cannot start it "
                                      "for scheduled tasks."),
                         VisibleText(FRunner));
    return HResult::FromWin32(WinError::InvalidName);
}

QString TSystemdTaskBackend::UnitName(const QString& Id, const char* Type)
{
    // Id goes into the file name unchanged, so callers that write, remove or ask the manager check
    // it with IsTaskId or CheckId first.
    return QStringLiteral("qv-task-") + Id + u'.' + QString::fromLatin1(Type);
}

QString TSystemdTaskBackend::StartupTimerName(const QString& Id)
{
    return QStringLiteral("qv-task-") + Id + QStringLiteral("-startup.timer");
}

QString TSystemdTaskBackend::ServiceText(const TStoredTask& Task, const QString& Runner)
{
    QString text = UnitSection(Task);
    // systemd skips the start, without counting it as a failure, when this condition does not
    // hold. It belongs to the service and not to a timer, so a start by hand through Run is
    // skipped on battery as well.
    if (Task.Definition.DisallowOnBatteries)
        text += QStringLiteral("ConditionACPower=true\n");
    // The helper waits for the program, enforces the time limit and records the result, so the service
    // lasts as long as the program runs and a second start while it runs is ignored.
    text += QStringLiteral("\n[Service]\nType=exec\nExecStart=%1 run %2\n").arg(ExecWord(Runner), Task.Id);
    // Stopping the task asks its program to end; one that may not be ended hard is never killed.
    if (!Task.Definition.AllowHardTerminate)
        text += QStringLiteral("SendSIGKILL=no\n");
    return text;
}

QString TSystemdTaskBackend::TimerText(const TStoredTask& Task)
{
    // Gathers the OnCalendar lines of all enabled calendar triggers; systemd elapses the timer at
    // each of them. The deletion time is one more such line, so a task without calendar triggers
    // still gets this timer if it is to be deleted on expiry.
    QStringList lines;
    quint32 randomDelay = 0;
    for (const auto& t : Task.Definition.Triggers) {
        if (!t->Enabled || !IsCalendarTrigger(*t))
            continue;
        for (const QString& calendar : CalendarExpressions(*t))
            lines << QStringLiteral("OnCalendar=") + calendar;
        // The delay is a setting of the whole timer, not of one line, so the largest wins:
        // triggers with 60 and 300 seconds give RandomizedDelaySec=300 for both.
        randomDelay = std::max(randomDelay, DurationToSeconds(t->RandomDelay));
    }
    if (const QString deletion = DeletionCalendar(Task); !deletion.isEmpty())
        lines << deletion;
    // An empty text is the sign for Apply to stop the timer and for WriteUnit to remove its file.
    // The test must come before the settings below, which would make the list non-empty without
    // any time to elapse at.
    if (lines.isEmpty())
        return QString();
    // Persistent= makes systemd remember the last elapse on disk and start the service at once if
    // one was missed while the timer was inactive. It works on OnCalendar lines only, so the
    // start-up timer has no use for it.
    if (Task.Definition.RunIfMissed)
        lines << QStringLiteral("Persistent=true");
    if (randomDelay > 0)
        lines << QStringLiteral("RandomizedDelaySec=%1").arg(randomDelay);
    return TimerUnitText(Task, lines);
}

QString TSystemdTaskBackend::StartupTimerText(const TStoredTask& Task)
{
    QStringList lines;
    for (const auto& t : Task.Definition.Triggers) {
        if (!t->Enabled)
            continue;
        // Becomes the number of seconds after the log on or the boot; without a delay the line
        // says 0 and the timer elapses right away.
        const quint32 delay = DurationToSeconds(t->Delay);
        switch (TriggerTypeOfNumber(t->Type)) {
        case TWinTaskTriggerType::ttLogon:
            // The user manager starts with the user's first session.
            lines << QStringLiteral("OnStartupSec=%1").arg(delay);
            break;
        case TWinTaskTriggerType::ttBoot:
            lines << QStringLiteral("OnBootSec=%1").arg(delay);
            break;
        // Calendar triggers end here, as TimerText takes care of them.
        default:
            break;
        }
    }
    return lines.isEmpty() ? QString() : TimerUnitText(Task, lines);
}

QDBusMessage TSystemdTaskBackend::Call(const QString& Method, const QVariantList& Args)
{
    // Blocks until the manager answers or the time is up. A refusal is logged here but returned
    // like any reply, so that the caller can let some errors pass, as StopTimer does with
    // NoSuchUnit.
    QDBusMessage msg = QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, Method);
    msg.setArguments(Args);
    qCDebug(lcBackend) << "Asking the manager:" << Method << Args;
    const QDBusMessage reply = FBus.call(msg, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCInfo(lcBackend, "The manager refused %s: %s (%s)", qUtf8Printable(Method),
               qUtf8Printable(reply.errorMessage()), qUtf8Printable(reply.errorName()));
    return reply;
}

qint32 TSystemdTaskBackend::Failed(const QDBusMessage& Reply, QString& Message) const
{
    // Whatever is not an error message counts as success, so this can wrap a Call directly.
    if (Reply.type() != QDBusMessage::ErrorMessage)
        return 0;
    Message = SafeFormat(Tr("The systemd user manager refused the request: %s"), Reply.errorMessage());
    const QString name = Reply.errorName();
    // Only the end of the name is compared, because the errors come from different families:
    // "org.freedesktop.DBus.Error.AccessDenied" from the bus,
    // "org.freedesktop.systemd1.NoSuchUnit" from the manager. A name that matches none of the
    // endings gives the general failure code.
    if (name.endsWith(QStringLiteral(".AccessDenied")))
        return HResult::FromWin32(WinError::AccessDenied);
    if (name.endsWith(QStringLiteral(".NoReply")) || name.endsWith(QStringLiteral(".Timeout")))
        return HResult::FromWin32(WinError::Timeout);
    if (name.endsWith(QStringLiteral(".NoSuchUnit")))
        return HResult::FromWin32(WinError::FileNotFound);
    if (name.endsWith(QStringLiteral(".ServiceUnknown")) || name.endsWith(QStringLiteral(".Disconnected")) ||
        name.endsWith(QStringLiteral(".NoServer")))
        return SchedServiceNotRunning;
    return HResult::Fail;
}

qint32 TSystemdTaskBackend::WriteUnit(const QString& Name, const QString& Text, QString& Message) const
{
    const QString path = FUnitDir + u'/' + Name;
    // An empty text means that the unit is not wanted. A file that is already missing is a
    // success, which lets Apply and Remove be repeated.
    if (Text.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            Message = SafeFormat(Tr("The unit file \"%s\" cannot be removed."), path);
            qCInfo(lcBackend, "%s", qUtf8Printable(Message));
            return HResult::FromWin32(WinError::AccessDenied);
        }
        qCDebug(lcBackend, "No unit file %s", qUtf8Printable(path));
        return 0;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so the manager never reads
    // half a unit and a failed write leaves the old file. The folder has to be made before open,
    // since the temporary file is created in it.
    QSaveFile file(path);
    if (QDir().mkpath(FUnitDir) && file.open(QIODevice::WriteOnly) && file.write(Text.toUtf8()) >= 0 && file.commit()) {
        qCDebug(lcBackend, "Wrote %s:\n%s", qUtf8Printable(path), qUtf8Printable(Text));
        return 0;
    }
    Message = SafeFormat(Tr("The unit file \"%s\" cannot be written: %s"), path, file.errorString());
    qCInfo(lcBackend, "%s", qUtf8Printable(Message));
    return HResult::FromWin32(WinError::AccessDenied);
}

qint32 TSystemdTaskBackend::StopTimer(const QString& Name, QString& Message)
{
    // Without a manager there is nothing to stop, and success lets the caller go on to change the
    // files. A missing file likewise means that there is no timer to disable.
    if (!FConnected || !QFileInfo::exists(FUnitDir + u'/' + Name))
        return 0;
    // A timer the manager has not loaded does not run.
    const QDBusMessage stop = Call(QStringLiteral("StopUnit"), {Name, QStringLiteral("replace")});
    if (!stop.errorName().endsWith(QStringLiteral(".NoSuchUnit")))
        if (const qint32 code = Failed(stop, Message))
            return code;
    // Disabled even when the manager had not loaded it, because the enabling links on disk would
    // start it with the next timers.target. The false asks for the lasting links, not those that
    // end with the session.
    return Failed(Call(QStringLiteral("DisableUnitFiles"), {QStringList{Name}, false}), Message);
}

// The first failure ends the work and its code is returned; steps already done are not undone, and
// another call goes through all of them again. Without a manager the files are still written and 0
// is returned.
qint32 TSystemdTaskBackend::Apply(const TStoredTask& Task, QString& Message)
{
    // Both checks come before any file or request, so a refused task keeps the units it had.
    if (const qint32 code = CanApply(Message))
        return code;
    if (const qint32 code = CheckId(Task.Id, Message))
        return code;
    const QString service = UnitName(Task.Id, "service");
    const QString timer = UnitName(Task.Id, "timer");
    const QString startup = StartupTimerName(Task.Id);
    const QString timerText = TimerText(Task);
    const QString startupText = StartupTimerText(Task);
    qCInfo(lcBackend, "Task %s (%s): %s, %s, %s", qUtf8Printable(Task.Id), qUtf8Printable(Task.Name),
           Task.Enabled ? "enabled" : "disabled", timerText.isEmpty() ? "no calendar timer" : "a calendar timer",
           startupText.isEmpty() ? "no start-up timer" : "a start-up timer");
    // A timer that must not run is stopped and disabled while its file still names what to disable.
    for (const auto& [name, text] : {std::pair{timer, timerText}, std::pair{startup, startupText}})
        if (!Task.Enabled || text.isEmpty())
            if (const qint32 code = StopTimer(name, Message))
                return code;
    // Written for a disabled task too, so that Run can still start it by hand and Applied finds
    // it.
    if (const qint32 code = WriteUnit(service, ServiceText(Task, FRunner), Message))
        return code;
    if (const qint32 code = WriteUnit(timer, timerText, Message))
        return code;
    if (const qint32 code = WriteUnit(startup, startupText, Message))
        return code;
    if (!FConnected)
        return 0;
    // The manager keeps loaded units in memory and would otherwise go on with the old texts, so
    // the reload must follow the writing and precede enabling and restarting.
    if (const qint32 code = Failed(Call(QStringLiteral("Reload"), {}), Message))
        return code;
    // The loop above has already stopped and disabled both timers of a disabled task.
    if (!Task.Enabled)
        return 0;
    // Enabled only: it runs when the manager starts at the next log on, never now.
    if (!startupText.isEmpty())
        if (const qint32 code =
                Failed(Call(QStringLiteral("EnableUnitFiles"), {QStringList{startup}, false, true}), Message))
            return code;
    // A calendar timer that is no longer wanted was stopped above and its file removed, so there
    // is nothing to enable.
    if (timerText.isEmpty())
        return 0;
    // The false makes the links last beyond this session, the true replaces links that are in the
    // way. RestartUnit also starts a timer that was not running, so a new task needs no request of
    // its own.
    if (const qint32 code = Failed(Call(QStringLiteral("EnableUnitFiles"), {QStringList{timer}, false, true}), Message))
        return code;
    // A restart takes the changed triggers.
    return Failed(Call(QStringLiteral("RestartUnit"), {timer, QStringLiteral("replace")}), Message);
}

qint32 TSystemdTaskBackend::Remove(const QString& Id, QString& Message)
{
    if (const qint32 code = CheckId(Id, Message))
        return code;
    // The timers stop first: while one still runs, its units and the task stay, so that nothing keeps starting a
    // task that is gone.
    const QStringList timers{UnitName(Id, "timer"), StartupTimerName(Id)};
    for (const QString& timer : timers)
        if (const qint32 code = StopTimer(timer, Message))
            return code;
    // The service goes last. Since Applied looks for its file, a removal that fails at a timer
    // still leaves the task reported as applied.
    for (const QString& unit : timers + QStringList{UnitName(Id, "service")})
        if (const qint32 code = WriteUnit(unit, QString(), Message))
            return code;
    // The reply is not examined: the files are gone by now, and the reload only makes the manager
    // forget them.
    if (FConnected)
        Call(QStringLiteral("Reload"), {});
    return 0;
}

qint32 TSystemdTaskBackend::Run(const QString& Id, QString& Message)
{
    if (const qint32 code = CheckId(Id, Message))
        return code;
    qCInfo(lcBackend, "Starting task %s by hand", qUtf8Printable(Id));
    if (!FConnected) {
        Message = NoRunByHandText();
        return SchedServiceNotRunning;
    }
    // The manager answers once the start is queued, so 0 does not mean that the program has
    // finished or succeeded. What became of it is recorded by the run helper.
    return Failed(Call(QStringLiteral("StartUnit"), {UnitName(Id, "service"), QStringLiteral("replace")}), Message);
}

qint32 TSystemdTaskBackend::Stop(const QString& Id, QString& Message)
{
    if (const qint32 code = CheckId(Id, Message))
        return code;
    if (!FConnected) {
        Message = NoRunByHandText();
        return SchedServiceNotRunning;
    }
    // Stops only the service; the timers stay active and start the task again at their next time.
    return Failed(Call(QStringLiteral("StopUnit"), {UnitName(Id, "service"), QStringLiteral("replace")}), Message);
}

TBackendTaskState TSystemdTaskBackend::State(const QString& Id)
{
    const QString service = UnitName(Id, "service");
    // Unknown means that nothing can be said: a foreign id, a task never applied, or no manager to
    // ask.
    if (!IsTaskId(Id) || !QFileInfo::exists(FUnitDir + u'/' + service) || !FConnected)
        return TBackendTaskState::Unknown;
    const QDBusMessage unit = Call(QStringLiteral("GetUnit"), {service});
    // A unit the manager has not loaded is not running.
    if (unit.type() != QDBusMessage::ReplyMessage)
        return TBackendTaskState::Ready;
    // GetUnit returns the object path of the unit, and the property has to be read from that
    // object, not from the manager's. Call always addresses the manager, so the message is built
    // here.
    const QString path = unit.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusMessage get = QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("Get"));
    get.setArguments({UnitInterface, QStringLiteral("ActiveState")});
    const QDBusMessage reply = FBus.call(get, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return TBackendTaskState::Unknown;
    const QString state = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    // A program being stopped still counts as running until it is gone.
    if (state == QStringLiteral("active") || state == QStringLiteral("deactivating"))
        return TBackendTaskState::Running;
    // With Type=exec a service is "activating" only until the helper has been executed, so this
    // state is short.
    if (state == QStringLiteral("activating") || state == QStringLiteral("reloading"))
        return TBackendTaskState::Queued;
    // Covers "inactive" and "failed": a failed run does not keep the task from starting again.
    return TBackendTaskState::Ready;
}

bool TSystemdTaskBackend::Applied(const QString& Id) const
{
    // Looks at the disk only, so it answers without a manager too, and says nothing of whether the
    // task is enabled.
    return IsTaskId(Id) && QFileInfo::exists(FUnitDir + u'/' + UnitName(Id, "service"));
}

QString TaskKeptText()
{
    // Closing sentence of the two longer notices below. They test the same variable, so both
    // halves of a notice give the same reason.
    if (TaskRunningTurnedOff())
        return Tr("It is kept, and is never handed to a service manager to run.");
    return Tr("It is kept, and runs on its schedule once a systemd user session runs it.");
}

QString NoRunByHandText()
{
    if (TaskRunningTurnedOff())
        return Tr("Scheduled tasks are turned off here (QV_TASK_BACKEND=null), so the task cannot be started.") + u' ' +
               TaskKeptText();
    return Tr("No systemd user manager answers here, so the task cannot be started now.") + u' ' + TaskKeptText();
}

QString NoRunNoticeText()
{
    if (TaskRunningTurnedOff())
        return Tr("Scheduled tasks are turned off here (QV_TASK_BACKEND=null), so the task does not run.") + u' ' +
               TaskKeptText();
    return Tr("No systemd user manager answers here, so the task does not run yet.") + u' ' + TaskKeptText();
}

QString NoRunStatusText()
{
    if (TaskRunningTurnedOff())
        return Tr("Will not run: turned off (QV_TASK_BACKEND=null)");
    return Tr("Will not run: no systemd user manager");
}

qint32 TNullTaskBackend::Run(const QString&, QString& Message)
{
    // The id is not looked at, since no task can be started here.
    Message = NoRunByHandText();
    return SchedServiceNotRunning;
}

qint32 TNullTaskBackend::Stop(const QString& Id, QString& Message)
{
    // Nothing can be running, so a stop gets the same text and code as a start.
    return Run(Id, Message);
}

bool TaskRunningTurnedOff()
{
    // Read anew at each call and compared exactly: "NULL" or an empty value does not turn tasks
    // off.
    return qEnvironmentVariable("QV_TASK_BACKEND") == QStringLiteral("null");
}

std::unique_ptr<TTaskBackend> CreateTaskBackend()
{
    // Tested first, so that a switched-off program does not even open a bus.
    if (TaskRunningTurnedOff()) {
        qCInfo(lcBackend, "QV_TASK_BACKEND=null: scheduled tasks are stored but never run");
        return std::make_unique<TNullTaskBackend>();
    }
    auto systemd = std::make_unique<TSystemdTaskBackend>();
    // The choice is made once. If the manager does not answer now, the systemd backend is dropped,
    // and a manager that appears later is used only after another call of this function.
    if (systemd->Connected())
        return systemd;
    qCInfo(lcBackend, "Without a systemd user manager scheduled tasks are stored but never run");
    return std::make_unique<TNullTaskBackend>();
}
