#include "qvstarter/GroupRun.h"

#include "foundation/Clock.h"
#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/PathUtils.h"
#include "foundation/ProcessUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinUtils.h"
#include "mail/Mailer.h"
#include "platform/FolderFiles.h"
#include "platform/MemIniFile.h"
#include "platform/Power.h"
#include "platform/ProcessInfo.h"
#include "platform/SecretMemory.h"
#include "platform/UserProcess.h"
#include "platform/WinErrors.h"
#include "qvstarter/ProcessAsUser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

const QString ErrorMark = QStringLiteral("  *** ");
const QString MilestoneMark = QStringLiteral("  ==> ");
const QString TaskIndent = QStringLiteral("      ");

// The /prompt: word of a group's status window.
QString PromptWord(int Status)
{
    switch (Status) {
    case 0:
        return QStringLiteral("quiet");
    case 2:
        return QStringLiteral("wait");
    case 3:
        return QStringLiteral("error");
    case 4:
        return QStringLiteral("silent");
    default:
        return QStringLiteral("delay");
    }
}

QString TaskLine(const QString& FileName)
{
    return Tr("Backup task") + QStringLiteral(": ") + VisibleName(FileName);
}

QString NowText()
{
    const QDateTime now = Clock::currentDateTime();
    return LocaleDateText(now.date()) + u' ' + now.time().toString(QStringLiteral("HH:mm:ss"));
}

void WriteStdErr(const QString& Text)
{
    const QByteArray line = (Text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// The name of a signal that stops a run, as the log shows it.
QString SignalName(int Signal)
{
    switch (Signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return SafeFormat(Tr("signal %d"), Signal);
    }
}

// The result of a wait that ended: 0, the main program's error class, or EndUnknown; ErrText worded for an error.
int WaitResult(uint32_t Code, int Signal, QString& ErrText)
{
    if (Code == 0)
        return 0;
    if ((Code & ExitCodeFlag) != 0 && Signal == 0) {
        const int errorClass = static_cast<int>(Code & 0xFF);
        ErrText = SafeFormat(Tr("Error reported by Quorvane: %s"), GetBackupResultText(errorClass));
        return errorClass;
    }
    // A death by signal leaves no exit code to read.
    const QString reason =
        Signal != 0 ? SafeFormat(Tr("ended by signal %d"), Signal) : SystemErrorMsg(static_cast<int32_t>(Code));
    ErrText = SafeFormat(Tr("Error on executing Quorvane: %s"), reason);
    return GroupResult::EndUnknown;
}

} // namespace

QString GetGroupTaskLog(const QString& TaskFile, const QString& LogDir)
{
    if (!QFileInfo(TaskFile).isFile())
        return QString();
    const QString logName = TMemIniFile(TaskFile).ReadString(QStringLiteral("Global"), QStringLiteral("LogName"), {});
    const QString folder = !LogDir.isEmpty() && QFileInfo(LogDir).isDir() ? AddPathDelimiter(LogDir) : GetLogDir();
    if (logName.isEmpty())
        return folder + QStringLiteral("Quorvane.log");
    const QString result = GetTaskLogFile(TaskFile);
    if (IsAbsolutePath(logName) || logName.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive) ||
        !result.startsWith(GetLogDir()))
        return result;
    return folder + result.mid(GetLogDir().size());
}

void TGroupRun::ReportError(const QString& Text) const
{
    // A program that is asked to end shows no box that would hold its end.
    if (FStopSignal != 0) {
        WriteStdErr(ErrorMark + Text);
        return;
    }
    const std::optional<QPoint> pos = DialogPosition ? DialogPosition() : std::nullopt;
    if (pos)
        ErrorDialogAt(*pos, Text, dmActiveForm);
    else
        ErrorDialogAt(QPoint(-1, -1), ProgramVersionInfo().InternalName + QStringLiteral("\r\n") + Text, dmPrimary);
}

void TGroupRun::LogError(const QString& Text)
{
    LogList.append(ErrorMark + Text);
    ++ErrCount;
    WriteStdErr(ErrorMark + Text);
}

