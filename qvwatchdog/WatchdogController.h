#pragma once

// QvWatchdog's monitoring without widgets: the list of monitored folders, their watchers, the backup runs with
// their threads, the one-second countdown of the interval, the day's log and the settings.
//
// Who calls what: the main window creates one controller, sets the hooks below and calls LoadSettings at start;
// it shows Monitors(), forwards the user's ticks, starts and stops monitoring, asks for an immediate backup and
// calls Tick from its one-second timer while Monitoring() holds; it saves with SaveSettings when it closes. An
// unattended start (/force) does the same without showing the window. Everything runs in the main thread; the
// watchers and the backup threads reach the controller through queued calls.
//
// A run (RunBackup) starts at most one backup thread per task: a task whose thread of an earlier run still copies
// keeps its files pending for the next run. A file leaves its task's pending files only once its copy is
// reported done, or refused, or once it no longer exists: the files handed to a thread stay in the settings
// until then, so a run that never ends (a crash, a kill) leaves them to the next one. A failed copy is logged once
// and held back (TMonTask::Held) until it has a chance to pass: the file changes, the destination's drive comes
// back, or monitoring starts again; it is not tried, nor logged, at every interval.
//
// A destination is written only on the disk it lay on when it was last reached (foundation/DestinationDrive.h):
// while that disk is away the drive is "not ready", the files stay pending and the warning follows; nothing is
// written into the folder the disk leaves behind. Between runs nothing of a destination is held open, so the disk
// can be unmounted.
//
// Stopping waits for every thread, whatever its task's state, for as long as its copies move. A thread whose
// copy has not moved for StallLimit is stuck (a file system that stopped answering): it is cancelled, and if it
// has not come back CancelWait later it is let go to end on its own, its files pending. So a stop, and the
// program's end behind it, never waits for a stuck copy for good. While a run waits, Tick does nothing, so no
// run can start inside another. A program asked to end by a signal calls EndSoon: the copies
// under way are cancelled at once, no run starts any more, and a wait ends at most CancelWait later.
//
// The pending files are saved with the settings SaveDelay after a change has come in (at the next Tick), so that
// a burst of changes is saved once and a program killed loses at most the last moments.

#include "platform/InstanceLock.h"
#include "qvwatchdog/BackupTaskFile.h"
#include "qvwatchdog/ChangeHandOff.h"
#include "qvwatchdog/MonitorList.h"
#include "qvwatchdog/WatchdogSettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QFile;

namespace QvWatchdog {

class TBackupThread;
struct TFileReport;

class TWatchdogController
{
public:
    TWatchdogController();
    ~TWatchdogController();
    TWatchdogController(const TWatchdogController&) = delete;
    TWatchdogController& operator=(const TWatchdogController&) = delete;

    // --- Hooks, set by the window (all may stay empty) ---

    // Appends a line to the log pane.
    std::function<void(const QString& Line)> OnLog;
    // Shows an error hint, centred and without time-out.
    std::function<void(const QString& Text)> OnHint;

    // --- Settings ---

    TWatchdogConfig Config;
    // How long a waiting run lets a backup thread go without any progress before it cancels it, and how long it
    // then waits for the thread to come back before letting it go.
    std::chrono::milliseconds StallLimit{5000};
    std::chrono::milliseconds CancelWait{2000};
    // The most changes of one folder waiting for the main thread (qvwatchdog/ChangeHandOff.h).
    qsizetype HandOffLimit = TChangeHandOff::DefaultLimit;
    // How long after a change of the pending files Tick saves them.
    std::chrono::milliseconds SaveDelay{2000};
    QString SettingsDir;    // with a trailing delimiter
    QString IniName;        // SettingsDir + "QvWatchdog.ini"
    QString LogDir;         // the folder of the day's log
    TTaskDefaults Defaults; // the main program's drive template and no-compress list
    // Set by LoadSettings: how many monitored folders and pending files a count that cannot be read left out of
    // the settings file. SaveSettings would erase them: while this is not 0 the pending files are not saved by
    // Tick, and the window asks before it saves.
    int LeftOut = 0;

    // Makes this controller the one QvWatchdog on the settings of SettingsDirectory until it goes: two would copy
    // every change twice and each save would overwrite the other's list. The lock is held on the file
    // WatchdogLockFileName beside the settings file (platform/InstanceLock.h), so one that a crashed instance
    // held is free again. Where the settings folder takes no lock (a read-only file system, one without lock
    // support), the lock is taken in the user's private runtime folder instead, on a file named after the settings
    // folder's identity (RuntimeLockFile). Success; 33 (lock violation) while another QvWatchdog holds it; else
    // the error of the lock file.
    int LockSettings(const QString& SettingsDirectory);
    // The lock file that LockSettings last tried.
    const QString& LockFile() const { return FLockFile; }
    // Reads the settings of SettingsDirectory: [Config] and the monitored folders of "QvWatchdog.ini", and the
    // main program's "Quorvane.ini" (DriveId, NoCompress, ProtDir). A log folder that is not given or does not
    // exist is the settings folder. A settings file that exists but cannot be read is logged; its values are
    // the defaults then. Stop, when given, is asked now and then while the list of pending files is read (a
    // signal that ends the program): once it says yes the load ends, false is returned, and this controller never
    // writes the settings, so that the file keeps the list that was not read whole.
    bool LoadSettings(const QString& SettingsDirectory, const std::function<bool()>& Stop = {});
    // Writes [Config] and the monitored folders with their enabled state and pending files into IniName,
    // keeping the file's other sections. False with Error set to the write error's text. After a load that was
    // stopped it writes nothing (and says true): there is nothing new to keep.
    bool SaveSettings(QString& Error);

