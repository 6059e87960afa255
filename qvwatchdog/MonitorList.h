#pragma once

// The watchdog's list of monitor tasks without widgets: it owns the tasks in list order, collects the changes
// that the folder watchers report into each task's list of pending files, and keeps the tasks, their enabled
// state and their pending files in the settings file across a restart.
//
// The main window shows the list and forwards the user's ticks (SetEnabled); monitoring gives each watcher its
// task's 1-based position as the id that comes back with every change (ChangeNotified, called in the main
// thread); the backup run takes the pending lists; the window's settings code calls Load at start and Save
// with the rest of the settings.

#include "platform/DirChangeSource.h"
#include "platform/MemIniFile.h"
#include "qvwatchdog/MonTask.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace QvWatchdog {

// At most this many monitored folders are kept in the settings.
constexpr int MaxMonitors = 25;

class TMonitorList
{
public:
    // The folder of the program's daily log. Changes below it are never collected, so a log kept inside a
    // watched folder does not make every backup run the cause of the next one.
    QString LogDir;

    int Count() const { return int(FTasks.size()); }
    TMonTask& Task(int Index) { return *FTasks[size_t(Index)]; }
    const TMonTask& Task(int Index) const { return *FTasks[size_t(Index)]; }
    // Appends Task and returns its index.
    int Add(std::unique_ptr<TMonTask> Task);
    void Remove(int Index);

    // The number of pending files of all tasks.
    int FileCount() const;

    // The user's tick: Enabled makes the task mtEnabled; unticking makes it mtDisabled and drops its pending
    // files and its count of unavailable destinations.
    void SetEnabled(int Index, bool Enabled);

    // One change reported by the watcher with the id ChgNotId (the task's 1-based position): Action is one of
    // DirAction, FileName relative to the task's folder. Removed and renamed-away names leave the pending list,
    // with everything below them; added, modified and renamed-to files join it when they pass the task's
    // extension list, file filter, sub-folder list and folder filter. A folder renamed to FileName has the files
    // below it collected by a walk, since the watcher reports only the folder. Other folders, names of a task
    // that is not there, and names below the task's destination or the log folder are ignored.
    void ChangeNotified(int ChgNotId, int Action, const QString& FileName);
    // The watcher with the id ChgNotId dropped changes below Folder (relative to the task's folder, "" for the
    // folder itself): every file below it that passes the filters joins the pending list, and pending names
    // below it that no longer exist leave it.
    void RescanNotified(int ChgNotId, const QString& Folder);
    // Counts the changes of the pending lists made by ChangeNotified and RescanNotified, so that the caller
    // can tell when they need saving.
    quint64 Revision() const { return FRevision; }

    // The tasks of the "Monitor00".."Monitor24" sections of the settings file, in place of the present ones: task
    // file, folder, versions kept, enabled state, pending files and whether the folder is to be read again.
    // Sections without a task file are skipped; a task whose file is missing now stays, so that neither it nor its
    // pending files are lost while a disk is away (the check when the window is shown marks it invalid). Only the
    // sections and file keys that the file holds are read, whatever its counts claim; those beyond a count are
    // stale and ignored. The lines saying that a count cannot be read are returned, and LeftOut (when given)
    // receives how many sections and file keys such counts left out: Save would erase them. The time taken grows
    // with the number of pending files about linearly (one sort per task). Stop, when given, is asked now and then
    // while a long list is read; once it says yes the load ends and the list is left empty: never a part of it.
    QStringList Load(const TMemIniFile& Ini, int* LeftOut = nullptr, const std::function<bool()>& Stop = {});
    // Writes the first MaxMonitors tasks into those sections and erases the other ones; the pending files are
    // those waiting and those being copied. A task that was found invalid keeps the enabled state the user gave
    // it. The pending names of all tasks take at most NamesBudget bytes of the file, so that it can be read back:
    // a task whose names would not fit is written with Rescan instead, to have its folder read again.
    void Save(TMemIniFile& Ini, qint64 NamesBudget = MaxSettingsFileSize / 2) const;

private:
    // Whether FullName lies below the task's destination or the log folder.
    bool IsOwnOutput(const TMonTask& Task, const QString& FullName) const;
    // Adds FileName (relative to the task's folder) when it passes the filters.
    void CollectFile(TMonTask& Task, const QString& FileName);
    // Adds the files below Folder (relative to the task's folder, "" for the folder itself), links not followed.
    void CollectFolder(TMonTask& Task, const QString& Folder);
    // Appends to Files the names of the files below Folder that pass the filters.
    void GatherFolder(const TMonTask& Task, const QString& Folder, QStringList& Files) const;

    std::vector<std::unique_ptr<TMonTask>> FTasks;
    quint64 FRevision = 0;
};

// Whether the folder part Path ("Sub/Deeper/", with its trailing delimiter; empty for the watched folder itself)
// is one of the task's sub-folders or lies below one, ignoring case.
bool PathInSubDirList(const TMonFilter& Filter, const QString& Path);
// Whether any folder name of Path passes the task's folder filter.
bool AnyPathPartMatches(const TMonFilter& Filter, const QString& Path);
// Whether FileName (relative to the watched folder) is to be backed up after the task's filters.
bool PassesMonFilter(const TMonFilter& Filter, const QString& FileName);

} // namespace QvWatchdog
