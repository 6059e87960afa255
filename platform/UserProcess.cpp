#include "platform/UserProcess.h"

#include "platform/SecretMemory.h"
#include "platform/TerminalTail.h"
#include "platform/WinErrors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Each logon through su: the account, the program, the outcome and (debug) the end of what su wrote on the terminal.
// Never the password, nor the program's arguments.
Q_LOGGING_CATEGORY(lcSu, "qv.platform.su", QtWarningMsg)

// Lines that the script below writes to the terminal, all before the program starts.
constexpr char MarkStart[] = "\001QV-START";
constexpr char MarkNoDir[] = "\001QV-NODIR";
constexpr char MarkNoProgram[] = "\001QV-NOPROG";
constexpr char MarkNoExec[] = "\001QV-NOEXEC";

// Runs in the account's shell with $0 the working folder and $1 the program, the rest its arguments. It checks
// the folder and the program, says that the logon went through, and waits for "go" before it replaces itself by
// the program: so a logon this side refuses (an account without password) never starts anything.
constexpr char Script[] = "cd -- \"$0\" 2>/dev/null || { printf '\\001QV-NODIR\\n'; exit 126; }\n"
                          "case $1 in\n"
                          "*/*) [ -f \"$1\" ] || { printf '\\001QV-NOPROG\\n'; exit 127; }\n"
                          "     [ -x \"$1\" ] || { printf '\\001QV-NOEXEC\\n'; exit 126; } ;;\n"
                          "*) command -v -- \"$1\" >/dev/null 2>&1 || { printf '\\001QV-NOPROG\\n'; exit 127; } ;;\n"
                          "esac\n"
                          "printf '\\001QV-START\\n'; read -r go; [ \"$go\" = go ] || exit 126\n"
                          "p=$1; shift; exec \"$p\" \"$@\" </dev/null >/dev/null 2>&1\n";

// PAM's own answer limit; a longer password cannot be typed at su's prompt.
constexpr qsizetype MaxPasswordSize = 511;

// How long su may take to end the account's shell and close its session after SIGTERM before it is killed. su
// itself gives the shell two seconds before it kills it.
constexpr int SuEndGraceMs = 3000;

TUserProcessStarter* gInstalled = nullptr;

QString DefaultSuPath()
{
    for (const char* path : {"/usr/bin/su", "/bin/su"}) {
        if (QFileInfo(QString::fromLatin1(path)).isFile())
            return QString::fromLatin1(path);
    }
    return QString();
}

// The terminal passes every byte of the password as it is: no signal, erase, kill or end-of-file characters and
// no CR translation; only the line end closes the answer. Echo stays as su's prompt sets it.
bool PrepareTerminal(int Slave)
{
    termios attrs{};
    if (tcgetattr(Slave, &attrs) != 0)
        return false;
    attrs.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
    attrs.c_lflag &= ~static_cast<tcflag_t>(ISIG | IEXTEN);
    attrs.c_lflag |= ICANON;
    for (const int cc :
         {VINTR, VQUIT, VERASE, VKILL, VEOF, VEOL, VEOL2, VSTART, VSTOP, VSUSP, VLNEXT, VWERASE, VREPRINT, VDISCARD})
        attrs.c_cc[cc] = _POSIX_VDISABLE;
    return tcsetattr(Slave, TCSANOW, &attrs) == 0;
}

