#include "transfer/FileCopy.h"

#include "crypto/AesLib.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "platform/EntryKind.h"
#include "platform/FileAttributes.h"
#include "platform/FileHandles.h"
#include "platform/WinErrors.h"
#include "transfer/CopyTempFiles.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"
#include "transfer/XlFileUtils.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <zlib.h>

namespace {

constexpr int DefaultBufSize = 0x80000;
constexpr int VerifyAttempts = 26;
// The bytes of one in-kernel copy call: large enough that a call costs nothing beside its data, small enough
// that pause, cancel and progress come several times a second.
constexpr int64_t KernelCopyChunk = 8 << 20;
// Sources from this size on are announced to the system as read once from start to end.
constexpr int64_t SequentialHintSize = 1 << 20;

// The attributes that a file's name, type or our temporary name decide, not its attribute set.
constexpr uint32_t DerivedAttributes =
    FileAttribute::Hidden | FileAttribute::Directory | FileAttribute::Normal | FileAttribute::ReparsePoint;

bool IsWarning(int Code)
{
    return (Code >> 8 & 0xF) == 2;
}

uint32_t Crc32(uint32_t Crc, const char* Data, int64_t Count)
{
    return static_cast<uint32_t>(crc32_z(Crc, reinterpret_cast<const Bytef*>(Data), static_cast<z_size_t>(Count)));
}

// The code of a write that raised: a full disk, or any other failure.
int WriteFailure(const EWriteFileStreamError& Error)
{
    return Error.ErrorCode() == WinError::DiskFull ? CopyError::DiskFull : CopyError::Write;
}

} // namespace

Q_LOGGING_CATEGORY(lcCopy, "qv.transfer.copy", QtWarningMsg)

int TCopyDestination::Create(const TOpenFolder& Folder, const QString& Name, int& Handle,
                             std::unique_ptr<QIODevice>& Device)
{
    if (const int rc = Folder.CreateLocked(Name, Handle); rc != WinError::Success)
        return rc;
    const int rc = OpenDevice(Folder.PathOf(Name), Handle, Device);
    if (rc != WinError::Success)
        (void)Folder.Remove(Name);
    return rc;
}

int TCopyDestination::CreateUnnamed(const TOpenFolder& Folder, const QString& DestName, int& Handle,
                                    std::unique_ptr<QIODevice>& Device)
{
    if (const int rc = Folder.CreateUnnamed(Handle); rc != WinError::Success)
        return rc;
    return OpenDevice(Folder.PathOf(DestName), Handle, Device);
}

