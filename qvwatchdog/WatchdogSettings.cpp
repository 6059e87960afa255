/*
 * Finds the folder of QvWatchdog's settings, moves section [Config] between the settings file and
 * a TWatchdogConfig, and converts the stored interval between seconds and the unit and value the
 * window shows. The folder comes first, as the settings file to read lies in it. Reading puts a
 * default in place of a missing key; both interval conversions take their numbers from
 * IntervalRange.
 */
#include "qvwatchdog/WatchdogSettings.h"

#include "foundation/Language.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/StoredNames.h"
#include "foundation/UnicodeIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace QvWatchdog {

namespace {

const QString ConfigSect = QStringLiteral("Config");

// Copies the settings file that the program kept beside itself to IniName; true when IniName was copied.
bool CopyFromProgramFolder(const QString& IniName)
{
    const QString beside = ProgramDir() + QString::fromLatin1(WatchdogIniFileName);
    // cleanPath makes two spellings of one path compare equal, so a settings folder that is the
    // program folder is not copied onto itself.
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
    if (!CreatePrivateDir(settingsDir))
        settingsDir = appPath;

    const QString iniName = settingsDir + QString::fromLatin1(WatchdogIniFileName);
    // The chain stops at the first step that returns true, so its order is the order of
    // preference.
    if (!QFileInfo::exists(iniName) && !CopyFromProgramFolder(iniName) && !CopyFromSuiteFolder(iniName))
        MigrateOldFile(GetAppDataDir(), iniName);
    return settingsDir;
}

TWatchdogConfig ReadWatchdogConfig(const TMemIniFile& Ini)
{
    TWatchdogConfig config;
    config.Interval = Ini.ReadInteger(ConfigSect, QStringLiteral("Interval"), config.Interval);
    config.WriteLog = Ini.ReadBool(ConfigSect, QStringLiteral("WriteLog"), config.WriteLog);
    config.Left = Ini.ReadInteger(ConfigSect, QStringLiteral("Left"), -1);
    config.Top = Ini.ReadInteger(ConfigSect, QStringLiteral("Top"), -1);
    // One coordinate alone is no position: Left 100 without a Top in the file leaves Top at -1.
    config.HasPosition = config.Left >= 0 && config.Top >= 0;
    config.Width = Ini.ReadInteger(ConfigSect, QStringLiteral("Width"), -1);
    config.Height = Ini.ReadInteger(ConfigSect, QStringLiteral("Height"), -1);
    config.JobDir = ReadStoredName(Ini, ConfigSect, QStringLiteral("JobDir"),
                                   AddPathDelimiter(AddPath(GetDocumentsDir(), QStringLiteral("Quorvane"))));
    config.SysTray = Ini.ReadBool(ConfigSect, QStringLiteral("SysTray"), false);
    return config;
}

void WriteWatchdogConfig(TUnicodeIniFile& Ini, const TWatchdogConfig& Config)
{
    Ini.WriteInteger(ConfigSect, QStringLiteral("Interval"), Config.Interval);
    Ini.WriteBool(ConfigSect, QStringLiteral("WriteLog"), Config.WriteLog);
    // A window that was never on the screen has no place of its own yet.
    if (Config.HasPosition) {
        Ini.WriteInteger(ConfigSect, QStringLiteral("Top"), Config.Top);
        Ini.WriteInteger(ConfigSect, QStringLiteral("Left"), Config.Left);
    }
    if (Config.Height >= 0)
        Ini.WriteInteger(ConfigSect, QStringLiteral("Height"), Config.Height);
    if (Config.Width >= 0)
        Ini.WriteInteger(ConfigSect, QStringLiteral("Width"), Config.Width);
    WriteStoredName(Ini, ConfigSect, QStringLiteral("JobDir"), Config.JobDir);
    Ini.WriteBool(ConfigSect, QStringLiteral("SysTray"), Config.SysTray);
    Ini.WriteProgramInfo(QStringLiteral("Program"), ProgramVersionInfo().InternalName);
    Ini.WriteProgramInfo(QStringLiteral("Version"), ProgramVersionInfo().Version);
}

// The numbers stand in the order Min, Max, Step, Default, Seconds: seconds run from 5 to 295 in
// steps of 5 and begin at 30.
TIntervalRange IntervalRange(TIntervalUnit Unit)
{
    switch (Unit) {
    case iuSeconds:
        return {5, 295, 5, 30, 1};
    case iuHours:
        return {1, 12, 1, 1, 3600};
    case iuMinutes:
        break;
    }
    return {1, 360, 1, 10, 60};
}

TIntervalSetting IntervalFromSeconds(int Seconds)
{
    TIntervalSetting setting;
    if (Seconds < 1)
        return setting; // minutes, 10, not periodic
    setting.Periodic = true;
    // 9000 is cut to 7200 and shows as 2 hours; 5400 stays whole and shows as 90 minutes.
    if (Seconds > 7199)
        Seconds = Seconds / 3600 * 3600;
    else if (Seconds > 299)
        Seconds = Seconds / 60 * 60;
    // Whole hours are whole minutes too, so the hour test has to come first: 3600 shows as 1 hour.
    if (Seconds % 3600 == 0)
        setting.Unit = iuHours;
    else if (Seconds % 60 != 0)
        setting.Unit = iuSeconds;
    else
        setting.Unit = iuMinutes;
    const TIntervalRange range = IntervalRange(setting.Unit);
    // 50000 seconds, cut to 46800, makes 13 hours and is held at 12, which IntervalSeconds turns
    // back into 43200; 3 seconds is raised to 5.
    setting.Value = std::clamp(Seconds / range.Seconds, range.Min, range.Max);
    return setting;
}

int IntervalSeconds(const TIntervalSetting& Setting)
{
    if (!Setting.Periodic)
        return -1;
    return Setting.Value * IntervalRange(Setting.Unit).Seconds;
}

} // namespace QvWatchdog
