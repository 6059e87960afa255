/*
 * Gives an open file a Qt device interface that keeps the error code of a failed read, write or
 * seek, and offers functions that work on any Qt device but make use of such a file when they meet
 * one. Reads and writes go straight to the file object without Qt's buffer. WriteToDevice turns a
 * refused or short write into an exception and takes the reason from the stream. CopyInKernel and
 * OpenFileHandle look for the kernel copy interface first and for a plain Qt file second.
 */
#include "transfer/HandleStream.h"

#include "platform/FileHandles.h"
#include "platform/WinErrors.h"
#include "transfer/FileErrors.h"

#include <QFileDevice>

#include <algorithm>
#include <climits>

EWriteFileStreamError::EWriteFileStreamError(int32_t ACode) : EQvError(SystemErrorText(ACode)), FCode(ACode) {}

THandleStream::THandleStream(const QString& AFileName, uint16_t Mode, uint32_t Rights) : FFile(AFileName, Mode, Rights)
{
    OpenMode mode = ReadWrite;
    // A create mode keeps ReadWrite, and its low bits are not looked at; otherwise the low two
    // bits choose the direction.
    if ((Mode & 0xFF00) != fmCreate && (Mode & 0xFF00) != fmCreateNew)
        mode = (Mode & 3) == fmOpenWrite ? WriteOnly : (Mode & 3) == fmOpenReadWrite ? ReadWrite : ReadOnly;
    QIODevice::open(mode | Unbuffered);
}

THandleStream::THandleStream(int AHandle, const QString& AFileName) : FFile(AHandle, AFileName)
{
    QIODevice::open(ReadWrite | Unbuffered);
}

THandleStream::~THandleStream() = default;

bool THandleStream::seek(qint64 pos)
{
    int64_t newPos = 0;
    // The file moves first. If that fails, Qt's own position stays where it was and the two still
    // agree.
    if (const int rc = FFile.Seek(pos, 0, newPos); rc != 0) {
        FError = rc;
        return false;
    }
    return QIODevice::seek(pos);
}

qint64 THandleStream::size() const
{
    return FFile.Size();
}

int THandleStream::CopyTo(int Dest, int64_t Count, int64_t& Copied)
{
    return FileHandles::CopyRange(Handle(), Dest, Count, Copied);
}

qint64 THandleStream::readData(char* data, qint64 maxSize)
{
    int count = 0;
    // The file counts in int, so a larger request is cut to INT_MAX and the caller sees a short
    // read.
    if (const int rc = FFile.Read(data, static_cast<int>(std::min<qint64>(maxSize, INT_MAX)), count); rc != 0) {
        FError = rc;
        return -1;
    }
    return count;
}

qint64 THandleStream::writeData(const char* data, qint64 maxSize)
{
    int count = 0;
    if (const int rc = FFile.Write(data, static_cast<int>(std::min<qint64>(maxSize, INT_MAX)), count); rc != 0) {
        // WriteToDevice sees just the -1 and asks ErrorCode for this value.
        FError = rc;
        return -1;
    }
    return count;
}

void WriteToDevice(QIODevice* Dest, const char* Data, qint64 Count)
{
    const qint64 written = Dest->write(Data, Count);
    if (written == Count)
        return;
    // Only a handle stream knows why; a device that takes fewer bytes than given is full.
    const auto* handle = dynamic_cast<const THandleStream*>(Dest);
    if (written >= 0)
        throw EWriteFileStreamError(WinError::DiskFull);
    throw EWriteFileStreamError(handle != nullptr && handle->ErrorCode() != 0 ? handle->ErrorCode()
                                                                              : WinError::WriteFault);
}

int CopyInKernel(QIODevice* Source, int Dest, int64_t Count, int64_t& Copied)
{
    // Set first, so that the not-supported result also reports zero bytes copied.
    Copied = 0;
    if (auto* source = dynamic_cast<TKernelCopySource*>(Source); source != nullptr)
        return source->CopyTo(Dest, Count, Copied);
    if (const auto* file = dynamic_cast<const QFileDevice*>(Source);
        file != nullptr && file->handle() >= 0 &&
        (file->openMode().testFlag(QIODevice::Unbuffered) || file->pos() == 0))
        return FileHandles::CopyRange(file->handle(), Dest, Count, Copied);
    return WinError::NotSupported;
}

int OpenFileHandle(const QIODevice* Stream)
{
    if (const auto* source = dynamic_cast<const TKernelCopySource*>(Stream); source != nullptr)
        return source->FileHandle();
    if (const auto* file = dynamic_cast<const QFileDevice*>(Stream); file != nullptr)
        return file->handle();
    return -1;
}
