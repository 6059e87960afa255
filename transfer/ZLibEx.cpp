/*
 * Compresses data to a Qt device and decompresses data from one through zlib, one buffer at a
 * time. The compressor sends its buffer on whenever it is full, and Finish must be called at the
 * end to write the rest, because the destructor only frees zlib's state. The decompressor refills
 * its buffer from the source within an allowed length and moves forward by reading and dropping
 * data. Both remember where they left the device and return there before working, so a device that
 * can seek may be moved by others between calls.
 */
#include "transfer/ZLibEx.h"

#include "foundation/Translate.h"
#include "platform/WinErrors.h"
#include "transfer/HandleStream.h"

#include <algorithm>

namespace {

constexpr int SkipPiece = 8192;

int ZLevel(TZCompressionLevel Level)
{
    switch (Level) {
    case zcNone:
        return Z_NO_COMPRESSION;
    case zcFastest:
        return Z_BEST_SPEED;
    case zcMax:
        return Z_BEST_COMPRESSION;
    case zcDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// zlib's own message for a result code, or the message it left in the stream.
QString ZMessage(const z_stream& Stream, int Code)
{
    return QString::fromLatin1(Stream.msg != nullptr ? Stream.msg : zError(Code));
}

QString InvalidOperation()
{
    return Tr("Invalid ZStream operation!");
}

} // namespace

// The device's present position counts as the start, so the data may begin in the middle of a
// file; a restart of the decompressor returns to it.
TCustomZStream::TCustomZStream(QIODevice* AStream)
    : FStream(AStream), FStreamStartPos(AStream->pos()), FStreamPos(FStreamStartPos), FBuffer(BufferSize, '\0')
{
}

void TCustomZStream::RestorePosition()
{
    // A sequential device cannot be moved back, so it is used from wherever it stands.
    if (!FStream->isSequential() && FStream->pos() != FStreamPos)
        FStream->seek(FStreamPos);
}

TZCompressionStream::TZCompressionStream(QIODevice* Dest, TZCompressionLevel CompressionLevel, int WindowBits)
    : TCustomZStream(Dest)
{
    const int rc = deflateInit2(&FZStream, ZLevel(CompressionLevel), Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc < 0)
        throw EZCompressionError(ZMessage(FZStream, rc));
    FZStream.next_out = reinterpret_cast<Bytef*>(FBuffer.data());
    FZStream.avail_out = BufferSize;
}

TZCompressionStream::~TZCompressionStream()
{
    deflateEnd(&FZStream);
}

void TZCompressionStream::WriteOutput(int Count)
{
    if (Count > 0) {
        WriteToDevice(FStream, FBuffer.constData(), Count);
        // Recorded only after the whole piece was taken; a failed write raises before this and
        // leaves the old position.
        FStreamPos = FStream->pos();
    }
    FZStream.next_out = reinterpret_cast<Bytef*>(FBuffer.data());
    FZStream.avail_out = BufferSize;
}

int TZCompressionStream::Write(const void* Buffer, int Count)
{
    if (FFinished)
        throw EZCompressionError(InvalidOperation());
    if (Count <= 0)
        return 0;
    // zlib's input pointer is not const, but deflate only reads through it.
    FZStream.next_in = static_cast<Bytef*>(const_cast<void*>(Buffer));
    FZStream.avail_in = static_cast<uInt>(Count);
    RestorePosition();
    // Ends when zlib has taken all input, not when all output is written: some may wait in zlib or
    // in the buffer for a later Write or Finish.
    while (FZStream.avail_in > 0) {
        const int rc = deflate(&FZStream, Z_NO_FLUSH);
        if (rc < 0 && rc != Z_BUF_ERROR)
            throw EZCompressionError(ZMessage(FZStream, rc));
        // Emptied as soon as it is full, so the next deflate call has room to work.
        if (FZStream.avail_out == 0)
            WriteOutput(BufferSize);
    }
    FZStream.next_in = nullptr;
    return Count;
}

void TZCompressionStream::Finish()
{
    if (FFinished)
        return;
    // Set before the work, so that after a failure a second Finish does nothing and a further
    // Write raises.
    FFinished = true;
    FZStream.avail_in = 0;
    RestorePosition();
    for (;;) {
        const int rc = deflate(&FZStream, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
        // A buffer error with a full buffer only means that more room is needed. With room left
        // zlib could not go on at all, and repeating the call would never end.
        if (rc < 0 && (rc != Z_BUF_ERROR || FZStream.avail_out != 0))
            throw EZCompressionError(ZMessage(FZStream, rc));
        WriteOutput(BufferSize - static_cast<int>(FZStream.avail_out));
    }
    // The last piece usually fills only part of the buffer; with nothing in it, WriteOutput writes
    // nothing.
    WriteOutput(BufferSize - static_cast<int>(FZStream.avail_out));
}

int TZCompressionStream::Read(void*, int)
{
    throw EZCompressionError(InvalidOperation());
}

int64_t TZCompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Only asking for the position is possible; it is the number of uncompressed bytes taken so
    // far.
    if (Offset != 0 || Origin != soCurrent)
        throw EZCompressionError(InvalidOperation());
    return static_cast<int64_t>(FZStream.total_in);
}

double TZCompressionStream::CompressionRate() const
{
    // Avoids a division by zero before the first input. 1000 bytes in and 250 out give 75; output
    // larger than the input gives a negative rate.
    if (FZStream.total_in == 0)
        return 0;
    return (1.0 - static_cast<double>(FZStream.total_out) / static_cast<double>(FZStream.total_in)) * 100.0;
}

TZDecompressionStream::TZDecompressionStream(QIODevice* Source, int64_t ALength, int WindowBits)
    : TCustomZStream(Source)
{
    // Without a length everything after the present position may be read.
    FLength = ALength > 0 ? ALength : std::max<int64_t>(Source->size() - FStreamStartPos, 0);
    // FLength keeps the full allowance for a restart, while SLength counts down what may still be
    // read.
    SLength = FLength;
    const int rc = inflateInit2(&FZStream, WindowBits);
    if (rc < 0 && rc != Z_BUF_ERROR)
        throw EZDecompressionError(ZMessage(FZStream, rc));
}

TZDecompressionStream::~TZDecompressionStream()
{
    inflateEnd(&FZStream);
}

int TZDecompressionStream::Read(void* Buffer, int Count)
{
    if (Count <= 0 || FEnded)
        return 0;
    FZStream.next_out = static_cast<Bytef*>(Buffer);
    FZStream.avail_out = static_cast<uInt>(Count);
    RestorePosition();
    while (FZStream.avail_out > 0) {
        bool inputEnded = false;
        if (FZStream.avail_in == 0) {
            // Only a read of nothing ends the input: a short read may be followed by more data.
            const qint64 wanted = std::min<int64_t>(BufferSize, SLength);
            const qint64 got = wanted > 0 ? FStream->read(FBuffer.data(), wanted) : 0;
            if (got < 0)
                return -1;
            inputEnded = got == 0;
            if (!inputEnded) {
                SLength -= got;
                FStreamPos = FStream->pos();
                FZStream.next_in = reinterpret_cast<Bytef*>(FBuffer.data());
                FZStream.avail_in = static_cast<uInt>(got);
            }
        }
        // zlib may hold output of input it has already taken (a long match that did not fit the last call's
        // buffer): without more input it still has to be asked for that before the data counts as ended.
        const uInt roomBefore = FZStream.avail_out;
        const int rc = inflate(&FZStream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            FEnded = true;
            if (FZStream.avail_in > 0 && !FStream->isSequential()) {
                // Leave the source right after the deflate data (at the gzip trailer, say).
                FStream->seek(FStream->pos() - FZStream.avail_in);
                // If 4096 bytes were read from position 0 and 8 are unused, the source goes back
                // to 4088 and SLength regains those 8.
                FStreamPos = FStream->pos();
                SLength += FZStream.avail_in;
                FZStream.avail_in = 0;
            }
            break;
        }
        // There is no way here to supply a preset dictionary, so data that asks for one is
        // reported as damaged.
        if (rc == Z_NEED_DICT)
            throw EZDecompressionError(ZMessage(FZStream, Z_DATA_ERROR));
        if (rc < 0 && rc != Z_BUF_ERROR)
            throw EZDecompressionError(ZMessage(FZStream, rc));
        // After the input has ended, each further pass must produce output or the loop stops.
        // Truncated data therefore gives a short count, not an exception.
        if (inputEnded && FZStream.avail_out == roomBefore)
            break;
    }
    const int produced = Count - static_cast<int>(FZStream.avail_out);
    // This running total is the position in the uncompressed data that Seek works from.
    FProduced += produced;
    return produced;
}

int TZDecompressionStream::Write(const void*, int)
{
    throw EZDecompressionError(InvalidOperation());
}

void TZDecompressionStream::Skip(int64_t Count)
{
    char piece[SkipPiece];
    while (Count > 0) {
        const int got = Read(piece, static_cast<int>(std::min<int64_t>(Count, SkipPiece)));
        // The end of the data or a failed read stops the skip without an error; the position
        // returned by Seek shows how far it came.
        if (got <= 0)
            break;
        Count -= got;
    }
}

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (Origin == soBeginning && Offset == 0) {
        // A restart: the allowed length counts from the start again.
        inflateReset(&FZStream);
        // Input left from the old position must go, or inflate would take it for the start of the
        // data.
        FZStream.avail_in = 0;
        FStream->seek(FStreamStartPos);
        FStreamPos = FStreamStartPos;
        SLength = FLength;
        FProduced = 0;
        FEnded = false;
    } else if (Origin == soEnd && Offset == 0) {
        // The uncompressed size is not known beforehand, so the end is found by reading until
        // nothing more comes.
        Skip(INT64_MAX);
    } else if (Origin == soCurrent && Offset >= 0) {
        Skip(Offset);
    } else if (Origin == soBeginning && Offset >= FProduced) {
        // With 100 bytes produced, offset 250 skips 150. Going back is possible only to 0, by the
        // restart above.
        Skip(Offset - FProduced);
    } else {
        throw EZDecompressionError(InvalidOperation());
    }
    return FProduced;
}
