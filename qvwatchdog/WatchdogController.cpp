#include "qvwatchdog/WatchdogController.h"

#include "foundation/Clock.h"
#include "foundation/DestinationDrive.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvError.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "platform/FolderFiles.h"
#include "platform/WinErrors.h"
#include "qvwatchdog/BackupThread.h"
#include "qvwatchdog/WatchdogSettings.h"
#include "transfer/XlFileUtils.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace QvWatchdog {

namespace {

const QString ConfigSect = QStringLiteral("Config");

QString TaskNumber(int Index)
{
    return QStringLiteral("%1").arg(Index + 1, 2, 10, QChar(u'0'));
}

// The head of a log line about a fault of the task at Index.
QString FaultLine(int Index, const QString& Text)
{
    return QStringLiteral(" *** ") + LogDateTimeText() + QStringLiteral(" - ") + TaskNumber(Index) +
           QStringLiteral(": ") + Text;
}

} // namespace

TWatchdogController::TWatchdogController() = default;

TWatchdogController::~TWatchdogController()
{
    for (int i = 0; i < FMonitors.Count(); ++i) {
        FMonitors.Task(i).DirWatch.reset();
        FMonitors.Task(i).BuThread = nullptr;
    }
    FThreads.clear();
}

int TWatchdogController::LockSettings(const QString& SettingsDirectory)
{
    const QString name = QString::fromLatin1(WatchdogLockFileName);
    FLockFile = AddPath(SettingsDirectory, name);
    const int rc = FSettingsLock.Acquire(FLockFile);
    // The folder's identity, not its path, names the lock, so that every path to the settings leads to one lock.
    // The settings file's own identity would not do: every save replaces the file by a new one.
    if (rc != WinError::WriteProtect && rc != WinError::NotSupported)
        return rc;
    const QString runtime = RuntimeLockFile(SettingsDirectory, name);
    if (runtime.isEmpty())
        return rc;
    FLockFile = runtime;
    return FSettingsLock.Acquire(FLockFile);
}

bool TWatchdogController::LoadSettings(const QString& SettingsDirectory, const std::function<bool()>& Stop)
{
    SettingsDir = AddPathDelimiter(SettingsDirectory);
    IniName = SettingsDir + QString::fromLatin1(WatchdogIniFileName);
    // Once stopped, stopped for good: a load is never taken up again.
    const std::function<bool()> stopped = [this, &Stop] {
        FLoadStopped = FLoadStopped || (Stop && Stop());
        return FLoadStopped;
    };
    if (stopped())
        return false;
    const auto ini = TUnicodeIniFile::CreateForRead(IniName);
    // A missing file is a first start; anything else that kept the file from being read is said (a link to nothing
    // or a loop of links among them, which a look at the file's existence would take for missing).
    if (const int code = ini->LoadError();
        code != WinError::Success && code != WinError::FileNotFound && code != WinError::PathNotFound)
        AddToLog(SafeFormat(Tr("Error reading from \"%s\": %s"), VisibleName(IniName), ErrorText(ini->LoadError())));
    Config = ReadWatchdogConfig(*ini);
    const QStringList damages = FMonitors.Load(*ini, &LeftOut, stopped);
    if (stopped())
        return false;
    for (const QString& damage : damages)
        AddToLog(damage);

    Defaults.DriveId = GetDriveTemplate();
    QString noComp;
    LogDir.clear();
    const QString mainIni = SettingsDir + QStringLiteral("Quorvane.ini");
    if (QFileInfo::exists(mainIni)) {
        const auto main = TUnicodeIniFile::CreateForRead(mainIni);
        Defaults.DriveId = main->ReadString(ConfigSect, QStringLiteral("DriveId"), Defaults.DriveId);
        noComp = main->ReadString(ConfigSect, QStringLiteral("NoCompress"), QString());
        LogDir = main->ReadString(ConfigSect, QStringLiteral("ProtDir"), QString());
    }
    const QString fixed = QString::fromLatin1(DefaultNoCompTypes);
    Defaults.NoCompress = SortCommaText(noComp.isEmpty() ? fixed : noComp + u',' + fixed);
    if (LogDir.isEmpty() || !QFileInfo(LogDir).isDir())
        LogDir = SettingsDir;
    FMonitors.LogDir = LogDir;
    return true;
}

