#pragma once

// The copy of one file: CopyOneFile reads a source (a file by name, or the open stream of a device object handed
// over in a TFileData) and writes one destination file in the calling thread: the bytes as they are, a gzip member
// (transfer/GzipFormat.h), a one-entry zip file or an encrypted copy, each optionally followed by a verification
// pass that reads the written file back. After the data it carries over the source's data streams (extended
// attributes), document properties, access rights, timestamps and attributes.
//
// A new destination is written as an unnamed file in the destination's folder and gets its name only when
// everything, verification included, has succeeded: one entry added to the folder, and neither a reader nor a
// crash ever finds an incomplete copy. An existing destination (replaced in one step with Overwrite), a name taken
// while the copy was written, and file systems without unnamed files use a hidden temporary name in the folder
// instead (transfer/CopyTempFiles.h), renamed at the end. A failed, cancelled or short copy therefore never leaves
// a file under the final name, and a file already there is never damaged. Warnings of the finishing steps
// (streams, properties, rights, timestamps, attributes not carried over) keep the complete copy.
//
// The destination is written relative to its open folder (platform/OpenFolder.h), never by its path: given with the
// open root of a tree that others may write (TCopyRequest::DestRoot), the folders below it are opened from their
// parents without following a link, and made where missing only once the source was accepted, so a refused source
// leaves nothing behind. A folder on the way that is a link fails the copy (257) with a text naming it; one that is
// swapped for a link, or another folder, while the copy is written fails it the same way before the copy gets its
// name, and the copy goes with its unnamed or temporary file. Nothing is written outside the root.
//
// A copy never has more readers than its source: it is created readable by its owner only and gets the read,
// write and execute bits of its source (of the open file behind a device's stream, else those of any new file)
// and its group (where the group cannot be given, the group may do no more than others) once its data is
// complete, never a set-id bit. A file source is opened as a regular file only, not through a symbolic link and
// without waiting on a FIFO: a link or a special file is refused with a code of its own (transfer/FileErrors.h)
// that the caller logs as skipped.
//
// The source is opened once and the destination created once; both stay open until the end, and the
// permission bits and times are set through the open descriptors, so that a small file costs few calls.
//
// Threads: CopyOneFile runs in any thread and returns when the copy has ended. Other threads pause or cancel it
// through its TCopyToken; the progress handler runs in the copying thread. Copies of different files may run at
// the same time in any number of threads.
//
// Source streams: a device source is a QIODevice open for reading (TFileStreamData::FileStream). The copy reads
// it until a read returns 0 bytes; a read that returns -1 fails with its errorString(). A plain copy without
// verification of a source with an open file behind it (a file by name, a QFileDevice, a TKernelCopySource of
// transfer/HandleStream.h) is made inside the kernel instead, in chunks of 8 MiB.
//
// The category "qv.transfer.copy" logs each copy (debug) and each failure with its system code (warning).

#include "foundation/FileEvents.h"
#include "foundation/ManualResetEvent.h"
#include "platform/OpenFolder.h"
#include "transfer/FileData.h"
#include "transfer/ZLibEx.h"

#include <QByteArray>
#include <QIODevice>
#include <QLoggingCategory>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcCopy)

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

// What to copy, where and how.
struct TCopyRequest
{
    QString SourceName; // a file source; empty for a device source
    TFileData Source;   // a device source: its stream, size, times and attributes (StreamSource set)
    bool StreamSource = false;
    // The destination: with DestRoot the path below that open folder ("a/b/name"), whose folders are opened from
    // it without following a link and made where missing once the source is accepted (platform/OpenFolder.h);
    // without one a full name, whose folder is taken as named.
    QString DestName;
    TOpenFolder::TPtr DestRoot;
    // With DestRoot: the access that each folder of DestName takes when it is made, from the source folder it
    // copies (TOpenFolder::OpenBelow); unset: the usual mode.
    TOpenFolder::TAccessOf DestFolderAccess;
    // The folder from which no symbolic link is followed to a file source; empty: none. A folder on its way
    // that is a link refuses the source with 40, as a link in its own name does.
    QString SourceRoot;
    TEncryption* Encryption = nullptr; // the caller's; an encrypted copy (or member) when set
    QString Filename;                  // the name stored in the gzip header or zip entry
    TZCompressionLevel CompressionLevel = zcDefault;
    int64_t BufSize = 0x80000; // the block size of reads and writes
    uint32_t VerifyDelay = 5;  // seconds the verification waits for the destination to become readable
    TShellCopyModes ShellCopy;
    bool Compress = false;     // gzip member, or deflate inside the zip
    bool ZipCompress = false;  // one-entry zip file
    bool Verify = false;       // read the destination back (flushes it to the disk first)
    bool Overwrite = false;    // replace an existing destination
    bool NoWriteCache = false; // flush the destination to the disk before it is closed
    bool CopyStorage = false;  // document properties
    bool CopyAltStreams = false;
    bool CopyPermissions = false; // access rights
    bool CopyAttr = true;
    bool ResetArchive = false;
    bool CopyTimeStamp = true;
    bool CopyCreationTime = false;
    bool CheckTime = true;
    // Each block's progress, in the copying thread; unset: none.
    TFileProgressEvent OnProgress;

