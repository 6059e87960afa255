#pragma once

// Copy threads: one worker copies one file and reports one result code.
//
// A thread reads a source (a file by name, or the open stream of a device object handed over in a TFileData)
// and writes one destination file: the bytes as they are, a gzip member (transfer/GzipFormat.h), a one-entry
// zip file or an encrypted copy, each optionally followed by a verification pass that reads the written file
// back. After the data it carries over the source's data streams (extended attributes), document properties,
// access rights, timestamps and attributes.
//
// The destination is written under a hidden temporary name in the destination's folder and gets its final
// name only when everything, verification included, has succeeded (an existing file of that name is replaced
// in one step with Overwrite, else left alone). A failed, cancelled or short copy therefore never leaves a
// file under the final name, and a file already there is never damaged. Warnings of the finishing steps
// (streams, properties, rights, timestamps, attributes not carried over) keep the complete copy.
//
// A copy never has more readers than its source: it is created readable by its owner only and gets the read,
// write and execute bits of its source (of the open file behind a device's stream, else those of any new file)
// and its group (where the group cannot be given, the group may do no more than others) once its data is
// complete, never a set-id bit. A file source is opened as a regular file only, not through a symbolic link and
// without waiting on a FIFO: a link or a special file is refused with a code of its own (transfer/FileErrors.h)
// that the caller logs as skipped.
//
// Who calls what: the device copy run creates one TWinCopyThread per device file with the file's TFileData;
// the watchdog's backup run one per changed file by name. Both start it, poll Done() (or wait() for it), then
// read ErrorCode(), SysErrorMsg() and Ratio() and delete it. Between start and Done() the owner's thread only
// calls SetPaused() and CancelThread().
//
// A copy thread is cheap to start: its job runs on a worker of a pool that the copy threads share, not on an
// operating system thread of its own, so a backup of many small files does not pay for a thread per file. A
// started job gets a worker at once (the pool grows while every worker is busy, and a worker left idle for a
// while ends), so a paused or slow copy never holds up another one. Progress is reported only when a handler is set; it
// then runs in the application's main thread, which must keep its event loop running while it waits for the thread.
//
// Source streams: a device source is a QIODevice open for reading (TFileStreamData::FileStream). The copy
// reads it until a read returns 0 bytes; a read that returns -1 fails with its errorString(). The device
// layer implements it; a THandleStream on a file serves as one in tests. A plain copy without verification
// of a source with an open file behind it (a file by name, a QFileDevice, a TKernelCopySource of
// transfer/HandleStream.h) is made inside the kernel instead, in chunks of 8 MiB.

#include "foundation/FileEvents.h"
#include "foundation/ManualResetEvent.h"
#include "transfer/FileData.h"
#include "transfer/ZLibEx.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QThread>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class TEncryption;

// A small set of enumeration values, bit n standing for value n.
template <typename Enum> class TEnumSet
{
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<Enum> Values)
    {
        for (const Enum value : Values)
            FBits |= Bit(value);
    }
    constexpr bool Has(Enum Value) const { return (FBits & Bit(Value)) != 0; }
    constexpr TEnumSet& operator+=(Enum Value)
    {
        FBits |= Bit(Value);
        return *this;
    }
    constexpr TEnumSet& operator-=(Enum Value)
    {
        FBits &= ~Bit(Value);
        return *this;
    }
    constexpr TEnumSet operator+(Enum Value) const
    {
        TEnumSet result = *this;
        return result += Value;
    }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(Enum Value) { return 1u << static_cast<unsigned>(Value); }
    uint32_t FBits = 0;
};

enum TCopyOption {
    coCompress,     // gzip member, or deflate inside the zip
    coZipCompress,  // one-entry zip file
    coVerify,       // read the destination back; also flushes it to the disk
    coOverwrite,    // replace an existing destination
    coStorage,      // document properties
    coAltStreams,   // data streams (extended attributes)
    coPermissions,  // access rights
    coAttributes,   // the source's attributes
    coTimeStamp,    // the source's last-write time
    coCreationTime, // with coTimeStamp: the other times too
    coCheckTime,    // times that cannot be converted or lie in the future become now
    coNoCache,      // flush the destination to the disk before it is closed
    coResetArchive  // clear the archive attribute on the destination
};
using TCopyOptions = TEnumSet<TCopyOption>;