bool TWatchdogController::SaveSettings(QString& Error)
{
    if (FLoadStopped)
        return true;
    try {
        const auto ini = TUnicodeIniFile::CreateForWrite(IniName, false);
        ini->EraseSection(QStringLiteral("Global"));
        WriteWatchdogConfig(*ini, Config);
        FMonitors.Save(*ini);
        ini->Save();
    } catch (const EQvError& e) {
        Error = e.Message();
        return false;
    }
    FSavedRevision = FMonitors.Revision();
    FChangedAt = QDateTime();
    return true;
}

void TWatchdogController::NoteChange()
{
    if (FMonitors.Revision() != FSavedRevision && !FChangedAt.isValid())
        FChangedAt = Clock::currentDateTimeUtc();
}

void TWatchdogController::SaveIfDue()
{
    // A file that a save would cut short is saved only when the window was told to.
    if (!FChangedAt.isValid() || LeftOut > 0)
        return;
    // A clock set back saves at once rather than after the hours it went back.
    const qint64 since = FChangedAt.msecsTo(Clock::currentDateTimeUtc());
    if (since >= 0 && since < SaveDelay.count())
        return;
    QString error;
    if (!SaveSettings(error)) {
        AddToLog(error);
        // Tried again after the next delay, not at every step.
        FChangedAt = Clock::currentDateTimeUtc();
    }
}

bool TWatchdogController::SetEnabled(int Index, bool Enabled)
{
    if (FMonitoring)
        return false;
    FMonitors.SetEnabled(Index, Enabled);
    return true;
}

bool TWatchdogController::RemoveTask(int Index)
{
    if (FMonitoring || FMonitors.Task(Index).BuThread != nullptr)
        return false;
    FMonitors.Remove(Index);
    return true;
}

void TWatchdogController::CheckTask(TMonTask& Task)
{
    Task.MonStatus = Task.UserEnabled ? mtEnabled : mtDisabled;
    if (!QFileInfo::exists(Task.BuTask)) {
        AddToLog(Tr("Task not found") + QStringLiteral(": ") + VisibleName(Task.BuTask));
        Task.MonStatus = mtInvalid;
        return;
    }
    if (!QFileInfo(Task.Dir).isDir()) {
        AddToLog(SafeFormat(Tr("Directory \"%s\" not found!"), VisibleName(Task.Dir)));
        Task.MonStatus = mtInvalid;
        return;
    }
    if (CheckTaskFile(Task.BuTask, nullptr) != tcAccepted)
        Task.MonStatus = mtInvalid;
    else
        ReadTaskSettings(Task, Defaults, [this](const QString& Line) { AddToLog(Line); });
    if (Task.MonStatus == mtInvalid)
        AddToLog(SafeFormat(Tr("The backup task \"%s\" has invalid settings!"), VisibleName(Task.BuTask)));
}

void TWatchdogController::CheckTasks()
{
    if (FMonitoring)
        return;
    for (int i = 0; i < FMonitors.Count(); ++i)
        CheckTask(FMonitors.Task(i));
}

bool TWatchdogController::StartMonitoring()
{
    if (FMonitoring)
        return true;
    bool any = false;
    for (int i = 0; i < FMonitors.Count(); ++i) {
        TMonTask& task = FMonitors.Task(i);
        if (!task.UserEnabled)
            continue;
        // A new start is a new chance for the copies that failed.
        task.ReleaseHeld();
        CheckTask(task);
        any = any || task.MonStatus == mtEnabled;
    }
    if (!any)
        return false;
    FBuInterval = Config.Interval < 1 ? -1 : Config.Interval;
    FTimeCount = FBuInterval;
    FInstantBackup = false;
    FMonitoring = true;
    for (int i = 0; i < FMonitors.Count(); ++i) {
        if (FMonitors.Task(i).MonStatus == mtEnabled)
            StartWatch(i);
    }
    // Changes that an earlier run had not brought into the pending files: what the folder holds now is.
    for (int i = 0; i < FMonitors.Count(); ++i) {
        TMonTask& task = FMonitors.Task(i);
        if (task.Rescan && task.DirWatch) {
            FMonitors.RescanNotified(i + 1, QString());
            task.Rescan = false;
            NoteChange();
        }
    }
    return true;
}

