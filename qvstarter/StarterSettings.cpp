/*
 * Finds, reads and writes the starter's settings file: window position, mail settings and the
 * groups with their task files. Locate must run first, since it fixes IniName, which Load and Save
 * open. Load fills the members from the file and notes what was damaged or left out; Save writes
 * the members back and removes the sections of groups that no longer exist. ReadGroup and
 * WriteGroup handle one group section each and must agree on its keys, and TaskSectionName and
 * TaskFileKey give both directions the same numbered names.
 */
#include "qvstarter/StarterSettings.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Language.h"
#include "foundation/NumberUtils.h"
#include "foundation/NumberedEntries.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/StoredNames.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/WinErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString ConfigSect = QStringLiteral("Config");
const QString MailSect = QStringLiteral("Mail");

// Index 3 gives "TaskFile03". Reading and writing both build the key here, so a changed width
// would hide the entries of existing files.
QString TaskFileKey(int Index)
{
    return QStringLiteral("TaskFile") + ZeroPaddedStr(2, Index);
}

// Damage and LeftOut are added to, never reset, because Load collects them over all groups; the
// caller sets their starting values.
TTaskProperties ReadGroup(const TUnicodeIniFile& Ini, const QString& Section, QStringList& Damage, int& LeftOut)
{
    const auto readString = [&](const char* Ident) {
        return Ini.ReadString(Section, QString::fromLatin1(Ident), QString());
    };
    const auto readInt = [&](const char* Ident, int Default) {
        return Ini.ReadInteger(Section, QString::fromLatin1(Ident), Default);
    };
    const auto readBool = [&](const char* Ident, bool Default) {
        return Ini.ReadBool(Section, QString::fromLatin1(Ident), Default);
    };
    QString desc = readString("Description");
    // A group without a description goes by its section name, so that IndexOfGroup can still find
    // it.
    TTaskProperties group(desc.isEmpty() ? Section : desc);
    group.AltLogDir = readString("LogDirectory");
    group.User = readString("Username");
    group.StoredPwd = readString("Password");
    // The second argument is what a missing key means: a section without these keys asks for the
    // password and plays the sound.
    group.PwdPrompt = readBool("PasswordPrompt", true);
    group.NoSplash = readBool("NoSplash", false);
    group.PlaySound = readBool("PlaySound", true);
    group.ParProc = readBool("Parallel", false);
    group.RunAs = readBool("RunAs", false);
    group.StartDelay = readInt("StartDelay", 0);
    group.Delay = readInt("WaitTime", 5);
    group.Status = readInt("StatusWindow", 1);
    const TNumberedEntries files = ReadNumberedKeys(Ini, Section, QStringLiteral("Count"), Section, TaskFileKey);
    if (!files.Damage.isEmpty())
        Damage.append(files.Damage);
    LeftOut += files.LeftOut;
    // Goes through the indexes found, not up to the stored count. Empty entries are skipped, so a
    // task's place in the list can differ from its number in the file; the next WriteGroup numbers
    // them from 0 without gaps.
    for (const int i : files.Indexes) {
        QString file = Ini.ReadString(Section, TaskFileKey(i), QString());
        if (file.isEmpty())
            continue;
        // A leading "#" marks a disabled task: "#backup" is added as "backup" with enabled false.
        // The mark has to go before NameFromStored sees the name.
        const bool enabled = !file.startsWith(u'#');
        if (!enabled)
            file.remove(0, 1);
        group.AddTask(NameFromStored(file), enabled);
    }
    return group;
}

void WriteGroup(TUnicodeIniFile& Ini, const QString& Section, const TTaskProperties& Group)
{
    const auto writeString = [&](const char* Ident, const QString& Value) {
        Ini.WriteString(Section, QString::fromLatin1(Ident), Value);
    };
    const auto writeInt = [&](const char* Ident, int Value) {
        Ini.WriteInteger(Section, QString::fromLatin1(Ident), Value);
    };
    const auto writeBool = [&](const char* Ident, bool Value) {
        Ini.WriteBool(Section, QString::fromLatin1(Ident), Value);
    };
    // Without this, a group cut from five tasks to three would keep its old TaskFile03 and
    // TaskFile04 entries.
    Ini.EraseSection(Section);
    writeString("Description", Group.Desc);
    writeString("LogDirectory", Group.AltLogDir);
    writeString("Username", Group.User);
    writeString("Password", Group.StoredPwd);
    writeBool("PasswordPrompt", Group.PwdPrompt);
    writeBool("NoSplash", Group.NoSplash);
    writeBool("PlaySound", Group.PlaySound);
    writeBool("Parallel", Group.ParProc);
    writeBool("RunAs", Group.RunAs);
    writeInt("StartDelay", Group.StartDelay);
    writeInt("WaitTime", Group.Delay);
    writeInt("StatusWindow", Group.Status);
    writeInt("Count", static_cast<int>(Group.Tasks.size()));
    for (int i = 0; i < Group.Tasks.size(); ++i) {
        const TTaskFile& task = Group.Tasks.at(i);
        const QString file = StoredNameText(task.FileName);
        // The "#" is put before the already converted name, the reverse of the order in ReadGroup.
        Ini.WriteString(Section, TaskFileKey(i), task.Enabled ? file : u'#' + file);
    }
}

} // namespace

