#pragma once

// Compression streams over zlib. The copy threads write the data of gzip members and zip entries through a
// TZCompressionStream with raw deflate (window bits -15) into the destination, and their verification reads it
// back through a TZDecompressionStream bounded to the member's compressed size, so that the gzip trailer or the
// next zip record can be read right after it.
//
// The compressor writes its output in whole 64 KiB pieces. Its Finish writes the rest and must be called: a
// failure of that last write is raised there (the destructor never writes and never throws), so a truncated
// member on a full disk cannot pass as complete. When the destination is a THandleStream, a failed write raises
// EWriteFileStreamError with the system's code (112 on a full disk).

#include "foundation/QvError.h"

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <zlib.h>

enum TZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class EZLibError : public EQvError
{
public:
    using EQvError::EQvError;
};

class EZCompressionError : public EZLibError
{
public:
    using EZLibError::EZLibError;
};

class EZDecompressionError : public EZLibError
{
public:
    using EZLibError::EZLibError;
};

// What both streams share: the stream worked on, its position at creation and after this object's last access
// (another user of the stream may move it in between), zlib's state and the 64 KiB buffer.
class TCustomZStream
{
public:
    virtual ~TCustomZStream() = default;
    TCustomZStream(const TCustomZStream&) = delete;
    TCustomZStream& operator=(const TCustomZStream&) = delete;

protected:
    explicit TCustomZStream(QIODevice* AStream);
    // Moves the stream back to where this object left it.
    void RestorePosition();

    static constexpr int BufferSize = 65536;

    QIODevice* FStream;
    int64_t FStreamStartPos;
    int64_t FStreamPos;
    z_stream FZStream{};
    QByteArray FBuffer;
};

class TZCompressionStream : public TCustomZStream
{
public:
    // Deflate with method 8, memory level 8 and the default strategy into Dest; WindowBits 15 writes the zlib
    // format, -15 raw deflate data. Raises EZCompressionError when zlib refuses the set-up.
    explicit TZCompressionStream(QIODevice* Dest, TZCompressionLevel CompressionLevel = zcDefault, int WindowBits = 15);
    // Releases zlib's state; writes nothing (see Finish).
    ~TZCompressionStream() override;

    // Compresses Count bytes; returns Count. Raises EZCompressionError or EWriteFileStreamError, and
    // EZCompressionError "Invalid ZStream operation!" after Finish.
    int Write(const void* Buffer, int Count);
    // Ends the deflate data and writes all output that is left. Raises as Write; a second call does nothing.
    void Finish();

    // Reading is not possible: raises EZCompressionError "Invalid ZStream operation!".
    int Read(void* Buffer, int Count);
    // Only Seek(0, soCurrent) is allowed and gives the number of bytes compressed so far; anything else
    // raises "Invalid ZStream operation!".
    int64_t Seek(int64_t Offset, TSeekOrigin Origin);
    // The bytes of compressed data produced so far; after Finish, all of them were written.
    int64_t OutputSize() const { return static_cast<int64_t>(FZStream.total_out); }
    // (1 - bytes out / bytes in) * 100; 0 before any input.
    double CompressionRate() const;

private:
    void WriteOutput(int Count);

    bool FFinished = false;
};

class TZDecompressionStream : public TCustomZStream
{
public:
    // Inflates from Source, reading at most ALength compressed bytes from its present position (all that
    // follows when ALength <= 0). WindowBits 15 reads the zlib format, -15 raw deflate data. Raises
    // EZDecompressionError when zlib refuses the set-up.
    explicit TZDecompressionStream(QIODevice* Source, int64_t ALength = 0, int WindowBits = 15);
    ~TZDecompressionStream() override;

    // Up to Count bytes of decompressed data. Fewer at the end of the deflate data or when the source (or the
    // allowed length) ends first, 0 after the end; -1 when a read of the source fails. At the end of the deflate
    // data the source is moved back to the first byte after it. Raises EZDecompressionError on damaged data.
    int Read(void* Buffer, int Count);
    // Writing is not possible: raises EZDecompressionError "Invalid ZStream operation!".
    int Write(const void* Buffer, int Count);
    // Seek(0, soBeginning) starts decoding again from the start; Seek(0, soEnd) decodes to the end; a forward
    // move (from the current position, or from the beginning beyond the bytes produced so far) decodes and
    // drops that many bytes. Anything else raises "Invalid ZStream operation!". Returns the number of bytes
    // produced so far.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin);

private:
    // Decodes and drops up to Count bytes; stops early at the end of the data.
    void Skip(int64_t Count);

    int64_t FLength; // the compressed bytes allowed in all
    int64_t SLength; // the compressed bytes still allowed
    int64_t FProduced = 0;
    bool FEnded = false;
};