void TWatchdogController::StartWatch(int Index)
{
    TMonTask& task = FMonitors.Task(Index);
    auto watch = std::make_unique<TDirectoryWatch>(Index + 1);
    watch->SetDirectory(task.Dir);
    watch->SetWatchSubTree(true);
    watch->SetDirActions(TDirActions::All());
    watch->SetWatchOptions(task.Watches);
    watch->SetHandOffLimit(HandOffLimit);
    watch->OnNotify = [this](TDirectoryWatch&, int Id, TDirAction Action, const QString& FileName) {
        FMonitors.ChangeNotified(Id, static_cast<int>(Action) + 1, FileName);
        NoteChange();
    };
    watch->OnRescan = [this](TDirectoryWatch&, int Id, const QString& Folder) {
        FMonitors.RescanNotified(Id, Folder);
        NoteChange();
    };
    // A folder that vanished, a watch limit or an overflow is never passed over in silence; the task stays
    // listed and keeps its pending files.
    watch->OnError = [this, Index](TDirectoryWatch&, int, const QString& Text) { AddToLog(FaultLine(Index, Text)); };
    try {
        watch->Start();
    } catch (const EQvError& e) {
        AddToLog(FaultLine(Index, e.Message()));
        return;
    }
    task.DirWatch = std::move(watch);
}

void TWatchdogController::StopMonitoring()
{
    // A stop asked for while the last run of another stop waits is left to that one.
    if (!FMonitoring || FInRun)
        return;
    for (int i = 0; i < FMonitors.Count(); ++i) {
        TMonTask& task = FMonitors.Task(i);
        if (!task.DirWatch)
            continue;
        // Changes read but not handed on yet are lost with the watcher: the next start reads the folder again.
        task.Rescan = task.Rescan || task.DirWatch->Busy();
        task.DirWatch->Stop();
    }
    RunBackup(true);
    for (int i = 0; i < FMonitors.Count(); ++i)
        FMonitors.Task(i).DirWatch.reset();
    FMonitoring = false;
    FInstantBackup = false;
}

QString TWatchdogController::RemainingTimeText() const
{
    if (FBuInterval < 1)
        return Tr("on demand");
    const int t = std::max(FTimeCount, 0);
    if (t >= 3600)
        return QStringLiteral("%1 h%2 m").arg(t / 3600).arg(t % 3600 / 60);
    if (t >= 600)
        return QStringLiteral("%1 m").arg(t / 60);
    if (t >= 60)
        return QStringLiteral("%1 m %2 s").arg(t / 60).arg(t % 60);
    return QStringLiteral("%1 s").arg(t);
}

void TWatchdogController::Tick()
{
    if (!FMonitoring || FInRun)
        return;
    if (FTimeCount > 0)
        --FTimeCount;
    FreeFinishedThreads();
    if (FTimeCount == 0) {
        FTimeCount = FBuInterval;
        RunBackup(false);
        FInstantBackup = false;
        CheckDestinationWarning(3);
    } else if (FInstantBackup) {
        RunBackup(false);
        FInstantBackup = false;
        CheckDestinationWarning(0);
    }
    SaveIfDue();
}

void TWatchdogController::EndSoon()
{
    FEnding = true;
    for (TRunningThread& running : FThreads)
        CancelForEnd(running);
}

void TWatchdogController::CancelForEnd(TRunningThread& Running)
{
    if (Running.Cancelled || Running.Thread->Finished())
        return;
    Running.Cancelled = true;
    Running.CancelEnds.setRemainingTime(CancelWait);
    Running.Thread->Cancel();
    AddToLog(
        FaultLine(TaskIndex(*Running.Task), Tr("The program ends: the backup is cancelled, its files stay pending.")));
}

bool TWatchdogController::BackupRunning() const
{
    return !FThreads.empty();
}

