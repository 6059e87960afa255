#include "transfer/ZLibEx.h"

#include "platform/WinErrors.h"
#include "transfer/HandleStream.h"

#include <QBuffer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <zlib.h>

namespace {

// Data that deflate cannot shrink much (a simple pseudo-random sequence) or shrinks a lot (a short pattern).
QByteArray Noise(int size, uint32_t seed = 1)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = static_cast<char>(seed >> 16);
    }
    return data;
}

QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + i % 7);
    return data;
}

// Compresses Data in pieces of Piece bytes into a buffer.
QByteArray Compress(const QByteArray& data, int windowBits, int piece = 10000)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TZCompressionStream stream(&out, zcDefault, windowBits);
    for (qsizetype pos = 0; pos < data.size(); pos += piece)
        EXPECT_EQ(stream.Write(data.constData() + pos, static_cast<int>(std::min<qsizetype>(piece, data.size() - pos))),
                  std::min<qsizetype>(piece, data.size() - pos));
    stream.Finish();
    return out.data();
}

// zlib's own one-call inflate of the zlib format: a reader independent of the streams under test.
QByteArray Uncompress(const QByteArray& packed, qsizetype expectedSize)
{
    QByteArray data(expectedSize + 1, '\0');
    uLongf size = static_cast<uLongf>(data.size());
    const int rc = uncompress(reinterpret_cast<Bytef*>(data.data()), &size,
                              reinterpret_cast<const Bytef*>(packed.constData()), static_cast<uLong>(packed.size()));
    EXPECT_EQ(rc, Z_OK);
    data.resize(static_cast<qsizetype>(size));
    return data;
}

QByteArray ReadAll(TZDecompressionStream& stream, int piece = 30000)
{
    QByteArray result;
    QByteArray buffer(piece, '\0');
    for (;;) {
        const int got = stream.Read(buffer.data(), piece);
        EXPECT_GE(got, 0);
        if (got <= 0)
            break;
        result.append(buffer.constData(), got);
    }
    return result;
}

TEST(ZLibExTest, CompressedDataReadsBackWithZlibAndTheDecompressor)
{
    for (const int size : {0, 1, 65535, 65536, 65537, 300000}) {
        const QByteArray data = Noise(size);
        // The zlib format, checked by zlib's own reader.
        EXPECT_EQ(Uncompress(Compress(data, 15), size), data) << size;
        // Raw deflate, read in pieces that do not match the writer's.
        QBuffer in;
        in.setData(Compress(data, -15, 7777));
        in.open(QIODevice::ReadOnly);
        TZDecompressionStream stream(&in, 0, -15);
        EXPECT_EQ(ReadAll(stream, 4099), data) << size;
    }
}

TEST(ZLibExTest, FinishWithoutInputWritesAnEmptyStream)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        TZCompressionStream stream(&out);
        EXPECT_EQ(stream.CompressionRate(), 0);
        stream.Finish();
        stream.Finish(); // a second finish writes nothing more
    }
    EXPECT_FALSE(out.data().isEmpty());
    EXPECT_EQ(Uncompress(out.data(), 0), QByteArray());

    // A stream that is only destroyed writes nothing: finishing is the caller's explicit step.
    QBuffer unfinished;
    unfinished.open(QIODevice::WriteOnly);
    {
        TZCompressionStream stream(&unfinished);
        stream.Write("abc", 3);
    }
    EXPECT_TRUE(unfinished.data().isEmpty());
}

TEST(ZLibExTest, CompressorAllowsOnlyWritesAndTellsBytesIn)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TZCompressionStream stream(&out, zcMax, -15);
    const QByteArray data = Pattern(100000);
    stream.Write(data.constData(), static_cast<int>(data.size()));
    EXPECT_EQ(stream.Seek(0, soCurrent), 100000);
    char byte;
    EXPECT_THROW(stream.Read(&byte, 1), EZCompressionError);
    EXPECT_THROW(stream.Seek(1, soCurrent), EZCompressionError);
    EXPECT_THROW(stream.Seek(0, soBeginning), EZCompressionError);
    stream.Finish();
    EXPECT_GT(stream.CompressionRate(), 99.0);
    try {
        stream.Write("x", 1);
        ADD_FAILURE() << "a write after Finish must fail";
    } catch (const EZCompressionError& e) {
        EXPECT_EQ(e.Message(), "Invalid ZStream operation!");
    }
}