enum TShellCopyMode { scmCopy, scmQuiet };
using TShellCopyModes = TEnumSet<TShellCopyMode>;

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
    int32_t ErrorCode() const { return FError; }
    // The operation part that a failure carries: copy, gzip, zip or encryption.
    int32_t ErrorType() const { return FErrFlag; }
    // The system's or the failing step's text behind the result; empty when there is none.
    const QString& SysErrorMsg() const { return FSysErrMsg; }
    // Compressed size per mille of the source size; -1 for plain copies and empty sources.
    int32_t Ratio() const { return FRatio; }

    // A paused thread waits before its next block and does not finish until it is resumed or cancelled.
    void SetPaused(bool Value);
    bool Paused() const { return FPaused.load(); }
    // Ends the data loop after its current block with code 128; wakes a paused thread.
    virtual void CancelThread();

    void SetOnProgress(const TFileProgressEvent& Handler);
    // An existing folder for temporary files; an empty or missing one selects the system's.
    void SetTempDir(const QString& Dir);
    const QString& TempDir() const { return FTmpDir; }
    // Flush the destination to the disk before it is closed.
    void SetNoWriteCache(bool Value) { FNoWriteCache = Value; }
    // Before the start, for a file source below the folder Root: no symbolic link below Root is followed to the
    // source. A folder on its way that is a link refuses it with 40, as a link in its own name does.
    void SetSourceRoot(const QString& Root) { FSourceRoot = Root; }

    bool CheckTime() const { return FCheckTime; }
    void SetCheckTime(bool Value) { FCheckTime = Value; }
    TShellCopyModes ShellCopy() const { return FShellCopy; }
    void SetShellCopy(TShellCopyModes Value) { FShellCopy = Value; }
    bool Overwrite() const { return FOverwrite; }
    void SetOverwrite(bool Value) { FOverwrite = Value; }
    bool CopyTimeStamp() const { return FCopyTimeStamp; }
    void SetCopyTimeStamp(bool Value) { FCopyTimeStamp = Value; }
    bool CopyAttr() const { return FCopyAttr; }
    void SetCopyAttr(bool Value) { FCopyAttr = Value; }
    bool ResetArchiveBit() const { return FResetArchive; }
    void SetResetArchiveBit(bool Value) { FResetArchive = Value; }
    bool CopyCreationTime() const { return FCopyCrTm; }
    void SetCopyCreationTime(bool Value) { FCopyCrTm = Value; }
    bool CopyStorage() const { return FCopyStorage; }
    void SetCopyStorage(bool Value) { FCopyStorage = Value; }
    bool CopyAltStreams() const { return FCopyAltStreams; }
    void SetCopyAltStreams(bool Value) { FCopyAltStreams = Value; }
    bool CopyPermissions() const { return FCopyAcl; }
    void SetCopyPermissions(bool Value) { FCopyAcl = Value; }
    // Seconds the verification waits for the destination to become readable.
    uint32_t VerifyDelay() const { return FMaxWait; }
    void SetVerifyDelay(uint32_t Seconds) { FMaxWait = Seconds; }