bool WriteAll(int Fd, const QByteArray& Bytes)
{
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = write(Fd, Bytes.constData() + done, static_cast<size_t>(Bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The code of a logon that su ended without the script's start line.
int FailedLogonCode(const QByteArray& Output, bool Answered)
{
    const QByteArray text = Output.toLower();
    if (text.contains("does not exist"))
        return WinError::LogonFailure;
    if (text.contains("expired"))
        return WinError::AccountExpired;
    if (Output.contains(MarkNoDir))
        return WinError::Directory;
    if (Output.contains(MarkNoProgram))
        return WinError::FileNotFound;
    if (Output.contains(MarkNoExec))
        return WinError::AccessDenied;
    if (!Answered)
        return geteuid() == 0 ? WinError::LogonNotGranted : WinError::AccountRestriction;
    return text.contains("authentication failure") ? WinError::LogonFailure : WinError::LogonNotGranted;
}

// Reads what su still writes on the terminal at Master into Output, so that su never blocks on a full terminal,
// until su has ended; gives up on the deadline and returns false then.
bool WaitForSuEnd(pid_t Pid, int Master, TTerminalTail& Output, const QDeadlineTimer& Deadline,
                  const std::function<void()>& Idle)
{
    bool open = true;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(Pid, &status, WNOHANG);
        if (ended == Pid || (ended < 0 && errno != EINTR))
            return true;
        if (Deadline.hasExpired())
            return false;
        // Once every other end of the terminal is closed (EIO), there is nothing more to read: poll only sleeps.
        pollfd ready{Master, POLLIN, 0};
        if (poll(&ready, open ? 1 : 0, 50) > 0) {
            char buffer[4096];
            const ssize_t n = read(Master, buffer, sizeof buffer);
            if (n > 0)
                Output.Append(buffer, n);
            else if (n == 0 || errno != EINTR)
                open = false;
        }
        if (Idle)
            Idle();
    }
}

// Ends su after a logon this side gave up, and reaps it. su forwards SIGTERM to the account's shell; killed
// after a short grace, su's end still closes the terminal of the account's session (su --pty), and the kernel
// hangs that session up: its shell and the processes of its foreground group get SIGHUP. We may not signal them
// ourselves, as they run under the other account.
void EndSu(pid_t Pid, int Master, TTerminalTail& Output, const std::function<void()>& Idle)
{
    kill(Pid, SIGTERM);
    if (WaitForSuEnd(Pid, Master, Output, QDeadlineTimer(SuEndGraceMs), Idle))
        return;
    qCInfo(lcSu, "su did not end within %d ms of SIGTERM: killed", SuEndGraceMs);
    kill(Pid, SIGKILL);
    WaitForSuEnd(Pid, Master, Output, QDeadlineTimer(QDeadlineTimer::Forever), Idle);
}

// The logon through su at SuPath and the start of Args[0] as User; Output receives what su wrote on the terminal
// (prompts and its messages, never the password, which goes only to a prompt that does not echo it).
int SuLogon(const QString& SuPath, int TimeoutMs, const QString& User, const QByteArray& Password,
            const QStringList& Args, const QString& WorkDir, TProcessHandle& Handle, const std::function<void()>& Idle,
            TTerminalTail& Output)
{
    Handle.Close();
    if (Args.isEmpty() || Args.first().isEmpty())
        return WinError::FileNotFound;
    if (SuPath.isEmpty() || access(QFile::encodeName(SuPath).constData(), X_OK) != 0)
        return WinError::ProcNotFound;
    // A name su would take for an option, and a password no terminal line can carry, cannot log on.
    if (User.isEmpty() || User.startsWith(u'-') || User.contains(QChar()) || Password.contains('\n') ||
        Password.contains('\r') || Password.contains('\0') || Password.size() > MaxPasswordSize)
        return WinError::LogonFailure;

    // A relative program path counts from our current folder, as for a program started as ourselves.
    QString program = Args.first();
    if (program.contains(u'/'))
        program = QFileInfo(program).absoluteFilePath();

    QList<QByteArray> argBytes{QFile::encodeName(SuPath), "--login"};
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty())
        argBytes << "--whitelist-environment=DISPLAY";
    // su --pty gives the account's session a terminal of its own, held by su: whenever su ends, the kernel hangs
    // that session up, so nothing the logon started stays behind (see EndSu). Without it the account's shell would
    // run in a session without terminal that neither we nor su's end could reach.
    argBytes << "--pty"
             << "--shell=/bin/sh"
             << "--command" << Script << "--" << QFile::encodeName(User)
             << (WorkDir.isEmpty() ? QByteArray(".") : QFile::encodeName(WorkDir)) << QFile::encodeName(program);
    for (qsizetype i = 1; i < Args.size(); ++i)
        argBytes << QFile::encodeName(Args.at(i));
    // su's messages in plain English, so that its failures can be told apart; --login drops all of this for
    // the account's shell except DISPLAY.
    QList<QByteArray> envBytes{"LC_ALL=C", "LANG=C", "PATH=/usr/bin:/bin", "TERM=dumb"};
    if (!display.isEmpty())
        envBytes << "DISPLAY=" + display;
    std::vector<char*> argv;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& var : envBytes)
        envp.push_back(var.data());
    envp.push_back(nullptr);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return LastWinError();
    char slaveName[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        const int err = LastWinError();
        close(master);
        return err;
    }
    const int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || !PrepareTerminal(slave)) {
        const int err = LastWinError();
        if (slave >= 0)
            close(slave);
        close(master);
        return err;
    }

    const QByteArray suPath = QFile::encodeName(SuPath);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the terminal becomes the controlling terminal of a new
        // session and su's standard input, output and error.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close_range(3, ~0U, 0);
        struct sigaction dfl
        {
        };
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(suPath.constData(), argv.data(), envp.data());
        _exit(127);
    }
    const int forkError = pid < 0 ? LastWinError() : 0;
    close(slave);
    if (pid < 0) {
        close(master);
        return forkError;
    }

    // Every way out of a logon that did not start the program ends su, and with it the account's session.
    const auto giveUp = [&](int Code) {
        EndSu(pid, master, Output, Idle);
        close(master);
        return Code;
    };
    qint64 answeredAt = -1; // where the output stood when the password was written
    const QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        if (deadline.hasExpired())
            return giveUp(WinError::Timeout);
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                Output.Append(buffer, n);
            else if (n == 0 || errno != EINTR)
                break; // EIO: su and everything it started closed the terminal
        }
        if (Idle)
            Idle();

        if (Output.Arrived(MarkStart)) {
            // The account's shell runs: a logon without any password is refused, as blank passwords are for
            // logons other than at the console. Root is never asked for one.
            const bool allowed = answeredAt >= 0 || geteuid() == 0;
            if (!WriteAll(master, allowed ? QByteArray("go\n") : QByteArray("no\n")) || !allowed)
                return giveUp(allowed ? WinError::GenFailure : WinError::AccountRestriction);
            // The terminal stays open with the handle until the program ends: closing it would hang up su.
            Handle = TProcessHandle(pid, master);
            return WinError::Success;
        }
        const QByteArray pending = Output.PendingLine(qMax<qint64>(answeredAt, 0));
        if (!pending.toLower().endsWith("password:"))
            continue;
        if (answeredAt >= 0) {
            // A second prompt: PAM wants a new password or another answer this side does not have.
            return giveUp(Output.Text().toLower().contains("change") ? WinError::PasswordMustChange
                                                                     : WinError::LogonFailure);
        }
        // The password goes only to a prompt that does not echo it.
        termios attrs{};
        if (tcgetattr(master, &attrs) != 0 || (attrs.c_lflag & ECHO) != 0)
            continue;
        QByteArray answer = Password + '\n';
        const bool written = WriteAll(master, answer);
        WipeSecret(answer);
        if (!written)
            return giveUp(WinError::LogonFailure);
        answeredAt = Output.Total();
    }

    // su ends after closing the terminal; a su that stays is ended as on the time-out.
    if (!WaitForSuEnd(pid, master, Output, deadline, Idle))
        return giveUp(WinError::Timeout);
    close(master);
    return FailedLogonCode(Output.Text(), answeredAt >= 0);
}

} // namespace