void TGroupRun::ReportGroupError(const QString& Text, bool Interactive)
{
    if (Interactive)
        ReportError(Text);
    else
        LogError(Text);
}

void TGroupRun::Stop(int Signal)
{
    if (FStopSignal == 0)
        FStopSignal = Signal;
}

QString TGroupRun::EndStopped(TProcessHandle& Handle, const QDeadlineTimer& Grace)
{
    const int code = Handle.End(static_cast<int>(Grace.remainingTime()));
    if (code != WinError::Success)
        return SafeFormat(Tr("Quorvane could not be ended: %s"), SystemErrorMsg(code));
    return Handle.TermSignal() == SIGKILL
               ? SafeFormat(Tr("Quorvane was killed: it had not ended %d seconds after the run was stopped"),
                            StoppedProgramGraceMs / 1000)
               : Tr("Quorvane was ended: the run was stopped");
}

QString TGroupRun::BuildCommandLine(int AIndex) const
{
    const TTaskProperties& group = FSettings.Groups.at(AIndex);
    QString s = QuoteIfContains(FSettings.QvPath, QStringLiteral(" "));
    s += MakeStrOption(QStringLiteral("startapp"), QStringLiteral("qvstarter"));
    s += MakeStrOption(QStringLiteral("prompt"), PromptWord(group.Status));
    if (!FSettings.AIniPath.isEmpty())
        s += MakeStrOption(QStringLiteral("ini"), FSettings.AIniPath);
    if (!group.AltLogDir.isEmpty())
        s += MakeStrOption(QStringLiteral("logdir"), group.AltLogDir);
    if (group.NoSplash)
        s += MakeOption(QStringLiteral("hide"));
    if (!group.PlaySound)
        s += MakeOption(QStringLiteral("nosound"));
    if (group.RunAs)
        s += MakeOption(QStringLiteral("elevate"));
    if (group.Status == 1 || group.Status == 3)
        s += MakeIntOption(QStringLiteral("wait"), group.Delay);
    return s + MakeOption(QStringLiteral("force")) + MakeOption(QStringLiteral("noaction"));
}

QString TGroupRun::EditCommandLine(int AIndex, const QString& TaskFile) const
{
    const TTaskProperties& group = FSettings.Groups.at(AIndex);
    QString s = QuoteIfContains(FSettings.QvPath, QStringLiteral(" "));
    s += MakeStrOption(QStringLiteral("startapp"), QStringLiteral("qvstarter"));
    // The main program reads the same settings folder and writes to the same log folder as the group's runs.
    if (!FSettings.AIniPath.isEmpty())
        s += MakeStrOption(QStringLiteral("ini"), FSettings.AIniPath);
    if (!group.AltLogDir.isEmpty())
        s += MakeStrOption(QStringLiteral("logdir"), group.AltLogDir);
    return s + u' ' + QuoteIfContains(TaskFile, QStringLiteral(" ")) + MakeOption(QStringLiteral("edit"));
}

QString TGroupRun::AccountOf(const QString& User)
{
    QString user;
    QString domain;
    SplitAccount(User, user, domain);
    return AccountName(user, domain);
}

bool TGroupRun::StartAsUser(const QString& User, const QString& Pwd, const QString& CmdLine, QString& ErrText,
                            TProcessHandle& Handle)
{
    try {
        if (User.isEmpty()) {
            Handle = StartProcess(CmdLine, QString());
        } else {
            QString user;
            QString domain;
            SplitAccount(User, user, domain);
            // A signal that stops the run during the logon ends the logon too.
            Handle = StartProcessAsUser(user, domain, Pwd, CmdLine, QString(), [this] { return FStopSignal == 0; });
        }
        return true;
    } catch (const EProcessError& e) {
        // A refusal would be repeated by every further try, and may count against the account. A logon that timed
        // out is tried again: it may pass (a slow home folder), and each try is bounded.
        const auto* logon = dynamic_cast<const EUserProcessError*>(&e);
        if (logon && IsLogonRefusal(logon->Code()))
            FRefusedAccounts.insert(AccountOf(User));
        ErrText = SafeFormat(Tr("Error on starting Quorvane: %s"), e.Message());
        return false;
    }
}