protected:
    void run();
    // The job of the thread; it returns the result code without the operation part.
    virtual int Execute();
    // Stores the result (waiting while paused first) and marks the thread done.
    void Finish(int Code);
    void DoProgress(TFileAction Action, bool SpeedLimit, int64_t Count);

    // Fills the source's data, opens the source and creates the destination under its temporary name, locked
    // (transfer/CopyTempFiles.h); the first copy of the process into a folder removes the leftovers there.
    int OpenStreams();
    // Opens the file source: only a regular file, never through a symbolic link (a link in a watched folder
    // would copy a file from elsewhere; below SetSourceRoot's folder none on its way either), and without waiting
    // on a FIFO. A link gives 40, anything else that is no regular file 41 (both for the caller to log as
    // skipped), other failures 258.
    int OpenSourceFile();
    // The permission bits the copy gets: those of the open file behind the source, whose group the copy takes
    // here (FileHandles::CopyPermissionBits), else those of a new file.
    uint32_t SourcePermissionBits();
    // Deletes the temporary destination with Delete, then lets go of its lock.
    void ReleaseTempDest(bool Delete);
    // Closes both streams; never raises.
    void ReleaseStreams();
    // Reads up to Count bytes of the source into the buffer: the count, 0 at its end, -1 with the code 260
    // stored in Code.
    int64_t ReadBlock(int64_t Count, int& Code);
    // Reads the source block by block until a read returns 0 bytes, with the CRC-32 in FCrc and UTotal counted,
    // and hands each block to Sink (which may raise a write error). A cancel gives 128, a failed read its code,
    // more bytes than Limit 260; 0 at the source's end.
    int PumpSource(int64_t Limit, TFileAction Action, bool SpeedLimit,
                   const std::function<void(const char* Data, int64_t Size)>& Sink);
    // Copies the source to Dest (or only reads it without one) until a read returns 0 bytes, with the
    // CRC-32 in FCrc; more or fewer bytes than Count give 260.
    int CopyData(QIODevice* Dest, bool SpeedLimit, int64_t Count);
    // Deflates the source into Dest as raw deflate data, with the CRC-32; CTotal gets the bytes written.
    int CompressData(QIODevice* Dest, bool SpeedLimit);
    // Inflates Length bytes of raw deflate data from Source; Crc and Size receive CRC-32 and length of the
    // result. A damaged stream gives 268, and so does more data than Limit bytes, found after Limit + 1 bytes.
    int DecompressData(QIODevice* Source, bool SpeedLimit, int64_t Length, int64_t Limit, uint32_t& Crc, int64_t& Size);
    // Opens Name for reading, trying 26 times VerifyDelay / 25 seconds apart; 278 when it never opens.
    int OpenForVerify(const QString& Name, std::unique_ptr<QIODevice>& Stream);
    // The finishing steps on the closed destination: data streams, document properties, access rights, the
    // source's permission bits (set through the descriptor that holds the lock), timestamps, attributes.
    int CompleteDest(bool Storage, bool AltStreams, bool Attributes, bool TimeStamps, bool Permissions, uint32_t Attr,
                     const TFileTimestamps& Times);
    int CompleteDestFromSource(bool Storage, bool AltStreams, bool Permissions);
    // Stores Code as the system error behind the result; true when it is not 0.
    bool CheckSysError(int32_t Code);
    // Gives the written destination its final name when Code is 0 or a warning, else deletes it. The result.
    int CommitDest(int Code);
    // The progress report and the cancel test that the format units call between blocks: the report goes
    // through DoProgress, the test waits while the thread is paused.
    TFileProgressEvent ProgressHandler();
    TStatusEvent BreakHandler();
    bool IsUserBreak() const { return FUserBreak.load(); }
    void WaitWhilePaused() { FEvent.WaitFor(); }
    // Waits while paused; true when the copy was cancelled.
    bool WaitAndCheckBreak()
    {
        WaitWhilePaused();
        return IsUserBreak();
    }

    int PlainCopy();
    int ShellCopyFile();
    int VerifyCopy();

    bool FCheckTime = true;
    TShellCopyModes FShellCopy;
    bool FCompress = false;
    int32_t FSysError = 0;
    bool FIStreamSource = false;
    std::atomic<bool> FPaused{false};
    TManualResetEvent FEvent{true};
    int32_t FError = 0;
    int32_t FErrFlag = 0x1000;
    QString FSysErrMsg;
    QString SourceName;
    QString DestName;
    QString SourceNameXL;
    QString DestNameXL;
    QString FSourceRoot; // the folder from which no link is followed to the source; empty: none
    QString FTmpDir;
    // The name the destination is written under until it is complete, and the descriptor that holds its lock
    // until then.
    QString FTempDestName;
    int FTempHandle = -1;
    TFileData SourceFileData;
    QByteArray FBuffer;
    std::shared_ptr<QIODevice> sSource;
    std::unique_ptr<QIODevice> sDest;
    int64_t SrcSize = 0;
    uint32_t FMaxWait = 5;
    bool FNoWriteCache = false;
    int64_t FBufSize = 0;
    std::atomic<bool> FUserBreak{false};
    bool FCopyTimeStamp = true;
    bool FCopyAttr = true;
    bool FResetArchive = false;
    bool FCopyCrTm = false;
    bool FCopyStorage = false;
    bool FCopyAltStreams = false;
    bool FCopyAcl = false;
    bool FOverwrite = false;
    bool FVerify = false;
    TZCompressionLevel FCompLevel = zcDefault;
    uint32_t FCrc = 0;
    int64_t UTotal = 0;
    int64_t CTotal = 0;
    int32_t FRatio = -1;
    TEncryption* FCrypting = nullptr;
    TFileProgressEvent FOnProgress;
    Priority FPriority;
    std::atomic<bool> FDone{false};

