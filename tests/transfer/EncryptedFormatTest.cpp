/*
 * Checks that encrypted copies of files are written, read back and verified as expected, and that
 * failures on either side give their own codes. The fixture writes a copy to a file in a temporary
 * folder, and the tests compare its bytes, decrypt them or damage them before verification. Data
 * comes from a computable pattern and a fixed file description, so sizes, offsets and header
 * fields can be worked out by hand. WriteCopy and Verify share one file name: each replaces what
 * the other left, so tests keep the bytes in memory.
 */
#include "transfer/EncryptedFormat.h"

#include "tests/fakes/TestFiles.h"
#include "transfer/FileData.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

const QByteArray Password = "copy password";
// Passed to the code under test through Job(); sizes, progress counts and break points below are
// multiples of it.
constexpr uint32_t BufSize = 4096;

// The i / 251 term keeps blocks distinct. Without it the bytes would repeat every 256, and swapped
// or repeated 4096-byte blocks would look alike; with it byte 0 is 0 and byte 4096 is 16.
QByteArray Pattern(qsizetype Size)
{
    QByteArray data(Size, '\0');
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return data;
}

// A source file's description: last-write time 2024-03-05 12:00:00 UTC, read-only and archive.
TFileData SourceData(int64_t Size)
{
    TFileData data;
    data.FileName = "report.txt";
    data.FileSize = Size;
    data.FileAttr = 0x21;
    data.TimeStamps.Valid = true;
    // File times count 100 ns units from 1601, and 11644473600 is the number of seconds from there
    // to 1970. The header must give back the 1709640000.
    data.TimeStamps.LastWriteTime = (1709640000ull + 11644473600ull) * 10000000ull;
    return data;
}

// A destination that takes Limit bytes and then no more: a device that fills up without saying why.
class TLimitedDevice : public QIODevice
{
public:
    explicit TLimitedDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 MaxSize) override
    {
        // Gives a short count and then 0, never -1 and no error text. With a limit of 5, a 10-byte
        // write returns 5 and the next one 0.
        const qint64 n = std::min(MaxSize, FLimit - FWritten);
        FWritten += n;
        return n;
    }

private:
    qint64 FLimit;
    qint64 FWritten = 0;
};

class EncryptedFormatTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the encrypted copy of Plain to the file "copy.vke" and gives its bytes.
    QByteArray WriteCopy(const QByteArray& Plain, int KeyMode, int Expected = 0)
    {
        // Checks in this method are EXPECT, since the ASSERT macros return without a value and
        // cannot stand in a function that gives one.
        QBuffer source;
        source.setData(Plain);
        source.open(QIODevice::ReadOnly);
        {
            // The inner block ends the stream's life before the file is read back below.
            THandleStream dest(CopyName(), fmCreate);
            TEncryption crypt(Password, KeyMode, 16);
            // Starts at a value no copy can give, so that an empty source proves the total was set
            // to 0.
            int64_t total = -1;
            QString message;
            EXPECT_EQ(WriteEncryptedFile(&source, Plain.size(), SourceData(Plain.size()), &dest, crypt, Job(), total,
                                         message),
                      Expected);
            EXPECT_EQ(total, Plain.size());
        }
        return ReadBytes(CopyName());
    }

    // KeyMode matters only for bytes without a header; otherwise the mode in the header is used.
    // The object's third argument differs from the writer's 16 on purpose of the check: the result
    // must not depend on it.
    int Verify(const QByteArray& Bytes, const QByteArray& VerifyPassword = Password, int KeyMode = 1)
    {
        WriteBytes(CopyName(), Bytes);
        THandleStream file(CopyName(), fmOpenRead);
        TEncryption crypt(VerifyPassword, KeyMode, 1000);
        return VerifyEncryptedFile(&file, crypt, Job());
    }

    TEncryptedFileJob Job() const
    {
        TEncryptedFileJob job;
        job.BufSize = BufSize;
        return job;
    }

    QString CopyName() const { return dir.filePath("copy.vke"); }

    QTemporaryDir dir;
};

