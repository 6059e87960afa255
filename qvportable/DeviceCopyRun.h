#pragma once

// QvPortable's copy run, without widgets: copies every file below the folders selected in the device tree from
// the open portable device into a folder on the computer that mirrors the device's folders, through a name
// filter and a time slot, by the overwrite rule, as the files are, as gzip files or as one-entry zip files, and
// writes a line for each step into the run's log.
//
// Who calls what:
// - The main window fills the state below from its controls (the task-file code does the same from a task),
//   sets OnLogLine to append to its progress pane and OnFolder to show the folder in work, and calls
//   BackupSelectedFolders for "Start backup". The window's own lines (the device list) go through AddLogLine as
//   well, so that Log holds the whole pane; ClearLog empties it.
// - While a run is going, the window keeps its event loop running (the run waits for its copy threads inside a
//   local event loop), so it stays responsive; it must then disable starting, device, task and close actions
//   (IsRunning), since the run uses the device's objects and the window's state until it returns.
// - An unattended run: the window adds HeaderLine (with /force /close), then, after the task is loaded,
//   BeginUnattended, BackupSelectedFolders and EndUnattended, and with /close SaveLogFile. Its exit status comes
//   from the result of BackupSelectedFolders. Nothing of the run shows a box.
//
// Names from the device become file names one by one: a device, storage, folder or file name is always one name
// below the destination. What in a name would lead elsewhere ("/", "\", control characters, the names "." and
// "..") is replaced, with a line saying so; every folder and file is checked to lie below the destination before
// anything is made for it, where it leads through the links already in the destination; and no file's copy may
// replace the copy of another file of the same run (as "report.txt" compressed to "report.txt.gz" would that of
// "report.txt.gz"): the later one is refused. A name that is no text cannot be read and is refused too. Every
// refusal is an error line and counts as failed. A link or special file of the device is never read: it gets
// "- Skipped: NAME (no regular file)" and counts as failed too, while a file that the overwrite rule leaves alone
// is skipped and no failure. Each selected folder ends with a line that counts its files copied, skipped and failed.
// The destination is refused with "Drive "<label or mount folder>" not ready!" when the disk it lay on at the last
// run is away (DestDrive, foundation/DestinationDrive.h; judged by the folder the user picked, the destination's
// part before its first placeholder); nothing is written in the disk's place. It is opened once
// when the run starts (a link there is the user's own and is followed then); below it every folder is opened, and
// made, from its parent, and a link is followed only where the user made it in a folder that only the user may
// write (platform/OpenFolder.h). A copy whose folder is any other link, or is swapped for one while the copy is
// written, fails with an error line that names it, and nothing is written elsewhere. A file whose copy failed gets
// "- Failed: NAME" and an error line with the path of its copy and the reason.
//
// Each file is read by one copy thread (transfer/ExtFileTools.h). Once a file of the run has been copied, up to
// Workers files are copied at a time; until then the device is asked for one file at a time, so that a device
// that does not answer holds up one request only. The lines and counts of the files come in the order of the
// files whichever copy ends first: the lines that follow a copy still going wait for its end. A copy is written under a
// temporary name and gets the device file's last-write time before it takes the target's name, so a failed or partial
// copy never replaces a target nor looks complete: the next run copies the file again. A device that does not answer
// for DeviceTimeout while a file is opened or read ends the copies that still go with an error, and the run; the device
// is then not asked anything more, since each further call would wait as long.

#include "foundation/DestinationDrive.h"
#include "qvportable/PortableDeviceUtils.h"
#include "qvportable/TimeSlot.h"
#include "transfer/ExtFileTools.h"
#include "transfer/TextFilter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace QvPortable {

// The window's "Overwrite" list.
enum TOverwriteRule { owWhenOlder, owAlways, owNever };

// The extensions (without dot) of files that are already compressed, as a comma text: the default of the
// list of files not to compress.
extern const char* const DefaultNoCompressTypes;

// The outcome of a run, for the caller's exit status.
struct TDeviceRunResult
{
    int Copied = 0; // files copied completely ("+ Copied" or "+ Updated" without an error)
    // Files and folders that were not copied: with an error line (not opened, not copied or not finished, or
    // refused: a name that is no text, a target outside the destination or taken by another file of the run), and
    // links and special files ("- Skipped: NAME (no regular file)").
    int Failed = 0;
    int Skipped = 0; // files that the overwrite rule left alone ("- Skipped")
    // The run ended before all selected folders were done: the device stopped answering, a device call failed,
    // the filter or the destination could not be used, or no folder was selected.
    bool Stopped = false;

    bool Succeeded() const { return Failed == 0 && !Stopped; }
};

class TDeviceCopyRun
{
public:
    TDeviceCopyRun();
    ~TDeviceCopyRun();
    TDeviceCopyRun(const TDeviceCopyRun&) = delete;
    TDeviceCopyRun& operator=(const TDeviceCopyRun&) = delete;

    TPortableDevice* Device = nullptr; // the open device; the manager owns it
    QList<int> SelectedFolders;        // object indexes of the selected tree nodes, in the order of selection
    QString Destination;               // the destination as typed, with placeholders
    TOverwriteRule Overwrite = owWhenOlder;
    bool Compress = false;   // "Compress files"
    bool AsZip = false;      // "as zip"
    bool ArchiveBit = false; // "Set archive bit"
    QStringList NoCompress;  // extensions without dot not to compress, compared ignoring case
    TTextFilter Filter{true, true};
    // The message of a filter text that could not be set (SetFilter); a run then copies nothing.
    QString FilterError;
    TTimePeriod TmPeriod;
    // How long a device may take to open or read a file before the run gives up on it (milliseconds).
    int DeviceTimeout = 30000;
    // Files copied at a time; 0: DefaultWorkerCount (foundation/OrderedWork.h).
    int Workers = 0;
    // The disk the destination lay on when a run last reached it (foundation/DestinationDrive.h): a destination
    // whose disk is away is refused with "Drive "%s" not ready!" and nothing is written. A run notes it anew.
    TDestinationDrive DestDrive;

