// The gzip branch of the copy routine: the source packed into one gzip member (transfer/GzipFormat.h) and
// the member read back for verification.

#include "transfer/FileCopy.h"

#include "crypto/AesLib.h"
#include "platform/WinErrors.h"
#include "transfer/EncryptedFormat.h"
#include "transfer/FileErrors.h"
#include "transfer/GzipFormat.h"
#include "transfer/HandleStream.h"
#include "transfer/XlFileUtils.h"

#include <QtEndian>

#include <algorithm>

namespace {

// The flag of a member whose data is encrypted.
constexpr uint8_t GzipEncrypted = 0x20;

// MTIME holds 32 bits of seconds since 1970; a time outside them (before 1970, or a device object without a
// date) is stored as 0, "no time".
int64_t GzipTime(const TFileTimestamps& Times)
{
    if (!Times.Valid)
        return 0;
    const int64_t seconds = FileTimeToUnixTime(Times.LastWriteTime);
    return seconds < 0 || seconds > 0xFFFFFFFFLL ? 0 : seconds;
}

} // namespace

int TFileCopy::GzipFile()
{
    int code = OpenStreams();
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    const int64_t memberStart = sDest->pos();
    code = WriteGzipHeader(sDest.get(), FRequest.Filename, GzipTime(SourceFileData.TimeStamps),
                           FCrypting != nullptr ? FCrypting->KeyMode() : 0, FSysErrMsg);
    const int64_t start = sDest->pos();
    if (code == 0) {
        DoProgress(acCompress, false, -SrcSize);
        // The deflate data goes through the cipher as it comes: the plain data is never staged anywhere.
        if (FCrypting == nullptr) {
            code = CompressData(sDest.get(), true);
        } else {
            code = WriteEncryptedStream(
                sDest.get(), *FCrypting, [this](QIODevice* Cipher) { return CompressData(Cipher, false); }, FSysErrMsg);
        }
    }
    if (code == 0 && UTotal != SrcSize) {
        CheckSysError(WinError::HandleEof);
        code = CopyError::Read;
    }
    // An encrypted member keeps no CRC of its data: the authentication code protects it.
    if (code == 0) {
        code = PatchGzipSizes(sDest.get(), memberStart, FCrypting != nullptr ? 0 : FCrc, sDest->pos() - start, UTotal,
                              FSysErrMsg);
    }
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    return CompleteDestFromSource(FRequest.CopyStorage, FRequest.CopyAltStreams, FRequest.CopyPermissions);
}

int TFileCopy::VerifyGzipFile()
{
    std::unique_ptr<QIODevice> stream;
    int code = OpenForVerify(FTempDestName, stream);
    if (code != 0)
        return code;
    TGzipHeader header;
    code = ReadGzipHeader(stream.get(), header);
    if (code != 0)
        return code;
    if ((header.Flags & GzipEncrypted) != 0) {
        // Password verifier and authentication code stand for the data; the sizes must be those written.
        if (FCrypting == nullptr || header.UncompressedSize != UTotal)
            return CopyError::Verify;
        DoProgress(acVerify, false, -header.CompressedSize);
        if (header.KeyMode != 0)
            FCrypting->SetKeyMode(header.KeyMode);
        switch (FCrypting->DecryptStreamEx(stream.get(), nullptr, header.CompressedSize, true, BreakHandler())) {
        case orOk:
            return 0;
        case orUserBreak:
            return CopyError::UserBreak;
        case orError:
            break;
        }
        return CopyError::Verify;
    }
    DoProgress(acVerify, false, -header.UncompressedSize);
    const int64_t length = stream->size() - header.DataStart - 8;
    uint32_t crc = 0;
    int64_t size = 0;
    code = DecompressData(stream.get(), false, length, header.UncompressedSize, crc, size);
    if (code == CopyError::Read)
        code = CopyError::Verify;
    if (code != 0)
        return code;
    // The data must match what was read from the source, and so must the trailer and the sizes written for it.
    char trailer[8];
    if (!stream->seek(stream->size() - 8) || stream->read(trailer, 8) != 8)
        return CopyError::Verify;
    const bool same = crc == FCrc && size == UTotal && qFromLittleEndian<uint32_t>(trailer) == crc &&
                      qFromLittleEndian<uint32_t>(trailer + 4) == static_cast<uint32_t>(size) &&
                      header.UncompressedSize == size;
    return same ? 0 : CopyError::Verify;
}