// Decrypts an encrypted copy the way a reader of the format does: header, then the AES stream to the end.
QByteArray Decrypt(const QByteArray& Bytes, TEncryptedFileHeader& Header)
{
    QBuffer in;
    in.setData(Bytes);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(ReadEncryptedFileHeader(&in, Header));
    TEncryption crypt(Password, Header.KeyMode, 777);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Reading the header leaves the position behind it, so the rest is salt, verifier, data and
    // authentication code. For 300 bytes in mode 2 that is 12 + 2 + 300 + 10 = 324.
    EXPECT_EQ(crypt.DecryptStreamEx(&in, &out, in.size() - in.pos(), false, nullptr), orOk);
    return out.data();
}

TEST_F(EncryptedFormatTest, CopiesRoundTripWithHeaderOfEveryKeyMode)
{
    // Empty, a single byte, exactly one block, and two blocks with a partial third.
    const qsizetype sizes[] = {0, 1, BufSize, 2 * BufSize + 7};
    for (const int mode : {1, 2, 3}) {
        for (const qsizetype size : sizes) {
            const QByteArray plain = Pattern(size);
            const QByteArray file = WriteCopy(plain, mode);
            // The salt grows with the key mode: 8, 12 or 16 bytes. A copy of 8199 bytes in mode 3
            // thus takes 10 + 16 + 2 + 8199 + 10 = 8237.
            const int salt = 4 * mode + 4;
            ASSERT_EQ(file.size(), 10 + salt + 2 + size + 10) << mode << "/" << size;
            // The flags byte carries the key mode from bit 3 upwards: 0x4B, 0x53 and 0x5B for
            // modes 1, 2 and 3.
            EXPECT_EQ(file.left(4).toHex(), QByteArray("VKE").toHex() + QByteArray::number(0x43 + 8 * mode, 16));
            EXPECT_EQ(qFromLittleEndian<uint32_t>(file.constData() + 4), 1709640000u);
            EXPECT_EQ(qFromLittleEndian<uint16_t>(file.constData() + 8), 0x21);

            TEncryptedFileHeader header;
            EXPECT_EQ(Decrypt(file, header), plain) << mode << "/" << size;
            EXPECT_EQ(header.Size, 10);
            EXPECT_EQ(header.KeyMode, mode);
            EXPECT_EQ(header.UnixTime, 1709640000u);
            EXPECT_EQ(header.Attributes, 0x21);
            // The verifying object starts with another key mode: the header's counts.
            EXPECT_EQ(Verify(file), 0) << mode << "/" << size;
        }
    }
}

TEST_F(EncryptedFormatTest, ProgressAnnouncesTheSizeThenCountsEveryBlock)
{
    const QByteArray plain = Pattern(2 * BufSize + 5);
    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    std::vector<std::pair<int64_t, bool>> reports;
    TEncryptedFileJob job = Job();
    job.Progress = [&](TFileAction Action, int64_t Count, bool SpeedLimit) {
        EXPECT_EQ(Action, acEncrypt);
        reports.emplace_back(Count, SpeedLimit);
    };
    TEncryption crypt(Password, 1, 16);
    int64_t total = 0;
    QString message;
    ASSERT_EQ(WriteEncryptedFile(&source, plain.size(), SourceData(plain.size()), &dest, crypt, job, total, message),
              0);
    // The first count is the negated full size; the later ones are running totals, not block
    // lengths: -8197, 4096, 8192, 8197.
    const std::vector<std::pair<int64_t, bool>> expected = {
        {-plain.size(), false}, {BufSize, true}, {2 * BufSize, true}, {plain.size(), true}};
    EXPECT_EQ(reports, expected);
}

