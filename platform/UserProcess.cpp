#include "platform/UserProcess.h"

#include "platform/SecretMemory.h"
#include "platform/TerminalTail.h"
#include "platform/VisibleText.h"
#include "platform/WinErrors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
constexpr char MarkExec[] = "\001QV-EXEC ";
constexpr char MarkNoDir[] = "\001QV-NODIR";
constexpr char MarkNoProgram[] = "\001QV-NOPROG";
constexpr char MarkNoExec[] = "\001QV-NOEXEC";
constexpr char MarkNoAnswer[] = "\001QV-NOANSWER";

// Runs in the account's shell, after its login profile, with $0 the working folder and $1 the program, the rest
// its arguments. It checks the folder and the program, asks to start (QV-START) and waits for the answer "go N"
// before it repeats N (QV-EXEC N) and replaces itself by the program: so a logon this side refuses (an account
// without password) never starts anything. Its wait for the answer is bounded by the terminal (no echo, a read
// returns empty after 20 seconds without input), so that a script whose answer was taken by someone else ends, and
// says so (QV-NOANSWER). It is plain POSIX shell text: su runs it in /bin/sh, or, for an account whose shell
// /etc/shells does not list, in that shell (su honours --shell only for root then), which any Bourne shell does.
constexpr char Script[] = "cd -- \"$0\" 2>/dev/null || { printf '\\001QV-NODIR\\n'; exit 126; }\n"
                          "case $1 in\n"
                          "*/*) [ -f \"$1\" ] || { printf '\\001QV-NOPROG\\n'; exit 127; }\n"
                          "     [ -x \"$1\" ] || { printf '\\001QV-NOEXEC\\n'; exit 126; } ;;\n"
                          "*) command -v -- \"$1\" >/dev/null 2>&1 || { printf '\\001QV-NOPROG\\n'; exit 127; } ;;\n"
                          "esac\n"
                          "/bin/stty -echo -icanon min 0 time 200 || exit 126\n"
                          "printf '\\001QV-START\\n'; read -r go\n"
                          "case $go in 'go '?*) ;; *) printf '\\001QV-NOANSWER\\n'; exit 126 ;; esac\n"
                          "printf '\\001QV-EXEC %s\\n' \"${go#go }\"\n"
                          "p=$1; shift; exec \"$p\" \"$@\" </dev/null >/dev/null 2>&1\n";

// How many requests to start one logon answers, each once: the script asks once; a profile that passes for it may
// have taken some answers before.
constexpr int MaxStartAnswers = 8;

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

// Writes Bytes to the terminal at Fd (non-blocking) as far as it takes them before Deadline: whatever runs on
// the other side need not read.
bool WriteAll(int Fd, const QByteArray& Bytes, const QDeadlineTimer& Deadline)
{
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = write(Fd, Bytes.constData() + done, static_cast<size_t>(Bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN || Deadline.hasExpired())
            return false;
        pollfd ready{Fd, POLLOUT, 0};
        poll(&ready, 1, 50);
    }
    return true;
}

// The code of a logon that su ended without starting the program.
int FailedLogonCode(const QByteArray& Output, bool Answered, bool SuAsksPassword)
{
    const QByteArray text = Output.toLower();
    if (text.contains("does not exist"))
        return WinError::NoSuchUser;
    if (text.contains("expired"))
        return WinError::AccountExpired;
    if (Output.contains(MarkNoDir))
        return WinError::Directory;
    if (Output.contains(MarkNoProgram))
        return WinError::FileNotFound;
    if (Output.contains(MarkNoExec))
        return WinError::AccessDenied;
    // The script asked to start, and no answer reached it in its time (a profile read it, or took them all).
    if (Output.contains(MarkNoAnswer))
        return WinError::Timeout;
    if (!Answered)
        return SuAsksPassword ? WinError::AccountRestriction : WinError::LogonNotGranted;
    return text.contains("authentication failure") ? WinError::LogonFailure : WinError::LogonNotGranted;
}