    // A file source copied as it is, with the default block size when ABufSize is not positive.
    static TCopyRequest ForFile(const QString& ASourceName, const QString& ADestName, int ABufSize = 0);
    // A file source copied as it is to the path ADestName below the open folder ADestRoot.
    static TCopyRequest ForFile(const QString& ASourceName, TOpenFolder::TPtr ADestRoot, const QString& ADestName,
                                int ABufSize = 0);
    // A device source; the block size is the stream's preferred transfer size.
    static TCopyRequest ForDevice(const TFileData& ASource, const QString& ADestName);
    // Sets the choices of the options. A device source takes only compress, zip, overwrite, timestamp, creation
    // time, check time and no cache; attributes are always set and nothing is verified.
    void SetOptions(TCopyOptions Options);
    // The operation part that a failure of this copy carries: copy, gzip, zip or encryption.
    int32_t Operation() const;
};

// How the owner of a copy, in another thread, pauses or cancels it.
class TCopyToken
{
public:
    // A paused copy waits before its next block and does not return until it is resumed or cancelled.
    void SetPaused(bool Value);
    bool Paused() const { return FPaused.load(); }
    // Ends the copy after its current block with code 128; wakes a paused copy.
    void Cancel();
    bool Cancelled() const { return FCancelled.load(); }
    // Waits while paused.
    void WaitWhilePaused() { FEvent.WaitFor(); }
    // The event that the encryption waits on between blocks.
    TManualResetEvent& Event() { return FEvent; }

private:
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FCancelled{false};
    TManualResetEvent FEvent{true};
};

// The outcome of a copy.
struct TCopyResult
{
    int32_t ErrorCode = 0; // 0, or the copy code (transfer/FileErrors.h) with the operation part
    int32_t ErrorType = 0; // the operation part that a failure carries
    QString SysErrorMsg;   // the system's or the failing step's text behind the result; empty when there is none
    int32_t Ratio = -1;    // compressed size per mille of the source size; -1 for plain copies and empty sources
    uint32_t Crc = 0;      // CRC-32 of the source data, known after compression or a verified copy
};

// Copies one file as Request says, in the calling thread; Token pauses or cancels it from elsewhere.
TCopyResult CopyOneFile(const TCopyRequest& Request, TCopyToken& Token);

// The state of one copy while it runs; CopyOneFile makes one. Its steps are open to the verifications of files
// that another program wrote.
class TFileCopy
{
public:
    TFileCopy(const TCopyRequest& Request, TCopyToken& Token);
    ~TFileCopy();
    TFileCopy(const TFileCopy&) = delete;
    TFileCopy& operator=(const TFileCopy&) = delete;

    // The whole copy: the result once it has ended (and is no longer paused).
    TCopyResult Run();

protected:
    // The copy in the way the request chooses; it returns the result code without the operation part.
    int Execute();
    void DoProgress(TFileAction Action, bool SpeedLimit, int64_t Count);

    // Fills the source's data, opens the source and creates the destination: unnamed when there is none yet and
    // the file system makes unnamed files, else under its temporary name, locked (transfer/CopyTempFiles.h). The
    // first copy of the process into a folder removes the leftovers there.
    int OpenStreams();
    // Opens the destination's folder (FDestFolder), made where missing, and sets FDestFileName; a folder on the
    // way that is a link, or that cannot be made, gives 257 with a text that names it.
    int OpenDestFolder();
    // Opens the file source: only a regular file, never through a symbolic link (a link in a watched folder
    // would copy a file from elsewhere; below the source root none on its way either), and without waiting on a
    // FIFO. A link gives 40, anything else that is no regular file 41 (both for the caller to log as skipped),
    // other failures 258. The source's data (size, times, attributes) comes from the open file.
    int OpenSourceFile();
    // The permission bits the copy gets: those of the open file behind the source, whose group the copy takes
    // here (FileHandles::CopyPermissionBits), else those of a new file.
    uint32_t SourcePermissionBits();
    // Deletes the temporary destination with Delete (an unnamed one goes as it is closed), then lets go of its
    // lock.
    void ReleaseTempDest(bool Delete);
    // Closes the source and lets go of the destination's stream (its descriptor stays open); never raises.
    void ReleaseStreams();
    // The block buffer, made at its first use: a copy inside the kernel needs none.
    char* Buffer();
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
    // Copies the source into the destination inside the kernel; 50 (not supported) leaves both positions where
    // they were, for CopyData to go on from.
    int KernelCopy(int& Code);
    // Deflates the source into Dest as raw deflate data, with the CRC-32; CTotal gets the bytes written.
    int CompressData(QIODevice* Dest, bool SpeedLimit);
    // Inflates Length bytes of raw deflate data from Source; Crc and Size receive CRC-32 and length of the
    // result. A damaged stream gives 268, and so does more data than Limit bytes, found after Limit + 1 bytes.
    int DecompressData(QIODevice* Source, bool SpeedLimit, int64_t Length, int64_t Limit, uint32_t& Crc, int64_t& Size);
    // Opens Name for reading, trying 26 times VerifyDelay / 25 seconds apart; 278 when it never opens.
    int OpenForVerify(const QString& Name, std::unique_ptr<QIODevice>& Stream);
    // The finishing steps on the written destination: data streams, document properties, access rights, the
    // source's permission bits and timestamps (both set through the descriptor that holds the lock), attributes.
    int CompleteDest(bool Storage, bool AltStreams, bool Attributes, bool TimeStamps, bool Permissions, uint32_t Attr,
                     const TFileTimestamps& Times);
    int CompleteDestFromSource(bool Storage, bool AltStreams, bool Permissions);
    // Stores Code as the system error behind the result; true when it is not 0.
    bool CheckSysError(int32_t Code);
    // Gives the written destination its final name when Code is 0 or a warning, else deletes it; a folder that
    // is no longer the one opened (CheckInPlace) fails it with 257. The result.
    int CommitDest(int Code);
    // Gives the unnamed destination its final name; with Overwrite, a file created there meanwhile is replaced
    // through a temporary name. 0 or the system's code.
    int LinkUnnamedDest();
    // The progress report and the cancel test that the format units call between blocks: the report goes
    // through DoProgress, the test waits while the copy is paused.
    TFileProgressEvent ProgressHandler();
    TStatusEvent BreakHandler();
    bool IsUserBreak() const { return FToken.Cancelled(); }
    // Waits while paused; true when the copy was cancelled.
    bool WaitAndCheckBreak()
    {
        FToken.WaitWhilePaused();
        return IsUserBreak();
    }