int TCopyDestination::OpenDevice(const QString& FileName, int& Handle, std::unique_ptr<QIODevice>& Device)
{
    const TCopyDestination* opener = s_instance.load();
    try {
        // The file is written through the descriptor that the copy keeps (and that holds the lock of a named one).
        Device =
            opener != nullptr ? opener->OpenImpl(Handle, FileName) : std::make_unique<THandleStream>(Handle, FileName);
        return WinError::Success;
    } catch (const EExtFileStreamError& e) {
        FileHandles::Close(Handle);
        Handle = -1;
        return e.ErrorCode();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// TCopyRequest, TCopyToken

TCopyRequest TCopyRequest::ForFile(const QString& ASourceName, const QString& ADestName, int ABufSize)
{
    TCopyRequest request;
    request.SourceName = ASourceName;
    request.DestName = ADestName;
    request.Filename = QFileInfo(ASourceName).fileName();
    request.BufSize = ABufSize > 0 ? ABufSize : DefaultBufSize;
    return request;
}

TCopyRequest TCopyRequest::ForFile(const QString& ASourceName, TOpenFolder::TPtr ADestRoot, const QString& ADestName,
                                   int ABufSize)
{
    TCopyRequest request = ForFile(ASourceName, ADestName, ABufSize);
    request.DestRoot = std::move(ADestRoot);
    return request;
}

TCopyRequest TCopyRequest::ForDevice(const TFileData& ASource, const QString& ADestName)
{
    TCopyRequest request;
    request.Source = ASource;
    request.StreamSource = true;
    request.DestName = ADestName;
    request.Filename = ASource.FileName;
    request.BufSize = ASource.StreamData.BufferSize > 0 ? ASource.StreamData.BufferSize : DefaultBufSize;
    return request;
}

void TCopyRequest::SetOptions(TCopyOptions Options)
{
    Compress = Options.Has(coCompress);
    ZipCompress = Options.Has(coZipCompress);
    Overwrite = Options.Has(coOverwrite);
    CopyTimeStamp = Options.Has(coTimeStamp);
    CopyCreationTime = Options.Has(coCreationTime);
    CheckTime = Options.Has(coCheckTime);
    NoWriteCache = Options.Has(coNoCache);
    if (!StreamSource) {
        Verify = Options.Has(coVerify);
        CopyStorage = Options.Has(coStorage);
        CopyAltStreams = Options.Has(coAltStreams);
        CopyPermissions = Options.Has(coPermissions);
        CopyAttr = Options.Has(coAttributes);
        ResetArchive = Options.Has(coResetArchive);
    }
}

int32_t TCopyRequest::Operation() const
{
    if (ZipCompress)
        return CopyError::OpZip;
    if (Compress)
        return CopyError::OpGzip;
    if (Encryption != nullptr)
        return CopyError::OpEncrypt;
    return CopyError::OpCopy;
}

void TCopyToken::SetPaused(bool Value)
{
    if (FPaused.exchange(Value) == Value)
        return;
    if (Value && !Cancelled())
        FEvent.ResetEvent();
    else
        FEvent.SetEvent();
}

void TCopyToken::Cancel()
{
    FCancelled = true;
    // A paused copy must see the cancel, so it may not go on waiting for a resume.
    FEvent.SetEvent();
}

// ---------------------------------------------------------------------------------------------------------------
// TFileCopy

TCopyResult CopyOneFile(const TCopyRequest& Request, TCopyToken& Token)
{
    return TFileCopy(Request, Token).Run();
}

TFileCopy::TFileCopy(const TCopyRequest& Request, TCopyToken& Token)
    : FRequest(Request), FToken(Token),
      SourceNameXL(Request.StreamSource ? Request.Source.FullPath : ExtendedLengthPath(Request.SourceName)),
      DestNameXL(Request.DestRoot != nullptr ? Request.DestRoot->PathOf(Request.DestName)
                                             : ExtendedLengthPath(Request.DestName)),
      FNoWriteCache(Request.NoWriteCache || Request.Verify),
      FBufSize(Request.BufSize > 0 ? Request.BufSize : DefaultBufSize), FCrypting(Request.Encryption)
{
    if (Request.StreamSource)
        SourceFileData = Request.Source;
    // The encryption stays the caller's: it reports and pauses through this copy only while it runs.
    if (FCrypting != nullptr) {
        FCrypting->FEvent = &FToken.Event();
        FCrypting->FOnProgress = FRequest.OnProgress ? ProgressHandler() : nullptr;
    }
}

TFileCopy::~TFileCopy()
{
    ReleaseStreams();
    FileHandles::Close(FTempHandle);
    if (FCrypting != nullptr) {
        FCrypting->FOnProgress = nullptr;
        FCrypting->FEvent = nullptr;
    }
}

TCopyResult TFileCopy::Run()
{
    qCDebug(lcCopy) << "copy" << SourceNameXL << "to" << DestNameXL << "as" << Qt::hex << FRequest.Operation();
    int code = 0;
    try {
        code = Execute();
    } catch (const EQvError& e) {
        FSysErrMsg = e.Message();
        code = CopyError::Write;
    } catch (const std::exception& e) {
        FSysErrMsg = QString::fromLocal8Bit(e.what());
        code = CopyError::Write;
    } catch (...) {
        code = CopyError::Write;
    }
    // Whatever a step left behind: an incomplete destination never stays.
    ReleaseStreams();
    ReleaseTempDest(code != 0 && !IsWarning(code));
    // A paused copy does not end until it is resumed or cancelled.
    FToken.WaitWhilePaused();

    TCopyResult result;
    result.ErrorType = FRequest.Operation();
    result.Crc = FCrc;
    if (FRequest.Compress && UTotal > 0)
        result.Ratio =
            static_cast<int32_t>(std::nearbyint(static_cast<double>(CTotal) * 1000.0 / static_cast<double>(UTotal)));
    if (FSysError != 0 && FSysErrMsg.isEmpty())
        FSysErrMsg = SystemErrorText(FSysError);
    result.SysErrorMsg = FSysErrMsg;
    if (code != 0) {
        result.ErrorCode = code | result.ErrorType;
        if (code != CopyError::UserBreak)
            qCWarning(lcCopy) << "copy of" << SourceNameXL << "to" << DestNameXL << "failed with" << Qt::hex
                              << result.ErrorCode << Qt::dec << "system error" << FSysError << FSysErrMsg;
    }
    return result;
}

int TFileCopy::Execute()
{
    int code = 0;
    if (FRequest.ShellCopy.Has(scmCopy)) {
        code = ShellCopyFile();
        if (code == 0 && FRequest.Verify)
            code = VerifyCopy();
    } else if (FRequest.ZipCompress) {
        code = OpenStreams();
        if (code == 0)
            code = WriteZipFile(FRequest.Compress);
        if (code == 0)
            code = CompleteDest(false, FRequest.CopyAltStreams, FRequest.CopyAttr, FRequest.CopyTimeStamp,
                                FRequest.CopyPermissions, SourceFileData.FileAttr, SourceFileData.TimeStamps);
        else
            ReleaseStreams();
        if (code == 0 && FRequest.Verify)
            code = VerifyZipFile();
    } else if (FRequest.Compress) {
        code = GzipFile();
        if (code == 0 && FRequest.Verify)
            code = VerifyGzipFile();
    } else if (FCrypting != nullptr) {
        code = CopyEncrypted();
        if (code == 0 && FRequest.Verify)
            code = VerifyEncryptedFile();
    } else {
        code = PlainCopy();
        if (code == 0 && FRequest.Verify)
            code = VerifyCopy();
    }
    return CommitDest(code);
}

void TFileCopy::DoProgress(TFileAction Action, bool SpeedLimit, int64_t Count)
{
    if (FRequest.OnProgress)
        FRequest.OnProgress(Action, Count, SpeedLimit);
}

char* TFileCopy::Buffer()
{
    if (FBuffer.isEmpty())
        FBuffer.resize(static_cast<qsizetype>(FBufSize));
    return FBuffer.data();
}

TFileProgressEvent TFileCopy::ProgressHandler()
{
    return [this](TFileAction Action, int64_t Count, bool SpeedLimit) { DoProgress(Action, SpeedLimit, Count); };
}

TStatusEvent TFileCopy::BreakHandler()
{
    return [this] { return WaitAndCheckBreak(); };
}

bool TFileCopy::CheckSysError(int32_t Code)
{
    if (Code == 0)
        return false;
    // A plain system code is kept as the result code of that system error, which its text is found under.
    FSysError = (static_cast<uint32_t>(Code) & 0x07FF0000u) != 0 ? Code : HResult::FromWin32(Code);
    return true;
}

int TFileCopy::OpenStreams()
{
    // A file source is opened once; its size, times and attributes come from the open file.
    int sourceCode = 0;
    if (FRequest.StreamSource) {
        SrcSize = SourceFileData.FileSize;
        sSource = SourceFileData.StreamData.FileStream;
        if (sSource == nullptr || !sSource->isReadable()) {
            CheckSysError(WinError::InvalidHandle);
            return CopyError::Open;
        }
    } else {
        sourceCode = OpenSourceFile();
        if (sourceCode == CopyError::NotFound)
            return sourceCode;
    }
    if (FRequest.DestName.isEmpty() || FRequest.DestName.endsWith(u'/'))
        return CopyError::Create;
    // A copy under a temporary file's name would be taken for a killed copy's leftover and deleted.
    if (IsCopyTempName(QFileInfo(DestNameXL).fileName()))
        return CopyError::TempName;
    if (sourceCode != 0)
        return sourceCode;

    if (const int code = OpenDestFolder(); code != 0)
        return code;

    // The destination's name must be free or, with Overwrite, hold a file (or a link, which is replaced, never
    // followed) that the finished copy replaces.
    TEntryKind kind = TEntryKind::Missing;
    (void)FDestFolder->Kind(FDestFileName, kind);
    if (kind == TEntryKind::Directory) {
        CheckSysError(WinError::AccessDenied);
        return CopyError::Create;
    }
    if (kind != TEntryKind::Missing && !FRequest.Overwrite) {
        CheckSysError(WinError::FileExists);
        return CopyError::Create;
    }
    RemoveLeftoverCopyTemps(*FDestFolder);
    // Where the file system refuses an unnamed file (or fails to make one), the temporary name tells why.
    if (kind == TEntryKind::Missing &&
        TCopyDestination::CreateUnnamed(*FDestFolder, FDestFileName, FTempHandle, sDest) == 0) {
        FTempDestName = FileHandles::UnnamedFileName(FTempHandle);
        return 0;
    }
    int rc = WinError::AlreadyExists;
    QString name;
    while (rc == WinError::AlreadyExists) {
        name = NewCopyTempName();
        rc = TCopyDestination::Create(*FDestFolder, name, FTempHandle, sDest);
    }
    if (CheckSysError(rc))
        return CopyError::Create;
    FTempName = name;
    FTempDestName = FileHandles::UnnamedFileName(FTempHandle);
    return 0;
}

int TFileCopy::OpenDestFolder()
{
    QString path = FRequest.DestName;
    TOpenFolder::TPtr root = FRequest.DestRoot;
    if (root == nullptr) {
        // A full name: its folder is taken as the caller names it.
        const QFileInfo info(DestNameXL);
        if (const int rc = TOpenFolder::OpenRoot(info.path(), false, root); rc != WinError::Success) {
            CheckSysError(rc);
            FSysErrMsg = FolderErrorText(rc, info.path());
            return CopyError::Create;
        }
        path = info.fileName();
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    FDestFileName = path.sliced(slash + 1);
    // The folders below the root are made only now that the source is known to be copied.
    QString failed;
    const int rc =
        root->OpenPath(slash < 0 ? QString() : path.first(slash), true, FDestFolder, failed, FRequest.DestFolderAccess);
    if (rc != WinError::Success) {
        CheckSysError(rc);
        FSysErrMsg = FolderErrorText(rc, failed);
        return CopyError::Create;
    }
    return 0;
}

int TFileCopy::OpenSourceFile()
{
    try {
        auto source = std::make_shared<THandleStream>(SourceNameXL, fmOpenRead | fmShareDenyNone | fmRegularNoLink);
        // What was opened must be what the name leads to from the root without a link.
        if (!FRequest.SourceRoot.isEmpty()) {
            const int rc = FileHandles::CheckOpenedBelow(source->Handle(), FRequest.SourceRoot, SourceNameXL);
            if (CheckSysError(rc))
                return rc == WinError::StoppedOnSymlink ? CopyError::SourceLink : CopyError::Open;
        }
        TWin32FileAttributeData data;
        if (CheckSysError(QueryOpenFileData(source->Handle(), SourceNameXL, data)))
            return CopyError::Open;
        SourceFileData.Reset();
        SourceFileData.FullPath = SourceNameXL;
        SetFileData(SourceNameXL, data, SourceFileData);
        SrcSize = SourceFileData.FileSize;
        // The hint pays for itself only where the system's read-ahead has to grow.
        if (SrcSize >= SequentialHintSize)
            FileHandles::AdviseSequential(source->Handle());
        sSource = std::move(source);
        return 0;
    } catch (const EExtFileStreamError& e) {
        switch (e.ErrorCode()) {
        case WinError::FileNotFound:
        case WinError::PathNotFound:
            CheckSysError(WinError::FileNotFound);
            return CopyError::NotFound;
        case WinError::StoppedOnSymlink:
            FSysErrMsg = e.Message();
            return CopyError::SourceLink;
        case WinError::BadFileType:
            FSysErrMsg = e.Message();
            return CopyError::NotRegular;
        default:
            FSysErrMsg = e.Message();
            return CopyError::Open;
        }
    }
}

uint32_t TFileCopy::SourcePermissionBits()
{
    uint32_t bits = 0;
    const int handle = OpenFileHandle(sSource.get());
    if (handle >= 0 && FileHandles::CopyPermissionBits(handle, FTempHandle, bits) == WinError::Success)
        return bits;
    return FileHandles::DefaultPermissionBits();
}

void TFileCopy::ReleaseStreams()
{
    try {
        if (sSource != nullptr && !FRequest.StreamSource)
            sSource->close();
        sSource.reset();
        sDest.reset();
    } catch (...) {
        sDest.release();
    }
}

void TFileCopy::ReleaseTempDest(bool Delete)
{
    if (Delete && !FTempName.isEmpty())
        (void)FDestFolder->Remove(FTempName);
    FTempDestName.clear();
    FTempName.clear();
    FileHandles::Close(FTempHandle);
    FTempHandle = -1;
}

int TFileCopy::CommitDest(int Code)
{
    ReleaseStreams();
    if (FTempDestName.isEmpty())
        return Code;
    if (Code != 0 && !IsWarning(Code)) {
        ReleaseTempDest(true);
        return Code;
    }
    // The copy is named only in the folder that the names from the root still lead to: one that was swapped for
    // a link (or another folder) meanwhile keeps nothing of it.
    QString failed;
    int rc = FDestFolder->CheckInPlace(failed);
    if (rc != WinError::Success) {
        ReleaseTempDest(true);
        CheckSysError(rc);
        FSysErrMsg = FolderErrorText(rc, failed);
        return CopyError::Create;
    }
    rc = FTempName.isEmpty() ? LinkUnnamedDest() : FDestFolder->Rename(FTempName, FDestFileName, FRequest.Overwrite);
    // The lock goes only now: under its temporary name the file must not pass for a leftover.
    ReleaseTempDest(rc != 0);
    if (rc == 0)
        return Code;
    CheckSysError(rc);
    // Someone else created the destination while it was written.
    return rc == WinError::AlreadyExists ? CopyError::Create : CopyError::RenameTemp;
}

int TFileCopy::LinkUnnamedDest()
{
    const int rc = FDestFolder->LinkUnnamed(FTempHandle, FDestFileName);
    if (rc != WinError::AlreadyExists || !FRequest.Overwrite)
        return rc;
    // The destination was created while the copy was written: it is replaced in one step, as an existing one is,
    // from a temporary name that holds the lock.
    FileHandles::Lock(FTempHandle);
    QString name;
    int linked = WinError::AlreadyExists;
    while (linked == WinError::AlreadyExists) {
        name = NewCopyTempName();
        linked = FDestFolder->LinkUnnamed(FTempHandle, name);
    }
    if (linked != WinError::Success)
        return linked;
    FTempName = name;
    return FDestFolder->Rename(FTempName, FDestFileName, true);
}

int64_t TFileCopy::ReadBlock(int64_t Count, int& Code)
{
    const qint64 got = sSource->read(Buffer(), Count);
    if (got >= 0)
        return got;
    Code = CopyError::Read;
    if (const auto* handle = dynamic_cast<const THandleStream*>(sSource.get()); handle != nullptr)
        CheckSysError(handle->ErrorCode() != 0 ? handle->ErrorCode() : WinError::ReadFault);
    else
        FSysErrMsg = sSource->errorString();
    return -1;
}

int TFileCopy::PumpSource(int64_t Limit, TFileAction Action, bool SpeedLimit,
                          const std::function<void(const char* Data, int64_t Size)>& Sink)
{
    for (;;) {
        if (WaitAndCheckBreak())
            return CopyError::UserBreak;
        int code = 0;
        const int64_t got = ReadBlock(FBufSize, code);
        if (got < 0)
            return code;
        if (got == 0)
            return 0;
        UTotal += got;
        // A source that grew since its size was taken must not keep the copy going.
        if (UTotal > Limit)
            return CopyError::Read;
        DoProgress(Action, SpeedLimit, UTotal);
        FCrc = Crc32(FCrc, FBuffer.constData(), got);
        Sink(FBuffer.constData(), got);
        if (IsUserBreak())
            return CopyError::UserBreak;
    }
}

int TFileCopy::CopyData(QIODevice* Dest, bool SpeedLimit, int64_t Count)
{
    try {
        const int code =
            PumpSource(Count, Dest != nullptr ? acCopy : acPrepare, SpeedLimit, [Dest](const char* Data, int64_t Size) {
                if (Dest != nullptr)
                    WriteToDevice(Dest, Data, Size);
            });
        if (code != 0)
            return code;
    } catch (const EWriteFileStreamError& e) {
        FSysErrMsg = e.Message();
        return WriteFailure(e);
    }
    CTotal = UTotal;
    return UTotal == Count ? 0 : CopyError::Read;
}

int TFileCopy::CompressData(QIODevice* Dest, bool SpeedLimit)
{
    const qint64 start = Dest->pos();
    try {
        TZCompressionStream zip(Dest, FRequest.CompressionLevel, -15);
        const int code = PumpSource(SrcSize, acCompress, SpeedLimit, [&zip](const char* Data, int64_t Size) {
            zip.Write(Data, static_cast<int>(Size));
        });
        if (code != 0)
            return code;
        zip.Finish();
        CTotal = zip.OutputSize();
    } catch (const EWriteFileStreamError& e) {
        FSysErrMsg = e.Message();
        return WriteFailure(e);
    } catch (const EQvError& e) {
        FSysErrMsg = e.Message();
        return CopyError::Write;
    }
    // A file must have moved on by all that was written; a device that passes the data on (the cipher) has no
    // position.
    if (!Dest->isSequential() && Dest->pos() - start != CTotal)
        return CopyError::DiskFull;
    return 0;
}

int TFileCopy::DecompressData(QIODevice* Source, bool SpeedLimit, int64_t Length, int64_t Limit, uint32_t& Crc,
                              int64_t& Size)
{
    Crc = 0;
    Size = 0;
    try {
        TZDecompressionStream unzip(Source, Length, -15);
        for (;;) {
            // A byte more than the limit is a difference already: the rest is not inflated.
            if (Size > Limit)
                return CopyError::Verify;
            if (WaitAndCheckBreak())
                return CopyError::UserBreak;
            const int got = unzip.Read(Buffer(), static_cast<int>(std::min(FBufSize, Limit + 1 - Size)));
            if (got < 0) {
                CheckSysError(WinError::ReadFault);
                return CopyError::Read;
            }
            if (got == 0)
                break;
            Crc = Crc32(Crc, FBuffer.constData(), got);
            Size += got;
            DoProgress(acUnCompress, SpeedLimit, Size);
            if (IsUserBreak())
                return CopyError::UserBreak;
        }
    } catch (const EQvError& e) {
        FSysErrMsg = e.Message();
        return CopyError::Verify;
    }
    return 0;
}

int TFileCopy::OpenForVerify(const QString& Name, std::unique_ptr<QIODevice>& Stream)
{
    const unsigned long delay = FRequest.VerifyDelay * 1000 / 25;
    QString message;
    for (int attempt = 1; attempt <= VerifyAttempts; ++attempt) {
        try {
            auto stream = std::make_unique<THandleStream>(Name, fmOpenRead | fmShareDenyNone);
            FileHandles::AdviseSequential(stream->Handle());
            Stream = std::move(stream);
            return 0;
        } catch (const EQvError& e) {
            message = e.Message();
        }
        if (IsUserBreak())
            return CopyError::UserBreak;
        if (attempt < VerifyAttempts)
            QThread::msleep(delay);
    }
    FSysErrMsg = SafeFormat(QStringLiteral("%s (%dms)"), message, static_cast<int64_t>((VerifyAttempts - 1) * delay));
    return CopyError::OpenVerify;
}

int TFileCopy::CompleteDest(bool Storage, bool AltStreams, bool Attributes, bool TimeStamps, bool Permissions,
                            uint32_t Attr, const TFileTimestamps& Times)
{
    int code = 0;
    if (FRequest.Verify || FNoWriteCache) {
        if (const auto* handle = dynamic_cast<const THandleStream*>(sDest.get()); handle != nullptr) {
            if (CheckSysError(FileHandles::Flush(handle->Handle())))
                code = CopyError::Write;
        }
    }
    // Taken while the source is still open.
    const uint32_t permissions = SourcePermissionBits();
    ReleaseStreams();
    if (code != 0)
        return code;

    const QString& dest = FTempDestName;
    if (!FRequest.StreamSource) {
        if (AltStreams && CheckSysError(CopyAlternateStreams(SourceNameXL, dest)))
            code = CopyError::AltStreams;
        if (code == 0 && Storage) {
            TFileSummary summary;
            int32_t hr = ReadFileSummary(FRequest.SourceName, summary);
            if (hr == 0)
                hr = WriteFileSummary(dest, summary);
            if (hr != 0) {
                FSysError = hr;
                code = CopyError::Summary;
            }
        }
        if (code == 0 && Permissions && CheckSysError(CopyFilePermissions(SourceNameXL, dest)))
            code = CopyError::Permissions;
    }
    // The copy was created readable by its owner only and gets the source's permission bits after its data streams
    // and access list are written: never more readers than the data had, and no set-id bit. Where the file system
    // keeps no permissions of its own (FAT), its mount decides and the change is refused; no fault of the copy.
    (void)FileHandles::SetPermissionBits(FTempHandle, permissions);
    // The data is complete: a warning above still leaves the copy its times and attributes.
    if (TimeStamps &&
        CheckSysError(SetOpenFileTimestamps(FTempHandle, Times, FRequest.CheckTime, FRequest.CopyCreationTime)) &&
        code == 0)
        code = CopyError::SetTime;
    if (Attributes) {
        uint32_t wanted = Attr & 0xFFFF;
        if (FRequest.ResetArchive)
            wanted &= ~FileAttribute::Archive;
        // The destination is a file of our own making that has none of these attributes yet, reached through the
        // link of its open descriptor.
        if ((wanted & ~DerivedAttributes) != 0 &&
            CheckSysError(FileSetAttrXL(dest, wanted & ~DerivedAttributes, true)) && code == 0)
            code = CopyError::SetAttr;
    }
    return code;
}

int TFileCopy::CompleteDestFromSource(bool Storage, bool AltStreams, bool Permissions)
{
    return CompleteDest(Storage, AltStreams, FRequest.CopyAttr, FRequest.CopyTimeStamp, Permissions,
                        SourceFileData.FileAttr, SourceFileData.TimeStamps);
}

int TFileCopy::PlainCopy()
{
    int code = OpenStreams();
    if (code == 0) {
        DoProgress(acCopy, false, -SrcSize);
        const auto* dest = dynamic_cast<const THandleStream*>(sDest.get());
        // Without a verification nothing needs the CRC: a source with an open file behind it (a file, or a
        // device that keeps its files in one) is then copied inside the kernel, in chunks, so that a pause, a
        // cancel and the progress are seen between them and a source that stops answering shows in one call.
        int rc = WinError::NotSupported;
        if (!FRequest.Verify && dest != nullptr) {
            for (;;) {
                if (WaitAndCheckBreak()) {
                    code = CopyError::UserBreak;
                    break;
                }
                int64_t copied = 0;
                rc = CopyInKernel(sSource.get(), dest->Handle(), KernelCopyChunk, copied);
                if (rc != 0 || copied == 0)
                    break;
                UTotal += copied;
                if (UTotal > SrcSize)
                    break;
                DoProgress(acCopy, true, UTotal);
            }
            if (rc != 0 && rc != WinError::NotSupported) {
                CheckSysError(rc);
                code = rc == WinError::DiskFull ? CopyError::DiskFull : CopyError::Write;
            } else if (rc == 0 && code == 0 && UTotal != SrcSize) {
                code = CopyError::Read;
            }
            CTotal = UTotal;
        }
        // Where the kernel refuses, reading and writing go on from the same positions.
        if (rc == WinError::NotSupported && code == 0)
            code = CopyData(sDest.get(), true, SrcSize);
    }
    if (code == 0)
        code = CompleteDestFromSource(FRequest.CopyStorage, FRequest.CopyAltStreams, FRequest.CopyPermissions);
    else
        ReleaseStreams();
    return code;
}

int TFileCopy::ShellCopyFile()
{
    // The desktop's copy of one file: the data, and the last-write time that it always keeps. It asks nothing
    // and shows no window here, whether quiet or not.
    DoProgress(acCopy, false, -1);
    int code = OpenStreams();
    if (code == 0)
        code = CopyData(sDest.get(), true, SrcSize);
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    const bool allTimes = FRequest.CopyTimeStamp && FRequest.CopyCreationTime;
    code = CompleteDest(false, false, false, true, false, 0, SourceFileData.TimeStamps);
    if (!allTimes && code == CopyError::SetTime)
        code = 0;
    return code;
}

int TFileCopy::VerifyCopy()
{
    std::unique_ptr<QIODevice> stream;
    int code = OpenForVerify(FTempDestName, stream);
    if (code != 0)
        return code;
    DoProgress(acVerify, false, -UTotal);
    uint32_t crc = 0;
    int64_t total = 0;
    for (;;) {
        if (WaitAndCheckBreak())
            return CopyError::UserBreak;
        const qint64 got = stream->read(Buffer(), FBufSize);
        if (got < 0) {
            CheckSysError(static_cast<THandleStream*>(stream.get())->ErrorCode());
            return CopyError::Verify;
        }
        if (got == 0)
            break;
        crc = Crc32(crc, FBuffer.constData(), got);
        total += got;
        DoProgress(acVerify, true, total);
        if (IsUserBreak())
            return CopyError::UserBreak;
    }
    return crc == FCrc && total == UTotal ? 0 : CopyError::Verify;
}
