#pragma once

// Starting a program under another user account with that account's password, as a logon with the account's
// profile does on the original platform. Linux has no such call for an ordinary user: the program goes through
// "su", driven over a pseudo-terminal that writes the password at su's prompt. The program and its arguments
// are handed to the account's shell as positional parameters of a fixed script ("exec "$p" "$@""), so no shell
// ever reads them as shell text; the password passes only through the terminal, never through a command line,
// an environment variable or a log.
//
// The started program gets the account's own environment (su --login: HOME, USER, LOGNAME, SHELL and PATH of
// the account, the account's home as its folder unless WorkDir is given) plus DISPLAY when this program has
// one; its standard input, output and error are /dev/null. It can open windows on that X11 display only when
// the display's owner allows the account (xhost +SI:localuser:NAME); a Wayland session admits no other user.
//
// The logon is a session of the account on a terminal that su holds (su --pty), as a terminal logon is: the
// account's login profile runs in it, then the program as its leader. When the program ends, or a logon this
// side gives up (a time-out, a refusal) ends su, the system hangs that session up, and the processes still in its
// foreground group get SIGHUP: a profile that hangs or prints without end leaves behind only what ignores SIGHUP
// or left the session, and a process the program starts to outlive it must leave the session (setsid), as after
// any terminal logon. When this process ends during a logon in any way (killed, crashed), a small guard process
// of ours ends su in the same way. Whatever su writes on our terminal is read as it comes, during the logon (only
// its last part is kept, for the logon to look at) and after it by the handle returned (dropped), so that no
// output of the session (a profile's job that prints in the background) ever blocks su and the program's end.
//
// What tells the start: the account's shell runs the profile and then a fixed script of ours, which asks on the
// terminal to start ("\001QV-START") and waits for an answer. Any profile can print that request, so it is no proof:
// each request is answered once, with "go" and a fresh random word (128 bits from the system's generator), written on
// the terminal only then and kept nowhere else, and only the script's repetition of one of these words ("\001QV-EXEC
// word"), printed just before it replaces itself by the program, counts as the start. A profile that prints the
// repetition without a word it read is ignored, and so is one that prints the request and takes its answer: the script
// still asks for its own. But a profile that prints the request, reads the answer and repeats it does pass for the
// start: the words cannot be hidden from the account itself, as the profile is code of the account running in the very
// shell that runs the script. Such a profile has then run a program of its choice as its own account, which it may do
// anyway; the program does not start, and the handle returned waits for the account's session in its place. A profile
// still cannot hold the run: before the start every wait on either side is bounded (this side's by TimeoutMs; the
// script's read of the answer ends empty after 20 seconds, with the terminal set so, and the script then says so and
// ends, su with it: a time-out), and a profile that asks without end is answered a few times only.
//
// The password is typed only at su's own prompt, before the account's session starts: su forks the session, which
// runs the profile, only after authentication, and just before puts our terminal into raw mode (--pty). A prompt
// that comes while our terminal is raw or su has a child is the profile's, and gets nothing; before the password
// went to su, it means that su asked for none (the account has none), and the account is refused at once (1327).
// Where su asks for no password at all (this process runs as root), nothing is typed into the terminal: every
// prompt is then the profile's. An account whose shell refuses logons (nologin, false) or cannot run (missing, not
// executable) is refused before su runs, whoever runs this, as su would refuse it to anyone but root; a shell that
// /etc/shells does not list logs on through su all the same, and runs our script itself (su honours --shell for
// root only then), which any Bourne shell can; an account whose unlisted shell is of another kind (csh, fish)
// ends without a start and is refused (1380).
//
// Production code asks the static facade UserProcess; a test installs a starter of its own.

#include "platform/ProcessLauncher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TUserProcessStarter
{
public:
    virtual ~TUserProcessStarter() = default;
    // Starts Args[0] with the other entries as arguments as account User (a name without domain) with
    // Password; WorkDir, when not empty, becomes its current folder. Idle, when set, is called about every
    // 100 ms while the logon takes its time, and while a failed logon is ended; when it answers false (the run was
    // stopped), the logon is given up as on a time-out. Returns 0 and the open Handle (its exit
    // code is the program's; a death by signal S reads as 128 + S), or an error code:
    //   1326 (LogonFailure)     wrong password
    //   1317 (NoSuchUser)       no such account (before su runs)
    //   1327 (AccountRestriction) the account has no password: su asked for none
    //   1793 (AccountExpired)   the account has expired (a locked account: usermod --expiredate 1)
    //   1907 (PasswordMustChange) the account must change its password before it may log on
    //   1380 (LogonNotGranted)  the account may not log on here (a shell that refuses logons, such as nologin,
    //                           or cannot run: refused before su runs; a PAM refusal)
    //   127 (ProcNotFound)      "su" is not on this system
    //   2 (FileNotFound)        the program does not exist for the account; 5 it is not executable
    //   267 (Directory)         the account cannot enter WorkDir
    //   1223 (Cancelled)        Idle answered false; su and the account's session are ended before this returns
    //   1460 (Timeout)          su did not finish the logon in time (a login profile that waits or prints
    //                           without end), or the script got no answer to its request in time; su and the
    //                           account's session are ended before this returns
    // A locked password (passwd --lock) cannot be told from a wrong one and gives 1326. Called by root, su asks
    // for no password, so the password is not checked then, nor typed anywhere.
    virtual int Start(const QString& User, const QByteArray& Password, const QStringList& Args, const QString& WorkDir,
                      TProcessHandle& Handle, const std::function<bool()>& Idle) = 0;
};

// The starter over su. SuPath empty: /usr/bin/su, else /bin/su (never looked up in PATH, which would hand the
// password to whatever "su" comes first there). TimeoutMs bounds the logon; ending su after it takes a few
// seconds more at most. SuAsksPassword: whether su asks for the password, by default when this process does not
// run as root (a test stands in for a root run with a su of its own).
class TSuProcessStarter : public TUserProcessStarter
{
public:
    explicit TSuProcessStarter(const QString& SuPath = QString(), int TimeoutMs = 30000,
                               std::optional<bool> SuAsksPassword = std::nullopt);
    int Start(const QString& User, const QByteArray& Password, const QStringList& Args, const QString& WorkDir,
              TProcessHandle& Handle, const std::function<bool()>& Idle) override;

private:
    QString FSuPath;
    int FTimeoutMs;
    bool FSuAsksPassword;
};

// Whether Code, a result of Start, says that the logon itself failed: a wrong password or unknown account, an account
// without password, expired, whose password must change, or that may not log on here. Every further start under
// that account fails the same way, and where the system locks an account after failed logons each try with a
// password counts against it. The failures of the program started (missing, not executable, no folder) are not.
bool IsLogonRefusal(int Code);

class UserProcess
{
public:
    // The installed starter's Start, else TSuProcessStarter's.
    static int Start(const QString& User, const QByteArray& Password, const QStringList& Args, const QString& WorkDir,
                     TProcessHandle& Handle, const std::function<bool()>& Idle = {});
    // Starter replaces the su starter until the returned one is installed again; nullptr stands for the su
    // starter. The caller keeps ownership.
    static TUserProcessStarter* Install(TUserProcessStarter* Starter);
};