int TGroupRun::PollProcess(TProcessHandle& Handle, QString& ErrText)
{
    int signal = 0;
    const uint32_t code = WaitForProcess(Handle, 100, false, &signal);
    if (code == WinError::WaitTimeout)
        return GroupResult::Running;
    return WaitResult(code, signal, ErrText);
}

int TGroupRun::StartAndWait(const QString& User, TSecretText& Pwd, QString& ErrText, const QString& CmdLine)
{
    TProcessHandle handle;
    const bool started = StartAsUser(User, Pwd.Text, CmdLine, ErrText, handle);
    Pwd.Release();
    if (!started)
        return GroupResult::NotStarted;
    // Bounded waits with the events processed between them, so that a stop of the run reaches the program.
    for (;;) {
        if (FStopSignal != 0) {
            ErrText = EndStopped(handle, QDeadlineTimer(StoppedProgramGraceMs));
            return GroupResult::Stopped;
        }
        const int result = PollProcess(handle, ErrText);
        if (result != GroupResult::Running)
            return result;
        QCoreApplication::processEvents();
    }
}

bool TGroupRun::GroupPassword(int AIndex, QString& Pwd, QString& Failure) const
{
    const TTaskProperties& group = FSettings.Groups.at(AIndex);
    // Without an account the main program runs as ourselves and needs no password.
    if (group.User.isEmpty())
        return true;
    // A stored password that does not decode is none, and is asked for as such.
    if (!group.PwdPrompt) {
        Pwd = group.Password();
        if (!Pwd.isEmpty())
            return true;
    }
    if (!AskPassword) {
        Failure = SafeFormat(Tr("The password for user \"%s\" cannot be asked for without a display!"), group.User);
        return false;
    }
    const QString text = SafeFormat(Tr("Enter the password for user \"%s\"\r\nto start the backups of group \"%s\""),
                                    group.User, group.Desc);
    return AskPassword(Tr("Start Quorvane under different user account"), text, Pwd);
}

void TGroupRun::ReportNotStarted(const QString& User, const QStringList& Files, bool Interactive)
{
    if (Files.isEmpty())
        return;
    const QString reason = SafeFormat(Tr("Not started after the failed log in of user \"%s\""), User);
    if (Interactive) {
        ReportError(reason + QStringLiteral(":\r\n") + Files.join(QStringLiteral("\r\n")));
        return;
    }
    for (const QString& file : Files)
        LogError(reason + QStringLiteral(" - ") + TaskLine(file));
}

void TGroupRun::ReportResult(int AIndex, int Result, const QString& Text, bool Interactive)
{
    if (Result <= 0)
        return;
    // The main program shows its own errors when its status window waits for a prompt.
    if (Interactive && Result == 4 && FSettings.Groups.at(AIndex).Status >= 2)
        return;
    ReportGroupError(Text, Interactive);
}

