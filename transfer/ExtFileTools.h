#pragma once

// Copy threads: one job copies one file on a worker of a pool and reports one result code. The copy itself is
// the copy routine's (transfer/FileCopy.h), which says what a copy writes and how it keeps what was there; a copy
// thread only runs it away from the caller's thread, for callers that want to start a copy and look at it later.
// A caller that has workers of its own calls CopyOneFile there instead.
//
// Who calls what: the owner creates a thread (suspended, or started at once), starts it, polls Done() (or wait()s
// for it), then reads ErrorCode(), SysErrorMsg() and Ratio() and deletes it. Between start and Done() the owner's
// thread only calls SetPaused() and CancelThread(). Deleting a thread that still runs cancels it and waits for it.
//
// A copy thread is cheap to start: its job runs on a worker of a pool that the copy threads share, not on an
// operating system thread of its own. A started job gets a worker at once (the pool grows while every worker is
// busy, and a worker left idle for a while ends), so a paused or slow copy never holds up another one. Progress is
// reported only when a handler is set; it then runs in the application's main thread, which must keep its event
// loop running while it waits for the thread.

#include "transfer/FileCopy.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

// Copies one file by itself, the bytes as they are (or as the desktop's file copy does with scmCopy).
class TCopyThread
{
public:
    // The priority of the worker while it runs this job; the pool's workers return to normal afterwards.
    using Priority = QThread::Priority;
    static constexpr Priority NormalPriority = QThread::NormalPriority;

    // A file source. The thread starts at once unless ASuspend (then start() it). ABufSize: the block size of
    // reads and writes (512 KiB when not positive).
    TCopyThread(const QString& ASourceName, const QString& ADestName, bool ASuspend, int ABufSize = 0,
                Priority APriority = NormalPriority);
    // A device source: ASource's stream, size, times and attributes; the block size is the stream's preferred
    // transfer size.
    TCopyThread(const TFileData& ASource, const QString& ADestName, bool ASuspend, Priority APriority = NormalPriority);
    // Cancels a thread that still runs and waits for it.
    virtual ~TCopyThread();
    TCopyThread(const TCopyThread&) = delete;
    TCopyThread& operator=(const TCopyThread&) = delete;

    // Hands the job to a worker; a thread starts once, later calls do nothing.
    void start();
    // Waits up to Msecs milliseconds for the job to end; true when it has ended or was never started.
    bool wait(unsigned long Msecs = ULONG_MAX);
    // Started and not yet ended.
    bool isRunning() const;

    // True once the result is stored.
    bool Done() const { return FDone.load(); }
    // 0, or the copy code (transfer/FileErrors.h) with the operation part.
    int32_t ErrorCode() const { return FResult.ErrorCode; }
    // The operation part that a failure carries: copy, gzip, zip or encryption.
    int32_t ErrorType() const { return FRequest.Operation(); }
    // The system's or the failing step's text behind the result; empty when there is none.
    const QString& SysErrorMsg() const { return FResult.SysErrorMsg; }
    // Compressed size per mille of the source size; -1 for plain copies and empty sources.
    int32_t Ratio() const { return FResult.Ratio; }

    // A paused thread waits before its next block and does not finish until it is resumed or cancelled.
    void SetPaused(bool Value);
    bool Paused() const { return FToken.Paused(); }
    // Ends the data loop after its current block with code 128; wakes a paused thread.
    void CancelThread() { FToken.Cancel(); }

    void SetOnProgress(const TFileProgressEvent& Handler) { FOnProgress = Handler; }
    // Before the start, for a file source below the folder Root: no symbolic link below Root is followed to the
    // source. A folder on its way that is a link refuses it with 40, as a link in its own name does.
    void SetSourceRoot(const QString& Root) { FRequest.SourceRoot = Root; }
    // Before the start: the destination name given is the path below the open folder Root, written as
    // TCopyRequest::DestRoot says.
    void SetDestRoot(TOpenFolder::TPtr Root) { FRequest.DestRoot = std::move(Root); }
    // Before the start: the desktop's copy of one file instead of the routine's own.
    void SetShellCopy(TShellCopyModes Value) { FRequest.ShellCopy = Value; }
    // The whole outcome, once Done().
    const TCopyResult& Result() const { return FResult; }

protected:
    // The one constructor that every thread goes through: the whole request, then the start unless ASuspend.
    TCopyThread(TCopyRequest ARequest, bool ASuspend, Priority APriority);

    TCopyRequest FRequest;

private:
    void Run();

    struct TJobState;
    TCopyToken FToken;
    TCopyResult FResult;
    TFileProgressEvent FOnProgress;
    Priority FPriority;
    std::atomic<bool> FDone{false};
    // Shared with the job, which signals its end through it after its last use of this object.
    std::shared_ptr<TJobState> FJob;
};

// Packs one file into a gzip member.
class TGZipThread : public TCopyThread
{
public:
    // As TCopyThread's; Filename becomes the source's name without folder. AEncryption stays the caller's.
    TGZipThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption, bool ASuspend,
                int ABufSize = 0, Priority APriority = NormalPriority);
    TGZipThread(const TFileData& ASource, const QString& ADestName, TEncryption* AEncryption, bool ASuspend,
                Priority APriority = NormalPriority);

    // CRC-32 of the source data, known after compression or a verified copy.
    uint32_t Crc() const { return Result().Crc; }

protected:
    using TCopyThread::TCopyThread;
};

// A copy thread whose options choose plain copy, gzip, zip or encryption.
class TWinCopyThread : public TGZipThread
{
public:
    TWinCopyThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                   TCopyOptions AOptions, bool ASuspend, int ABufSize = 0, Priority APriority = NormalPriority);
    // A device source takes only compress, zip, overwrite, timestamp, creation time, check time and no cache;
    // attributes are always set and nothing is verified.
    TWinCopyThread(const TFileData& ASource, const QString& ADestName, TEncryption* AEncryption, TCopyOptions AOptions,
                   bool ASuspend, Priority APriority = NormalPriority);
};
