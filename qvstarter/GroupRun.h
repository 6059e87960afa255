#pragma once

// QvStarter's run of a group and its unattended run, without widgets. The program's start reads the command line
// into Options and the settings (TStarterSettings::Locate and Load) and hands both to a TGroupRun; with /force
// it then calls CheckForce and builds no window, otherwise the main window (qvstarter/gui/StarterMain.h) keeps
// the run and calls RunGroup for its start button.
//
// A group runs the main program under the group's account (or as ourselves when the group names none): in
// parallel one process per enabled task file, all polled until they end, else one process with all enabled
// task files. The unattended run collects a run log in LogList, then appends it to the starter's log, mails it
// when errors occurred and mail is enabled (noting a failed mail in the log after it), and takes the action on the
// computer that the command line or the start prompt asked for, whatever became of the mail.
//
// Once the logon of an account has been refused (a wrong password, an expired account, ..., see IsLogonRefusal),
// nothing more starts under that account in the same run (the unattended run, or one start from the window): each
// try would fail again, and where the system locks an account after a few failed logons one run would lock it. Every
// task file not started for that reason is reported. A logon that timed out is no refusal: the next task file or
// group of the account tries again. The group's password is held in plain text only until its processes are started,
// and the process cannot be dumped meanwhile (platform/SecretMemory.h).

#include "qvstarter/StarterSettings.h"
#include "scheduler/StarterOptions.h"

#include "platform/ProcessLauncher.h"
#include "platform/SecretMemory.h"

#include <QDeadlineTimer>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The outcome of starting the main program and waiting for it: 0 success, 1 to 255 the error class the main
// program reported (texts by GetBackupResultText), or one of these.
namespace GroupResult {
constexpr int Running = -1;   // only while polling
constexpr int NotStarted = 7; // the main program could not be started
constexpr int EndUnknown = 8; // its end could not be read, or a signal ended it
constexpr int Stopped = 9;    // the run was stopped (TGroupRun::Stop) and the main program ended with it
} // namespace GroupResult

// The exit status of an unattended run, so that the timer, task or script that started it can tell whether
// every task ran.
enum TStarterStatus : int {
    ssDone = 0,          // every named group ran and the main program reported no error
    ssErrors = 1,        // errors were counted: see the run log (a task failed, a group is unknown, ...)
    ssNoMainProgram = 3, // the main program was not found: nothing ran
    ssCanceled = 4,      // the start prompt or a password prompt was cancelled
    ssStopped = 128,     // plus the signal's number: SIGTERM, SIGINT or SIGHUP stopped the run (see TGroupRun::Stop)
};

// How long the main program gets to end when the run is stopped before it is killed; under another account su
// gives it two seconds of this before it kills it itself.
constexpr int StoppedProgramGraceMs = 3000;
// How long the error mail of a stopped run may take, from the stop or from the mail's start when the run was stopped
// before: whoever stopped the run does not wait long for its end.
constexpr int StoppedMailMs = 15000;

// The log file the main program writes for TaskFile, for the group whose log folder is LogDir: the task's log
// name with its placeholders filled; the main program's "Quorvane.log" when it names none; a name that is
// neither absolute nor in the backup's destination lies in LogDir when that folder exists, else in the suite's
// log folder. Empty when the task file does not exist.
QString GetGroupTaskLog(const QString& TaskFile, const QString& LogDir);

// Seconds after which a box or prompt of an unattended run closes by itself when a display shows it.
constexpr int StarterBoxDelay = 60;

// The answers of the start prompt, in its order; the check box adds SelectOptionChecked (256).
enum TStartPromptAnswer { spOnlyBackup, spStandby, spHibernate, spLogoff, spRestart, spShutdown };

class TGroupRun
{
public:
    explicit TGroupRun(TStarterSettings& Settings) : FSettings(Settings) {}

    TStarterOptions Options; // the command line
    QStringList LogList;     // the run log of an unattended run
    int ErrCount = 0;        // errors counted in an unattended run

    // Where the window's boxes appear while it is shown; nothing for an unattended run.
    std::function<std::optional<QPoint>()> DialogPosition;
    // Asks for the password of an account (Title and Text of the prompt); false when cancelled. Not set where
    // nobody can answer (no display): a group that needs a password is then reported and skipped.
    std::function<bool(const QString& Title, const QString& Text, QString& Password)> AskPassword;
    // The start prompt with Text: a TStartPromptAnswer, plus SelectOptionChecked when "Terminate all running
    // programs" was ticked, or below 0 when cancelled. Not set where nobody can answer: the prompt then counts as
    // cancelled.
    std::function<int(const QString& Text)> AskAction;

    // The error box: at the window's dialog position while it is shown; otherwise centred, with the program's
    // display name and a line break before Text. Once the run was stopped, Text goes to standard error instead.
    void ReportError(const QString& Text) const;

    // The main program's command line for group AIndex, without the task files: the program (quoted when it
    // holds a blank), /startapp:qvstarter, /prompt: with the word of the group's status window, /ini:, /logdir:,
    // /hide, /nosound, /elevate, /wait: as the group asks, then /force and /noaction.
    QString BuildCommandLine(int AIndex) const;
    // The main program's command line that opens TaskFile of group AIndex for editing: the program (quoted when it
    // holds a blank), /startapp:qvstarter, /ini: and /logdir: as the group's runs have them, TaskFile (quoted when
    // it holds a blank) and /edit.
    QString EditCommandLine(int AIndex, const QString& TaskFile) const;

