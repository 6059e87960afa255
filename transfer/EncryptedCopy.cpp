// The encryption branch of the copy routine: the source as an encrypted copy (transfer/EncryptedFormat.h),
// and the copy checked against its password verifier and authentication code.

#include "transfer/FileCopy.h"

#include "transfer/EncryptedFormat.h"

int TFileCopy::CopyEncrypted()
{
    int code = OpenStreams();
    if (code == 0) {
        const TEncryptedFileJob job{ProgressHandler(), BreakHandler(), static_cast<uint32_t>(FBufSize)};
        code = WriteEncryptedFile(sSource.get(), SrcSize, SourceFileData, sDest.get(), *FCrypting, job, UTotal,
                                  FSysErrMsg);
    }
    if (code != 0) {
        ReleaseStreams();
        return code;
    }
    return CompleteDestFromSource(FRequest.CopyStorage, FRequest.CopyAltStreams, FRequest.CopyPermissions);
}

int TFileCopy::VerifyEncryptedFile()
{
    std::unique_ptr<QIODevice> stream;
    const int code = OpenForVerify(FTempDestName, stream);
    if (code != 0)
        return code;
    const TEncryptedFileJob job{ProgressHandler(), BreakHandler(), static_cast<uint32_t>(FBufSize)};
    return ::VerifyEncryptedFile(stream.get(), *FCrypting, job);
}