    // Each new log line with its indent (0, 2 or 4 blanks), and the path of the folder whose files are copied.
    std::function<void(const QString& Text, int Indent)> OnLogLine;
    std::function<void(const QString& Path)> OnFolder;
    // How far the copy of the file Name has got: Done of its Size bytes read; when it begins and then every few
    // hundredths of a second while it runs. No part of the log.
    std::function<void(const QString& Name, int64_t Done, int64_t Size)> OnProgress;

    // Adds Text after Indent blanks to the log and hands it to OnLogLine.
    void AddLogLine(const QString& Text, int Indent);
    void ClearLog() { FLog.clear(); }
    const QStringList& Log() const { return FLog; }

    // Sets Filter from its text form (settings, task files). A text that cannot be used leaves FilterError set
    // to the filter's message and returns false; a later run then copies nothing. Success clears FilterError.
    bool SetFilter(bool Regular, TFilterMode Mode, const QString& Text);

    // Whether a file of that name and last-write time (local) passes the filter and, then, the time slot,
    // "today" being the local date when the current folder's copy began.
    bool FileSelected(const QString& Name, const QDateTime& LastWrite) const;

    // Copies the selected folders, each into the destination (placeholders filled, the device's name made a
    // valid file name) followed by the folder's path on the device. Returns the counts of the whole run.
    TDeviceRunResult BackupSelectedFolders();

    bool IsRunning() const { return FRunning; }

    // Unattended runs.
    // The program's name, bitness and four-part version: the first line of an unattended run's log.
    static QString HeaderLine();
    // The separator line and "==> Start: <date time> - Backup task: <task file's name>"; the start time is now.
    void BeginUnattended(const QString& TaskFile);
    // "==> Backup finished: <date time> (hh:nn:ss)" with the time since BeginUnattended.
    void EndUnattended();
    // The name of a task's log: "pv-" + the task file's name with the extension "log", in SettingsDir.
    static QString LogFileName(const QString& SettingsDir, const QString& TaskFile);
    // Writes Log as UTF-8 with a byte-order mark to LogFileName, replacing an older log. False with Error set
    // to the system's text when it cannot be written.
    bool SaveLogFile(const QString& SettingsDir, const QString& TaskFile, QString& Error) const;

private:
    struct TPendingCopy;

    // Adds Text to the log now, in front of any copy that still goes.
    void EmitLogLine(const QString& Text, int Indent);
    // Copies the files of the object Index and of every folder below it into AddPath(BaseDir, SubDir), which is
    // AddPath(BaseBelow, SubDir) below the open destination.
    void CopyFolder(int Index, const QString& BaseDir, const QString& BaseBelow, const QString& SubDir);
    // Starts the copy of the device file Object to Target, the path Below below the open destination; Line is
    // logged once the copy has ended successfully, else a line that it failed and one that names Target and why.
    void StartCopy(const TPortableDeviceObject& Object, const QString& Target, const QString& Below,
                   TCopyOptions Options, const QString& Line);
    // Lets the event loop run until at most MaxGoing copies still go, and publishes the copies that ended, in
    // their order: an error line or a copied file. A device that stops answering ends every copy (FDeviceGone).
    void WaitForCopies(size_t MaxGoing);
    // Publishes the result of the first copy, which has ended, and the lines that waited for it.
    void PublishFirstCopy();
    // Hands Lines, which came after a copy's result, on to the next copy that goes, or logs them when none goes.
    void PassOnLines(const QList<std::pair<QString, int>>& Lines);
    // Cancels every copy that goes; each that does not end successfully counts as failed with the device's
    // silence as its reason.
    void GiveUpCopies();
    // Hands the progress of the first copy that goes to OnProgress.
    void ReportProgress() const;
    // Name as the name of one file or folder below the destination, with a line (after Indent blanks) when it
    // had to change.
    QString TargetName(const QString& Name, int Indent);
    void LogRenamed(const QString& Name, const QString& FileName, int Indent);
    // The error line for an object whose name is no text, counted as failed.
    void RefuseUnreadable(const TPortableDeviceObject& Object);
    // Whether Path leads below the destination; else an error line for Object, counted as failed.
    bool InsideDestination(const QString& Path, const TPortableDeviceObject& Object);
    // Takes Target for the file Object; false with an error line, counted as failed, when another file of the
    // run has taken it, whose copy this one would replace.
    bool ClaimTarget(const QString& Target, const TPortableDeviceObject& Object);

    QStringList FLog;
    bool FRunning = false;
    bool FDeviceGone = false; // the device stopped answering
    QDate FToday;
    TDeviceRunResult FResult;
    QDateTime FStartTime;
    // The destination with its placeholders filled, and the run's targets with each file's object index: absolute,
    // cleaned and with the links of their existing parts resolved.
    QString FDestination;
    // The destination as named, absolute and cleaned, its links not resolved.
    QString FDestPath;
    // The destination, opened once when the run starts; every copy goes below it, through no link but the user's own.
    TOpenFolder::TPtr FDestRoot;
    QHash<QString, int> FTargets;
    // The copies that go or whose result is not published yet, in the order of their files.
    std::deque<std::unique_ptr<TPendingCopy>> FPending;
};

} // namespace QvPortable
