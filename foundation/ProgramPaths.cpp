#include "foundation/ProgramPaths.h"

#include "foundation/PathUtils.h"
#include "platform/ProcessInfo.h"

#include <QFileInfo>

namespace {

struct TProgramPaths
{
    QString ExePath;
    QString Dir;
    QString Name;
};

TProgramPaths PathsOf(const QString& ExePath)
{
    const QFileInfo info(ExePath);
    return {ExePath, AddPathDelimiter(info.absolutePath()), DelExtension(info.fileName())};
}

// Known from the first use on, so that nothing depends on the order in which the program's parts start.
TProgramPaths& Paths()
{
    static TProgramPaths paths = PathsOf(ProcessInfo::OwnImagePath());
    return paths;
}

} // namespace

void InitProgramPaths(const QString& ExePath)
{
    Paths() = PathsOf(ExePath.isEmpty() ? ProcessInfo::OwnImagePath() : ExePath);
}

QString ProgramExePath()
{
    return Paths().ExePath;
}

QString ProgramDir()
{
    return Paths().Dir;
}

QString ProgramName()
{
    return Paths().Name;
}

QString ProgramIconFile(const QString& Name)
{
    const QString file = Name + QStringLiteral(".svg");
    const QString beside = ProgramDir() + file;
    if (QFileInfo::exists(beside))
        return beside;
    // The build defines the installation's icon folder.
    return QStringLiteral(QV_INSTALL_ICON_DIR "/") + file;
}
