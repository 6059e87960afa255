#pragma once

// A monitor task: one source folder of one backup task file (".buj") of the main program, with the task's
// destination, compression and version settings, the name filters of that folder and the changed files that
// wait for the next backup run. The watchdog's folder list owns its tasks; qvwatchdog/BackupTaskFile.h fills
// them from the task file, the collection of changes keeps FileList. While monitoring runs the task owns the
// watcher of its folder; the controller (qvwatchdog/WatchdogController.h) owns the backup thread of a run and
// sets BuThread while it exists.

#include "foundation/DestinationDrive.h"
#include "qvwatchdog/DirectoryWatch.h"
#include "transfer/TextFilter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace QvWatchdog {

// A sorted list without duplicates. Lists of what the user typed (extensions, sub-folders) ignore case; the list
// of changed files does not, since on this system "A.txt" and "a.txt" are two files that both need a backup.
class TMatchList
{
public:
    explicit TMatchList(Qt::CaseSensitivity Sensitivity = Qt::CaseInsensitive) : FSensitivity(Sensitivity) {}

    // Adds Item at its sorted place; false when it was there already.
    bool Add(const QString& Item);
    // Adds every one of Items not there yet; returns how many were added.
    qsizetype AddAll(QStringList Items);
    bool Contains(const QString& Item) const;
    // Removes Item; false when it was not there.
    bool Remove(const QString& Item);
    // Removes every item for which Gone holds, in one pass; returns how many were removed.
    qsizetype RemoveIf(const std::function<bool(const QString&)>& Gone) { return FItems.removeIf(Gone); }
    void Clear() { FItems.clear(); }
    // The items of a comma text (split at commas and blanks outside double quotes, empty items dropped) in place
    // of the former ones.
    void SetCommaText(const QString& Text);

    qsizetype Count() const { return FItems.size(); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QStringList& Items() const { return FItems; }

private:
    // The position of Item, or where it would go, and whether it is there.
    std::pair<qsizetype, bool> Find(const QString& Item) const;
    bool Less(const QString& A, const QString& B) const;

    Qt::CaseSensitivity FSensitivity;
    QStringList FItems;
};

// What of a source folder is monitored.
struct TMonFilter
{
    // True: the sub-folders of SubDirList and those that SubDirFilter passes are monitored; false: they are left
    // out.
    bool IncludeSubDirs = false;
    // True: only the extensions of ExtList are monitored; false: they are left out.
    bool IncludeExts = false;
    TMatchList SubDirList; // sub-folders relative to the source folder
    TMatchList ExtList;    // extensions without the dot
    TTextFilter SubDirFilter{false, true};
    TTextFilter FileFilter{true, true};
};

enum TMonTaskStatus {
    mtEnabled,  // ticked in the list and usable
    mtDisabled, // unticked by the user
    mtInvalid   // the task file or the folder cannot be used
};

enum TRunStatus {
    rsOff,    // not watched
    rsWatch,  // watched, no backup running
    rsBackup, // a backup thread runs
    rsNone
};

// How the destination is laid out (the task's DestMode).
constexpr int DestModeDriveFolders = 0; // one folder per drive, named after the drive template
constexpr int DestModeFullPath = 1;     // the full original folder structure

class TBackupThread;

// The task's compression.
constexpr int CompressNone = 0;
constexpr int CompressGzip = 1; // ".gz"
constexpr int CompressZip = 2;  // one-entry ".zip"

class TMonTask
{
public:
    TMonTask(const QString& ATask, const QString& ADir) : BuTask(ATask), Dir(ADir) {}

    TMonTaskStatus MonStatus = mtEnabled;
    // The user's tick, which a task keeps while it is invalid, so that it is monitored again on its own once its
    // task file and folder can be used again.
    bool UserEnabled = true;
    QString BuTask;          // full name of the task file
    QString Dir;             // the watched source folder, as the task file's Source names it
    QString DestDir;         // the task's destination with a trailing delimiter
    QString DrvId;           // the drive-folder template; empty for the full original structure
    QString NoCompCommaText; // extensions copied without compression; empty: every file is compressed
    int ErrCount = 0;        // backup runs in a row that found the destination unavailable
    int DestMode = DestModeDriveFolders;
    int Compress = CompressNone;
    int RetainBak = 0; // 0..3 older versions kept beside each copy
    TMonFilter MonFilter;
    // Changed files waiting for the next backup run, relative to Dir as the watcher reports them.
    TMatchList FileList{Qt::CaseSensitive};
    // The files handed to the backup thread whose copy has not been reported yet. They count as pending in the
    // settings, so that a run that never ends (a crash, a kill) leaves them to the next one.
    TMatchList InFlight{Qt::CaseSensitive};
    // Files whose copy failed, held back until it has a chance to pass: the file changes, the destination's drive
    // comes back after it was not ready, or monitoring starts again. They are saved with the pending files.
    TMatchList Held{Qt::CaseSensitive};
    // The disk the destination lay on when it was last reached (foundation/DestinationDrive.h).
    TDestinationDrive DestDrive;
    // Changes of Dir were read but not all brought into FileList when monitoring stopped (or, in the settings,
    // when they were saved): the next start reads the whole folder again.
    bool Rescan = false;
    // The kinds of change that are watched: names, size, content and creation, not access or attributes.
    TWatchOptions Watches = TWatchOptions(woFileName | woDirName | woSize | woLastWrite | woCreation);
    // The watcher of Dir while monitoring runs.
    std::unique_ptr<TDirectoryWatch> DirWatch;
    // The backup thread of the current run while it exists; not owned.
    TBackupThread* BuThread = nullptr;

    // rsOff without a watcher, else rsBackup while a backup thread exists, else rsWatch.
    TRunStatus RunStatus() const
    {
        if (!DirWatch)
            return rsOff;
        return BuThread != nullptr ? rsBackup : rsWatch;
    }

    // Gives the held files another chance: they are pending again for the next backup run.
    void ReleaseHeld()
    {
        FileList.AddAll(Held.Items());
        Held.Clear();
    }
};

} // namespace QvWatchdog
