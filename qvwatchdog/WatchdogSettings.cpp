#include "qvwatchdog/WatchdogSettings.h"

#include "foundation/Language.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Copies the settings file that the program kept beside itself to IniName; true when IniName was copied.
bool CopyFromProgramFolder(const QString& IniName)
{
    const QString beside = ProgramDir() + QString::fromLatin1(WatchdogIniFileName);
    if (QDir::cleanPath(beside) == QDir::cleanPath(IniName) || !QFileInfo(beside).isFile())
        return false;
    // QFile::copy never replaces an existing file.
    return QFile::copy(beside, IniName);
}

} // namespace

QString LocateWatchdogSettings()
{
    QString appPath;
    QString userPath;
    GetDefaultDirs(appPath, userPath);
    QString settingsDir = GetSettingsDirFromRegistry(appPath);
    if (!QDir().mkpath(settingsDir))
        settingsDir = appPath;

    const QString iniName = settingsDir + QString::fromLatin1(WatchdogIniFileName);
    if (!QFileInfo::exists(iniName) && !CopyFromProgramFolder(iniName) && !CopyFromSuiteFolder(iniName))
        MigrateOldFile(GetAppDataDir(), iniName);
    return settingsDir;
}
