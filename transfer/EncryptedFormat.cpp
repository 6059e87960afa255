#include "transfer/EncryptedFormat.h"

#include "foundation/ManualResetEvent.h"
#include "platform/WinErrors.h"
#include "transfer/FileData.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"
#include "transfer/XlFileUtils.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr char Magic[] = {'V', 'K', 'E'};
constexpr uint8_t FlagsBase = 0x42;
constexpr uint8_t FlagFullHeader = 0x01;
// Clears the key mode (bits 3-4) and the full-header bit of the flags byte.
constexpr uint8_t FlagsMask = 0xE6;
constexpr int ShortHeaderSize = 4;
constexpr int FullHeaderSize = 10;

// The code for a write to Dest that failed inside a routine that only says false: a full disk is reported as
// such, any other failure as a failed encryption.
int FailedWriteCode(QIODevice* Dest, QString& SysErrMsg)
{
    const auto* handle = dynamic_cast<const THandleStream*>(Dest);
    const int system = handle != nullptr ? handle->ErrorCode() : 0;
    if (system != 0)
        SysErrMsg = SystemErrorText(system);
    return system == WinError::DiskFull ? CopyError::DiskFull : CopyError::Encrypt;
}

int WriteBytes(QIODevice* Dest, const char* Data, qint64 Count, QString& SysErrMsg)
{
    try {
        WriteToDevice(Dest, Data, Count);
        return 0;
    } catch (const EWriteFileStreamError& e) {
        SysErrMsg = e.Message();
        return e.ErrorCode() == WinError::DiskFull ? CopyError::DiskFull : CopyError::Encrypt;
    }
}