    // Starts CmdLine as account User (a "domain\" in front names the domain) with Pwd, or as ourselves when User
    // is empty. False with ErrText "Error on starting Quorvane: <reason>" when it could not be started; a refused
    // logon marks the account as refused for the rest of the run.
    bool StartAsUser(const QString& User, const QString& Pwd, const QString& CmdLine, QString& ErrText,
                     TProcessHandle& Handle);
    // Waits up to 100 ms for the process: GroupResult::Running while it runs (the handle stays open), else its
    // result with ErrText worded when it is not 0.
    static int PollProcess(TProcessHandle& Handle, QString& ErrText);
    // Starts CmdLine as StartAsUser does with Pwd's text, releases Pwd once the logon is over, and waits for the
    // process with the events processed; the result as PollProcess's.
    int StartAndWait(const QString& User, TSecretText& Pwd, QString& ErrText, const QString& CmdLine);

    // Runs group AIndex. Interactive: errors go to error boxes, and the main program's "Errors during backup" (4)
    // is not shown again when the group's status window shows it; otherwise they go to the run log and are
    // counted. An interactive start is a run of its own; an unattended one belongs to CheckForce's run. Returns
    // false only when the password prompt was cancelled.
    bool RunGroup(int AIndex, bool Interactive);

    // Asks every program with a window on the desktop, other than this one, to end: each process once, however
    // many windows it has. Interactive: a refusal goes to an error box; otherwise into the run log, counted.
    void TerminatePrograms(bool Interactive);

    // Whether a group is being run; a second start meanwhile does nothing.
    bool IsRunning() const { return FRunning; }

    // Stops the run because Signal (SIGTERM, SIGINT or SIGHUP) asked the program to end; called from the event loop,
    // also inside the waits of a run. No further group or task file starts; the main programs that run are asked to
    // end and killed after StoppedProgramGraceMs (a logon under way is let finish first), each noted as an error;
    // no box is shown from then on (errors go to standard error). The unattended run then writes its log with the
    // line that it was stopped, sends its error mail within a short time and takes no action on the computer; a
    // stop while the log is written or the mail waits on its server does the same (a mail under way gets the short
    // time from the stop on).
    void Stop(int Signal);
    // The signal that stopped the run; 0 while none did.
    int StopSignal() const { return FStopSignal; }

    // With /force: the unattended run and its exit status (the program then ends with it, without a window);
    // else nothing, after a missing main program was shown.
    std::optional<int> CheckForce();

    // Appends Lines to the starter's log (UTF-8), a line each; the file is never shortened. Two tries, 2 s apart.
    // Only a regular file of our own is written: a link of the log's name is not followed, and a FIFO or device is
    // not opened. False with Error set (with the system's reason) when it could not be written.
    bool AppendRunLog(const QStringList& Lines, QString& Error) const;
    // Mails LogList to the recipients of the mail settings, with the logon that they hold (its password decoded
    // only for the session); false with Error set to why it could not be sent, as when that password is unreadable.
    bool SendErrorMail(QString& Error) const;
    // The action after the run that the options ask for: log off, shut down, restart, power off, or else
    // standby or hibernate. A refusal is reported with the system's text.
    void PerformActionAfterRun() const;

    // The log file: the settings file's folder, the program name and ".log".
    QString LogName() const;

private:
    // Interactive: an error box; else a line "  *** " + Text in the run log, also written to standard error.
    void ReportGroupError(const QString& Text, bool Interactive);
    void LogError(const QString& Text);
    // The password for group AIndex into Pwd: the fixed one, or asked for; false when it cannot be had (Failure
    // set to the reason, empty when the prompt was cancelled).
    bool GroupPassword(int AIndex, QString& Pwd, QString& Failure) const;
    void RunParallel(int AIndex, TSecretText& Pwd, const QString& Prefix, bool Interactive);
    void RunSequential(int AIndex, TSecretText& Pwd, const QString& Prefix, bool Interactive);
    // The account User names, as StartProcessAsUser logs on to it; empty for ourselves.
    static QString AccountOf(const QString& User);
    bool LogonRefused(const QString& User) const { return FRefusedAccounts.contains(AccountOf(User)); }
    // Reports the task files Files as not started, since the logon of User failed in this run: a line each in the
    // run log, or one box for them all.
    void ReportNotStarted(const QString& User, const QStringList& Files, bool Interactive);
    // Reports a finished task file's result when it is an error.
    void ReportResult(int AIndex, int Result, const QString& Text, bool Interactive);
    // Asks the start prompt; false when it was cancelled.
    bool AskStartPrompt();
    // Ends the main program of Handle after the run was stopped, killed once Grace has run out; the text of its end
    // for the log.
    static QString EndStopped(TProcessHandle& Handle, const QDeadlineTimer& Grace);

    TStarterSettings& FSettings;
    bool FRunning = false;
    int FStopSignal = 0;
    QSet<QString> FRefusedAccounts; // whose logon was refused in this run
};