// Index 0 gives "Task00". Save's search for leftover sections relies on this form, "Task" and at
// least two digits, so the two must change together.
QString TaskSectionName(int Index)
{
    return QStringLiteral("Task") + ZeroPaddedStr(2, Index);
}

// The order of the steps matters: the folders come first, then the name of the settings file,
// which may in turn move SettingsDir, and only then the paths derived from SettingsDir.
void TStarterSettings::Locate(const QString& IniValue)
{
    ProgVersDate = LoadProgramInfo(QStringLiteral("QvStarter"), QStringLiteral(" - Vers. 4.4"), QString(), 3).DateText;
    GetDefaultDirs(AppPath, UserPath, ProgPath);
    JobDir = UserPath + QStringLiteral("Quorvane/");
    QvPath = GetMainProgramPath();

    // A relative IniPath lies in the application-data folder, whatever folder the program was started in.
    SettingsDir = GetSettingsDirFromRegistry(AppPath);
    // Settled before ResolveIniName, which builds the default file name from SettingsDir.
    if (!CreatePrivateDir(SettingsDir))
        SettingsDir = AppPath;

    IniArg = IniValue;
    ResolveIniName(IniValue);
    // Only the default file is fetched from elsewhere; one named by IniValue is used as it is.
    // MigrateOldFile gets its turn only when CopyFromSuiteFolder returned false.
    if (IniValue.isEmpty() && !CopyFromSuiteFolder(IniName))
        MigrateOldFile(GetAppDataDir(), IniName);
    // AIniPath is filled only for an absolute IniValue. Quorvane.ini is then expected beside that
    // settings file.
    if (!AIniPath.isEmpty())
        SettingsDir = AIniPath;

    MainIniName = SettingsDir + QStringLiteral("Quorvane.ini");
    TQvGlobals& globals = QvGlobals();
    globals.SettingsDir = SettingsDir;
    globals.MainIniName = MainIniName;
}

void TStarterSettings::ResolveIniName(const QString& Value)
{
    // Stays empty for a default or relative name, which tells Locate to keep SettingsDir.
    AIniPath.clear();
    const QString ownName = ProgramName();
    if (Value.isEmpty()) {
        IniName = SettingsDir + ownName + QStringLiteral(".ini");
        return;
    }
    const QString v = ReplaceFolderPlaceholders(Value);
    if (!IsAbsolutePath(v)) {
        IniName = MakeFileName(AppPath, v, QStringLiteral("ini"));
        return;
    }
    const QString full = ExpandFilePath(v);
    // A path without an extension counts as a folder: "/data/qv" leads to the program's own ini
    // file inside it, while "/data/qv/my.ini" is taken as the file. A folder with a dot in its
    // name, such as "/data/qv.d", needs a trailing delimiter to be seen as one.
    if (full.endsWith(PathDelim) || GetExtension(full).isEmpty())
        IniName = MakeFileName(AddPathDelimiter(full), ownName, QStringLiteral("ini"));
    else
        IniName = full;
    AIniPath = AddPathDelimiter(QFileInfo(IniName).path());
}

