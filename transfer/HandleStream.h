#pragma once

// A file opened by name as a Qt device whose failures keep the suite's error code. The compression streams,
// the gzip and zip writers and the encryption work on QIODevice; when their destination is a THandleStream, a
// failed write is reported with the system's code (a full disk as 112) instead of a bare -1, so that the copy
// threads can tell "Low disk space" from other write errors.

#include "foundation/FileUtils.h"
#include "foundation/QvError.h"

#include <QIODevice>
#include <cstdint>

// A failed write to a destination file, with the suite's error code; the message is SystemErrorText of it.
class EWriteFileStreamError : public EQvError
{
public:
    explicit EWriteFileStreamError(int32_t ACode);
    int32_t ErrorCode() const noexcept { return FCode; }

private:
    int32_t FCode;
};

// Writes Count bytes to Dest. Raises EWriteFileStreamError: with the system's code when Dest is a THandleStream
// that knows it, 112 (disk full) when Dest took fewer bytes than given, else 29 (write fault).
void WriteToDevice(QIODevice* Dest, const char* Data, qint64 Count);

// A source stream whose data lies in an open file, so that a copy into another file can be made inside the
// kernel without passing through the program. A stream that wraps another one passes the call on
// (CopyInKernel) and can watch it as it watches its reads.
class TKernelCopySource
{
public:
    virtual ~TKernelCopySource() = default;
    // Copies up to Count bytes from the stream's position to the position of the open file Dest and moves both
    // on, as FileHandles::CopyRange: 0 with Copied set (0 at the end of the source), 50 (not supported) when
    // these two cannot be copied this way (the caller then reads and writes on from the same positions), else
    // the error code.
    virtual int CopyTo(int Dest, int64_t Count, int64_t& Copied) = 0;
    // The descriptor of the open file behind the stream (its permissions are the source's), -1 while there is none.
    virtual int FileHandle() const = 0;
};

// CopyTo of any source stream: a TKernelCopySource's own, the descriptor's of a QFileDevice whose reads are not
// buffered or that has not been read yet (a buffer would hold its position behind the descriptor's), else 50.
int CopyInKernel(QIODevice* Source, int Dest, int64_t Count, int64_t& Copied);

// The descriptor of the open file behind Stream: a TKernelCopySource's, an open QFileDevice's; -1 for any other
// device.
int OpenFileHandle(const QIODevice* Stream);

class THandleStream : public QIODevice, public TKernelCopySource
{
public:
    // Opens or creates AFileName as TExtFileStream does (raising EExtFileStreamError) and opens the device,
    // unbuffered, for what Mode allows: fmCreate, fmCreateNew and fmOpenReadWrite read and write, fmOpenWrite writes,
    // fmOpenRead reads.
    THandleStream(const QString& AFileName, uint16_t Mode, uint32_t Rights = 0);
    // The file AFileName, open for reading and writing as AHandle, which stays the caller's to close.
    THandleStream(int AHandle, const QString& AFileName);
    ~THandleStream() override;

    // The code of the last read, write or seek that failed; 0 while none failed.
    int ErrorCode() const { return FError; }
    const QString& FileName() const { return FFile.FileName(); }
    int Handle() const { return FFile.Handle(); }

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 size() const override;
    int CopyTo(int Dest, int64_t Count, int64_t& Copied) override;
    int FileHandle() const override { return Handle(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    TExtFileStream FFile;
    int FError = 0;
};