private:
    struct TJobState;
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
    ~TGZipThread() override;

    // The name stored in the gzip header or zip entry.
    const QString& Filename() const { return FName; }
    void SetFilename(const QString& Value) { FName = Value; }
    TZCompressionLevel CompressionLevel() const { return FCompLevel; }
    void SetCompressionLevel(TZCompressionLevel Value) { FCompLevel = Value; }
    // CRC-32 of the source data, known after compression or a verified copy.
    uint32_t Crc() const { return FCrc; }

protected:
    int Execute() override;
    // The source as one gzip member; with an encryption object its deflate data goes through the cipher.
    int GzipFile();
    int VerifyGzipFile();

    QString FName;
};

// The copy thread of both programs: the options choose plain copy, gzip, zip or encryption.
class TWinCopyThread : public TGZipThread
{
public:
    TWinCopyThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                   TCopyOptions AOptions, bool ASuspend, int ABufSize = 0, Priority APriority = NormalPriority);
    // A device source takes only compress, zip, overwrite, timestamp, creation time, check time and no cache;
    // attributes are always set and nothing is verified.
    TWinCopyThread(const TFileData& ASource, const QString& ADestName, TEncryption* AEncryption, TCopyOptions AOptions,
                   bool ASuspend, Priority APriority = NormalPriority);
    ~TWinCopyThread() override;

protected:
    int Execute() override;
    // The one-entry zip file (transfer/ZipFormat.h) into the open destination; the writer decides whether the
    // data is deflated after all (always with encryption, never for an empty source).
    int WriteZipFile(bool Compress);
    int VerifyZipFile();
    // The encrypted copy (transfer/EncryptedFormat.h).
    int CopyEncrypted();
    int VerifyEncryptedFile();

    bool FZipCompress = false;

private:
    void SetOptions(TCopyOptions AOptions, bool AllOptions);
};

// How a copy thread creates the file it writes. By default it is created and kept open as a THandleStream, so a
// failed write keeps the system's code; a test installs an opener whose device fails the way a full disk does.
class TCopyDestination
{
public:
    virtual ~TCopyDestination() = default;

    // Creates the new file FileName, readable and writable by its owner only, open for reading and writing in
    // Device, and Handle, which holds a lock on it (FileHandles::CreateLocked) until the caller closes it: 0, 183
    // (already exists) when the name is taken, whose entry is then left alone, or the error code.
    static int Create(const QString& FileName, int& Handle, std::unique_ptr<QIODevice>& Device);
    // Opener opens the files that Create made until the returned one is installed again; nullptr stands for the
    // default.
    static const TCopyDestination* Install(const TCopyDestination* Opener) { return s_instance.exchange(Opener); }

protected:
    // Opens the existing file FileName for reading and writing. Raises EExtFileStreamError.
    virtual std::unique_ptr<QIODevice> OpenImpl(const QString& FileName) const = 0;

private:
    static inline std::atomic<const TCopyDestination*> s_instance{nullptr};
};
