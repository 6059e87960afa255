#pragma once

// The backup thread of one monitor task and one backup run: it copies the task's changed files to the task's
// destination, several at a time (TBackupJob::Workers), each with the copy routine (transfer/FileCopy.h), as it is
// or packed into ".gz" or ".zip", keeps up to three older versions beside each copy, and hands one report per file
// to the main thread, in the order of the job's list whichever copy ends first (foundation/OrderedWork.h).
//
// The controller (qvwatchdog/WatchdogController.h) creates one per task and run in the main thread; the thread
// starts at once and works on its own copy of the job. OnFile and OnDone run in the main thread as queued calls
// of this object, so the workers never wait for them; OnDone comes last, after every report, and the object may
// be deleted once Finished() holds (never inside OnDone). Each block that a copy moves is counted (Activity) in
// the worker. Cancel stops every copy in progress after its current block and the job before its next file; the
// files not tried by then get no report. Deleting the object cancels the job and lets the workers go without
// waiting for them: a worker stuck in a system call ends on its own once the call returns, and from the deletion
// on it reports nothing and touches nothing but its own state.
//
// Only regular files are copied. The entry is looked at before its copy without following a link: a link, a
// folder or a special file (a FIFO, a socket, a device) is refused with a report line; the copy routine opens the
// source without following a link, in its name or in a folder on its way below the watched folder, and refuses
// anything but a regular file, which closes the gap between the look and the copy. A name that reaches no file since it
// is not valid UTF-8 on the disk, and a file whose backup would replace the backup of another file of its folder (in
// gzip mode "a.txt" packed into "a.txt.gz" beside an "a.txt.gz" stored as it is; with versions "a.txt", whose new copy
// is written as "a.txt.tmp" first, beside an "a.txt.tmp"), are refused with a line that says so. The destination is
// opened once per run, as the task names it; below it every folder is opened from its parent (platform/OpenFolder.h)
// and made by the copy routine only once it has accepted the source, so a refused source makes no folder. A link
// there that the user owns, in a folder only the user may write, is the user's own (a folder of the backup kept on
// another disk) and is followed; a folder that is any other link, or is swapped for one while the copy is written,
// fails the copy with a line naming it, and nothing is written elsewhere.
//
// A copy that replaces nothing, or one without kept versions, is written straight under its final name: the copy
// routine writes it under a temporary name and replaces the old copy only once it is complete. With versions the
// new copy is first completed under the final name + ".tmp"; only then are the versions moved up one by one and
// the new copy renamed into place, each step a rename in the open folder that replaces its target in one go. A step
// that fails stops the rotation where it is, so no version is ever deleted; the new copy is then removed again and the
// file counts as failed.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

namespace QvWatchdog {

// The date and time at the head of the watchdog's log lines, from the clock (foundation/Clock.h).
QString LogDateTimeText();

// What one backup thread copies, taken from the task when the run starts.
struct TBackupJob
{
    int Id = 0;        // the task's 1-based position, shown in every result line
    QString Dest;      // the destination folder, volume syntax resolved
    QString Base;      // the watched folder
    QString Drv;       // the drive-folder template; empty for the full original structure
    QString NoComp;    // comma text of extensions copied without compression
    QStringList Files; // names relative to Base
    int Compress = 0;  // CompressNone, CompressGzip or CompressZip
    int Retain = 0;    // older versions kept, 0..3
    int Workers = 0;   // files copied at a time; 0: DefaultWorkerCount (foundation/OrderedWork.h)
};

// The copy of Source (a file below Job.Base) without the compression suffix: below Job.Dest, in the drive folder
// of the template when there is one, with Source's path below its mount point.
QString BackupTargetName(const TBackupJob& Job, const QString& Source);
// The name of version Number (1..3) of the copy Target: "report.bak-1.docx" + Suffix.
QString BackupVersionName(const QString& Target, int Number, const QString& Suffix);

// What became of one file of the job.
enum TFileOutcome {
    foCopied, // copied, a warning of the finishing steps included
    foFailed, // not copied; worth another try while the file exists
    foRefused // not copied, and not worth another try before the file changes
};

// The report of one file.
struct TFileReport
{
    QString Name; // relative to the job's Base
    QString Line; // the result line for the log
    TFileOutcome Outcome = foCopied;
};

class TBackupThread : public QObject
{
public:
    using TFileEvent = std::function<void(const TFileReport& Report)>;
    using TDoneEvent = std::function<void(TBackupThread& Sender)>;

    TBackupThread(TBackupJob Job, TFileEvent OnFile, TDoneEvent OnDone);
    ~TBackupThread() override;
    TBackupThread(const TBackupThread&) = delete;
    TBackupThread& operator=(const TBackupThread&) = delete;

    const TBackupJob& Job() const { return FJob; }
    // Stops the copy in progress after its current block and the job before its next file.
    void Cancel();
    // True once OnDone has been called.
    bool Finished() const { return FFinished; }
    // The names (relative to Job().Base) that were not copied, failed or refused, in list order so far.
    const QStringList& Failed() const { return FFailed; }
    // Grows with every sign of life of the worker: progress of the copy, a file done. An owner that waits and
    // sees it stand still knows that the copy is stuck.
    quint64 Activity() const;

private:
    struct TShared;
    static void Execute(std::shared_ptr<TShared> Shared, const TBackupJob& Job);
    void Deliver(const TFileReport& Report);
    void Finish();

    TBackupJob FJob;
    TFileEvent FOnFile;
    TDoneEvent FOnDone;
    bool FFinished = false;
    QStringList FFailed;
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};

} // namespace QvWatchdog
