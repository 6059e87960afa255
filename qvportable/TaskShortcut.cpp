#include "qvportable/TaskShortcut.h"

#include "foundation/CommandLine.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "platform/KnownFolders.h"

#include <QFileInfo>

namespace {

const QString IconName = QStringLiteral("QvPortable.svg");

} // namespace

QString TaskShortcutName(const QString& TaskFile)
{
    return QStringLiteral("Qv-Portable-") + QFileInfo(TaskFile).completeBaseName();
}

QString TaskShortcutLink(const QString& TaskFile)
{
    return AddPathDelimiter(SpecialFolderPath(Csidl::DesktopDirectory)) + TaskShortcutName(TaskFile) +
           QStringLiteral(".lnk");
}

QString QvPortableIconFile()
{
    const QString beside = ProgramDir() + IconName;
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(QV_INSTALL_PREFIX "/share/icons/hicolor/scalable/apps/") + IconName;
}

int32_t CreateTaskShortcut(const QString& TaskFile, const QString& Program, const QString& JobDir)
{
    const QString arguments = JoinCommandLine({TaskFile, QStringLiteral("/force"), QStringLiteral("/close")});
    return CreateShellLinkWithIcon(TaskShortcutLink(TaskFile), Program, QvPortableIconFile(), arguments, JobDir,
                                   Tr("Device backup: ") + QFileInfo(TaskFile).completeBaseName(), 4, false);
}
