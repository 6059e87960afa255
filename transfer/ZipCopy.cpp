// The zip branch of the copy routine: the source as the one entry of a zip file (transfer/ZipFormat.h), and
// the file read back for verification.

#include "transfer/FileCopy.h"

#include "platform/WinErrors.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipFormat.h"

int TFileCopy::WriteZipFile(bool Compress)
{
    TFileData entry = SourceFileData;
    entry.FileName = FRequest.Filename;
    // The size the data is checked against, also for a file source whose data was read before it was opened.
    entry.FileSize = SrcSize;
    const TZipDataWriter writeData = [this](QIODevice* Dest, bool Deflate, uint32_t& Crc, QString&) {
        DoProgress(Deflate ? acCompress : acCopy, false, -SrcSize);
        int code = Deflate ? CompressData(Dest, true) : CopyData(Dest, true, SrcSize);
        if (code == 0 && UTotal != SrcSize) {
            CheckSysError(WinError::HandleEof);
            code = CopyError::Read;
        }
        Crc = FCrc;
        return code;
    };
    return ::WriteZipFile(sDest.get(), entry, Compress, FCrypting, writeData, FSysErrMsg);
}

int TFileCopy::VerifyZipFile()
{
    std::unique_ptr<QIODevice> stream;
    const int code = OpenForVerify(FTempDestName, stream);
    if (code != 0)
        return code;
    return ::VerifyZipFile(stream.get(), FCrypting, ProgressHandler(), BreakHandler());
}
