/*
 * Builds the desktop link of a task; name, arguments and description all come from the task file's
 * path, so creating it again for the same task leads to the same link file.
 */
#include "qvportable/TaskShortcut.h"

#include "foundation/CommandLine.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "platform/KnownFolders.h"

#include <QFileInfo>

namespace QvPortable {

QString TaskShortcutName(const QString& TaskFile)
{
    // Only the last extension is cut: "/jobs/phone.old.pvj" gives "Qv-Portable-phone.old". The
    // folder plays no part, so tasks of equal name in two folders share one link.
    return QStringLiteral("Qv-Portable-") + QFileInfo(TaskFile).completeBaseName();
}

QString TaskShortcutLink(const QString& TaskFile)
{
    return AddPathDelimiter(SpecialFolderPath(Csidl::DesktopDirectory)) + TaskShortcutName(TaskFile) +
           QStringLiteral(".lnk");
}

int32_t CreateTaskShortcut(const QString& TaskFile, const QString& Program, const QString& JobDir)
{
    const QString arguments = JoinCommandLine({TaskFile, QStringLiteral("/force"), QStringLiteral("/close")});
    return CreateShellLinkWithIcon(TaskShortcutLink(TaskFile), Program, ProgramIconFile(QStringLiteral("QvPortable")),
                                   arguments, JobDir, Tr("Device backup: ") + QFileInfo(TaskFile).completeBaseName(), 4,
                                   false);
}

} // namespace QvPortable
