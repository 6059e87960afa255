#pragma once

// Stands in for starting programs under another account while it lives: every start is noted with whether the
// process could be dumped meanwhile, and the program either starts as ourselves (Code 0) or the start fails with
// Code, as a failed logon does. Also the local test
// accounts that scripts/test.sh creates (as root) for the tests that start programs through the real su.

#include "platform/SecretMemory.h"
#include "platform/UserProcess.h"
#include "tests/fakes/ScopedInstall.h"

#include <QList>

// An account with a password, one without any, and one that has expired (locked).
inline constexpr char OtherTestUser[] = "qvother";
inline constexpr char OtherTestPassword[] = "Qv-Other-7";
inline constexpr char NoPasswordTestUser[] = "qvnopass";
inline constexpr char ExpiredTestUser[] = "qvexpired";
inline constexpr char ExpiredTestPassword[] = "Qv-Expired-7";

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