    int PlainCopy();
    int ShellCopyFile();
    int VerifyCopy();
    // The source as one gzip member; with an encryption object its deflate data goes through the cipher.
    int GzipFile();
    int VerifyGzipFile();
    // The one-entry zip file (transfer/ZipFormat.h) into the open destination; the writer decides whether the
    // data is deflated after all (always with encryption, never for an empty source).
    int WriteZipFile(bool Compress);
    int VerifyZipFile();
    // The encrypted copy (transfer/EncryptedFormat.h).
    int CopyEncrypted();
    int VerifyEncryptedFile();

    const TCopyRequest& FRequest;
    TCopyToken& FToken;
    int32_t FSysError = 0;
    QString FSysErrMsg;
    QString SourceNameXL;
    QString DestNameXL;
    // The destination's open folder and its name there.
    TOpenFolder::TPtr FDestFolder;
    QString FDestFileName;
    // The name the destination is reached by until it is complete (the link of its descriptor in /proc), its
    // temporary name in FDestFolder (empty for an unnamed one), and the descriptor that holds its lock until then.
    QString FTempDestName;
    QString FTempName;
    int FTempHandle = -1;
    TFileData SourceFileData;
    QByteArray FBuffer;
    std::shared_ptr<QIODevice> sSource;
    std::unique_ptr<QIODevice> sDest;
    int64_t SrcSize = 0;
    bool FNoWriteCache = false;
    int64_t FBufSize = 0;
    uint32_t FCrc = 0;
    int64_t UTotal = 0;
    int64_t CTotal = 0;
    TEncryption* FCrypting = nullptr;
};
// How the copy routine creates the file it writes. By default it is created and kept open as a THandleStream, so a
// failed write keeps the system's code; a test installs an opener whose device fails the way a full disk does.
class TCopyDestination
{
public:
    virtual ~TCopyDestination() = default;

    // Creates the new file Name in Folder, readable and writable by its owner only, open for reading and writing in
    // Device, and Handle, which holds a lock on it (FileHandles::CreateLocked) until the caller closes it: 0, 183
    // (already exists) when the name is taken, whose entry is then left alone, or the error code.
    static int Create(const TOpenFolder& Folder, const QString& Name, int& Handle, std::unique_ptr<QIODevice>& Device);
    // As Create, an unnamed file in Folder, to get the name DestName there (FileHandles::CreateUnnamed): 0, 50 (not
    // supported) or the error code.
    static int CreateUnnamed(const TOpenFolder& Folder, const QString& DestName, int& Handle,
                             std::unique_ptr<QIODevice>& Device);
    // Opener opens the files that Create made until the returned one is installed again; nullptr stands for the
    // default.
    static const TCopyDestination* Install(const TCopyDestination* Opener) { return s_instance.exchange(Opener); }

protected:
    // A device that reads and writes the new file FileName (for an unnamed file, the name it is to get) through
    // Handle, which stays the caller's. Raises EExtFileStreamError.
    virtual std::unique_ptr<QIODevice> OpenImpl(int Handle, const QString& FileName) const = 0;

private:
    // Opens Device on the new file once it is created; closes Handle when that fails.
    static int OpenDevice(const QString& FileName, int& Handle, std::unique_ptr<QIODevice>& Device);

    static inline std::atomic<const TCopyDestination*> s_instance{nullptr};
};