void TStarterSettings::Load(const QString& CommandLineGroup)
{
    const auto ini = TUnicodeIniFile::CreateForRead(IniName);
    ReadError.clear();
    // A file that does not exist is no error; the reads below then yield their defaults.
    if (ini->LoadError() != WinError::Success && ini->LoadError() != WinError::FileNotFound)
        ReadError = SafeFormat(Tr("Error reading from \"%s\""), IniName) + QStringLiteral(": ") +
                    SystemErrorMsg(ini->LoadError());
    // Returns no value for a missing key, so that a window without a stored position differs from
    // one stored at 0.
    const auto readPos = [&](const char* Ident) -> std::optional<int> {
        const QString key = QString::fromLatin1(Ident);
        if (!ini->ValueExists(ConfigSect, key))
            return std::nullopt;
        return ini->ReadInteger(ConfigSect, key, 0);
    };
    Top = readPos("Top");
    Left = readPos("Left");

    // Reset first, since LoadStarterMailData leaves fields it does not read, such as WriteLog, as
    // they were.
    MailData = QvStarter::TMailData::DefaultValues();
    QvStarter::LoadStarterMailData(*ini, MailSect, MailData);

    // A group from the command line replaces the remembered one, and a later Save stores it as
    // LastTask.
    LastTask = CommandLineGroup.isEmpty() ? ini->ReadString(ConfigSect, QStringLiteral("LastTask"), QString())
                                          : CommandLineGroup;
    LastDir = ini->ReadString(ConfigSect, QStringLiteral("LastDir"), QString());
    // A damaged count reads no further than the group sections the file holds.
    const TNumberedEntries sections =
        ReadNumberedSections(*ini, ConfigSect, QStringLiteral("TaskCount"), TaskSectionName);
    // Damage and LeftOut take the result for the section list first; ReadGroup then adds each
    // group's own.
    Damage.clear();
    if (!sections.Damage.isEmpty())
        Damage.append(sections.Damage);
    LeftOut = sections.LeftOut;
    Groups.clear();
    for (const int i : sections.Indexes) {
        Groups.append(ReadGroup(*ini, TaskSectionName(i), Damage, LeftOut));
        // Index is the place in Groups, not the section number: with Task00 and Task02 in the
        // file, the second group gets 1.
        Groups.last().Index = static_cast<int>(Groups.size()) - 1;
    }

    TaskIndex = LastTask.isEmpty() ? -1 : IndexOfGroup(LastTask);
    // An unknown name falls back to the first group; -1 remains only when there are no groups.
    // LastTask keeps the name that was asked for.
    if (TaskIndex < 0)
        TaskIndex = Groups.isEmpty() ? -1 : 0;
}

// Returns false with the message in Error when an EQvError occurs; other exceptions pass through
// to the caller. Error is not touched on success.
bool TStarterSettings::Save(QString& Error)
{
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(IniName, false);
        ini->EraseSection(QStringLiteral("Global"));
        const TFileVersionInfo& info = ProgramVersionInfo();
        ini->WriteProgramInfo(QStringLiteral("Program"), info.InternalName);
        ini->WriteProgramInfo(QStringLiteral("Version"), info.Version);
        // The Config section is not erased, so an unset Top or Left leaves a position already in
        // the file as it is.
        if (Top)
            ini->WriteInteger(ConfigSect, QStringLiteral("Top"), *Top);
        if (Left)
            ini->WriteInteger(ConfigSect, QStringLiteral("Left"), *Left);
        ini->WriteInteger(ConfigSect, QStringLiteral("Height"), Height);
        ini->WriteInteger(ConfigSect, QStringLiteral("Width"), Width);
        QvStarter::SaveStarterMailData(*ini, MailSect, MailData);
        ini->WriteString(ConfigSect, QStringLiteral("LastTask"), LastTask);
        ini->WriteString(ConfigSect, QStringLiteral("LastDir"), LastDir);
        ini->WriteInteger(ConfigSect, QStringLiteral("TaskCount"), static_cast<int>(Groups.size()));
        // Asks the file's content, not the members, after the section was written, so the answer
        // covers what is about to be stored.
        bool holdsPassword = !ini->ReadString(MailSect, QStringLiteral("Password"), QString()).isEmpty();
        for (int i = 0; i < Groups.size(); ++i) {
            TTaskProperties& group = Groups[i];
            const QString section = TaskSectionName(i);
            // Also changes the group in memory, so the name found by IndexOfGroup matches the one
            // in the file.
            if (group.Desc.isEmpty())
                group.Desc = section;
            WriteGroup(*ini, section, group);
            holdsPassword = holdsPassword || !ini->ReadString(section, QStringLiteral("Password"), QString()).isEmpty();
        }
        // The sections of deleted groups go as well: they would keep those groups' account passwords on disk.
        static const QRegularExpression taskSection(QStringLiteral("^Task(\\d{2,})$"),
                                                    QRegularExpression::CaseInsensitiveOption);
        for (const QString& section : ini->ReadSections()) {
            const QRegularExpressionMatch match = taskSection.match(section);
            // With two groups, Task02 and Task10 are erased while Task00 and Task01 stay. Sections
            // with other names never match.
            if (match.hasMatch() && match.captured(1).toLongLong() >= Groups.size())
                ini->EraseSection(section);
        }
        // The built-in key decodes every stored password: a file that holds one is for its owner's eyes only.
        ini->SetPrivate(holdsPassword);
        // Comes after SetPrivate, which in turn needs the loop over all groups to be finished,
        // since any of them may hold the password.
        ini->Save();
        return true;
    } catch (const EQvError& e) {
        Error = e.Message();
        return false;
    }
}

// Ignores case; of several groups with the same name the first is found. Returns -1 when none
// matches.
int TStarterSettings::IndexOfGroup(const QString& Name) const
{
    for (int i = 0; i < Groups.size(); ++i) {
        if (Groups.at(i).Desc.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