    // --- The list and monitoring ---

    TMonitorList& Monitors() { return FMonitors; }
    const TMonitorList& Monitors() const { return FMonitors; }
    // The user's tick; refused (false) while monitoring runs.
    bool SetEnabled(int Index, bool Enabled);
    // Removes a task; refused (false) while monitoring runs.
    bool RemoveTask(int Index);

    // Checks Task: its status becomes that of the user's tick, or mtInvalid, with the reason logged, when its
    // task file ("Task not found: <file>") or its folder ("Directory "<dir>" not found!") is missing, or when the
    // task file is refused or its settings cannot be used ("The backup task "<file>" has invalid settings!").
    // A task that passes has its settings read from its task file. A task found invalid before is looked at
    // again: a disk that was away may be back.
    void CheckTask(TMonTask& Task);
    // Checks every task, as the window shows the list; does nothing while monitoring runs.
    void CheckTasks();
    // Checks and reads every task the user ticked, then watches the folder of each usable one. False when no
    // task is usable; nothing is watched then.
    bool StartMonitoring();
    // Stops every watcher, runs a last backup of the pending files and waits for every backup thread (a stuck
    // one at most StallLimit + CancelWait).
    void StopMonitoring();
    bool Monitoring() const { return FMonitoring; }

    // The pending files of all tasks.
    int FileCount() const { return FMonitors.FileCount(); }
    // Seconds between timed runs (-1: none) and seconds left until the next one, as set when monitoring started.
    int BuInterval() const { return FBuInterval; }
    int TimeCount() const { return FTimeCount; }
    // "on demand" without periodic backups, else the time left: "1 h30 m", "15 m", "5 m 20 s", "45 s".
    QString RemainingTimeText() const;

    // An immediate backup at the next tick.
    void RequestBackup() { FInstantBackup = true; }
    bool BackupRequested() const { return FInstantBackup; }

    // The one-second step of monitoring: counts the interval down, frees finished backup threads (closing the
    // day's log once none is left) and starts a run when the interval has passed or one was requested. Does
    // nothing while monitoring is off or a run waits.
    void Tick();

    // A backup run of every enabled task with pending files; with Wait it also waits for every backup thread
    // while the event loop runs, as stopping does. The settings are saved at its end, and again whenever a
    // thread ends.
    void RunBackup(bool Wait);
    // Shows the hint about an unavailable destination when the highest count of runs in a row that found an
    // enabled task's destination unavailable is above Limit.
    void CheckDestinationWarning(int Limit);

    // The program is to end within moments: every backup thread is cancelled now, and neither a run nor a stop
    // starts another copy; a run that waits stops waiting at most CancelWait after this.
    void EndSoon();
    bool Ending() const { return FEnding; }

    // A line for the log pane and, while a run has it open, the day's log.
    void AddToLog(const QString& Line);
    // The day's log of Date in LogDir: "QvWatchdog yyyy-mm-dd.log".
    QString DayLogName(const QDate& Date) const;
    // True while any task has a backup thread.
    bool BackupRunning() const;

private:
    // A backup thread of a run, with what the waiting of a run watches of it.
    struct TRunningThread
    {
        std::unique_ptr<TBackupThread> Thread;
        TMonTask* Task = nullptr;
        quint64 Activity = 0;      // the thread's activity when it was last seen to move
        QDeadlineTimer Quiet;      // ends when the thread has not moved for StallLimit
        bool Cancelled = false;    // cancelled as stuck
        QDeadlineTimer CancelEnds; // ends CancelWait after the cancel
    };

    void StartWatch(int Index);
    // Notes when the pending files first changed since they were saved, and saves them once SaveDelay passed.
    void NoteChange();
    void SaveIfDue();
    // Cancels a running thread because the program ends.
    void CancelForEnd(TRunningThread& Running);
    void FileReported(TMonTask& Task, const TFileReport& Report);
    void ThreadDone(TMonTask& Task, const QString& Dest);
    // Waits for every backup thread while the event loop runs; cancels stuck ones and lets go of those that do
    // not come back.
    void WaitForThreads();
    // Cancels the thread at Index of the running ones when it has not moved for StallLimit, and lets it go when
    // it has not come back CancelWait after that. True when it was let go.
    bool CheckStall(size_t Index);
    // Puts the files that Task's thread has not reported back among the waiting ones.
    static void ReturnInFlight(TMonTask& Task);
    // Frees the threads that have ended; closes the day's log when no thread is left.
    void FreeFinishedThreads();
    void OpenDayLog();
    void CloseDayLog();
    int TaskIndex(const TMonTask& Task) const;

    TInstanceLock FSettingsLock;
    QString FLockFile;
    TMonitorList FMonitors;
    std::vector<TRunningThread> FThreads;
    std::unique_ptr<QFile> FLog;
    bool FMonitoring = false;
    bool FInstantBackup = false;
    bool FInRun = false; // a run is being carried out (and may wait)
    bool FEnding = false;
    bool FLoadStopped = false;  // LoadSettings was stopped: what the controller holds is not the settings
    quint64 FSavedRevision = 0; // the revision of the pending files last saved
    QDateTime FChangedAt;       // when they changed after that (UTC); invalid while they are saved
    int FBuInterval = -1;
    int FTimeCount = 0;
};

} // namespace QvWatchdog
