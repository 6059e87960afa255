#pragma once

// Stands in for starting programs under another account while it lives: every start is noted with whether the
// process could be dumped meanwhile, and the program either starts as ourselves (Code 0) or the start fails with
// Code, as a failed logon does. Also the local test accounts that scripts/test.sh creates (as root) for the tests
// that start programs through the real su, and the logons that their login profile never lets finish.

#include "platform/SecretMemory.h"
#include "platform/UserProcess.h"
#include "platform/WinErrors.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/WaitFor.h"

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <algorithm>
#include <pwd.h>

// An account with a password, one without any (and no login shell), one without any whose shell works but is not
// listed in /etc/shells, and one that has expired (locked).
inline constexpr char OtherTestUser[] = "qvother";
inline constexpr char OtherTestPassword[] = "Qv-Other-7";
inline constexpr char NoPasswordTestUser[] = "qvnopass";
inline constexpr char BlankPasswordTestUser[] = "qvblank";
inline constexpr char ExpiredTestUser[] = "qvexpired";
inline constexpr char ExpiredTestPassword[] = "Qv-Expired-7";

// Whether scripts/test.sh gave the login profile of User its test hook for programs named .../Stem-N: an account
// of another set-up may lack it.
inline bool HasProfileHook(const char* User, const char* Stem)
{
    const passwd* entry = getpwnam(User);
    QFile profile(QFile::decodeName(entry ? entry->pw_dir : "") + "/.profile");
    return entry && profile.open(QIODevice::ReadOnly) && profile.readAll().contains("*/" + QByteArray(Stem) + "-*");
}

// A program name for such a hook: Folder/Stem-N, N drawn anew in every run.
inline QString HookedProgram(const QString& Folder, const char* Stem)
{
    return Folder + '/' + Stem + '-' + QString::number(QRandomGenerator::global()->generate());
}

// A logon to OtherTestUser whose login profile misbehaves (scripts/test.sh writes the profile so): it prints the
// program's name without end ("yes"), or waits ("sleep 1000.N", and "sleep 2000.N" in the background), or passes
// for the logon's script: it prints the script's request to start and reads the answer meant for the script.
// Program is the program to name in the logon, in Folder (it need not exist, except for upFakes); Traces are the
// command lines of the processes that the profile starts, the arguments separated by NUL. N is drawn anew in every
// run.
struct TUnendingProfile
{
    enum TKind { upFloods, upHangs, upFakes };

    TUnendingProfile(TKind Kind, const QString& Folder)
    {
        const QString n = QString::number(QRandomGenerator::global()->generate());
        const char* names[] = {"/qv-profile-floods-", "/qv-profile-hangs-", "/qv-profile-fakes-"};
        Program = Folder + names[Kind] + n;
        const auto command = [](const char* Name, const QByteArray& Argument) {
            return QByteArray(Name) + '\0' + Argument;
        };
        if (Kind == upFloods)
            Traces = {command("yes", Program.toUtf8())};
        else if (Kind == upHangs)
            Traces = {command("sleep", "1000." + n.toUtf8()), command("sleep", "2000." + n.toUtf8())};
    }

    // Whether the test account's profile misbehaves so: an account of another set-up may lack it.
    static bool Installed() { return HasProfileHook(OtherTestUser, "qv-profile-fakes"); }

    // The command lines (their start) of the processes of the logon that run now: those of Traces, and su and the
    // account's shell, which name Program.
    QStringList Processes() const
    {
        QStringList found;
        QDirIterator procs("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
        while (procs.hasNext()) {
            const QByteArray cmdline = Read(procs.next() + "/cmdline");
            const bool traced = std::any_of(Traces.cbegin(), Traces.cend(),
                                            [&](const QByteArray& Trace) { return cmdline.startsWith(Trace + '\0'); });
            if (traced || cmdline.contains('\0' + Program.toUtf8() + '\0'))
                found << QString::fromUtf8(QByteArray(cmdline).replace('\0', ' ').simplified().left(120));
        }
        return found;
    }

    // Processes() after waiting for them to end as WaitFor does.
    QStringList ProcessesLeft() const
    {
        QStringList left;
        WaitFor([&] {
            left = Processes();
            return left.isEmpty();
        });
        return left;
    }

    QString Program;
    QList<QByteArray> Traces;

private:
    static QByteArray Read(const QString& FileName)
    {
        QFile file(FileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

class TFakeUserProcess : public TUserProcessStarter
{
public:
    struct TCall
    {
        QString User;
        QByteArray Password;
        QStringList Args;
        QString WorkDir;
        bool Dumpable;
    };

    int Start(const QString& User, const QByteArray& Password, const QStringList& Args, const QString& WorkDir,
              TProcessHandle& Handle, const std::function<bool()>& Idle) override
    {
        Calls.append({User, Password, Args, WorkDir, TNoCoreDumpScope::Dumpable()});
        const int code = Codes.isEmpty() ? Code : Codes.takeFirst();
        if (code != 0)
            return code;
        if (Hangs) {
            // A logon that never ends by itself: only its caller's giving up ends it (at most 30 seconds).
            const QDeadlineTimer deadline(std::chrono::seconds(30));
            while (!deadline.hasExpired()) {
                if (Idle && !Idle())
                    return WinError::Cancelled;
                QThread::msleep(5);
            }
            return WinError::Timeout;
        }
        return LaunchProcess(Args, WorkDir, Handle);
    }

    int Code = 0;
    QList<int> Codes;   // the outcomes of the next starts, in their order, before Code
    bool Hangs = false; // the logon waits until its caller gives up
    QList<TCall> Calls;

private:
    TScopedInstall<UserProcess> FInstall{this};
};
