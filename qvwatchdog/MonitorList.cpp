#include "qvwatchdog/MonitorList.h"

#include "foundation/NumberedEntries.h"
#include "foundation/PathUtils.h"
#include "foundation/ResolvedPath.h"
#include "foundation/StoredNames.h"
#include "platform/FileAttributes.h"
#include "platform/FolderListing.h"
#include "platform/MemIniFile.h"
#include "transfer/XlFileUtils.h"

#include <QFileInfo>
#include <algorithm>

namespace QvWatchdog {

namespace {

QString MonitorSection(int Index)
{
    return QStringLiteral("Monitor%1").arg(Index, 2, 10, QChar(u'0'));
}

QString FileKey(int Index)
{
    return QStringLiteral("File%1").arg(Index, 3, 10, QChar(u'0'));
}

// Removes Name from Files, and every name below it: a removed or renamed folder takes its files along, and
// they no longer exist under their old names. True when anything was removed.
bool RemovePending(TMatchList& Files, const QString& Name)
{
    const bool removed = Files.Remove(Name);
    const QString below = AddPathDelimiter(Name);
    return Files.RemoveIf([&below](const QString& Item) { return Item.startsWith(below); }) > 0 || removed;
}

} // namespace

bool PathInSubDirList(const TMonFilter& Filter, const QString& Path)
{
    // Sub-folders are folders, not masks: "Sub" selects "Sub/..." but not "Subway/...", and a folder named
    // "[2020]" is just that folder.
    const QStringList& subDirs = Filter.SubDirList.Items();
    return std::any_of(subDirs.cbegin(), subDirs.cend(), [&Path](const QString& SubDir) {
        return Path.startsWith(AddPathDelimiter(SubDir), Qt::CaseInsensitive);
    });
}

bool AnyPathPartMatches(const TMonFilter& Filter, const QString& Path)
{
    const QStringList parts = Path.split(PathDelim, Qt::SkipEmptyParts);
    return std::any_of(parts.cbegin(), parts.cend(),
                       [&Filter](const QString& Part) { return Filter.SubDirFilter.MatchesFilter(Part); });
}

bool PassesMonFilter(const TMonFilter& Filter, const QString& FileName)
{
    const qsizetype slash = FileName.lastIndexOf(PathDelim);
    const QString path = FileName.first(slash + 1);
    const QString name = FileName.sliced(slash + 1);
    if (Filter.ExtList.Contains(GetExtension(FileName)) != Filter.IncludeExts)
        return false;
    if (!Filter.FileFilter.MatchesFilter(name))
        return false;
    if (!Filter.SubDirList.IsEmpty() && PathInSubDirList(Filter, path) != Filter.IncludeSubDirs)
        return false;
    if (Filter.SubDirFilter.Mode() != fmOff && AnyPathPartMatches(Filter, path) != Filter.IncludeSubDirs)
        return false;
    return true;
}

int TMonitorList::Add(std::unique_ptr<TMonTask> Task)
{
    FTasks.push_back(std::move(Task));
    return Count() - 1;
}

void TMonitorList::Remove(int Index)
{
    FTasks.erase(FTasks.begin() + Index);
}

int TMonitorList::FileCount() const
{
    int count = 0;
    for (const auto& task : FTasks)
        count += int(task->FileList.Count());
    return count;
}

void TMonitorList::SetEnabled(int Index, bool Enabled)
{
    TMonTask& task = Task(Index);
    task.MonStatus = Enabled ? mtEnabled : mtDisabled;
    task.UserEnabled = Enabled;
    if (!Enabled) {
        task.ErrCount = 0;
        task.FileList.Clear();
        task.InFlight.Clear();
        task.Held.Clear();
    }
}

void TMonitorList::ChangeNotified(int ChgNotId, int Action, const QString& FileName)
{
    if (ChgNotId < 1 || ChgNotId > Count() || FileName.isEmpty())
        return;
    TMonTask& task = Task(ChgNotId - 1);
    const QString fullName = AddPath(task.Dir, FileName);
    if (IsDirectory(fullName)) {
        // A folder renamed inside the tree is reported as the folder alone: its files, which left the list
        // under their old names, are collected under the new one.
        if (Action == DirAction::RenamedNew)
            CollectFolder(task, FileName);
        return;
    }
    switch (Action) {
    case DirAction::Removed:
    case DirAction::RenamedOld:
        if (const bool pending = RemovePending(task.FileList, FileName); RemovePending(task.Held, FileName) || pending)
            ++FRevision;
        return;
    case DirAction::Added:
    case DirAction::Modified:
    case DirAction::RenamedNew:
        CollectFile(task, FileName);
        return;
    default:
        return;
    }
}

void TMonitorList::RescanNotified(int ChgNotId, const QString& Folder)
{
    if (ChgNotId < 1 || ChgNotId > Count())
        return;
    TMonTask& task = Task(ChgNotId - 1);
    // The removals below Folder may have been dropped too: what is gone leaves the list.
    const QString below = Folder.isEmpty() ? QString() : AddPathDelimiter(Folder);
    if (task.FileList.RemoveIf([&](const QString& Name) {
            return Name.startsWith(below) && FileGetAttrXL(AddPath(task.Dir, Name), false) == -1;
        }) > 0)
        ++FRevision;
    CollectFolder(task, Folder);
}

bool TMonitorList::IsOwnOutput(const TMonTask& Task, const QString& FullName) const
{
    // The copies of a destination inside the watched folder, and the log, would otherwise be backed up again
    // after every run, each time one level deeper. Both sides are compared resolved, since the task may name
    // either folder through a link or with "./" inside. The entry itself is not resolved: a link's place is
    // where it lies, not where it points.
    const QString name = AddPath(ResolvedPath(GetParentDir(FullName)), QFileInfo(FullName).fileName());
    return IsSubPath(ResolvedPath(Task.DestDir), name) || IsSubPath(ResolvedPath(LogDir), name);
}

void TMonitorList::CollectFile(TMonTask& Task, const QString& FileName)
{
    if (IsOwnOutput(Task, AddPath(Task.Dir, FileName)))
        return;
    // A changed file whose copy failed has a new chance.
    Task.Held.Remove(FileName);
    if (!Task.FileList.Contains(FileName) && PassesMonFilter(Task.MonFilter, FileName) && Task.FileList.Add(FileName))
        ++FRevision;
}

void TMonitorList::CollectFolder(TMonTask& Task, const QString& Folder)
{
    QStringList names;
    GatherFolder(Task, Folder, names);
    if (Task.FileList.AddAll(std::move(names)) > 0)
        ++FRevision;
}

void TMonitorList::GatherFolder(const TMonTask& Task, const QString& Folder, QStringList& Files) const
{
    const QString fullFolder = Folder.isEmpty() ? Task.Dir : AddPath(Task.Dir, Folder);
    const int attr = FileGetAttrXL(fullFolder, false);
    if (attr == -1 || (static_cast<uint32_t>(attr) & FileAttribute::ReparsePoint) != 0 || IsOwnOutput(Task, fullFolder))
        return;
    QStringList names;
    FolderListing::ReadNames(fullFolder, names);
    for (const QString& name : std::as_const(names)) {
        const QString relName = Folder.isEmpty() ? name : AddPath(Folder, name);
        // Links are entries of their own and never followed, as the watcher does. The folder is neither the
        // destination nor the log folder, nor below them, so its files are not either.
        const int entry = FileGetAttrXL(AddPath(fullFolder, name), false);
        if (entry != -1 && (static_cast<uint32_t>(entry) & FileAttribute::Directory) == 0) {
            if (PassesMonFilter(Task.MonFilter, relName))
                Files.append(relName);
        } else if (entry != -1) {
            GatherFolder(Task, relName, Files);
        }
    }
}

QStringList TMonitorList::Load(const TMemIniFile& Ini, int* LeftOut, const std::function<bool()>& Stop)
{
    FTasks.clear();
    // Asked every few thousand names: often enough to end within moments, seldom enough to cost nothing.
    constexpr qsizetype StopCheckStep = 4096;
    const auto stopped = [&Stop, this] {
        if (!Stop || !Stop())
            return false;
        FTasks.clear();
        return true;
    };
    QStringList damage;
    const TNumberedEntries monitors =
        ReadNumberedSections(Ini, QStringLiteral("Config"), QStringLiteral("Count"), MonitorSection);
    if (!monitors.Damage.isEmpty())
        damage.append(monitors.Damage);
    int leftOut = monitors.LeftOut;
    for (const int i : monitors.Indexes) {
        if (i >= MaxMonitors)
            break;
        const QString section = MonitorSection(i);
        const QString taskFile = ReadStoredName(Ini, section, QStringLiteral("BackupTask"));
        if (taskFile.isEmpty())
            continue;
        auto task = std::make_unique<TMonTask>(taskFile, ReadStoredName(Ini, section, QStringLiteral("Directory")));
        task->RetainBak = std::clamp(Ini.ReadInteger(section, QStringLiteral("RetainBak"), 0), 0, 3);
        task->UserEnabled = Ini.ReadBool(section, QStringLiteral("Enabled"), true);
        task->MonStatus = task->UserEnabled ? mtEnabled : mtDisabled;
        task->Rescan = Ini.ReadBool(section, QStringLiteral("Rescan"), false);
        task->DestDrive = ReadDestinationDrive(Ini, section);
        const TNumberedEntries files = ReadNumberedKeys(Ini, section, QStringLiteral("Count"), section, FileKey);
        if (!files.Damage.isEmpty())
            damage.append(files.Damage);
        leftOut += files.LeftOut;
        // Sorted once as a whole: a list that waited weeks for its disk holds hundreds of thousands of names.
        QStringList names;
        names.reserve(files.Indexes.size());
        for (qsizetype k = 0; k < files.Indexes.size(); ++k) {
            if (k % StopCheckStep == StopCheckStep - 1 && stopped())
                return damage;
            QString name = ReadStoredName(Ini, section, FileKey(files.Indexes[k]));
            if (!name.isEmpty())
                names.append(std::move(name));
        }
        task->FileList.AddAll(std::move(names));
        if (stopped())
            return damage;
        FTasks.push_back(std::move(task));
    }
    if (LeftOut)
        *LeftOut = leftOut;
    return damage;
}

void TMonitorList::Save(TMemIniFile& Ini, qint64 NamesBudget) const
{
    const int count = std::min(Count(), MaxMonitors);
    Ini.WriteInteger(QStringLiteral("Config"), QStringLiteral("Count"), count);
    for (int i = 0; i < MaxMonitors; ++i) {
        const QString section = MonitorSection(i);
        Ini.EraseSection(section);
        if (i >= count)
            continue;
        const TMonTask& task = Task(i);
        WriteStoredName(Ini, section, QStringLiteral("BackupTask"), task.BuTask);
        WriteStoredName(Ini, section, QStringLiteral("Directory"), task.Dir);
        Ini.WriteInteger(section, QStringLiteral("RetainBak"), task.RetainBak);
        Ini.WriteBool(section, QStringLiteral("Enabled"), task.UserEnabled);
        // Should this be the last save, a watcher that still holds changes has the folder read again.
        if (task.Rescan || (task.DirWatch && task.DirWatch->Busy()))
            Ini.WriteBool(section, QStringLiteral("Rescan"), true);
        WriteDestinationDrive(Ini, section, task.DestDrive);
        // A file being copied is still pending until its copy is reported, and one held back after a failure is
        // tried again at the next start.
        TMatchList pending = task.FileList;
        pending.AddAll(task.InFlight.Items() + task.Held.Items());
        QStringList stored;
        stored.reserve(pending.Items().size());
        // The bytes of the keys as the file keeps them (UTF-16, "File000000=" and a line break around a name).
        qint64 size = 0;
        for (const QString& name : pending.Items()) {
            stored.append(StoredNameText(name));
            size += (stored.last().size() + 16) * 2;
        }
        // A list too long to be read back is not written: the folder is read again at the next start instead, which
        // finds every file that is waiting now.
        if (size > NamesBudget) {
            Ini.WriteBool(section, QStringLiteral("Rescan"), true);
            Ini.WriteInteger(section, QStringLiteral("Count"), 0);
            continue;
        }
        NamesBudget -= size;
        Ini.WriteInteger(section, QStringLiteral("Count"), int(stored.size()));
        for (int j = 0; j < stored.size(); ++j)
            Ini.WriteString(section, FileKey(j), stored[j]);
    }
}

} // namespace QvWatchdog