// Every damage to the file is found by verification; only an unreadable header has its own code.
TEST_F(EncryptedFormatTest, VerificationFindsWrongPasswordsAndDamage)
{
    const QByteArray file = WriteCopy(Pattern(BufSize + 100), 3);
    const auto flipped = [&](qsizetype At) {
        QByteArray bytes = file;
        bytes[At] = static_cast<char>(bytes[At] ^ 0x04);
        return bytes;
    };
    const auto withFlags = [&](char Flags) {
        QByteArray bytes = file;
        bytes[3] = Flags;
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int expected;
    };
    // In mode 3 the salt fills bytes 10 to 25, the verifier 26 and 27, and the data starts at 28.
    // Flags 0x4B claim mode 1, so only 8 bytes are taken as salt. The cut at 7 leaves half of the
    // time and attributes that the flags announce, hence a header error, while the cut at 15 has a
    // whole header.
    const Case cases[] = {
        {"magic (read as a bare stream)", flipped(1), CopyError::Verify},
        {"key mode in the flags", withFlags(0x4B), CopyError::Verify},
        {"salt", flipped(12), CopyError::Verify},
        {"password verifier", flipped(10 + 16), CopyError::Verify},
        {"data", flipped(10 + 18 + 4000), CopyError::Verify},
        {"authentication code", flipped(file.size() - 3), CopyError::Verify},
        {"one byte short", file.chopped(1), CopyError::Verify},
        {"cut inside the data", file.left(10 + 18 + 50), CopyError::Verify},
        {"cut inside the AES header", file.left(15), CopyError::Verify},
        {"cut inside the header", file.left(7), CopyError::ReadHeader},
        {"shorter than magic and flags", file.left(3), CopyError::ReadHeader},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verify(c.bytes), c.expected) << c.what;
    EXPECT_EQ(Verify(file, "wrong password"), CopyError::Verify);
    // The undamaged bytes still pass, so the failures above come from the changes alone.
    EXPECT_EQ(Verify(file), 0);
}

// Older writers left out time and attributes, or the whole header.
TEST_F(EncryptedFormatTest, ShortHeaderAndBareStreamsAreRead)
{
    const QByteArray plain = Pattern(300);
    const QByteArray file = WriteCopy(plain, 2);

    // Keeps magic and flags and drops the six bytes of time and attributes. Bit 0 of the flags
    // tells that they are present, so it is cleared too: 0x53 becomes 0x52.
    QByteArray shortHeader = file.left(4) + file.mid(10);
    shortHeader[3] = static_cast<char>(shortHeader[3] & ~1);
    TEncryptedFileHeader header;
    EXPECT_EQ(Decrypt(shortHeader, header), plain);
    EXPECT_EQ(header.Size, 4);
    EXPECT_EQ(header.KeyMode, 2);
    EXPECT_EQ(Verify(shortHeader), 0);

    const QByteArray bare = file.mid(10);
    QBuffer in;
    in.setData(bare);
    in.open(QIODevice::ReadOnly);
    // The header object still holds size 4 and mode 2 from the read above, so the zeros expected
    // below show that it is reset.
    ASSERT_TRUE(ReadEncryptedFileHeader(&in, header));
    EXPECT_EQ(header.Size, 0);
    EXPECT_EQ(header.KeyMode, 0);
    // The bytes looked at in search of the magic belong to the salt here, so the position must be
    // back at the start.
    EXPECT_EQ(in.pos(), 0);
    // Without a header the verifying object's own key mode must be the right one.
    EXPECT_EQ(Verify(bare, Password, 2), 0);
    EXPECT_EQ(Verify(bare, Password, 3), CopyError::Verify);
}