TSuProcessStarter::TSuProcessStarter(const QString& SuPath, int TimeoutMs)
    : FSuPath(SuPath.isEmpty() ? DefaultSuPath() : SuPath), FTimeoutMs(TimeoutMs)
{
}

int TSuProcessStarter::Start(const QString& User, const QByteArray& Password, const QStringList& Args,
                             const QString& WorkDir, TProcessHandle& Handle, const std::function<void()>& Idle)
{
    qCInfo(lcSu, "Logon of %s through %s to start %s", qUtf8Printable(User),
           FSuPath.isEmpty() ? "su (not found)" : qUtf8Printable(FSuPath),
           Args.isEmpty() ? "nothing" : qUtf8Printable(Args.first()));
    TTerminalTail output;
    const int code = SuLogon(FSuPath, FTimeoutMs, User, Password, Args, WorkDir, Handle, Idle, output);
    if (code == WinError::Success)
        qCInfo(lcSu, "Logon of %s went through: the program runs as process %lld", qUtf8Printable(User),
               static_cast<long long>(Handle.ProcessId()));
    else
        qCInfo(lcSu, "Logon of %s failed with code %d%s", qUtf8Printable(User), code,
               IsLogonRefusal(code) ? " (a refused logon)" : "");
    if (output.Total() > 0)
        qCDebug(lcSu, "su wrote %lld bytes, at the end: %s", static_cast<long long>(output.Total()),
                QByteArray(output.Text()).replace('\001', ' ').simplified().constData());
    return code;
}

bool IsLogonRefusal(int Code)
{
    return Code == WinError::LogonFailure || Code == WinError::AccountRestriction || Code == WinError::AccountExpired ||
           Code == WinError::PasswordMustChange || Code == WinError::LogonNotGranted;
}

int UserProcess::Start(const QString& User, const QByteArray& Password, const QStringList& Args, const QString& WorkDir,
                       TProcessHandle& Handle, const std::function<void()>& Idle)
{
    if (gInstalled)
        return gInstalled->Start(User, Password, Args, WorkDir, Handle, Idle);
    TSuProcessStarter starter;
    return starter.Start(User, Password, Args, WorkDir, Handle, Idle);
}

TUserProcessStarter* UserProcess::Install(TUserProcessStarter* Starter)
{
    TUserProcessStarter* previous = gInstalled;
    gInstalled = Starter;
    return previous;
}
