/*
 * Opens a backup task as an ini file in memory, judges whether its settings can be carried out,
 * and turns them into the settings and filters of a monitor task. CheckTaskFile and
 * ReadTaskSettings both load the file through OpenTaskFile and find the source folders through
 * SourceSections, so they agree on what is readable and which sections count. The acceptance
 * conditions are applied in CheckTaskFile; ReadTaskSettings looks for the one section that names
 * the monitored folder and reads that section's filters. Nothing is kept between calls: each one
 * loads the file afresh.
 */
#include "qvwatchdog/BackupTaskFile.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileMask.h"
#include "foundation/NumberedEntries.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/FolderFiles.h"
#include "platform/WinErrors.h"
#include "qvwatchdog/MonTask.h"
#include "transfer/XlFileUtils.h"

#include <algorithm>
#include <memory>

namespace QvWatchdog {

namespace {

const QString GlobalSection = QStringLiteral("Global");

// The section of the task's source folder Index: "Dir000", "Dir001", ...
QString DirSection(int Index)
{
    // Three is a minimum width, not a limit: 7 gives "Dir007", 1000 gives "Dir1000".
    return QStringLiteral("Dir%1").arg(Index, 3, 10, QChar(u'0'));
}

// The task file read into memory; nothing when it cannot be read or is no task file, with Error saying why.
std::unique_ptr<TUnicodeIniFile> OpenTaskFile(const QString& FileName, QString& Error)
{
    auto ini = TUnicodeIniFile::CreateForRead(FileName, FolderFiles::PlaceOfFile(FileName));
    if (ini->LoadError() != WinError::Success) {
        Error = SystemErrorMsg(ini->LoadError());
        return nullptr;
    }
    // The main program writes [Global] into every task file. A file without it is damaged or is none, as is one
    // in UTF-16 that lost its byte-order mark: its names do not read as names. Taking such a file for a task of
    // defaults only would accept it.
    if (!ini->SectionExists(GlobalSection)) {
        // The load itself succeeded here, so there is no system error to show and a text of our
        // own takes its place.
        Error = Tr("Error reading from backup task");
        return nullptr;
    }
    return ini;
}

// Missing keys count as their defaults, so a file that sets nothing but an absolute Destination
// passes: drive folders, no FTP, no encryption. Destination has no usable default, since the empty
// text fails IsAbsolutePath.
bool IsAcceptable(const TMemIniFile& Task)
{
    const int destMode = Task.ReadInteger(GlobalSection, QStringLiteral("DestMode"), DestModeDriveFolders);
    // A destination that is empty or relative would put the copies wherever the program was started.
    const QString destination = Task.ReadString(GlobalSection, QStringLiteral("Destination"), QString());
    return !Task.ReadBool(GlobalSection, QStringLiteral("FtpBackup"), false) &&
           (destMode == DestModeDriveFolders || destMode == DestModeFullPath) &&
           Task.ReadInteger(GlobalSection, QStringLiteral("Encrypt"), 0) == 0 && IsAbsolutePath(destination) &&
           !DestinationHasPlaceholder(Task);
}

// The source sections that the file holds below its DirCount.
TNumberedEntries SourceSections(const TMemIniFile& Task)
{
    // DirSection is handed over as the naming rule, so the search for sections and the later reads
    // in SourceOf build the same names.
    return ReadNumberedSections(Task, GlobalSection, QStringLiteral("DirCount"), DirSection);
}

QString SourceOf(const TMemIniFile& Task, int Index)
{
    return Task.ReadString(DirSection(Index), QStringLiteral("Source"), QString());
}

// The number comes from a file and may be anything. Going through the switch keeps a value that is
// no filter mode from reaching the filter; it becomes fmOff.
TFilterMode FilterModeOf(int Value)
{
    switch (Value) {
    case fmInclude:
        return fmInclude;
    case fmExclude:
        return fmExclude;
    default:
        return fmOff;
    }
}

void SetFilterText(TTextFilter& Filter, const QString& Text)
{
    try {
        Filter.SetFilter(Text);
    } catch (const EFilterError&) {
        // The filter has fallen back to letting every name pass.
    }
}

void ReadFileFilter(const TMemIniFile& Task, const QString& Section, TTextFilter& Filter)
{
    Filter.SetRegular(Task.ReadBool(Section, QStringLiteral("Regular"), false));
    Filter.SetMode(FilterModeOf(Task.ReadInteger(Section, QStringLiteral("FilterMode"), fmOff)));
    QString text = Task.ReadString(Section, QStringLiteral("Filter"), Filter.MatchAll());
    if (text == QStringLiteral("*.*"))
        text = Filter.MatchAll();
    // The text is set before the test below, which looks at what the filter holds afterwards
    // rather than at what the file said. An exclude filter on "*" therefore ends as fmOff and does
    // not shut out every name.
    SetFilterText(Filter, text);
    // A file filter keeps "*" as "*.*": either way the list selects every name.
    if (!Filter.Regular() && (Filter.Filter() == QStringLiteral("*") || Filter.Filter() == QStringLiteral("*.*")))
        Filter.SetMode(fmOff);
}

// DirFilter is a comma list of folder masks, or after "#" a regular expression ("##" starts a mask list whose
// first mask begins with "#"); commas become the filter's separator in both.
void ReadFolderFilter(const TMemIniFile& Task, const QString& Section, TTextFilter& Filter)
{
    QString text = Task.ReadString(Section, QStringLiteral("DirFilter"), QString());
    Filter.SetRegular(false);
    // An empty text means no folder filter at all, so the mode goes off and the filter's previous
    // text no longer matters.
    if (text.isEmpty()) {
        Filter.SetMode(fmOff);
        return;
    }
    if (text.startsWith(u'#')) {
        // "#^a,b" becomes the regular expression "^a|b"; "##tmp,old" loses one "#" and becomes the
        // mask list "#tmp|old". The size test comes first because a lone "#" has no second
        // character to look at.
        Filter.SetRegular(text.size() >= 2 && text[1] != u'#');
        text.remove(0, 1);
    }
    text.replace(u',', u'|');
    Filter.SetMode(fmInclude);
    SetFilterText(Filter, text);
}

QString SubDirKey(int Index)
{
    return QStringLiteral("SubDir%1").arg(Index, 3, 10, QChar(u'0'));
}

void ReadSubDirList(const TMemIniFile& Task, const QString& Section, TMatchList& List,
                    const std::function<void(const QString&)>& AddToLog)
{
    // The list belongs to a task that may be read again, so entries from an earlier read must go
    // first.
    List.Clear();
    const TNumberedEntries subDirs = ReadNumberedKeys(Task, Section, QStringLiteral("SubCount"), Section, SubDirKey);
    if (!subDirs.Damage.isEmpty())
        AddToLog(subDirs.Damage);
    for (const int j : subDirs.Indexes) {
        QString subDir = Task.ReadString(Section, SubDirKey(j), QString());
        // One pair of enclosing quotes is taken off. The size test keeps a single quote character,
        // which both starts and ends the text, from giving a negative length; a bare pair of
        // quotes becomes empty and is skipped below.
        if (subDir.size() >= 2 && subDir.startsWith(u'"') && subDir.endsWith(u'"'))
            subDir = subDir.sliced(1, subDir.size() - 2);
        // Only folders below the source folder can be selected.
        if (!subDir.isEmpty() && !IsAbsolutePath(subDir))
            List.Add(subDir);
    }
}

} // namespace

bool DestinationHasPlaceholder(const TMemIniFile& Task)
{
    const QString destination = Task.ReadString(GlobalSection, QStringLiteral("Destination"), QString());
    // Two percent signs anywhere are enough, whatever stands between them: "/b/%date%" matches,
    // "/b/100%" does not.
    return MatchesMask(AddPathDelimiter(destination), u"*%*%*");
}

TTaskCheck CheckTaskFile(const QString& FileName, QList<TTaskSource>* Sources)
{
    // Asked before opening, so that a missing file gets its own result instead of tcUnreadable.
    if (!FileExistsXL(FileName, true))
        return tcNotFound;
    QString error;
    const auto task = OpenTaskFile(FileName, error);
    if (!task)
        return tcUnreadable;
    if (!IsAcceptable(*task))
        return tcConditionsNotMet;
    if (Sources) {
        // Sources is cleared only after the conditions are met; on an earlier refusal the caller's
        // list stays as it was.
        Sources->clear();
        const TNumberedEntries dirs = SourceSections(*task);
        if (dirs.Count == 0)
            return tcConditionsNotMet;
        for (const int i : dirs.Indexes) {
            const QString source = SourceOf(*task, i);
            // The section's number is stored, not the position in the list: if the folder of
            // "Dir001" is missing, the entry after "Dir000" may carry index 2.
            if (!source.isEmpty() && IsDirectory(source))
                Sources->append({source, i});
        }
    }
    return tcAccepted;
}

int ReadTaskSettings(TMonTask& Task, const TTaskDefaults& Defaults, const std::function<void(const QString&)>& AddToLog)
{
    // Every failure ends the same way: one log line, mtInvalid and the result 2. All of them come
    // before the first setting is written, so a failed read leaves the task's earlier settings in
    // place.
    const auto fail = [&Task, &AddToLog](const QString& Line) {
        AddToLog(Line);
        Task.MonStatus = mtInvalid;
        return 2;
    };
    QString error;
    const auto task = OpenTaskFile(Task.BuTask, error);
    if (!task)
        return fail(VisibleName(Task.BuTask + QStringLiteral(": ") + error));
    const TNumberedEntries dirs = SourceSections(*task);
    // Damage is logged but does not end the read by itself; if it leaves no sections, the search
    // below fails and adds a second line.
    if (!dirs.Damage.isEmpty())
        AddToLog(dirs.Damage);
    // The first match wins when two sections name the same folder; later ones are not looked at.
    const auto found = std::find_if(dirs.Indexes.cbegin(), dirs.Indexes.cend(),
                                    [&](int Index) { return SamePath(Task.Dir, SourceOf(*task, Index)); });
    if (found == dirs.Indexes.cend())
        return fail(
            SafeFormat(Tr("Directory \"%s\" not specified in %s!"), VisibleName(Task.Dir), VisibleName(Task.BuTask)));
    if (!IsDirectory(Task.Dir))
        return fail(SafeFormat(Tr("Directory \"%s\" not found!"), VisibleName(Task.Dir)));

    Task.DestDir = AddPathDelimiter(task->ReadString(GlobalSection, QStringLiteral("Destination"), QString()));
    Task.DestMode = task->ReadInteger(GlobalSection, QStringLiteral("DestMode"), DestModeDriveFolders);
    // The drive-folder template has a use only with one folder per drive. For the full structure
    // it is emptied, even if the file holds a DriveId.
    Task.DrvId = Task.DestMode != DestModeDriveFolders
                     ? QString()
                     : task->ReadString(GlobalSection, QStringLiteral("DriveId"), Defaults.DriveId);
    // CompressAsZip is consulted only when Compress is on; alone it has no effect.
    if (!task->ReadBool(GlobalSection, QStringLiteral("Compress"), false))
        Task.Compress = CompressNone;
    else
        Task.Compress =
            task->ReadBool(GlobalSection, QStringLiteral("CompressAsZip"), false) ? CompressZip : CompressGzip;
    // Three cases: "#" means an empty list, so no extension is exempt; a missing or empty key
    // takes the program's default list; any other text replaces that list entirely.
    const QString noComp = task->ReadString(GlobalSection, QStringLiteral("NoCompTypes"), QString());
    if (noComp == QStringLiteral("#"))
        Task.NoCompCommaText.clear();
    else
        Task.NoCompCommaText = noComp.isEmpty() ? Defaults.NoCompress : noComp;

    const QString section = DirSection(*found);
    TMonFilter& filter = Task.MonFilter;
    ReadFileFilter(*task, section, filter.FileFilter);
    // BackupMode decides both which key is read and how the list is meant: 0 takes the extensions
    // of "Include", any other value those of "Exclude". The flag and the list must change
    // together.
    const bool includeExts = task->ReadInteger(section, QStringLiteral("BackupMode"), 0) == 0;
    filter.IncludeExts = includeExts;
    filter.ExtList.SetCommaText(
        task->ReadString(section, includeExts ? QStringLiteral("Include") : QStringLiteral("Exclude"), QString()));
    filter.IncludeSubDirs = task->ReadBool(section, QStringLiteral("IncludeDirs"), false);
    ReadSubDirList(*task, section, filter.SubDirList, AddToLog);
    ReadFolderFilter(*task, section, filter.SubDirFilter);
    // MonStatus is left alone on success, so a task that was mtInvalid before stays so until the
    // caller changes it.
    return 0;
}

QString DestModeText(int DestMode)
{
    switch (DestMode) {
    case DestModeDriveFolders:
        return Tr("Separate directories for drives");
    case DestModeFullPath:
        return Tr("Full original directory structure");
    default:
        return Tr("Invalid task configuration");
    }
}

QString GetConditionsText(const QString& FileName)
{
    // The file name is put in as given, without VisibleName, unlike in the log lines of
    // ReadTaskSettings.
    const QStringList lines = {
        SafeFormat(Tr("The backup task \"%s\" has invalid settings!"), FileName),
        Tr("The following conditions must be met for QvWatchdog:"),
        Tr("Backup method") + QStringLiteral(": ") + Tr("Separate files") + QStringLiteral(" - ") +
            Tr("Separate directories for drives"),
        Tr("or") + u' ' + Tr("Original full directory structure") + QStringLiteral(", ") +
            Tr("no FTP, no encryption, no placeholders"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString TaskCheckText(TTaskCheck Result, const QString& FileName)
{
    // There is no default branch: each result is named, and tcAccepted leaves the switch for the
    // empty text at the end.
    switch (Result) {
    case tcAccepted:
        break;
    case tcConditionsNotMet:
        return GetConditionsText(FileName);
    case tcNotFound:
        return Tr("Task file not found") + QStringLiteral(": ") + FileName;
    case tcUnreadable:
        return Tr("Error reading from backup task") + QStringLiteral(": ") + FileName;
    }
    return QString();
}

} // namespace QvWatchdog