void TWatchdogController::RunBackup(bool Wait)
{
    if (FInRun)
        return;
    FInRun = true;
    // A program asked to end starts no copies: the pending files wait in the settings for its next start.
    if (FileCount() > 0 && !FEnding) {
        if (Config.WriteLog)
            OpenDayLog();
        for (int i = 0; i < FMonitors.Count(); ++i) {
            TMonTask& task = FMonitors.Task(i);
            // A task whose thread of an earlier run still copies keeps its files for the next run: two threads
            // would write the same copies and versions at once.
            if (task.MonStatus != mtEnabled || task.FileList.IsEmpty() || task.BuThread != nullptr)
                continue;
            QString dest = task.DestDir;
            QString label;
            const int volume = VolumeToDrive(dest, label, false);
            if (volume == VolumeResult::NotFound ||
                !DestinationReady(dest, volume == VolumeResult::Found, task.DestDrive)) {
                const QString name = DestinationDriveName(dest, label, task.DestDrive);
                AddToLog(FaultLine(i, SafeFormat(Tr("Drive \"%s\" not ready!"), VisibleName(name))));
                ++task.ErrCount;
                continue;
            }
            // The drive is back: the copies that failed while it was away have their chance again.
            if (task.ErrCount > 0)
                task.ReleaseHeld();
            TBackupJob job;
            job.Id = i + 1;
            job.Dest = dest;
            job.Base = task.Dir;
            job.Drv = task.DrvId;
            job.NoComp = task.NoCompCommaText;
            job.Compress = task.Compress;
            job.Retain = task.RetainBak;
            // The files stay pending, in flight, until the thread reports each one.
            task.InFlight.AddAll(task.FileList.Items());
            task.FileList.Clear();
            job.Files = task.InFlight.Items();
            TMonTask* owner = &task;
            TRunningThread running;
            running.Thread = std::make_unique<TBackupThread>(
                std::move(job), [this, owner](const TFileReport& Report) { FileReported(*owner, Report); },
                [this, owner](TBackupThread& Sender) { ThreadDone(*owner, Sender.Job().Dest); });
            running.Task = owner;
            task.BuThread = running.Thread.get();
            FThreads.push_back(std::move(running));
            task.ErrCount = 0;
        }
    }
    if (Wait)
        WaitForThreads();
    FInRun = false;
    QString error;
    if (!SaveSettings(error))
        AddToLog(error);
}

void TWatchdogController::FileReported(TMonTask& Task, const TFileReport& Report)
{
    Task.InFlight.Remove(Report.Name);
    // A failed copy waits for its next chance, unless the file has gone meanwhile: there is nothing left to save.
    // A change of it that came in during the copy has put it among the pending files already.
    if (Report.Outcome == foFailed && !Task.FileList.Contains(Report.Name) &&
        FileExistsXL(AddPath(Task.Dir, Report.Name), false))
        Task.Held.Add(Report.Name);
    AddToLog(Report.Line);
}

void TWatchdogController::ThreadDone(TMonTask& Task, const QString& Dest)
{
    ReturnInFlight(Task);
    if (DestinationReady(Dest, false, Task.DestDrive)) {
        // The destination was reached: its disk is the one it is written on from now on.
        (void)NoteDestinationDrive(Dest, Task.DestDrive);
    } else {
        // The disk went away during the run: what failed waits for it with the pending files.
        Task.ReleaseHeld();
    }
    // The files copied leave the pending ones on disk too.
    QString error;
    if (!SaveSettings(error))
        AddToLog(error);
}

void TWatchdogController::ReturnInFlight(TMonTask& Task)
{
    Task.FileList.AddAll(Task.InFlight.Items());
    Task.InFlight.Clear();
}

void TWatchdogController::WaitForThreads()
{
    for (TRunningThread& running : FThreads) {
        running.Activity = running.Thread->Activity();
        running.Quiet.setRemainingTime(StallLimit);
    }
    QEventLoop loop;
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < FThreads.size();) {
            if (FEnding)
                CancelForEnd(FThreads[i]);
            if (FThreads[i].Thread->Finished()) {
                ++i;
            } else if (!CheckStall(i)) {
                waiting = true;
                ++i;
            }
        }
        if (!waiting)
            break;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    FreeFinishedThreads();
}