void TGroupRun::RunParallel(int AIndex, TSecretText& Pwd, const QString& Prefix, bool Interactive)
{
    const TTaskProperties& group = FSettings.Groups.at(AIndex);
    struct TRunning
    {
        QString FileName;
        TProcessHandle Handle;
    };
    std::vector<TRunning> running;
    QStringList notStarted;
    for (int i = 0; i < group.Tasks.size(); ++i) {
        const TTaskFile& task = group.Tasks.at(i);
        if (!task.Enabled)
            continue;
        if (FStopSignal != 0)
            break;
        if (LogonRefused(group.User)) {
            notStarted.append(task.FileName);
            continue;
        }
        LogList.append(TaskIndent + TaskLine(task.FileName));
        // The position in the group numbers the instance and its delay, whether the files before it run or not.
        QString cmd = Prefix;
        if (group.StartDelay > 0 && i > 0)
            cmd += MakeIntOption(QStringLiteral("delay"), static_cast<qint64>(i) * group.StartDelay);
        cmd +=
            MakeIntOption(QStringLiteral("xinst"), i + 1) + u' ' + QuoteIfContains(task.FileName, QStringLiteral(" "));
        QString error;
        TProcessHandle handle;
        if (StartAsUser(group.User, Pwd.Text, cmd, error, handle))
            running.push_back({task.FileName, std::move(handle)});
        else
            ReportGroupError(error, Interactive);
        QCoreApplication::processEvents();
    }
    // Every logon is done: the password goes before the long wait.
    Pwd.Release();
    ReportNotStarted(group.User, notStarted, Interactive);
    while (!running.empty()) {
        if (FStopSignal != 0) {
            // All are asked at once and share the grace.
            for (TRunning& r : running)
                r.Handle.AskToEnd();
            const QDeadlineTimer grace(StoppedProgramGraceMs);
            for (TRunning& r : running)
                ReportGroupError(EndStopped(r.Handle, grace) + QStringLiteral(" - ") + TaskLine(r.FileName),
                                 Interactive);
            break;
        }
        for (auto it = running.begin(); it != running.end();) {
            QString error;
            const int result = PollProcess(it->Handle, error);
            if (result == GroupResult::Running) {
                ++it;
                continue;
            }
            ReportResult(AIndex, result, error + QStringLiteral(" - ") + TaskLine(it->FileName), Interactive);
            it = running.erase(it);
        }
        QCoreApplication::processEvents();
    }
}

void TGroupRun::RunSequential(int AIndex, TSecretText& Pwd, const QString& Prefix, bool Interactive)
{
    const TTaskProperties& group = FSettings.Groups.at(AIndex);
    QString cmd = Prefix;
    for (const TTaskFile& task : group.Tasks) {
        if (!task.Enabled)
            continue;
        cmd += u' ' + QuoteIfContains(task.FileName, QStringLiteral(" "));
        LogList.append(TaskIndent + TaskLine(task.FileName));
    }
    QString error;
    const int result = StartAndWait(group.User, Pwd, error, cmd);
    ReportResult(AIndex, result, error, Interactive);
}

bool TGroupRun::RunGroup(int AIndex, bool Interactive)
{
    // The waits below let the window's events run: a second start meanwhile would run the group twice.
    if (FRunning || FStopSignal != 0 || AIndex < 0 || AIndex >= FSettings.Groups.size())
        return true;
    const TTaskProperties& group = FSettings.Groups.at(AIndex);
    // A group whose files are all switched off would start the main program with no task at all.
    if (std::none_of(group.Tasks.cbegin(), group.Tasks.cend(), [](const TTaskFile& t) { return t.Enabled; })) {
        ReportGroupError(Tr("No backup tasks specified!"), Interactive);
        return true;
    }
    if (Interactive)
        FRefusedAccounts.clear();
    if (LogonRefused(group.User)) {
        QStringList files;
        for (const TTaskFile& task : group.Tasks)
            if (task.Enabled)
                files.append(task.FileName);
        ReportNotStarted(group.User, files, Interactive);
        return true;
    }
    TSecretText pwd;
    QString failure;
    if (!GroupPassword(AIndex, pwd.Text, failure)) {
        if (failure.isEmpty())
            return false;
        ReportGroupError(failure, Interactive);
        return true;
    }
    // Stopped while a prompt was open.
    if (FStopSignal != 0)
        return true;
    FRunning = true;
    const QString prefix = BuildCommandLine(AIndex);
    if (group.ParProc)
        RunParallel(AIndex, pwd, prefix, Interactive);
    else
        RunSequential(AIndex, pwd, prefix, Interactive);
    FRunning = false;
    return true;
}

