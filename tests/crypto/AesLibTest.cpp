/*
 * Checks the AES stream code against published key-derivation values, fixed streams, a Python
 * peer, archives made by 7z and AES blocks computed directly with OpenSSL. A stream is a salt of 4
 * * mode + 4 bytes, a 2-byte password verifier, the encrypted body and a 10-byte code. Most tests
 * send in-memory data through the Encrypt and Decrypt helpers. Where the salt must be known, they
 * drive the steps by hand: ReadHeader or WriteHeader sets up the keys, EncryptBlock works in place
 * piece after piece, and WriteTrailer ends the stream.
 */
#include "crypto/AesLib.h"
#include "foundation/ManualResetEvent.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <thread>
#include <vector>

namespace {

const QByteArray GoldenPassword = "quorvane";
const QByteArray GoldenPlain = "The quick brown fox jumps over the lazy dog";

// Streams made by an independent implementation (tests/data/crypto/winzip_aes.py) with the salt 00 01 02 ...
struct Golden
{
    int mode;
    const char* hex;
};
// One stream per key mode, each of GoldenPlain under GoldenPassword. For mode 1 that is 8 bytes of
// salt, 2 of verifier, 43 of body and 10 of code, 63 in all. FailuresGiveErrorNeverSuccess picks
// its byte positions from this layout of the first entry, so a change there needs new positions
// too.
const Golden GoldenStreams[] = {
    {1, "00010203040506075508d77b2e1bff9310618f3af8de0f91a7ef21231e878b16fc8bd83ed13d48692052887ad65f25bad22a3efba7"
        "9139b389c0af4dc43050"},
    {2, "000102030405060708090a0b23a6cfbc880a0ef7fd6a61eaf6d826f4b3e5c53f3685c605561ee6f8d1966df12c87124f3029221b18"
        "d6f30fa5dfb9b9fc83bee38b5c8e"},
    {3, "000102030405060708090a0b0c0d0e0f57b918e6c7737534949267f25ae709af3fa75ae3793579ce0cdfac9b35de7340f99c51297d"
        "171b157db581012955c04f09b8265d896ef0"},
};

// Makes repeatable test data. The product alone would repeat every 256 bytes; adding i / 251
// shifts the sequence as it goes on, so blocks that are swapped or repeated show up in a
// comparison. Byte 0 is 0 and byte 1 is 7919 & 0xFF = 239.
QByteArray Pattern(qsizetype Size)
{
    QByteArray data(Size, '\0');
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return data;
}

// Hands out at most Chunk bytes per read, as pipes and network sources do.
class TShortReadDevice : public QIODevice
{
public:
    TShortReadDevice(QByteArray Data, qint64 Chunk) : FData(std::move(Data)), FChunk(Chunk)
    {
        // Without Unbuffered, QIODevice would gather data in a buffer of its own and the caller
        // would no longer see the short reads.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        // The smallest of the three limits wins. With 7 bytes of data and a chunk of 5, reads
        // asking for 16 bytes give 5, then 2, then 0; the end shows as 0, not as -1.
        const qint64 n = std::min({MaxSize, FChunk, FData.size() - FPos});
        std::memcpy(Data, FData.constData() + FPos, static_cast<size_t>(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FChunk;
    qint64 FPos = 0;
};

// A destination whose writes fail (a full disk, a lost share).
class TFailingDevice : public QIODevice
{
public:
    // Opening succeeds, so the failure first shows when something is written.
    TFailingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// Without a Result the helper itself expects orOk; with one, the caller judges the outcome. The
// bytes written so far come back even when the run fails or is cancelled, which ProgressAndCancel
// uses to measure a partial stream.
QByteArray Encrypt(TEncryption& Crypt, const QByteArray& Plain, const TStatusEvent& Cancel = nullptr,
                   TOpResult* Result = nullptr)
{
    QBuffer source;
    source.setData(Plain);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    const TOpResult r = Crypt.EncryptStreamEx(&source, &dest, false, Cancel);
    if (Result)
        *Result = r;
    else
        EXPECT_EQ(r, orOk);
    return dest.data();
}

// A null Plain passes a null destination, so the stream is only checked. A negative SLength stands
// for the whole size of Data, so a test of negative lengths has to call DecryptStreamEx itself.
TOpResult Decrypt(TEncryption& Crypt, const QByteArray& Data, QByteArray* Plain, int64_t SLength = -1,
                  const TStatusEvent& Cancel = nullptr)
{
    QBuffer source;
    source.setData(Data);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    const TOpResult r =
        Crypt.DecryptStreamEx(&source, Plain ? &dest : nullptr, SLength < 0 ? Data.size() : SLength, false, Cancel);
    if (Plain)
        *Plain = dest.data();
    return r;
}

// Runs the independent implementation; true when it exits with 0.
bool RunPeer(const QStringList& Args, QByteArray* Output = nullptr)
{
    QProcess peer;
    peer.start("/usr/bin/python3", QStringList{QV_TEST_DATA_DIR "/crypto/winzip_aes.py"} + Args);
    // This is also false when the interpreter could not be started, so a missing Python counts as
    // a failure and not as a skipped test.
    if (!peer.waitForFinished(60000)) {
        ADD_FAILURE() << "the peer did not finish";
        return false;
    }
    if (Output)
        *Output = peer.readAllStandardOutput().trimmed();
    // Any error output fails the test, even when the peer exits with 0.
    const QByteArray errors = peer.readAllStandardError();
    EXPECT_TRUE(errors.isEmpty()) << errors.constData();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
}

} // namespace

TEST(AesLib, Pbkdf2HmacSha1MatchesRfc6070)
{
    struct Case
    {
        QByteArray password, salt;
        int iterations;
        const char* expected;
    };
    // The 25-byte result is longer than one SHA-1 output of 20 bytes and so needs a second
    // derivation block, while the 16-byte one is cut from the first. The last case gives its
    // lengths explicitly because a plain literal would end at the embedded zero byte.
    const Case cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases) {
        // The length of the expected value sets how many bytes are derived: 40 hex digits ask for
        // 20 bytes.
        const QByteArray expected = QByteArray::fromHex(c.expected);
        EXPECT_EQ(Pbkdf2HmacSha1(c.password, c.salt, c.iterations, static_cast<int>(expected.size())).toHex(),
                  expected.toHex())
            << c.password.constData() << " " << c.iterations;
    }
}

// Streams of an independent implementation decrypt, and with their salt this code produces the same bytes.
TEST(AesLib, GoldenStreamsOfEveryKeyMode)
{
    for (const auto& g : GoldenStreams) {
        const QByteArray stream = QByteArray::fromHex(g.hex);
        // With blocks of 16 bytes the 43 bytes of text take three rounds: 16, 16 and 11.
        TEncryption crypt(GoldenPassword, g.mode, 16);
        QByteArray plain;
        EXPECT_EQ(Decrypt(crypt, stream, &plain), orOk) << g.mode;
        EXPECT_EQ(plain, GoldenPlain) << g.mode;

        // Encrypting through EncryptStreamEx would draw a new salt, so the salt is taken from the
        // golden stream with ReadHeader, and the body and code are then made by hand.
        QBuffer source;
        source.setData(stream);
        source.open(QIODevice::ReadOnly);
        ASSERT_TRUE(crypt.ReadHeader(&source)) << g.mode;
        QByteArray body = GoldenPlain;
        ASSERT_TRUE(crypt.EncryptBlock(body.data(), static_cast<uint32_t>(body.size())));
        QBuffer trailer;
        trailer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(crypt.WriteTrailer(&trailer));
        // The header is copied from the golden stream, so what this compares is the body and the
        // trailer.
        EXPECT_EQ((stream.left(crypt.GetHeaderSize()) + body + trailer.data()).toHex(), stream.toHex()) << g.mode;
    }
}

// A stream of many key-stream batches, made in blocks of uneven length, is byte for byte the one the
// independent implementation (tests/data/crypto/winzip_aes.py) made with the same salt.
TEST(AesLib, LongStreamMatchesFixedVector)
{
    const QByteArray password = "fixed vector";
    // The 37 extra bytes leave a remainder of 5 after the last full 16-byte AES block, so the end
    // of the key stream is used only in part.
    const QByteArray plain = Pattern((1 << 20) + 37);
    const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const char* expectedSha256 = "b5bebaa1bb3419a4fed78e7ba7b45829544c7efdf3495ed634bc2e492810e957";

    TEncryption crypt(password, 3, 0x80000);
    QBuffer header;
    // The two bytes after the salt are the verifier that belongs to this password and salt.
    // Changing either one calls for a new pair here and a new expected hash.
    header.setData(salt + QByteArray::fromHex("1491"));
    header.open(QIODevice::ReadOnly);
    ASSERT_TRUE(crypt.ReadHeader(&header));
    QByteArray body = plain;
    // Piece lengths run 1, 6, 31, 156 and so on, wrapping below 70002, so calls start at positions
    // 0, 1, 7, 38, mostly off the 16-byte grid. The position moves on by the old piece before the
    // next one is computed, and n trims the last piece to what is left.
    for (qsizetype pos = 0, piece = 1; pos < body.size(); pos += piece, piece = piece * 5 % 70001 + 1) {
        const qsizetype n = std::min(piece, body.size() - pos);
        ASSERT_TRUE(crypt.EncryptBlock(body.data() + pos, static_cast<uint32_t>(n)));
    }
    QBuffer trailer;
    trailer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(crypt.WriteTrailer(&trailer));
    const QByteArray stream = header.data() + body + trailer.data();
    EXPECT_EQ(QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex(), expectedSha256);
}

// The key stream is AES of the counter blocks 1, 2, 3, ... kept little-endian in the first 8 bytes, including
// the carries into the second and third byte.
TEST(AesLib, CounterModeKeyStream)
{
    const QByteArray password = "counter check";
    TEncryption crypt(password, 3, 4096);
    QBuffer header;
    header.open(QIODevice::WriteOnly);
    ASSERT_TRUE(crypt.WriteHeader(&header));
    const QByteArray salt = header.data().left(16);
    // Mode 3 derives 66 bytes in 1000 rounds: the first 32 are the AES-256 key used below, and the
    // last 2 must equal the verifier that WriteHeader put after the 16-byte salt.
    const QByteArray keys = Pbkdf2HmacSha1(password, salt, 1000, 66);
    EXPECT_EQ(header.data().mid(16).toHex(), keys.mid(64, 2).toHex()) << "password verifier";

    // Counter 65536 is the first to carry into the third byte, so 65537 blocks reach one step
    // beyond it.
    const uint64_t blocks = 65537;
    // Encrypting zero bytes leaves the key stream itself in the buffer, because the cipher XORs
    // the two.
    QByteArray stream(static_cast<qsizetype>(blocks * 16), '\0');
    // Uneven pieces, so that the key-stream position carries over between calls.
    for (qsizetype pos = 0, piece = 1; pos < stream.size(); pos += piece, piece = piece * 3 % 10007 + 1) {
        const qsizetype n = std::min(piece, stream.size() - pos);
        ASSERT_TRUE(crypt.EncryptBlock(stream.data() + pos, static_cast<uint32_t>(n)));
    }

    // ECB encrypts each 16-byte block by itself, which gives the plain AES value of a counter
    // block without any chaining.
    EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(aes, EVP_aes_256_ecb(), nullptr,
                                 reinterpret_cast<const unsigned char*>(keys.constData()), nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(aes, 0);
    // The values sit on both sides of the carries at 256 and 65536. Counting starts at 1, so
    // counter 256 is the block at offset 255 * 16 = 4080, and its input bytes are 00 01 followed
    // by zeros.
    for (const uint64_t counter : {1ull, 2ull, 255ull, 256ull, 257ull, 65535ull, 65536ull, 65537ull}) {
        unsigned char block[16] = {};
        for (int i = 0; i < 8; ++i)
            block[i] = static_cast<unsigned char>(counter >> (8 * i));
        unsigned char expected[16];
        int len = 0;
        ASSERT_EQ(EVP_EncryptUpdate(aes, expected, &len, block, 16), 1);
        EXPECT_EQ(stream.mid(static_cast<qsizetype>((counter - 1) * 16), 16).toHex(),
                  QByteArray(reinterpret_cast<const char*>(expected), 16).toHex())
            << "counter " << counter;
    }
    EVP_CIPHER_CTX_free(aes);
}

TEST(AesLib, KeyModeAndSizes)
{
    struct Case
    {
        int passwordLength, mode, expectedMode;
        bool fixed;
    };
    // A mode of 1 to 3 is kept whatever the password length. The other values here, 0, 7 and -1,
    // let the length decide: 31 bytes give mode 1, 32 and 47 give mode 2, 48 and 200 give mode 3.
    const Case cases[] = {{31, 0, 1, false},  {32, 0, 2, false}, {47, 0, 2, false}, {48, 0, 3, false},
                          {200, 7, 3, false}, {0, -1, 1, false}, {40, 3, 3, true},  {60, 1, 1, true}};
    for (const auto& c : cases) {
        TEncryption crypt(QByteArray(c.passwordLength, 'p'), c.mode, 4096);
        EXPECT_EQ(crypt.KeyMode(), c.expectedMode) << c.passwordLength << "/" << c.mode;
        EXPECT_EQ(crypt.FixedKey(), c.fixed) << c.passwordLength << "/" << c.mode;
    }
    for (const int mode : {1, 2, 3}) {
        TEncryption crypt("pw", mode, 4096);
        // Salt plus verifier: 10, 14 and 18 bytes for modes 1, 2 and 3. The body adds no padding,
        // so empty data still gives a header and a trailer, and 100 bytes add exactly 100.
        const int header = 4 * mode + 6;
        EXPECT_EQ(crypt.GetHeaderSize(), header);
        EXPECT_EQ(crypt.GetTrailerSize(), 10);
        EXPECT_EQ(Encrypt(crypt, {}).size(), header + 10) << mode;
        EXPECT_EQ(Encrypt(crypt, Pattern(100)).size(), header + 110) << mode;
    }
}

// Only the first 128 bytes of a password count.
TEST(AesLib, PasswordIsCutTo128Bytes)
{
    // The two passwords differ only after byte 128. Both are long enough that mode 0 picks key
    // mode 3 on either side.
    TEncryption writer(QByteArray(128, 'k') + "tail one", 0, 4096);
    const QByteArray stream = Encrypt(writer, "secret");
    TEncryption reader(QByteArray(128, 'k') + "another", 0, 4096);
    QByteArray plain;
    EXPECT_EQ(Decrypt(reader, stream, &plain), orOk);
    EXPECT_EQ(plain, "secret");
}

// Every length round-trips with every block size, through sources that hand out a few bytes at a time; a block
// size does not change the bytes produced.
TEST(AesLib, RoundTripAcrossLengthsBlockSizesAndShortReads)
{
    // The lengths lie just below, on and just above the 16-byte AES block and the 4096-byte
    // buffer; 70001 also exceeds the largest buffer.
    const qsizetype lengths[] = {0, 1, 15, 16, 17, 4095, 4096, 4097, 70001};
    const int bufSizes[] = {1, 7, 4096, 65536};
    for (const qsizetype length : lengths) {
        const QByteArray plain = Pattern(length);
        for (const int bufSize : bufSizes) {
            // Leaves out just the 70001-byte text with 1-byte blocks, which would need a round for
            // every byte.
            if (bufSize == 1 && length > 5000)
                continue;
            TEncryption crypt("round trip", 2, bufSize);
            TShortReadDevice source(plain, 5);
            QBuffer encrypted;
            encrypted.open(QIODevice::WriteOnly);
            ASSERT_EQ(crypt.EncryptStreamEx(&source, &encrypted, false, nullptr), orOk) << length << "/" << bufSize;
            const QByteArray stream = encrypted.data();
            // Mode 2 adds 14 bytes of header and 10 of trailer.
            ASSERT_EQ(stream.size(), length + 24);

            // Reads of 3 bytes split the header and the trailer too, and the length passed below
            // must stop the reader before the appended text.
            TShortReadDevice back(stream + "trailing bytes that do not belong to the stream", 3);
            QBuffer decrypted;
            decrypted.open(QIODevice::WriteOnly);
            EXPECT_EQ(crypt.DecryptStreamEx(&back, &decrypted, stream.size(), false, nullptr), orOk);
            EXPECT_EQ(decrypted.data(), plain) << length << "/" << bufSize;

            // Same salt and keys through a fresh header read: the block size must not show in the ciphertext.
            QBuffer header;
            header.setData(stream);
            header.open(QIODevice::ReadOnly);
            TCrypt again("round trip", 2, 16);
            ASSERT_TRUE(again.ReadHeader(&header));
            // The whole body goes through one EncryptBlock call although the object was made with
            // a block size of 16; that size does not limit the call.
            QByteArray body = plain;
            ASSERT_TRUE(again.EncryptBlock(body.data(), static_cast<uint32_t>(body.size())));
            EXPECT_EQ(stream.mid(14, length), body) << length << "/" << bufSize;
        }
    }
}

// A pipe has nothing to hand out for a while before more data comes: a read of 0 bytes is no end of the data.
// Ended early, a pipe gives an error rather than a wait for bytes that never come.
TEST(AesLib, PipeSourcesAreReadToTheirEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray plain = Pattern(20000);
    TEncryption crypt("pipe", 3, 4096);
    const QByteArray stream = Encrypt(crypt, plain);
    const QString plainPath = dir.filePath("plain.bin");
    const QString streamPath = dir.filePath("stream.bin");
    // Each file closes at the end of its round, so its data is on disk before the shell reads it.
    for (const auto& [path, data] : {std::pair{plainPath, plain}, std::pair{streamPath, stream}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Writes the first 3000 bytes of $1, pauses, then writes the bytes from $2 + 1 on.
    const auto startPipe = [](QProcess& Pipe, const QString& Path, qsizetype From) {
        // tail counts bytes from 1, hence From + 1. A From of 3000 continues without a gap, and
        // 3100 drops 100 bytes.
        Pipe.start("/bin/sh",
                   {"-c", "head -c 3000 \"$1\"; sleep 0.3; tail -c +$2 \"$1\"", "sh", Path, QString::number(From + 1)});
        return Pipe.waitForStarted(10000);
    };

    QProcess source;
    // 3000 bytes are less than the 4096-byte block, so the pause falls within the first block and
    // the reader has to wait to fill it.
    ASSERT_TRUE(startPipe(source, plainPath, 3000));
    QBuffer encrypted;
    encrypted.open(QIODevice::WriteOnly);
    ASSERT_EQ(crypt.EncryptStreamEx(&source, &encrypted, false, nullptr), orOk);
    source.waitForFinished(10000);
    QByteArray decrypted;
    ASSERT_EQ(Decrypt(crypt, encrypted.data(), &decrypted), orOk);
    EXPECT_EQ(decrypted.size(), plain.size());
    EXPECT_EQ(decrypted, plain);

    QProcess back;
    ASSERT_TRUE(startPipe(back, streamPath, 3000));
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_EQ(crypt.DecryptStreamEx(&back, &dest, stream.size(), false, nullptr), orOk);
    EXPECT_EQ(dest.data(), plain);
    back.waitForFinished(10000);

    // The pipe leaves out 100 bytes of the body: the end comes early.
    QProcess cut;
    ASSERT_TRUE(startPipe(cut, streamPath, 3100));
    // The full stream has 20000 + 28 bytes but the pipe delivers 100 fewer, so the announced
    // length is never reached.
    EXPECT_EQ(crypt.DecryptStreamEx(&cut, nullptr, stream.size(), false, nullptr), orError);
    cut.waitForFinished(10000);
}

TEST(AesLib, OneObjectServesManyStreams)
{
    TEncryption crypt("reuse", 1, 512);
    const QByteArray a = Encrypt(crypt, "same text");
    const QByteArray b = Encrypt(crypt, "same text");
    // With the same password and text, only a different salt can make the streams differ.
    EXPECT_NE(a, b) << "each stream gets a new salt";
    for (const QByteArray& stream : {a, b}) {
        QByteArray plain;
        EXPECT_EQ(Decrypt(crypt, stream, &plain), orOk);
        EXPECT_EQ(plain, "same text");
    }
}

TEST(AesLib, FailuresGiveErrorNeverSuccess)
{
    const QByteArray stream = QByteArray::fromHex(GoldenStreams[0].hex);
    const qsizetype size = stream.size();
    const auto flipped = [&](qsizetype Pos) {
        QByteArray s = stream;
        s[Pos] = static_cast<char>(s[Pos] ^ 0x01);
        return s;
    };
    struct Case
    {
        const char* name;
        QByteArray password, data;
        int64_t length;
        bool writesNothing;
    };
    // Positions follow the 63-byte stream: salt 0 to 7, verifier 8 and 9, body 10 to 52, code 53
    // to 62. Faults in the header or an impossible length must be found before any output. Later
    // faults may show after blocks have already been written, so writesNothing is false there and
    // the output is not checked. A length of 19 is one less than the 20 bytes of header and
    // trailer.
    const Case cases[] = {
        {"wrong password", "quorvanE", stream, size, true},
        {"flipped salt byte", GoldenPassword, flipped(3), size, true},
        {"flipped verifier byte", GoldenPassword, flipped(9), size, true},
        {"flipped body byte", GoldenPassword, flipped(20), size, false},
        {"flipped code byte", GoldenPassword, flipped(size - 1), size, false},
        {"truncated trailer", GoldenPassword, stream.left(size - 4), size, false},
        {"truncated body", GoldenPassword, stream.left(30), size, false},
        {"truncated header", GoldenPassword, stream.left(6), size, true},
        {"empty source", GoldenPassword, {}, size, true},
        {"length one short", GoldenPassword, stream, size - 1, false},
        {"length below header and trailer", GoldenPassword, stream, 19, true},
        {"negative length", GoldenPassword, stream, -5, true},
    };
    for (const auto& c : cases) {
        TEncryption crypt(c.password, 1, 16);
        QByteArray plain;
        QBuffer source;
        source.setData(c.data);
        source.open(QIODevice::ReadOnly);
        QBuffer dest(&plain);
        dest.open(QIODevice::WriteOnly);
        EXPECT_EQ(crypt.DecryptStreamEx(&source, &dest, c.length, false, nullptr), orError) << c.name;
        if (c.writesNothing) {
            EXPECT_TRUE(plain.isEmpty()) << c.name;
        }
        // The first run has used up the source, so it is rewound before the same data is checked
        // without a destination.
        source.seek(0);
        EXPECT_FALSE(crypt.DecryptStream(&source, nullptr, c.length, false)) << c.name << " (check only)";
    }
}

TEST(AesLib, UnusableBuffersAndDevicesGiveError)
{
    // The constructor accepts such sizes; the error comes from the stream calls.
    for (const int bufSize : {0, -1}) {
        TEncryption crypt("pw", 1, bufSize);
        TOpResult result = orOk;
        Encrypt(crypt, "data", nullptr, &result);
        EXPECT_EQ(result, orError) << bufSize;
        EXPECT_EQ(Decrypt(crypt, QByteArray::fromHex(GoldenStreams[0].hex), nullptr), orError) << bufSize;
    }

    TEncryption crypt("pw", 1, 4096);
    QBuffer source;
    source.setData(Pattern(10000));
    source.open(QIODevice::ReadOnly);
    TFailingDevice full;
    EXPECT_EQ(crypt.EncryptStreamEx(&source, &full, false, nullptr), orError);

    // Never opened, so reading from it cannot succeed.
    QBuffer closed;
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_EQ(crypt.EncryptStreamEx(&closed, &dest, false, nullptr), orError);

    // The same object has just failed twice and must still produce a whole stream, since this call
    // expects orOk.
    const QByteArray stream = Encrypt(crypt, Pattern(10000));
    QBuffer encrypted;
    encrypted.setData(stream);
    encrypted.open(QIODevice::ReadOnly);
    EXPECT_EQ(crypt.DecryptStreamEx(&encrypted, &full, stream.size(), false, nullptr), orError);

    // Blocks before any header have no keys: nothing may pass as encrypted.
    TCrypt fresh("pw", 1, 16);
    char block[4] = {1, 2, 3, 4};
    EXPECT_FALSE(fresh.EncryptBlock(block, 4));
    EXPECT_FALSE(fresh.WriteTrailer(&dest));
}

TEST(AesLib, ProgressAndCancel)
{
    const QByteArray plain = Pattern(10000);
    TEncryption crypt("progress", 1, 4096);
    std::vector<std::pair<TFileAction, int64_t>> reports;
    // Counts are running totals of body bytes, not sizes of single blocks; header and trailer are
    // left out, so decrypting 10020 bytes also ends at 10000.
    crypt.FOnProgress = [&](TFileAction Action, int64_t Count, bool SpeedLimit) {
        EXPECT_TRUE(SpeedLimit);
        reports.emplace_back(Action, Count);
    };
    QBuffer source;
    source.setData(plain);
    source.open(QIODevice::ReadOnly);
    QBuffer encrypted;
    encrypted.open(QIODevice::WriteOnly);
    ASSERT_EQ(crypt.EncryptStreamEx(&source, &encrypted, true, nullptr), orOk);
    const std::vector<std::pair<TFileAction, int64_t>> expectedEncrypt = {
        {acEncrypt, 4096}, {acEncrypt, 8192}, {acEncrypt, 10000}};
    EXPECT_EQ(reports, expectedEncrypt);

    reports.clear();
    QBuffer back;
    back.setData(encrypted.data());
    back.open(QIODevice::ReadOnly);
    ASSERT_EQ(crypt.DecryptStreamEx(&back, nullptr, encrypted.data().size(), true, nullptr), orOk);
    const std::vector<std::pair<TFileAction, int64_t>> expectedDecrypt = {
        {acDecrypt, 4096}, {acDecrypt, 8192}, {acDecrypt, 10000}};
    EXPECT_EQ(reports, expectedDecrypt);
    // The handler expects SpeedLimit to be true, while the helpers below pass false.
    crypt.FOnProgress = nullptr;

    // Cancel after the second block: no trailer is written.
    int calls = 0;
    // True on the second call only. By then two blocks of 4096 are written, so encrypting leaves
    // the 10-byte header plus 8192 bytes.
    const TStatusEvent cancelSecond = [&] { return ++calls == 2; };
    TOpResult result = orOk;
    const QByteArray partial = Encrypt(crypt, plain, cancelSecond, &result);
    EXPECT_EQ(result, orUserBreak);
    EXPECT_EQ(partial.size(), 10 + 8192);

    // The lambda shares this counter; left at 2 it would never match again and the run would not
    // be cancelled.
    calls = 0;
    QByteArray decrypted;
    EXPECT_EQ(Decrypt(crypt, encrypted.data(), &decrypted, -1, cancelSecond), orUserBreak);
    // Blocks decrypted before the cancel stay in the destination, though the code at the end of
    // the stream has not been compared yet.
    EXPECT_EQ(decrypted, plain.left(8192));

    // A handler that throws ends the run with an error instead of leaving the stream function.
    crypt.FOnProgress = [](TFileAction, int64_t, bool) { throw std::runtime_error("handler failed"); };
    Encrypt(crypt, plain, nullptr, &result);
    EXPECT_EQ(result, orError);
}

TEST(AesLib, WaitsOnThePauseEvent)
{
    // Starts unset, so the worker blocks until SetEvent. It is declared before crypt, which holds
    // a pointer to it, and therefore outlives it.
    TManualResetEvent pause(false);
    TEncryption crypt("pause", 1, 4096);
    crypt.FEvent = &pause;
    // Read while the worker runs, so it must be atomic; result and stream are read only after
    // join.
    std::atomic<bool> done = false;
    TOpResult result = orError;
    QByteArray stream;
    std::thread worker([&] {
        stream = Encrypt(crypt, Pattern(5000), nullptr, &result);
        done = true;
    });
    // A slow thread start cannot fail this check, since done then simply stays false.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "ran on while paused";
    pause.SetEvent();
    worker.join();
    EXPECT_EQ(result, orOk);
    EXPECT_EQ(stream.size(), 5000 + 20);
}

// The independent implementation reads what this code writes, and the other way round.
TEST(AesLib, InteroperatesWithIndependentImplementation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray plain = Pattern(70001);
    // Contains a non-ASCII letter and blanks; it goes to the peer as hex, so the command line
    // cannot alter its bytes.
    const QByteArray password = "Pässwort mit Umlaut";
    const QString plainPath = dir.filePath("plain.bin");
    QFile plainFile(plainPath);
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.write(plain);
    plainFile.close();

    for (const int mode : {1, 2, 3}) {
        const QString mode_ = QString::number(mode);
        const QString theirs = dir.filePath("theirs" + mode_);
        ASSERT_TRUE(RunPeer({"encrypt", password.toHex(), mode_, plainPath, theirs}));
        QFile theirFile(theirs);
        ASSERT_TRUE(theirFile.open(QIODevice::ReadOnly));
        TEncryption crypt(password, mode, 65536);
        QBuffer decrypted;
        decrypted.open(QIODevice::WriteOnly);
        EXPECT_EQ(crypt.DecryptStreamEx(&theirFile, &decrypted, theirFile.size(), false, nullptr), orOk) << mode;
        EXPECT_EQ(decrypted.data(), plain) << mode;

        const QString ours = dir.filePath("ours" + mode_);
        QFile ourFile(ours);
        ASSERT_TRUE(ourFile.open(QIODevice::WriteOnly));
        // Opened anew for each mode, so reading starts at the beginning again.
        ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(crypt.EncryptStream(&plainFile, &ourFile, false));
        plainFile.close();
        // Closing writes out buffered data before the peer opens the file.
        ourFile.close();
        const QString back = dir.filePath("back" + mode_);
        ASSERT_TRUE(RunPeer({"decrypt", password.toHex(), mode_, ours, back})) << mode;
        QFile backFile(back);
        ASSERT_TRUE(backFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(backFile.readAll(), plain) << mode;
    }
}

// Stored entries of zip files with AES encryption, written by 7-Zip, hold exactly this stream.
TEST(AesLib, DecryptsZipEntriesOf7Zip)
{
    const QString sevenZip = QStandardPaths::findExecutable("7z");
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray plain = Pattern(70001);
    QFile plainFile(dir.filePath("data.bin"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.write(plain);
    plainFile.close();

    for (const int mode : {1, 2, 3}) {
        const QString zipPath = dir.filePath(QString("out%1.zip").arg(mode));
        QProcess zip;
        zip.setWorkingDirectory(dir.path());
        // The key size is 128, 192 or 256 bits for modes 1 to 3. -mx=0 stores the data
        // uncompressed, so decryption alone must give it back. The password is "zip secret": the
        // blank belongs to it because the option is one argument.
        zip.start(sevenZip, {"a", "-tzip", QString("-mem=AES%1").arg(64 * mode + 64), "-mx=0", "-pzip secret", zipPath,
                             "data.bin"});
        ASSERT_TRUE(zip.waitForFinished(60000));
        ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardOutput().constData();

        QFile zipFile(zipPath);
        ASSERT_TRUE(zipFile.open(QIODevice::ReadOnly));
        // A local file header has 30 fixed bytes, followed by the name and the extra field; its
        // numbers are little-endian.
        const QByteArray local = zipFile.read(30);
        ASSERT_EQ(local.left(4), QByteArray("PK\x03\x04", 4));
        const auto* p = reinterpret_cast<const uchar*>(local.constData());
        const quint32 packedSize = qFromLittleEndian<quint32>(p + 18);
        const quint16 nameLength = qFromLittleEndian<quint16>(p + 26);
        const quint16 extraLength = qFromLittleEndian<quint16>(p + 28);
        // The packed size counts salt, verifier and code as well: 20, 24 or 28 bytes more than the
        // data.
        ASSERT_EQ(packedSize, quint32(plain.size() + 4 * mode + 16)) << "sizes in the local header";
        // Reading the name and the extra field together leaves the file at the first byte of the
        // salt, where DecryptStreamEx has to start.
        const QByteArray extra = zipFile.read(nameLength + extraLength).mid(nameLength);
        // The AES extra field has ID 0x9901, stored as 01 99. After the ID come 2 bytes each of
        // size, version and vendor, so the strength byte is at offset 8.
        const qsizetype aes = extra.indexOf(QByteArray("\x01\x99", 2));
        ASSERT_GE(aes, 0);
        ASSERT_EQ(int(extra[aes + 8]), mode) << "key strength of the entry";

        TEncryption crypt("zip secret", mode, 4096);
        QBuffer decrypted;
        decrypted.open(QIODevice::WriteOnly);
        // The archive goes on after this entry, so packedSize tells the reader where the stream
        // ends.
        EXPECT_EQ(crypt.DecryptStreamEx(&zipFile, &decrypted, packedSize, false, nullptr), orOk) << mode;
        EXPECT_EQ(decrypted.data(), plain) << mode;
    }
}