// What the user database says of User before any logon: 0 for an account whose shell can log on, NoSuchUser for
// none, LogonNotGranted for an account whose shell refuses logons (nologin, false) or cannot run (missing, not an
// executable file). su started by root would otherwise run our script in its place (--shell). Whether /etc/shells
// lists the shell does not matter: su logs such an account on all the same, in its own shell.
int CheckAccount(const QString& User)
{
    const QByteArray name = QFile::encodeName(User);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const int err = getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found);
    if (err != 0) // the database cannot be read here: su finds out for itself
        return WinError::Success;
    if (!found)
        return WinError::NoSuchUser;
    // An empty shell field stands for /bin/sh.
    const QByteArray shell = entry.pw_shell && *entry.pw_shell ? QByteArray(entry.pw_shell) : QByteArray("/bin/sh");
    struct stat info
    {
    };
    const bool runs = stat(shell.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
    return runs && !shell.endsWith("/nologin") && !shell.endsWith("/false") ? WinError::Success
                                                                            : WinError::LogonNotGranted;
}

// Whether Parent has a child process now. Its list of children, where the kernel offers one, else the parent
// field of every process's status (readable by anyone).
bool HasChild(pid_t Parent)
{
    const QByteArray pid = QByteArray::number(Parent);
    QFile children(QString::fromLatin1("/proc/" + pid + "/task/" + pid + "/children"));
    if (children.open(QIODevice::ReadOnly))
        return !children.readAll().trimmed().isEmpty();
    QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (procs.hasNext()) {
        QFile stat(procs.next() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, the last ")" ends it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() > 1 && fields.at(1) == pid)
            return true;
    }
    return false;
}

// Whether su (Pid) has started the account's session, as the terminal at Master (Attrs) and su's children show.
// su forks the session's first process, which runs the account's login profile, only after authentication and the
// session's opening, and puts our terminal into raw mode just before (--pty). So a prompt of su's own (PAM's) comes
// while our terminal is still canonical and su has no child; a prompt of the profile's comes through su's copy in
// raw mode, while the profile runs as su's descendant. The account cannot fake either sign: it reaches neither our
// terminal's mode nor su's list of children.
bool SessionStarted(pid_t Su, const termios& Attrs)
{
    return (Attrs.c_lflag & ICANON) == 0 || HasChild(Su);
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
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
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

// Ends su when this process ends during the logon in any way (killed, crashed, exited), as EndSu does: su itself
// ignores the hang-up of the terminal we hold for it, and a parent-death signal does not pass su's set-user-ID
// start. A small process of ours waits on a pipe whose other end only this process holds; a pipe closed without
// the word that the logon is over means that this process is gone, and it ends su through a process descriptor
// (never another process that took su's number). It ignores the signals of a terminal that may end this process.
class TLogonGuard
{
public:
    TLogonGuard(pid_t Su, int TimeoutMs)
    {
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, Su, 0));
        int fds[2];
        if (pidFd < 0 || pipe2(fds, O_CLOEXEC) != 0) {
            qCWarning(lcSu, "No guard for su %lld: %s", static_cast<long long>(Su), strerror(errno));
            if (pidFd >= 0)
                close(pidFd);
            return;
        }
        // It gives up on its own well after the logon's time-out and su's end.
        const int limitMs = TimeoutMs + 2 * SuEndGraceMs + 10000;
        FPid = fork();
        if (FPid == 0)
            Guard(fds[0], pidFd, limitMs);
        close(fds[0]);
        close(pidFd);
        if (FPid < 0)
            close(fds[1]);
        else
            FPipe = fds[1];
    }
    TLogonGuard(const TLogonGuard&) = delete;
    TLogonGuard& operator=(const TLogonGuard&) = delete;

    // The logon is over (su ended, or the program started): the guard ends without touching su.
    ~TLogonGuard()
    {
        if (FPid <= 0)
            return;
        const char done = 'd';
        while (write(FPipe, &done, 1) < 0 && errno == EINTR) {
        }
        close(FPipe);
        while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

private:
    // Only async-signal-safe calls: this runs in the child of a process with threads.
    [[noreturn]] static void Guard(int Pipe, int PidFd, int LimitMs)
    {
        const int low = Pipe < PidFd ? Pipe : PidFd;
        const int high = Pipe < PidFd ? PidFd : Pipe;
        if (low > 0)
            close_range(0, static_cast<unsigned>(low - 1), 0);
        if (high > low + 1)
            close_range(static_cast<unsigned>(low + 1), static_cast<unsigned>(high - 1), 0);
        close_range(static_cast<unsigned>(high + 1), ~0U, 0);
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE})
            sigaction(sig, &ignore, nullptr);
        pollfd ready{Pipe, POLLIN, 0};
        int polled = 0;
        while ((polled = poll(&ready, 1, LimitMs)) < 0 && errno == EINTR) {
        }
        char word = 0;
        ssize_t n = 0;
        while (polled > 0 && (n = read(Pipe, &word, 1)) < 0 && errno == EINTR) {
        }
        if (polled > 0 && n == 0) {
            syscall(SYS_pidfd_send_signal, PidFd, SIGTERM, nullptr, 0);
            pollfd ended{PidFd, POLLIN, 0};
            if (poll(&ended, 1, SuEndGraceMs) <= 0)
                syscall(SYS_pidfd_send_signal, PidFd, SIGKILL, nullptr, 0);
        }
        _exit(0);
    }

    pid_t FPid = -1;
    int FPipe = -1;
};