// A member inside a larger file: the bounded decompressor reads no further than it is allowed and leaves the
// source right behind the deflate data, where the trailer follows.
TEST(ZLibExTest, DecompressorStopsAtTheEndOfTheMember)
{
    const QByteArray data = Noise(200000, 7);
    const QByteArray packed = Compress(data, -15);
    QBuffer in;
    in.setData("HEAD" + packed + "TRAILER!");
    in.open(QIODevice::ReadOnly);
    in.seek(4);
    {
        TZDecompressionStream stream(&in, packed.size() + 8, -15);
        EXPECT_EQ(ReadAll(stream), data);
        EXPECT_EQ(in.pos(), 4 + packed.size());
        EXPECT_EQ(in.read(8), "TRAILER!");
    }

    // Allowed 10 bytes, it reads 10 bytes and gives what they hold.
    in.seek(4);
    TZDecompressionStream bounded(&in, 10, -15);
    const QByteArray part = ReadAll(bounded);
    EXPECT_LT(part.size(), data.size());
    EXPECT_EQ(part, data.left(part.size()));
    EXPECT_EQ(in.pos(), 14);
}

// Long runs of one byte: the last compressed bytes stand for far more output than one read takes, so zlib
// still holds output after the input is all taken. Nothing of it may be lost, whatever the piece size.
TEST(ZLibExTest, DecompressorGivesAllOutputAfterTheLastInput)
{
    QByteArray data(0xFF0001, '\0');
    data[0] = 'x';
    const QByteArray packed = Compress(data, -15, 1 << 20);
    for (const int piece : {1000, 4095, 65536, 1 << 20}) {
        QBuffer in;
        in.setData(packed);
        in.open(QIODevice::ReadOnly);
        TZDecompressionStream stream(&in, packed.size(), -15);
        EXPECT_EQ(ReadAll(stream, piece).size(), data.size()) << piece;
    }
}

TEST(ZLibExTest, DecompressorSeeksForwardRestartsAndRefusesTheRest)
{
    const QByteArray data = Noise(100000, 3);
    QBuffer in;
    in.setData(Compress(data, 15));
    in.open(QIODevice::ReadOnly);
    TZDecompressionStream stream(&in);
    EXPECT_EQ(stream.Seek(50000, soCurrent), 50000);
    char buffer[10];
    ASSERT_EQ(stream.Read(buffer, 10), 10);
    EXPECT_EQ(QByteArray(buffer, 10), data.mid(50000, 10));
    EXPECT_EQ(stream.Seek(60000, soBeginning), 60000);
    EXPECT_EQ(stream.Seek(0, soEnd), 100000);
    EXPECT_EQ(stream.Read(buffer, 10), 0);

    // A restart reads the whole data again, although the first pass used up the allowed length.
    EXPECT_EQ(stream.Seek(0, soBeginning), 0);
    EXPECT_EQ(ReadAll(stream), data);

    EXPECT_THROW(stream.Seek(10, soBeginning), EZDecompressionError);
    EXPECT_THROW(stream.Seek(-1, soCurrent), EZDecompressionError);
    EXPECT_THROW(stream.Seek(5, soEnd), EZDecompressionError);
    EXPECT_THROW(stream.Write("x", 1), EZDecompressionError);
}

TEST(ZLibExTest, DamagedDataRaisesZlibsMessage)
{
    QByteArray packed = Compress(Noise(1000), 15);
    packed[0] = 0x00; // not a zlib header
    QBuffer in(&packed);
    in.open(QIODevice::ReadOnly);
    TZDecompressionStream stream(&in);
    char buffer[100];
    try {
        stream.Read(buffer, sizeof(buffer));
        ADD_FAILURE() << "no error for damaged data";
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message(), "incorrect header check");
    }
}

// A full disk under a file: the failing piece raises the system's code 112, also the last piece that only
// Finish writes.
TEST(ZLibExTest, FullDiskRaisesWriteErrorWithTheSystemCode)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const auto expectDiskFull = [](const EWriteFileStreamError& e) {
        EXPECT_EQ(e.ErrorCode(), WinError::DiskFull);
        EXPECT_EQ(e.Message(), "System error: No space left on device (ENOSPC)");
    };
    {
        THandleStream full("/dev/full", fmOpenWrite);
        TZCompressionStream stream(&full, zcNone, -15);
        const QByteArray data = Noise(200000);
        try {
            stream.Write(data.constData(), static_cast<int>(data.size()));
            ADD_FAILURE() << "no error writing to a full disk";
        } catch (const EWriteFileStreamError& e) {
            expectDiskFull(e);
        }
    }
    THandleStream full("/dev/full", fmOpenWrite);
    auto stream = std::make_unique<TZCompressionStream>(&full, zcDefault, -15);
    EXPECT_EQ(stream->Write("small", 5), 5);
    try {
        stream->Finish();
        ADD_FAILURE() << "a failed last write must be reported";
    } catch (const EWriteFileStreamError& e) {
        expectDiskFull(e);
    }
    stream.reset(); // and the destructor stays quiet
}

} // namespace