TEST_F(EncryptedFormatTest, WriteFailuresGiveTheirCodes)
{
    const QByteArray plain = Pattern(3 * BufSize);
    const qint64 fileSize = 10 + 18 + plain.size() + 10;
    struct Case
    {
        const char* what;
        qint64 limit;
        int expected;
    };
    // A device that takes fewer bytes than given is full; where the AES stream only says "failed", the failure
    // is the encryption's.
    const Case cases[] = {{"header", 5, CopyError::DiskFull},
                          {"salt and verifier", 20, CopyError::Encrypt},
                          {"data", 10 + 18 + BufSize + 1, CopyError::DiskFull},
                          {"authentication code", fileSize - 4, CopyError::Encrypt}};
    for (const Case& c : cases) {
        QBuffer source;
        source.setData(plain);
        source.open(QIODevice::ReadOnly);
        TLimitedDevice dest(c.limit);
        TEncryption crypt(Password, 3, 16);
        int64_t total = 0;
        QString message;
        EXPECT_EQ(
            WriteEncryptedFile(&source, plain.size(), SourceData(plain.size()), &dest, crypt, Job(), total, message),
            c.expected)
            << c.what;
    }

    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Writes to this device fail with ENOSPC. An empty source must fail as well, since its copy
    // still has a header, and here the system's reason has to reach the message.
    for (const qsizetype size : {qsizetype(0), qsizetype(3 * BufSize)}) {
        QBuffer source;
        source.setData(Pattern(size));
        source.open(QIODevice::ReadOnly);
        THandleStream full("/dev/full", fmOpenWrite);
        TEncryption crypt(Password, 1, 16);
        int64_t total = 0;
        QString message;
        EXPECT_EQ(WriteEncryptedFile(&source, size, SourceData(size), &full, crypt, Job(), total, message),
                  CopyError::DiskFull);
        EXPECT_EQ(message, "System error: No space left on device (ENOSPC)");
    }
}

TEST_F(EncryptedFormatTest, SourceFailuresAndCancelGiveTheirCodes)
{
    const QByteArray plain = Pattern(3 * BufSize);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    TEncryption crypt(Password, 1, 16);
    int64_t total = 0;
    QString message;

    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    EXPECT_EQ(
        WriteEncryptedFile(&source, plain.size() + 1, SourceData(plain.size()), &dest, crypt, Job(), total, message),
        CopyError::Read)
        << "a source shorter than its size";

    // A folder opens for reading, but its reads fail.
    THandleStream unreadable(dir.path(), fmOpenRead);
    // Emptied so that the text checked below can come only from this call.
    message.clear();
    EXPECT_EQ(WriteEncryptedFile(&unreadable, 10, SourceData(10), &dest, crypt, Job(), total, message),
              CopyError::Read);
    EXPECT_TRUE(message.startsWith("System error: ")) << qPrintable(message);

    // The first call read the source to its end.
    source.seek(0);
    int blocks = 0;
    TEncryptedFileJob job = Job();
    // True on the second call only, so writing stops after two of three blocks with a total of
    // 8192.
    job.UserBreak = [&] { return ++blocks == 2; };
    EXPECT_EQ(WriteEncryptedFile(&source, plain.size(), SourceData(plain.size()), &dest, crypt, job, total, message),
              CopyError::UserBreak);
    EXPECT_EQ(total, 2 * BufSize);

    const QByteArray file = WriteCopy(plain, 1);
    THandleStream copy(CopyName(), fmOpenRead);
    // The lambda counts in this variable and compares with exactly 2; without the reset it would
    // go on past 2 and never break.
    blocks = 0;
    EXPECT_EQ(VerifyEncryptedFile(&copy, crypt, job), CopyError::UserBreak);
}

// Times that 32 unsigned bits of seconds cannot hold keep the nearest one; an unknown time is 0.
TEST_F(EncryptedFormatTest, HeaderTimeIsHeldToItsRange)
{
    struct Case
    {
        int64_t unixTime;
        bool valid;
        uint32_t expected;
    };
    // One day before 1970 becomes 0. The second time would be 5 if merely cut to 32 bits, and must
    // be the maximum instead. The third is in range but marked invalid, so it is not used.
    const Case cases[] = {{-86400, true, 0}, {0x100000000ll + 5, true, 0xFFFFFFFFu}, {1709640000, false, 0}};
    for (const Case& c : cases) {
        TFileData data = SourceData(0);
        data.TimeStamps.Valid = c.valid;
        // The sum is made in signed numbers, and even the negative case is positive once moved to
        // 1601, so the cast loses nothing.
        data.TimeStamps.LastWriteTime = static_cast<TFileTime>((c.unixTime + 11644473600ll) * 10000000ll);
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        QString message;
        ASSERT_EQ(WriteEncryptedFileHeader(&dest, 1, data, message), 0);
        EXPECT_EQ(qFromLittleEndian<uint32_t>(dest.data().constData() + 4), c.expected) << c.unixTime;
    }
}

} // namespace