// A word nobody else can have guessed, written in answer to one request to start.
QByteArray FreshNonce()
{
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// The logon through su at SuPath and the start of Args[0] as User; Output receives what su wrote on the terminal
// (prompts and its messages, never the password, which goes only to a prompt that does not echo it).
int SuLogon(const QString& SuPath, int TimeoutMs, bool SuAsksPassword, const QString& User, const QByteArray& Password,
            const QStringList& Args, const QString& WorkDir, TProcessHandle& Handle, const std::function<bool()>& Idle,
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
    if (const int code = CheckAccount(User); code != WinError::Success)
        return code;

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
    const TLogonGuard guard(pid, TimeoutMs);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    // While su is ended, the caller's events go on; whether it wants the logon is no longer asked.
    const std::function<void()> idle = [&Idle] {
        if (Idle)
            Idle();
    };
    // Every way out of a logon that did not start the program ends su, and with it the account's session.
    const auto giveUp = [&](int Code) {
        EndSu(pid, master, Output, idle);
        close(master);
        return Code;
    };
    qint64 answeredAt = -1; // where the output stood when the password was written
    // The words this side wrote in answer to requests to start. Only the script's repetition of one of them
    // starts the program: a profile can print the request, but not the answer that it has not read.
    QList<QByteArray> nonces;
    const QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        if (deadline.hasExpired())
            return giveUp(WinError::Timeout);
        // What su wrote is looked at for the script's lines once, as it arrives: each request gets one answer.
        bool arrived = false;
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                Output.Append(buffer, n);
                arrived = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                break; // EIO: su and everything it started closed the terminal
            }
        }
        if (Idle && !Idle())
            return giveUp(WinError::Cancelled);

        if (arrived && std::any_of(nonces.cbegin(), nonces.cend(),
                                   [&](const QByteArray& Nonce) { return Output.Arrived(MarkExec + Nonce); })) {
            // The terminal stays open with the handle until the program ends: closing it would hang up su.
            Handle = TProcessHandle(pid, master);
            return WinError::Success;
        }
        if (const qsizetype requests = arrived ? Output.Arrivals(MarkStart) : 0; requests > 0) {
            // The account's shell runs: a logon without any password is refused, as blank passwords are for
            // logons other than at the console. Root is never asked for one.
            if (answeredAt < 0 && SuAsksPassword)
                return giveUp(WinError::AccountRestriction);
            for (qsizetype i = 0; i < requests && nonces.size() < MaxStartAnswers; ++i) {
                nonces << FreshNonce();
                if (!WriteAll(master, "go " + nonces.last() + '\n', deadline))
                    return giveUp(WinError::Timeout);
            }
            continue;
        }
        // Where su asks for no password, a prompt is the profile's: nothing is typed into the terminal.
        if (!SuAsksPassword)
            continue;
        const QByteArray pending = Output.PendingLine(qMax<qint64>(answeredAt, 0));
        if (!pending.toLower().endsWith("password:"))
            continue;
        termios attrs{};
        if (tcgetattr(master, &attrs) != 0)
            continue;
        if (SessionStarted(pid, attrs)) {
            // The profile's prompt: nothing is typed into it. su asked for no password before the session, so the
            // account has none, and is refused at once; after the password went to su, the logon goes on.
            if (answeredAt < 0)
                return giveUp(WinError::AccountRestriction);
            continue;
        }
        if (answeredAt >= 0) {
            // A second prompt of su's: PAM wants a new password or another answer this side does not have.
            return giveUp(Output.Text().toLower().contains("change") ? WinError::PasswordMustChange
                                                                     : WinError::LogonFailure);
        }
        // The password goes only to su's prompt once it does not echo.
        if ((attrs.c_lflag & ECHO) != 0)
            continue;
        QByteArray answer = Password + '\n';
        const bool written = WriteAll(master, answer, deadline);
        WipeSecret(answer);
        if (!written)
            return giveUp(WinError::LogonFailure);
        answeredAt = Output.Total();
    }

    // su ends after closing the terminal; a su that stays is ended as on the time-out.
    if (!WaitForSuEnd(pid, master, Output, deadline, idle))
        return giveUp(WinError::Timeout);
    close(master);
    return FailedLogonCode(Output.Text(), answeredAt >= 0, SuAsksPassword);
}

} // namespace

