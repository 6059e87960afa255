#pragma once

// QvPortable's work with the devices and task files, without widgets: the device list, the open device and its
// tree, loading a task onto its device, the progress log, and the unattended run.
//
// Who calls what:
// - The main window holds one session: it calls RefreshDeviceList, SelectDevice and LoadDeviceTask for the
//   user's actions and shows the log through OnLogLine, OnProgressLine and OnLogCleared. For "Start backup" it
//   fills a TCopyJob from its controls and calls RunCopy. While Busy() (a tree read or a copy is going on, during
//   which the window's event loop keeps running) it disables every device, task, start and close action.
// - An unattended run (/force /close) builds no window: StartQvPortable calls RunUnattended, which loads the task,
//   copies, writes the log file and returns the exit status, and then keeps the task in the settings as the
//   window does when it closes. No box waits there: every message goes to standard error.
// - The copy itself is CopyFolders, the device copy run; RunCopy hands it the job and keeps Busy() set meanwhile.
//
// The device pointer that Device() returns belongs to the manager. RefreshDeviceList forgets it (the list may
// no longer hold that device), so after a refresh nothing refers to a device until one is selected again.

#include "qvportable/DeviceCopyRun.h"
#include "qvportable/DeviceTask.h"
#include "qvportable/PortableDeviceUtils.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace QvPortable {

// What the copy run needs: the open device, the selected folders' object indexes in the order of selection, the
// destination as typed and the copy settings.
struct TCopyJob
{
    TPortableDevice* Device = nullptr;
    QList<int> Folders;
    QString Destination;
    TCopySettings Settings;
};

// The outcome of a copy run.
struct TCopyOutcome
{
    int Copied = 0;
    int Failed = 0;       // files not copied: with an error line, links and special files
    bool Stopped = false; // the run ended before every selected folder was done
    bool Succeeded() const { return Failed == 0 && !Stopped; }
};

// The exit status of an unattended run.
enum TUnattendedStatus : int {
    usDone = 0,
    usFilesFailed = 1,  // files could not be copied, or the run stopped early
    usTaskNotLoaded = 2 // the task file cannot be read, or its device is not connected or has no storage
};

// Seconds after which a message box of an unattended run closes by itself when a display shows it.
constexpr int UnattendedBoxDelay = 60;

class TPortableSession
{
public:
    // Reads the device list.
    TPortableSession();
    TPortableSession(const TPortableSession&) = delete;
    TPortableSession& operator=(const TPortableSession&) = delete;

    // Each new log line (with its indent) and the log emptied.
    std::function<void(const QString& Line)> OnLogLine;
    std::function<void()> OnLogCleared;
    // A line that only shows how far a tree read or the copy of a file got and is no part of the log: the next
    // line, of the log or of progress, takes its place.
    std::function<void(const QString& Line)> OnProgressLine;
    // Busy() changed.
    std::function<void(bool Busy)> OnBusyChanged;
    // Asks whether to try again when the task's device is not connected or not ready (DeviceName as the task
    // names it); true to try again. Without it the load fails at once, as an unattended run needs.
    std::function<bool(const QString& DeviceName)> AskDeviceNotReady;
    // The path of the device folder whose files are being copied.
    std::function<void(const QString& Path)> OnFolder;
    // Copies Job's folders and adds its lines through AddLogLine: the device copy run of qvportable/DeviceCopyRun.h
    // unless a test puts another in place.
    std::function<TCopyOutcome(TPortableSession& Session, const TCopyJob& Job)> CopyFolders;
    // The disk that the destination of the last copy lay on (qvportable/DeviceCopyRun.h): a later copy to it is
    // refused while that disk is away. The window and an unattended run keep it in the settings.
    TDestinationDrive DestDrive;

    void AddLogLine(const QString& Text, int Indent) { FLog.AddLogLine(Text, Indent); }
    void ClearLog();
    const QStringList& Log() const { return FLog.Log(); }

    const TPortableDeviceManager& Manager() const { return *FManager; }
    // The open device whose tree the session holds; nullptr when none.
    TPortableDevice* Device() const { return FDevice; }
    bool Busy() const { return FBusy; }
    // Whether the last tree read had errors.
    bool TreeErrors() const { return FTreeErrors; }

    // Reads the device list again and forgets the open device; logs FirstLine (when given), "Loading device
    // list" and the count. Returns the number of devices.
    int RefreshDeviceList(const QString& FirstLine = QString());
    // Opens the device at Index of the list and reads its tree with "Selected: " and the tree's lines. nullptr
    // for an index outside the list; EOleSysError when it cannot be opened (no device is open then).
    TPortableDevice* SelectDevice(int Index);

    // Reads the task file FileName and opens its device: while the device is not connected or shows no storage,
    // AskDeviceNotReady decides whether to refresh the list and try again. Task receives the task (Task.Settings
    // supplies the values of missing keys), Folders the object indexes of the task's folders that the device
    // has, in the task's order. False with Error set to the message when the file cannot be used or the device
    // was not found; then no device is open. Device errors raise EOleSysError. A time slot that the task file
    // holds in no readable form becomes "All" with a line in the log.
    bool LoadDeviceTask(const QString& FileName, TDeviceTask& Task, QList<int>& Folders, QString& Error);

    // Runs CopyFolders for Job with Busy() set.
    TCopyOutcome RunCopy(const TCopyJob& Job);

    // The lines of an unattended run, as the device copy run writes them.
    void BeginUnattended(const QString& TaskFile) { FLog.BeginUnattended(TaskFile); }
    void EndUnattended() { FLog.EndUnattended(); }

    // The unattended run of TaskFile: header line, device list, task, copy, log file in SettingsDir. Every
    // message goes to standard error. Task.Settings supplies the values of keys the file lacks (as in
    // LoadDeviceTask), and Task receives the task read. Returns the TUnattendedStatus; usTaskNotLoaded is the one
    // status after which Task holds no task.
    int RunUnattended(const QString& TaskFile, const QString& SettingsDir, TDeviceTask& Task);

private:
    void SetBusy(bool Busy);
    // Reads the open device's tree with its lines; with ListErrors the folders that could not be listed too.
    void ReadDeviceTree(bool ListErrors);
    // The device of the task: opened by name and read; false when not connected or without a storage.
    bool OpenTaskDevice(const QString& DeviceName);

    std::unique_ptr<TPortableDeviceManager> FManager;
    TPortableDevice* FDevice = nullptr;
    // Holds the log: the session's lines and those of the unattended run, and writes the log file.
    TDeviceCopyRun FLog;
    bool FBusy = false;
    bool FTreeErrors = false;
};

// Writes Text and a line break to standard error: the messages of a run that shows no box.
void WriteToStdErr(const QString& Text);

} // namespace QvPortable