void TGroupRun::TerminatePrograms(bool Interactive)
{
    QList<TAppWindow> windows;
    GetAppWindowList(windows);
    QSet<qint64> done{QCoreApplication::applicationPid()};
    for (const TAppWindow& window : windows) {
        if (done.contains(window.Pid))
            continue;
        done.insert(window.Pid);
        const QString name = window.Pid > 0 ? ProcessInfo::ProcessName(window.Pid) : QString();
        const int code = window.Pid > 0 ? ProcessInfo::Terminate(window.Pid) : WinError::InvalidParameter;
        if (code == WinError::Success)
            continue;
        const QString text = SafeFormat(Tr("Terminating of \"%s\" failed:"), name.isEmpty() ? window.Title : name);
        if (Interactive) {
            ReportError(text + QStringLiteral("\r\n") + SystemErrorMsg(code));
        } else {
            LogError(text);
            LogList.append(TaskIndent + SystemErrorMsg(code));
        }
    }
}

bool TGroupRun::AskStartPrompt()
{
    const int answer = AskAction ? AskAction(Tr("Start configurated backups as different user:") +
                                             QStringLiteral("\r\n") + Options.Groups.join(QStringLiteral(", ")))
                                 : -1;
    if (answer < 0)
        return false;
    Options.Term = (answer & 256) != 0;
    // The answer is the user's choice of the moment: it replaces what the command line asked for.
    Options.End = TStarterEnd::None;
    Options.Suspend = TStarterSuspend::None;
    switch (answer & 0xFF) {
    case spStandby:
        Options.Suspend = TStarterSuspend::Standby;
        break;
    case spHibernate:
        Options.Suspend = TStarterSuspend::Hibernate;
        break;
    case spLogoff:
        Options.End = TStarterEnd::LogOff;
        break;
    case spRestart:
        Options.End = TStarterEnd::Restart;
        break;
    case spShutdown:
        Options.End = TStarterEnd::Shutdown;
        break;
    default:
        break;
    }
    return true;
}