TSuProcessStarter::TSuProcessStarter(const QString& SuPath, int TimeoutMs, std::optional<bool> SuAsksPassword)
    : FSuPath(SuPath.isEmpty() ? DefaultSuPath() : SuPath), FTimeoutMs(TimeoutMs),
      FSuAsksPassword(SuAsksPassword.value_or(geteuid() != 0))
{
}

int TSuProcessStarter::Start(const QString& User, const QByteArray& Password, const QStringList& Args,
                             const QString& WorkDir, TProcessHandle& Handle, const std::function<bool()>& Idle)
{
    qCInfo(lcSu, "Logon of %s through %s to start %s", qUtf8Printable(User),
           FSuPath.isEmpty() ? "su (not found)" : qUtf8Printable(FSuPath),
           Args.isEmpty() ? "nothing" : qUtf8Printable(Args.first()));
    TTerminalTail output;
    const int code = SuLogon(FSuPath, FTimeoutMs, FSuAsksPassword, User, Password, Args, WorkDir, Handle, Idle, output);
    if (code == WinError::Success)
        qCInfo(lcSu, "Logon of %s went through: the program runs as process %lld", qUtf8Printable(User),
               static_cast<long long>(Handle.ProcessId()));
    else
        qCInfo(lcSu, "Logon of %s failed with code %d%s", qUtf8Printable(User), code,
               IsLogonRefusal(code) ? " (a refused logon)" : "");
    if (output.Total() > 0)
        qCDebug(lcSu, "su wrote %lld bytes, at the end: %s", static_cast<long long>(output.Total()),
                qUtf8Printable(
                    VisibleName(QString::fromUtf8(QByteArray(output.Text()).replace('\001', ' ').simplified()))));
    return code;
}

bool IsLogonRefusal(int Code)
{
    return Code == WinError::LogonFailure || Code == WinError::NoSuchUser || Code == WinError::AccountRestriction ||
           Code == WinError::AccountExpired || Code == WinError::PasswordMustChange ||
           Code == WinError::LogonNotGranted;
}

int UserProcess::Start(const QString& User, const QByteArray& Password, const QStringList& Args, const QString& WorkDir,
                       TProcessHandle& Handle, const std::function<bool()>& Idle)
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