// Reads until Count bytes are in or the source ends; a device may hand out less than asked at a time.
// The count read, or -1 on a read error.
qint64 ReadBlock(QIODevice* Source, char* Data, qint64 Count)
{
    qint64 done = 0;
    while (done < Count) {
        const qint64 got = Source->read(Data + done, Count - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QString ReadErrorText(QIODevice* Source)
{
    const auto* handle = dynamic_cast<const THandleStream*>(Source);
    return SystemErrorText(handle != nullptr && handle->ErrorCode() != 0 ? handle->ErrorCode() : WinError::ReadFault);
}

uint32_t HeaderTime(const TFileData& SourceData)
{
    if (!SourceData.TimeStamps.Valid)
        return 0;
    // A time outside what 32 unsigned bits of seconds hold keeps the nearest one instead of wrapping round to
    // an unrelated date.
    return static_cast<uint32_t>(
        std::clamp<int64_t>(FileTimeToUnixTime(SourceData.TimeStamps.LastWriteTime), 0, UINT32_MAX));
}

int EncryptData(QIODevice* Source, QIODevice* Dest, TEncryption& Crypt, const TEncryptedFileJob& Job, int64_t& Total,
                QString& SysErrMsg)
{
    if (!Crypt.WriteHeader(Dest))
        return FailedWriteCode(Dest, SysErrMsg);
    QByteArray buffer(static_cast<qsizetype>(Job.BufSize), '\0');
    for (;;) {
        if (Crypt.FEvent)
            Crypt.FEvent->WaitFor();
        const qint64 n = ReadBlock(Source, buffer.data(), buffer.size());
        if (n < 0) {
            SysErrMsg = ReadErrorText(Source);
            return CopyError::Read;
        }
        Total += n;
        if (Job.Progress)
            Job.Progress(acEncrypt, Total, true);
        if (!Crypt.EncryptBlock(buffer.data(), static_cast<uint32_t>(n)))
            return CopyError::Encrypt;
        if (const int rc = WriteBytes(Dest, buffer.constData(), n, SysErrMsg); rc != 0)
            return rc;
        if (Job.UserBreak && Job.UserBreak())
            return CopyError::UserBreak;
        // Only the end of the source leaves a block part-filled.
        if (n < buffer.size())
            break;
    }
    return Crypt.WriteTrailer(Dest) ? 0 : FailedWriteCode(Dest, SysErrMsg);
}

} // namespace

TEncryptingDevice::TEncryptingDevice(QIODevice* Dest, TCrypt* Crypt) : FDest(Dest), FCrypt(Crypt)
{
    open(WriteOnly | Unbuffered);
}

qint64 TEncryptingDevice::writeData(const char* Data, qint64 Size)
{
    // One buffer for the whole stream: the memory stays the same whatever the size of the file.
    if (FBuffer.size() < Size)
        FBuffer.resize(Size);
    std::memcpy(FBuffer.data(), Data, static_cast<size_t>(Size));
    if (!FCrypt->EncryptBlock(FBuffer.data(), static_cast<uint32_t>(Size))) {
        FError = WinError::WriteFault;
        return -1;
    }
    try {
        WriteToDevice(FDest, FBuffer.constData(), Size);
    } catch (const EWriteFileStreamError& e) {
        FError = e.ErrorCode();
        return -1;
    }
    return Size;
}

int WriteEncryptedStream(QIODevice* Dest, TEncryption& Crypt, const std::function<int(QIODevice* Cipher)>& WriteData,
                         QString& SysErrMsg)
{
    const auto writeError = [&SysErrMsg](int32_t Code) {
        SysErrMsg = SystemErrorText(Code);
        return Code == WinError::DiskFull ? CopyError::DiskFull : CopyError::Write;
    };
    try {
        if (!Crypt.WriteHeader(Dest))
            return CopyError::Encrypt;
        TEncryptingDevice cipher(Dest, &Crypt);
        int rc = 0;
        try {
            rc = WriteData(&cipher);
        } catch (const EWriteFileStreamError&) {
            rc = CopyError::Write;
        }
        // The writer saw only a failed write to the cipher: the destination's code tells what happened.
        if (cipher.ErrorCode() != 0)
            return writeError(cipher.ErrorCode());
        if (rc != 0)
            return rc;
        return Crypt.WriteTrailer(Dest) ? 0 : CopyError::Encrypt;
    } catch (const EWriteFileStreamError& e) {
        return writeError(e.ErrorCode());
    }
}

int WriteEncryptedFileHeader(QIODevice* Dest, int KeyMode, const TFileData& SourceData, QString& SysErrMsg)
{
    char header[FullHeaderSize];
    std::copy(std::begin(Magic), std::end(Magic), header);
    header[3] = static_cast<char>(FlagsBase | FlagFullHeader | (KeyMode & 3) << 3);
    qToLittleEndian(HeaderTime(SourceData), header + 4);
    qToLittleEndian(static_cast<uint16_t>(SourceData.FileAttr), header + 8);
    return WriteBytes(Dest, header, FullHeaderSize, SysErrMsg);
}

int WriteEncryptedFile(QIODevice* Source, int64_t SourceSize, const TFileData& SourceData, QIODevice* Dest,
                       TEncryption& Crypt, const TEncryptedFileJob& Job, int64_t& Total, QString& SysErrMsg)
{
    Total = 0;
    // A block of no size would never see the end of the source.
    if (Job.BufSize == 0)
        return CopyError::Encrypt;
    if (Job.Progress)
        Job.Progress(acEncrypt, -SourceSize, false);
    if (const int rc = WriteEncryptedFileHeader(Dest, Crypt.KeyMode(), SourceData, SysErrMsg); rc != 0)
        return rc;
    if (const int rc = EncryptData(Source, Dest, Crypt, Job, Total, SysErrMsg); rc != 0)
        return rc;
    return Total == SourceSize ? 0 : CopyError::Read;
}

bool ReadEncryptedFileHeader(QIODevice* Source, TEncryptedFileHeader& Header)
{
    Header = TEncryptedFileHeader();
    const qint64 start = Source->pos();
    char bytes[FullHeaderSize];
    if (ReadBlock(Source, bytes, ShortHeaderSize) != ShortHeaderSize)
        return false;
    const auto flags = static_cast<uint8_t>(bytes[3]);
    if (!std::equal(std::begin(Magic), std::end(Magic), bytes) || (flags & FlagsMask) != FlagsBase)
        return Source->seek(start);
    Header.KeyMode = (flags >> 3) & 3;
    Header.Size = ShortHeaderSize;
    if ((flags & FlagFullHeader) != 0) {
        if (ReadBlock(Source, bytes + ShortHeaderSize, FullHeaderSize - ShortHeaderSize) !=
            FullHeaderSize - ShortHeaderSize)
            return false;
        Header.Size = FullHeaderSize;
        Header.UnixTime = qFromLittleEndian<uint32_t>(bytes + 4);
        Header.Attributes = qFromLittleEndian<uint16_t>(bytes + 8);
    }
    return true;
}

int VerifyEncryptedFile(QIODevice* Source, TEncryption& Crypt, const TEncryptedFileJob& Job)
{
    if (Job.Progress)
        Job.Progress(acVerify, -(Source->size() - Source->pos()), false);
    TEncryptedFileHeader header;
    if (!ReadEncryptedFileHeader(Source, header))
        return CopyError::ReadHeader;
    if (header.KeyMode != 0)
        Crypt.SetKeyMode(header.KeyMode);
    switch (Crypt.DecryptStreamEx(Source, nullptr, Source->size() - Source->pos(), true, Job.UserBreak)) {
    case orOk:
        return 0;
    case orUserBreak:
        return CopyError::UserBreak;
    default:
        return CopyError::Verify;
    }
}