std::optional<int> TGroupRun::CheckForce()
{
    if (FSettings.QvPath.isEmpty()) {
        ReportError(SafeFormat(Tr("\"%s\" not found on this system!"), QStringLiteral("Quorvane")));
        return Options.Force ? std::optional<int>(ssNoMainProgram) : std::nullopt;
    }
    if (!Options.Force)
        return std::nullopt;
    if (Options.Prompt && !AskStartPrompt())
        return FStopSignal != 0 ? ssStopped + FStopSignal : ssCanceled;

    LogList.clear();
    LogList.append(GetProgramNameText(0) + QStringLiteral(" (") + GetVersionText(4, QStringLiteral("0.0.0.0")) + u')');
    LogList.append(MilestoneMark + Tr("Start: ") + NowText());
    ErrCount = 0;
    FRefusedAccounts.clear();
    if (!FSettings.ReadError.isEmpty())
        LogError(FSettings.ReadError);
    for (const QString& damage : FSettings.Damage)
        LogError(damage);
    if (Options.Term)
        TerminatePrograms(false);
    if (Options.LockScreen) {
        const TPowerResult locked = RequestPowerAction(TPowerAction::LockSession);
        if (locked.Error != 0)
            LogError(SafeFormat(Tr("Error on locking the screen: %s"), PowerFailureText(locked)));
    }

    bool canceled = false;
    // At least one pass: /force without a group logs one unknown, empty group name.
    const QStringList names = Options.Groups.isEmpty() ? QStringList{QString()} : Options.Groups;
    for (const QString& name : names) {
        // A signal that arrived since the last wait: no further group starts.
        QCoreApplication::processEvents();
        if (FStopSignal != 0)
            break;
        const int index = FSettings.IndexOfGroup(name);
        if (index < 0) {
            LogError(Tr("Unknown group: ") + name);
            continue;
        }
        const TTaskProperties& group = FSettings.Groups.at(index);
        LogList.append(QStringLiteral("  ->  ") + Tr("Backup group:") + u' ' + group.Desc + QStringLiteral(" - ") +
                       Tr("User name: ") + group.User);
        if (!RunGroup(index, false)) {
            if (FStopSignal != 0)
                break;
            LogList.append(ErrorMark + Tr("Canceled by user"));
            canceled = true;
            break;
        }
    }
    // A stop is taken at every step from here on too (the signal may come while the log is written or the mail
    // waits on its server): its line goes into the run's log once, and no action follows.
    bool stopNoted = false;
    const auto noteStop = [&] {
        QCoreApplication::processEvents();
        if (FStopSignal == 0 || stopNoted)
            return;
        stopNoted = true;
        LogError(SafeFormat(Tr("The run was stopped (%s)."), SignalName(FStopSignal)));
        Options.End = TStarterEnd::None;
        Options.Suspend = TStarterSuspend::None;
    };
    noteStop();
    LogList.append(MilestoneMark + Tr("End") + QStringLiteral(": ") + NowText());
    // Whoever cancelled a password prompt is at the computer and did not want this run: no action follows, as after
    // a stop.
    if (canceled) {
        Options.End = TStarterEnd::None;
        Options.Suspend = TStarterSuspend::None;
    }
    QString actionText;
    if (Options.End == TStarterEnd::Shutdown)
        actionText = Tr("The system will be shut down!");
    else if (Options.End == TStarterEnd::Restart)
        actionText = Tr("The system will be restarted!");
    else if (Options.End == TStarterEnd::LogOff)
        actionText = Tr("The user will be logged out!");
    else if (Options.End == TStarterEnd::None && Options.Suspend == TStarterSuspend::Standby)
        actionText = Tr("The system will go to sleep!");
    else if (Options.End == TStarterEnd::None && Options.Suspend == TStarterSuspend::Hibernate)
        actionText = Tr("The system will enter the hibernate state!");
    if (!actionText.isEmpty())
        LogList.append(MilestoneMark + actionText);

    // The log is written before the mail is tried, so that it is kept whatever becomes of the mail; what came after
    // (a stop, a mail that could not be sent) is added to it afterwards, and an empty line ends the run's lines.
    qsizetype logged = 0;
    bool logOpen = Options.WriteLog;
    const auto appendToLog = [&](bool Last) {
        if (!logOpen)
            return;
        QStringList lines = LogList.mid(logged);
        if (Last)
            lines.append(QString());
        QString error;
        logOpen = AppendRunLog(lines, error);
        if (logOpen)
            logged = LogList.size();
        else
            WriteStdErr(ErrorMark + error);
    };
    appendToLog(false);
    noteStop();
    if (FSettings.MailData.Enabled && ErrCount > 0) {
        QString error;
        const bool sent = SendErrorMail(error);
        noteStop();
        if (!sent)
            LogError(SafeFormat(Tr("Error sending mail: %s"), error));
    }
    appendToLog(true);
    // A signal that comes now still keeps the action from being taken (its line is on standard error).
    noteStop();
    PerformActionAfterRun();
    if (FStopSignal != 0)
        return ssStopped + FStopSignal;
    if (canceled)
        return ssCanceled;
    return ErrCount > 0 ? ssErrors : ssDone;
}

QString TGroupRun::LogName() const
{
    return AddPathDelimiter(QFileInfo(FSettings.IniName).path()) + ProgramName() + QStringLiteral(".log");
}

bool TGroupRun::AppendRunLog(const QStringList& Lines, QString& Error) const
{
    const QString name = LogName();
    int code = WinError::Success;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            QThread::msleep(2000);
        // A link of the log's name is followed only where the user alone keeps files and made it; a FIFO there
        // does not hold the run, and a file of another user is not written.
        int handle = -1;
        code = FolderFiles::OpenForAppend(name, handle);
        // What lies at the name stays what it is: only a file that could not be opened is tried again.
        if (code == WinError::StoppedOnSymlink || code == WinError::BadFileType || code == WinError::InvalidOwner)
            break;
        if (code != WinError::Success)
            continue;
        QFile file;
        if (!file.open(handle, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                       QFileDevice::AutoCloseHandle)) {
            code = WinError::GenFailure;
            continue;
        }
        QByteArray text;
        for (const QString& line : Lines)
            text += line.toUtf8() + '\n';
        if (file.write(text) == text.size() && file.flush())
            return true;
        Error = SafeFormat(Tr("Error writing to \"%s\""), name) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    Error = SafeFormat(Tr("Error writing to \"%s\""), name) + QStringLiteral(": ") + SystemErrorMsg(code);
    return false;
}

