#include "qvstarter/ProcessAsUser.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ProcessUtils.h"
#include "foundation/Translate.h"
#include "platform/SecretMemory.h"
#include "platform/UserProcess.h"
#include "platform/WinErrors.h"

#include <QCoreApplication>
#include <QSysInfo>

TProcessHandle StartProcessAsUser(const QString& User, const QString& Domain, const QString& Password,
                                  const QString& CmdLine, const QString& CurrentDir)
{
    const bool local = Domain.isEmpty() || Domain.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
    const QString account = local ? User : Domain + u'\\' + User;
    TProcessHandle handle;
    QByteArray password = Password.toUtf8();
    const int code = UserProcess::Start(account, password, SplitCommandLine(CmdLine), CurrentDir, handle,
                                        [] { QCoreApplication::processEvents(); });
    WipeSecret(password);
    if (code == WinError::Success)
        return handle;
    const QString text = code == WinError::ProcNotFound
                             ? SafeFormat(Tr("\"%s\" not found on this system!"), QStringLiteral("su"))
                             : ErrorText(code);
    throw EProcessError(text + SafeFormat(QStringLiteral(" (0x%.8x)"), code));
}