bool TWatchdogController::CheckStall(size_t Index)
{
    TRunningThread& running = FThreads[Index];
    const int task = TaskIndex(*running.Task);
    if (!running.Cancelled) {
        const quint64 activity = running.Thread->Activity();
        if (activity != running.Activity) {
            running.Activity = activity;
            running.Quiet.setRemainingTime(StallLimit);
            return false;
        }
        if (!running.Quiet.hasExpired())
            return false;
        running.Cancelled = true;
        running.CancelEnds.setRemainingTime(CancelWait);
        running.Thread->Cancel();
        AddToLog(FaultLine(task, Tr("The copy has stopped moving; the backup is cancelled.")));
        return false;
    }
    if (!running.CancelEnds.hasExpired())
        return false;
    // The worker is let go: it ends on its own if its system call ever returns, and reports nothing more.
    TMonTask& owner = *running.Task;
    owner.BuThread = nullptr;
    FThreads.erase(FThreads.begin() + static_cast<std::ptrdiff_t>(Index));
    ReturnInFlight(owner);
    AddToLog(FaultLine(task, Tr("The cancelled backup did not end; its files stay pending.")));
    return true;
}

void TWatchdogController::FreeFinishedThreads()
{
    for (auto it = FThreads.begin(); it != FThreads.end();) {
        if (!it->Thread->Finished()) {
            ++it;
            continue;
        }
        it->Task->BuThread = nullptr;
        it = FThreads.erase(it);
    }
    if (FThreads.empty())
        CloseDayLog();
}

int TWatchdogController::TaskIndex(const TMonTask& Task) const
{
    for (int i = 0; i < FMonitors.Count(); ++i)
        if (&FMonitors.Task(i) == &Task)
            return i;
    return -1;
}

void TWatchdogController::CheckDestinationWarning(int Limit)
{
    int worst = -1;
    for (int i = 0; i < FMonitors.Count(); ++i) {
        const TMonTask& task = FMonitors.Task(i);
        if (task.MonStatus == mtEnabled && (worst < 0 || task.ErrCount > FMonitors.Task(worst).ErrCount))
            worst = i;
    }
    if (worst < 0)
        return;
    const TMonTask& task = FMonitors.Task(worst);
    if (task.ErrCount <= Limit)
        return;
    // The hint goes to standard error without a display: the names stay on their lines.
    QString text =
        SafeFormat(Tr("Backup destination \"%s\" not available!"), VisibleName(task.DestDir)) + QStringLiteral("\r\n") +
        SafeFormat(Tr("Monitored directory \"%s\""), TaskNumber(worst) + QStringLiteral(": ") + VisibleName(task.Dir)) +
        QStringLiteral("\r\n");
    if (Limit > 0)
        text += SafeFormat(Tr("This was the case with the last %u backups."), task.ErrCount) + QStringLiteral("\r\n");
    text += Tr("Please check that the backup medium is connected correctly!");
    if (OnHint)
        OnHint(text);
}

void TWatchdogController::AddToLog(const QString& Line)
{
    if (FLog) {
        const QByteArray bytes = (Line + QStringLiteral("\r\n")).toUtf8();
        if (FLog->write(bytes) != bytes.size() || !FLog->flush())
            CloseDayLog();
    }
    if (OnLog)
        OnLog(Line);
}

QString TWatchdogController::DayLogName(const QDate& Date) const
{
    return AddPath(LogDir, QStringLiteral("QvWatchdog ") + Date.toString(QStringLiteral("yyyy-MM-dd"))) +
           QStringLiteral(".log");
}

void TWatchdogController::OpenDayLog()
{
    // A log still open from a run of the day before gives way to the new day's.
    const QString name = DayLogName(Clock::currentDateTime().date());
    if (FLog && FLog->fileName() == name)
        return;
    CloseDayLog();
    // The log folder may be one that others write: a link there is not followed.
    int handle = -1;
    if (FolderFiles::OpenForAppend(name, handle) != WinError::Success)
        return;
    auto log = std::make_unique<QFile>(name);
    if (!log->open(handle, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return;
    // A new log starts with the byte-order mark that tells a reader its encoding.
    if (log->size() == 0 && log->write("\xEF\xBB\xBF") != 3)
        return;
    FLog = std::move(log);
}

void TWatchdogController::CloseDayLog()
{
    FLog.reset();
}

} // namespace QvWatchdog