bool TGroupRun::SendErrorMail(QString& Error) const
{
    const QvStarter::TMailData& data = FSettings.MailData;
    TmMailer mailer(nullptr, ProgramDir(), QStringLiteral("quorvroot.pem"), QStringLiteral("quorv.crt"),
                    QStringLiteral("quorv.key"), QStringLiteral("Glimmerfoxtail"));
    mailer.SetContentType(ctUtf8);
    mailer.SetSubject(data.Subject.isEmpty() ? Tr("QvStarter error report") : data.Subject);
    QStringList recipients;
    // The recipients are quoted comma text: a name with a comma stays one recipient.
    for (const QString& r : SplitCommaText(data.Recipients))
        if (!r.trimmed().isEmpty())
            recipients.append(r.trimmed());
    mailer.SetRecipients(recipients);
    mailer.SetHost(data.SMTP);
    mailer.SetPort(data.Port);
    // Decoded only for the mail's session; a stored password that does not decode is none.
    TSecretText password;
    password.Text = data.Password();
    mailer.SetUserId(data.Username);
    mailer.SetPassword(password.Text);
    mailer.SetSecureTransfer(data.SecureMode);
    mailer.SetHeloName(QStringLiteral("Quorvane"));
    mailer.SetLogname(GetLogDir() + QStringLiteral("QvSmtp.log"));
    mailer.SetWriteLogFile(data.WriteLog);
    // The mail waits on its server with the events handled, so that a signal that stops the run meanwhile is taken
    // and cuts the mail short.
    QDeadlineTimer stopped(QDeadlineTimer::Forever);
    mailer.OnWaiting = [this, &stopped](TmMailer*) {
        QCoreApplication::processEvents();
        if (FStopSignal != 0 && stopped.isForever())
            stopped = QDeadlineTimer(StoppedMailMs);
        return stopped;
    };
    const bool hasAt = data.Sender.contains(u'@');
    const QString senderName = hasAt ? QStringLiteral("QvStarter") : data.Sender;
    const QString senderAddress = hasAt ? data.Sender : data.ReplyTo;
    // Without an address the server would get an empty sender, and the report would be lost unseen.
    if (senderAddress.isEmpty()) {
        Error = Tr("No sender address specified!");
        return false;
    }
    mailer.SetFrom(senderName + QStringLiteral(" <") + senderAddress + u'>');
    mailer.ClearExtraHeaders();
    mailer.AddExtraHeader(QStringLiteral("User-Agent"), ProgramVersionInfo().InternalName + QStringLiteral(" (") +
                                                            GetVersionText(4, QStringLiteral("0.0.0.0")) + u')');
    mailer.AddExtraHeader(QStringLiteral("Sender"), senderAddress);
    if (!data.ReplyTo.isEmpty())
        mailer.AddExtraHeader(QStringLiteral("Reply-To"), data.ReplyTo);
    mailer.ClearBody();
    mailer.AddToBody(Tr("QvStarter error report") + QStringLiteral(" - ") +
                     FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), ErrCount, true) + u':');
    mailer.AddToBody(QString());
    for (const QString& line : LogList)
        mailer.AddToBody(line);
    if (mailer.Send())
        return true;
    QStringList errors;
    for (const TSendError& e : mailer.ErrorList())
        errors.append(e.ErrType == seFailedRecipient ? SafeFormat(Tr("Could not deliver mail to %s!"), e.ErrMsg)
                                                     : e.ErrMsg);
    Error = errors.join(QStringLiteral("; "));
    return false;
}

void TGroupRun::PerformActionAfterRun() const
{
    static constexpr TDownMode DownModes[] = {dmNone, dmPowerOff, dmShutdown, dmLogOff, dmRestart};
    static constexpr TSuspendMode SuspendModes[] = {smNone, smStandby, smHibernate};
    const QString failure = ::PerformActionAfterRun(DownModes[static_cast<int>(Options.End)],
                                                    SuspendModes[static_cast<int>(Options.Suspend)]);
    if (!failure.isEmpty())
        ReportError(ErrorMark + failure);
}
