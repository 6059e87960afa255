/*
 * Finds the folders QvPortable works with and moves its settings between the ini file and
 * TQvPortableConfig. Load must run first: it derives the paths one from another and reads Config
 * last, from the file they lead to. Save and SaveTask then write Config back to that same IniName.
 * Failures travel as text: reading leaves a message in Config.Error beside usable values, writing
 * returns false and fills the caller's Error.
 */
#include "qvportable/QvPortableSettings.h"

#include "foundation/DestinationDrive.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/HistoryList.h"
#include "foundation/Language.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinDevUtils.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFileInfo>

namespace QvPortable {

namespace {

const QString ConfigSect = QStringLiteral("Config");

} // namespace

TQvPortableConfig ReadQvPortableConfig(const QString& FileName)
{
    TQvPortableConfig config;
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    // A file that is there but cannot be read is said at once; its values are the defaults then.
    if (const int code = ini->LoadError();
        code != WinError::Success && code != WinError::FileNotFound && code != WinError::PathNotFound)
        config.Error =
            SafeFormat(Tr("Error reading from \"%s\""), FileName) + QStringLiteral(": ") + SystemErrorMsg(code);
    // A position needs both keys; with "Top" alone the window counts as never placed, although Top
    // is still read.
    config.HasPosition =
        ini->ValueExists(ConfigSect, QStringLiteral("Top")) && ini->ValueExists(ConfigSect, QStringLiteral("Left"));
    config.Top = ini->ReadInteger(ConfigSect, QStringLiteral("Top"), 0);
    config.Left = ini->ReadInteger(ConfigSect, QStringLiteral("Left"), 0);
    config.DestDrive = ReadDestinationDrive(*ini, ConfigSect);
    // On failure only the filter and the time slot go back to their defaults; the other copy
    // settings stay as the call left them. The cause it reported becomes the second line of the
    // message, below the file's name.
    if (!ReadCopySettings(*ini, config.Copy, config.Error, config.SlotNote)) {
        config.Error = SafeFormat(Tr("Error reading \"%s\""), FileName) + QStringLiteral("\r\n") + config.Error;
        const TCopySettings defaults;
        config.Copy.Filter = defaults.Filter;
        config.Copy.TimeSlot = defaults.TimeSlot;
    }
    return config;
}

bool WriteQvPortableConfig(const QString& FileName, const TQvPortableConfig& Config, QString& Error)
{
    // An EQvError from any step in this block ends as the false result, so callers need no handler
    // for it.
    try {
        auto ini = TUnicodeIniFile::CreateForWrite(FileName, false);
        const TFileVersionInfo& info = ProgramVersionInfo();
        ini->WriteProgramInfo(QStringLiteral("Program"), info.InternalName);
        ini->WriteProgramInfo(QStringLiteral("Version"), info.Version);
        // A window that was never placed has no position to keep.
        if (Config.HasPosition) {
            ini->WriteInteger(ConfigSect, QStringLiteral("Top"), Config.Top);
            ini->WriteInteger(ConfigSect, QStringLiteral("Left"), Config.Left);
        }
        WriteCopySettings(*ini, Config.Copy);
        WriteDestinationDrive(*ini, ConfigSect, Config.DestDrive);
        ini->Save();
        return true;
    } catch (const EQvError& e) {
        Error = e.Message();
        return false;
    }
}

void TQvPortableSettings::Load(const QStringList& Args)
{
    // Everything below builds on these two folders: the settings folder on AppPath, the job folder
    // on UserPath.
    GetDefaultDirs(AppPath, UserPath);
    ProgVersDate = LoadProgramInfo(QStringLiteral("QvPortable"), QStringLiteral(" - Vers. 1.2"), QString(), 3).DateText;
    QvPath = GetMainProgramPath();

    // Settings beside the program when there is no application-data folder or the program runs from a USB disk.
    if (AppPath.isEmpty() || IsUsbDrive(ProgramDir()))
        SettingsDir = ProgramDir();
    else
        SettingsDir = GetSettingsDirFromRegistry(AppPath);
    // If the chosen folder cannot be created, AppPath takes its place. Both ini names are put
    // together only after this, so they follow the folder finally chosen.
    if (!CreatePrivateDir(SettingsDir))
        SettingsDir = AppPath;
    TQvGlobals& globals = QvGlobals();
    globals.SettingsDir = SettingsDir;
    MainIniName = SettingsDir + QStringLiteral("Quorvane.ini");
    globals.MainIniName = MainIniName;
    // Needs MainIniName and UserPath, and must precede the command line, which resolves relative
    // task names against JobDir.
    JobDir = ResolveJobDir();

    Options = ReadQvPortableCommandLine(Args, JobDir);
    IniName = SettingsDir + ProgramName() + QStringLiteral(".ini");
    Config = ReadQvPortableConfig(IniName);
}

bool TQvPortableSettings::SaveTask(const TDeviceTask& Task, QString& Error)
{
    // Config takes the task's settings even if the writing below fails.
    Config.Copy = Task.Settings;
    if (!Save(Error))
        return false;
    THistoryList destinations;
    destinations.SetMaxLen(DestinationHistoryCount);
    // The stored entries are loaded before the new one is added, so that saving keeps them, within
    // the length set above.
    destinations.LoadFromIni(IniName, DestinationSection);
    destinations.AddString(Task.Destination);
    const int result = destinations.SaveToIni(IniName, DestinationSection, false);
    if (result != WinError::Success) {
        Error = SafeFormat(Tr("Error writing to \"%s\""), IniName) + QStringLiteral(". ") + SystemErrorMsg(result);
        return false;
    }
    return true;
}

QString TQvPortableSettings::ResolveJobDir() const
{
    // This default stands when the main program's ini file is missing or when the folder it names
    // does not exist.
    QString jobDir = UserPath + QStringLiteral("Quorvane/");
    if (QFileInfo::exists(MainIniName)) {
        const QString configured =
            AddPathDelimiter(TMemIniFile(MainIniName).ReadString(ConfigSect, QStringLiteral("JobDir"), QString()));
        if (!configured.isEmpty() && QFileInfo(configured).isDir())
            jobDir = configured;
    }
    return AddPathDelimiter(ExpandFilePath(jobDir));
}

} // namespace QvPortable
