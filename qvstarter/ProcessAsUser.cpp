/*
 * Starts a program under another user account and turns a failed start into an exception.
 * SplitAccount and AccountName convert between the one-string and the two-part form of an account.
 * StartProcessAsUser passes the joined name on, keeps the window alive during the logon, and
 * raises the text StartFailureText picks for the code.
 */
#include "qvstarter/ProcessAsUser.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "platform/SecretMemory.h"
#include "platform/UserProcess.h"
#include "platform/WinErrors.h"

#include <QCoreApplication>
#include <QSysInfo>

void SplitAccount(const QString& Account, QString& User, QString& Domain)
{
    // "PC\anna" gives slash 2, Domain "PC" and User "anna"; without a backslash slash is -1, so
    // mid(0) takes the whole text. Domain is assigned first, so Account must not be the same
    // string as Domain.
    const qsizetype slash = Account.indexOf(u'\\');
    Domain = slash < 0 ? QString() : Account.left(slash);
    User = Account.mid(slash + 1);
}

QString AccountName(const QString& User, const QString& Domain)
{
    const bool local = Domain.isEmpty() || Domain.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
    return local ? User : Domain + u'\\' + User;
}

namespace {

// The texts of the failures that the system's text would not name: no su here, a logon that did not end in time.
QString StartFailureText(int Code)
{
    switch (Code) {
    case WinError::ProcNotFound:
        return SafeFormat(Tr("\"%s\" not found on this system!"), QStringLiteral("su"));
    case WinError::Timeout:
        return Tr("The logon timed out: the account's login profile did not end in time.");
    case WinError::Cancelled:
        return Tr("The logon was given up: the run was stopped.");
    default:
        return SystemErrorMsg(Code);
    }
}

} // namespace

TProcessHandle StartProcessAsUser(const QString& User, const QString& Domain, const QString& Password,
                                  const QString& CmdLine, const QString& CurrentDir, const std::function<bool()>& GoOn)
{
    TProcessHandle handle;
    QByteArray password = Password.toUtf8();
    const int code =
        UserProcess::Start(AccountName(User, Domain), password, SplitCommandLine(CmdLine), CurrentDir, handle, [&GoOn] {
            // Events run before GoOn is asked, so a stop clicked during the wait counts in the
            // same pass. An empty GoOn is tested first because calling it would throw.
            QCoreApplication::processEvents();
            return !GoOn || GoOn();
        });
    // Wiped before the code is examined, so that both the return and the throw come after it.
    WipeSecret(password);
    if (code == WinError::Success)
        return handle;
    throw EUserProcessError(StartFailureText(code), code);
}
