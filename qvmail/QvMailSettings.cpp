/*
 * Turns the command line, the folders and the settings file into a TBackupRun that is ready to
 * start. Load drives the sequence: it finds the settings folder, reads the profiles and options,
 * resolves the job folder and the settings file, and then copies the values of [Config] into the
 * run. Reading and writing [Config] go through one key list, with an overload chosen by each
 * field's type. The two Resolve methods depend on paths that Load stores in the members
 * beforehand, so the order of its steps matters.
 */
#include "qvmail/QvMailSettings.h"

#include "foundation/Language.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StoredNames.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinDevUtils.h"
#include "qvmail/BackupRun.h"

#include <QDir>
#include <QFileInfo>

namespace QvMail {

namespace {

// The same section name serves both files: QvMail's own settings and the main program's ini, from
// which "ProtDir" and "JobDir" are read.
const QString ConfigSect = QStringLiteral("Config");
const QString MainIniFileName = QStringLiteral("Quorvane.ini");

// Calls Fn(Key, Field) for every key of [Config] in the order in which the file holds them, so that reading and
// writing share one list.
template <typename TConfig, typename TFn> void ForEachConfigKey(TConfig& Config, TFn&& Fn)
{
    // The strings are the names in saved files; after renaming one, the value stored under the old
    // name is no longer found and the default applies. TConfig is deduced as const for writing, so
    // one list serves both directions.
    Fn("Top", Config.Top);
    Fn("Left", Config.Left);
    Fn("BackupDirectory", Config.BackupDirectory);
    Fn("MailProfile", Config.MailProfile);
    Fn("BackupCalendar", Config.BackupCalendar);
    Fn("WaitTime", Config.WaitTime);
    Fn("StatusWindow", Config.StatusWindow);
    Fn("ExcludedFiles", Config.ExcludedFiles);
    Fn("ExcludedTypes", Config.ExcludedTypes);
}

// The current content of Value doubles as the fallback, which is how a missing key keeps the
// initializer of TQvMailConfig. A field of a type other than int, bool or QString needs its own
// ReadValue and WriteValue.
void ReadValue(const TUnicodeIniFile& Ini, const QString& Key, int& Value)
{
    Value = Ini.ReadInteger(ConfigSect, Key, Value);
}

void ReadValue(const TUnicodeIniFile& Ini, const QString& Key, bool& Value)
{
    Value = Ini.ReadBool(ConfigSect, Key, Value);
}

// Texts are stored as names are (the backup folder, the profile's name): blanks at their ends and line breaks
// read back.
void ReadValue(const TUnicodeIniFile& Ini, const QString& Key, QString& Value)
{
    Value = ReadStoredName(Ini, ConfigSect, Key, Value);
}

void WriteValue(TUnicodeIniFile& Ini, const QString& Key, int Value)
{
    Ini.WriteInteger(ConfigSect, Key, Value);
}

void WriteValue(TUnicodeIniFile& Ini, const QString& Key, bool Value)
{
    Ini.WriteBool(ConfigSect, Key, Value);
}

void WriteValue(TUnicodeIniFile& Ini, const QString& Key, const QString& Value)
{
    WriteStoredName(Ini, ConfigSect, Key, Value);
}

} // namespace

TQvMailConfig ReadQvMailConfig(const QString& FileName)
{
    TQvMailConfig config;
    const auto ini = TUnicodeIniFile::CreateForRead(FileName);
    ForEachConfigKey(config, [&](const char* Key, auto& Value) { ReadValue(*ini, QString::fromLatin1(Key), Value); });
    // The two limits work differently: a WaitTime of 0 becomes 1 and 150 becomes 99, while a
    // StatusWindow outside the list returns to its default instead of the nearest entry.
    config.WaitTime = qBound(1, config.WaitTime, 99);
    if (config.StatusWindow < 0 || config.StatusWindow >= StatusPromptCount)
        config.StatusWindow = TQvMailConfig().StatusWindow;
    return config;
}

bool WriteQvMailConfig(const QString& FileName, const TQvMailConfig& Config, QString& Error)
{
    try {
        auto ini = TUnicodeIniFile::CreateForWrite(FileName, false);
        const TFileVersionInfo& info = ProgramVersionInfo();
        ini->WriteProgramInfo(QStringLiteral("Program"), info.InternalName);
        ini->WriteProgramInfo(QStringLiteral("Version"), info.Version);
        ForEachConfigKey(
            Config, [&](const char* Key, const auto& Value) { WriteValue(*ini, QString::fromLatin1(Key), Value); });
        ini->Save();
        return true;
    } catch (const EQvError& e) {
        // Only EQvError becomes a false result; any other exception passes through to the caller.
        Error = e.Message();
        return false;
    }
}

void TQvMailSettings::Load(const QStringList& Args, TBackupRun& Run)
{
    GetDefaultDirs(AppPath, UserPath);
    ProgVersDate = LoadProgramInfo(QStringLiteral("QvMail"), QStringLiteral(" - Vers. 4.6"), QString(), 3).DateText;

    // Settings beside the program when there is no application-data folder or the program runs from a USB disk.
    if (AppPath.isEmpty() || IsUsbDrive(ProgramDir()))
        SettingsDir = ProgramDir();
    else
        SettingsDir = GetSettingsDirFromRegistry(AppPath);

    TQvGlobals& globals = QvGlobals();
    globals.UserName = GetCurrentUserName();
    Run.QvPath = GetMainProgramPath();
    QString tbError;
    Run.TbDir = ThunderbirdDir();
    Run.ProfFound = FindProfiles(Run.TbDir, Run.Profiles, Run.TbEnc, &tbError);

    Run.Options = ReadQvMailCommandLine(Args);
    Run.MailProfile = Run.Options.MailProfile;
    if (Run.Options.Force) {
        MessageBox::SetUnattendedDelay(UnattendedBoxDelay);
        ReportIgnoredOptions(Run.Options);
    }
    // The message from reading the profiles is held back until here, so that the options are known
    // and the unattended delay is set before it is reported.
    if (!tbError.isEmpty())
        Run.ReportError(tbError);

    if (!CreatePrivateDir(SettingsDir))
        SettingsDir = AppPath;
    globals.SettingsDir = SettingsDir;
    // Must be set before ResolveJobDir, which looks up the configured job folder in this file.
    MainIniName = SettingsDir + MainIniFileName;
    globals.MainIniName = MainIniName;
    Run.JobDir = ResolveJobDir(Run.Options.JobDir);
    // The main program's log folder holds the backup logs whichever job folder is used.
    if (QFileInfo::exists(MainIniName))
        globals.Settings.Directories.LogDir =
            TMemIniFile(MainIniName).ReadString(ConfigSect, QStringLiteral("ProtDir"), QString());

    // A settings file given by /ini: is used as it is. For the usual one, migration is tried only
    // when CopyFromSuiteFolder returns false, and both come before the read so that Config sees
    // the values brought over.
    IniName = ResolveIniName(Run.Options.IniName);
    if (Run.Options.IniName.isEmpty() && !CopyFromSuiteFolder(IniName))
        MigrateOldFile(GetAppDataDir(), IniName);
    Config = ReadQvMailConfig(IniName);

    Run.RealDir = ResolveVolumePath(Config.BackupDirectory, true);
    // A profile on the command line wins. Without one, an unattended run takes the default profile
    // and disregards the saved one, whereas a run with a window takes the saved one only while it
    // is still listed; otherwise the name stays empty.
    if (Run.MailProfile.isEmpty()) {
        if (Run.Options.Force)
            Run.MailProfile = Run.Profiles.DefaultProfile();
        else if (Run.Profiles.IsInList(Config.MailProfile))
            Run.MailProfile = Config.MailProfile;
    }
    // Found without regard to case: from here on the profile goes by its own spelling.
    Run.MailProfile = Run.Profiles.ListedName(Run.MailProfile);
    // The job starts from the saved settings alone; values such as those of /backupdir: and
    // /prompt: are not merged here and stay in Run.Options.
    TMailJobSettings& job = Run.Job;
    job.Destination = Config.BackupDirectory;
    job.Calendar = Config.BackupCalendar;
    job.ExcludedFiles = Config.ExcludedFiles;
    job.ExcludedTypes = Config.ExcludedTypes;
    job.DriveId = GetDriveTemplate();
    job.BackupCount = 0;
    Run.Status.Prompt = Config.StatusWindow;
    Run.Status.Seconds = Config.WaitTime;
}

QString TQvMailSettings::ResolveIniName(const QString& Value) const
{
    const QString ownName = ProgramName() + QStringLiteral(".ini");
    if (Value.isEmpty())
        return SettingsDir + ownName;
    const QString v = ReplaceFolderPlaceholders(Value);
    if (IsAbsolutePath(v)) {
        // "/data/cfg" is taken as a folder, but "/data/cfg.d" as a file; a folder with a dot in
        // its name needs the trailing delimiter.
        if (v.endsWith(PathDelim) || GetExtension(v).isEmpty())
            return AddPathDelimiter(v) + ownName;
        return v;
    }
    // A bare name keeps a foreign extension: "work" gives "work.ini" and "work.cfg" stays. With a
    // folder part, as below, "sub/work.cfg" becomes "sub/work.cfg.ini".
    if (!v.contains(PathDelim))
        return SettingsDir + (GetExtension(v).isEmpty() ? v + QStringLiteral(".ini") : v);
    return ExpandFilePath(v.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive) ? v : v + QStringLiteral(".ini"));
}

QString TQvMailSettings::ResolveJobDir(const QString& TaskDir) const
{
    QString jobDir = TaskDir;
    if (!jobDir.isEmpty())
        jobDir = ExpandFilePath(AddPathDelimiter(ReplaceFolderPlaceholders(jobDir)));
    if (jobDir.isEmpty() || !QFileInfo(jobDir).isDir()) {
        // The last resort is returned even when it does not exist; nothing here creates it.
        jobDir = UserPath + QStringLiteral("Quorvane/");
        if (QFileInfo::exists(MainIniName)) {
            // A missing "JobDir" stays empty after AddPathDelimiter, so the test below rejects it
            // instead of taking the root folder.
            const QString configured =
                AddPathDelimiter(TMemIniFile(MainIniName).ReadString(ConfigSect, QStringLiteral("JobDir"), QString()));
            if (!configured.isEmpty() && QFileInfo(configured).isDir())
                jobDir = configured;
        }
    }
    return ExpandFilePath(jobDir);
}

} // namespace QvMail
