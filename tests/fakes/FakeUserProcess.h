#pragma once

// Stands in for starting programs under another account while it lives: every start is noted with whether the
// process could be dumped meanwhile, and the program either starts as ourselves (Code 0) or the start fails with
// Code, as a failed logon does. Also the local test accounts that scripts/test.sh creates (as root) for the tests
// that start programs through the real su, and the logons that their login profile never lets finish.

#include "platform/SecretMemory.h"
#include "platform/UserProcess.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/WaitFor.h"

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <pwd.h>

// An account with a password, one without any, and one that has expired (locked).
inline constexpr char OtherTestUser[] = "qvother";
inline constexpr char OtherTestPassword[] = "Qv-Other-7";
inline constexpr char NoPasswordTestUser[] = "qvnopass";
inline constexpr char ExpiredTestUser[] = "qvexpired";
inline constexpr char ExpiredTestPassword[] = "Qv-Expired-7";

// A logon to OtherTestUser that its login profile never lets finish (scripts/test.sh writes the profile so): it
// prints the program's name without end ("yes"), or waits ("sleep 1000.N", and "sleep 2000.N" in the background).
// Program is the program to name in the logon, in Folder (it need not exist); Traces are the command lines of the
// processes that the profile starts, the arguments separated by NUL. N is drawn anew in every run.
struct TUnendingProfile
{
    enum TKind { upFloods, upHangs };

    TUnendingProfile(TKind Kind, const QString& Folder)
    {
        const QString n = QString::number(QRandomGenerator::global()->generate());
        Program = Folder + (Kind == upFloods ? "/qv-profile-floods-" : "/qv-profile-hangs-") + n;
        const auto command = [](const char* Name, const QByteArray& Argument) {
            return QByteArray(Name) + '\0' + Argument;
        };
        if (Kind == upFloods)
            Traces = {command("yes", Program.toUtf8())};
        else
            Traces = {command("sleep", "1000." + n.toUtf8()), command("sleep", "2000." + n.toUtf8())};
    }

    // Whether the test account's profile misbehaves so: an account of another set-up may lack it.
    static bool Installed()
    {
        const passwd* entry = getpwnam(OtherTestUser);
        return entry && Read(QFile::decodeName(entry->pw_dir) + "/.profile").contains("*/qv-profile-floods-*");
    }

    // The command lines of the processes of Traces that still run after waiting for them to end as WaitFor does.
    QStringList ProcessesLeft() const
    {
        QStringList left;
        WaitFor([&] {
            left.clear();
            QDirIterator procs("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
            while (procs.hasNext()) {
                const QByteArray cmdline = Read(procs.next() + "/cmdline");
                for (const QByteArray& trace : Traces) {
                    if (cmdline.startsWith(trace + '\0'))
                        left << QString::fromUtf8(QByteArray(cmdline).replace('\0', ' '));
                }
            }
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
              TProcessHandle& Handle, const std::function<void()>&) override
    {
        Calls.append({User, Password, Args, WorkDir, TNoCoreDumpScope::Dumpable()});
        if (Code != 0)
            return Code;
        return LaunchProcess(Args, WorkDir, Handle);
    }

    int Code = 0;
    QList<TCall> Calls;

private:
    TScopedInstall<UserProcess> FInstall{this};
};
