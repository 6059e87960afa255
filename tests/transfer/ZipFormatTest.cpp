/*
 * Checks a ZIP writer, its local header reader and its verifier against hand-computed bytes and
 * against unzip, zip, Python and 7z. A test makes a source file, lets WriteZipFile frame it while
 * a data writer callback supplies the data and its CRC, then reads the archive back through raw
 * byte offsets, outside programs and VerifyZipFile. The fixture owns the temporary folder that the
 * source files and archives of its tests share, so tests reuse names and delete or overwrite
 * between cases. Failures are provoked with a full device, a buffer of limited size, damaged bytes
 * and patched headers. The ZIP64 limits are approached twice, with real sparse files and with
 * sizes that are only claimed.
 */
#include "transfer/ZipFormat.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"
#include "transfer/ZLibEx.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <zlib.h>

namespace {

// Holds a letter outside ASCII as two UTF-8 bytes, so that the ciphers are tested on the raw
// bytes. 7z gets the same text through QString::fromUtf8, and both sides must derive the same key
// from it.
constexpr char Password[] = "p\xC3\xA4ss word 1";

// The data step of a copy thread, in short: reads the file Path in 1 MiB pieces into Dest, deflated at the
// fastest level or as it is. With Sparse, pieces of zeros written as they are become holes in Dest, so that a
// stored archive of a 4 GiB sparse file costs no disk space.
TZipDataWriter FileWriter(const QString& Path, bool Sparse = false)
{
    // Path and Sparse are captured by value because the writer is called after FileWriter has
    // returned. The result is 0 or a CopyError code, and SysErrMsg is filled only where a write
    // failed.
    return [Path, Sparse](QIODevice* Dest, bool Compress, uint32_t& Crc, QString& SysErrMsg) -> int {
        QFile in(Path);
        if (!in.open(QIODevice::ReadOnly))
            return CopyError::Open;
        // One piece is at most 1 MiB, the size of this block, so comparing got bytes with it stays
        // in bounds for a short last piece too.
        static const QByteArray zeros(1 << 20, '\0');
        QByteArray buffer(1 << 20, '\0');
        // Zero is zlib's start value for crc32 and also the CRC of no data, so an empty file
        // leaves the right result without passing through the loop.
        Crc = 0;
        try {
            std::optional<TZCompressionStream> deflater;
            if (Compress)
                deflater.emplace(Dest, zcFastest, -15);
            // Tells whether the last piece was skipped rather than written. Each piece resets it,
            // so a hole followed by data needs no repair at the end.
            bool holeAtEnd = false;
            for (;;) {
                const qint64 got = in.read(buffer.data(), buffer.size());
                if (got < 0)
                    return CopyError::Read;
                if (got == 0)
                    break;
                Crc = static_cast<uint32_t>(
                    crc32(Crc, reinterpret_cast<const Bytef*>(buffer.constData()), static_cast<uInt>(got)));
                holeAtEnd = false;
                if (deflater) {
                    deflater->Write(buffer.constData(), static_cast<int>(got));
                } else if (Sparse &&
                           std::memcmp(buffer.constData(), zeros.constData(), static_cast<size_t>(got)) == 0) {
                    // Seeking moves the position but does not lengthen the file. A later write
                    // behind the hole does that, or the single byte written after the loop.
                    Dest->seek(Dest->pos() + got);
                    holeAtEnd = true;
                } else {
                    WriteToDevice(Dest, buffer.constData(), got);
                }
            }
            if (deflater)
                deflater->Finish();
            // When the data ends in a hole, the file is still too short. Stepping back one byte
            // and writing a zero, the terminator of the empty literal, gives it its length: 1 MiB
            // of data and 2 MiB of zeros leave the position at 3 MiB, and the byte goes to 3 MiB -
            // 1.
            if (holeAtEnd) {
                Dest->seek(Dest->pos() - 1);
                WriteToDevice(Dest, "", 1);
            }
        } catch (const EWriteFileStreamError& e) {
            // A full disk has a code of its own, apart from other write errors. The system's text
            // goes out in both cases, because the caller sees no exception.
            SysErrMsg = e.Message();
            return e.ErrorCode() == WinError::DiskFull ? CopyError::DiskFull : CopyError::Write;
        }
        return 0;
    };
}

// A buffer that takes no more than Limit bytes, as a disk that fills up.
class TLimitedBuffer : public QBuffer
{
public:
    // Opens itself, so that a test can hand it to WriteZipFile at once. It is readable as well as
    // writable.
    explicit TLimitedBuffer(qint64 Limit) : FLimit(Limit) { open(QIODevice::ReadWrite); }

protected:
    qint64 writeData(const char* Data, qint64 Size) override
    {
        // Takes the part that still fits and reports a short count, as a real device does. With a
        // limit of 1000 and the position at 900, a write of 300 bytes stores 100, and the next one
        // stores 0. The outer max keeps the count from going negative when the position is beyond
        // the limit.
        return QBuffer::writeData(Data, std::max<qint64>(0, std::min(Size, FLimit - pos())));
    }

private:
    qint64 FLimit;
};

// The three readers take little-endian values at any offset, aligned or not. They do not check the
// length, so the caller must know that the bytes are there.
uint16_t U16(const QByteArray& Bytes, qsizetype At)
{
    return qFromLittleEndian<uint16_t>(Bytes.constData() + At);
}

uint32_t U32(const QByteArray& Bytes, qsizetype At)
{
    return qFromLittleEndian<uint32_t>(Bytes.constData() + At);
}

uint64_t U64(const QByteArray& Bytes, qsizetype At)
{
    return qFromLittleEndian<uint64_t>(Bytes.constData() + At);
}

struct TToolResult
{
    // Set to -1 for a program that crashed, which no expected exit code equals.
    int ExitCode = -1;
    QByteArray Output;
};

// Runs a program to its end and returns its exit code with its text. An empty Folder keeps the
// current directory.
TToolResult RunTool(const QString& Program, const QStringList& Arguments, const QString& Folder = QString())
{
    QProcess process;
    process.setWorkingDirectory(Folder);
    // Error text joins the normal output, so a failed expectation can print the reason the tool
    // gave.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    // Waits up to ten minutes, since the 4 GiB archives take long. A program that cannot be
    // started fails here as well, which matters because its exit code alone would not show it.
    EXPECT_TRUE(process.waitForFinished(600000)) << qPrintable(Program);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// Python's zipfile on Archive: the entry's name, sizes and method, and with ReadData the SHA-256 of its data
// (which needs the whole entry to pass its CRC check).
QByteArray PythonZipInfo(const QString& Archive, bool ReadData)
{
    // The script stops with an error unless the archive holds exactly one entry. It prints the
    // directory's fields on one line and, if asked, the hash on a second line, reading 4 MiB at a
    // time so that huge entries do not fill the memory.
    const QString script = "import zipfile,sys,hashlib\n"
                           "z = zipfile.ZipFile(sys.argv[1]); i = z.infolist()\n"
                           "assert len(i) == 1\n"
                           "print(i[0].filename, i[0].file_size, i[0].compress_size, i[0].compress_type, i[0].CRC)\n"
                           "if sys.argv[2] == '1':\n"
                           "    h = hashlib.sha256()\n"
                           "    with z.open(i[0]) as f:\n"
                           "        for b in iter(lambda: f.read(1 << 22), b''): h.update(b)\n"
                           "    print(h.hexdigest())\n";
    const TToolResult result = RunTool("/usr/bin/python3", {"-c", script, Archive, ReadData ? "1" : "0"});
    EXPECT_EQ(result.ExitCode, 0) << result.Output.toStdString();
    return result.Output;
}

// Builds the line the script prints, so order, single spaces and the newline must match its print
// call. The CRC is unsigned decimal on both sides.
QByteArray PythonLine(const QString& Name, qint64 Size, qint64 CSize, int Method, uint32_t Crc)
{
    return QStringLiteral("%1 %2 %3 %4 %5\n").arg(Name).arg(Size).arg(CSize).arg(Method).arg(Crc).toUtf8();
}

QByteArray Sha256(const QByteArray& Data)
{
    // toHex gives lower-case digits, as Python's hexdigest does, so the two texts compare
    // directly.
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toHex();
}

// Each test gets a fresh folder, removed with the fixture. A missing tool skips the test instead
// of failing it.
class ZipFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* tool : {"unzip", "zip", "7z"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs unzip, zip and 7z (scripts/install-deps.sh)";
        }
        if (!QFileInfo::exists("/usr/bin/python3"))
            GTEST_SKIP() << "needs /usr/bin/python3";
    }

    // Writes the source file Name with Data and the last-write time 2024-03-05 14:30:22 local time.
    QString MakeSource(const QString& Name, const QByteArray& Data)
    {
        // The file is written first and opened again for the time stamp: setFileTime needs an open
        // file, and a write after it would replace the time that the header checks rely on.
        const QString path = dir.filePath(Name);
        WriteBytes(path, Data);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(
            file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 22)), QFileDevice::FileModificationTime));
        return path;
    }

    // The archive of Source written as a copy thread does; the result code of the writer.
    int Zip(const QString& Source, const QString& Archive, bool Compress, TEncryption* Encryption, bool Sparse = false)
    {
        // The header fields come from this snapshot of the source, while FileWriter opens the
        // source again for the data. The two agree only as long as nothing changes the file in
        // between.
        TFileData data;
        EXPECT_TRUE(ReadFileData(Source, data));
        THandleStream dest(Archive, fmCreate);
        QString message;
        const int rc = WriteZipFile(&dest, data, Compress, Encryption, FileWriter(Source, Sparse), message);
        // Message and code must agree: a text with success, or a failure without a text, is an
        // error here. Cases that fail without a system text therefore call WriteZipFile directly.
        EXPECT_EQ(message.isEmpty(), rc == 0) << qPrintable(message);
        return rc;
    }

    int Verify(const QString& Archive, TEncryption* Encryption, const TStatusEvent& Cancel = nullptr)
    {
        // Opens the archive anew, so the check starts at its first byte whatever the caller did
        // before. A null Encryption stands for an archive without a password.
        THandleStream source(Archive, fmOpenRead);
        return VerifyZipFile(&source, Encryption, nullptr, Cancel);
    }

    QTemporaryDir dir;
};

TEST_F(ZipFormatTest, ArchivesPassIndependentReadersWithOurHeaderFields)
{
    struct Case
    {
        QString name;
        int size;
        bool compress;
        int keyMode; // 0: not encrypted
        // The name as the archive must hold it: one byte per character where code page 437 can
        // take the whole name, otherwise UTF-8.
        QByteArray nameBytes;
        uint16_t flags;
        uint16_t method;
        uint16_t version;
    };
    // The flags add up from parts: 0x0080 in each row, 0x0001 for encryption, 0x0002 for a
    // deflated entry without encryption and 0x0800 for a UTF-8 name. A deflated entry with a UTF-8
    // name thus has 0x0882. Empty data is stored even when compression is asked for, and
    // encryption sets method 99 and version 51.
    const Case cases[] = {
        {"plain.txt", 300000, true, 0, "plain.txt", 0x0082, 8, 20},
        {"stored.bin", 1000, false, 0, "stored.bin", 0x0080, 0, 20},
        {"empty.txt", 0, true, 0, "empty.txt", 0x0080, 0, 20},
        {"\u00c4rger \u00fcber \u00d6l \u00a3.txt", 5000, true, 0,
         "\x8Erger \x81"
         "ber \x99l \x9C.txt",
         0x0082, 8, 20},
        {"caf\u00e1.txt", 70, false, 0, "caf\xC3\xA1.txt", 0x0880, 0, 20},
        {"\u00a7 1.txt", 70, true, 0, "\xC2\xA7 1.txt", 0x0882, 8, 20},
        {"\u0141\u00f3d\u017a.txt", 70000, true, 0,
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA.txt",
         0x0882, 8, 20},
        {"small.txt", 19, false, 3, "small.txt", 0x0081, 99, 51},
        {"twenty.txt", 20, false, 1, "twenty.txt", 0x0081, 99, 51},
        {"big \u00e1.txt", 200000, false, 2, "big \xC3\xA1.txt", 0x0881, 99, 51},
        {"none.txt", 0, true, 1, "none.txt", 0x0081, 99, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameBytes.toStdString());
        const QByteArray data = MixedBytes(c.size);
        const QString source = MakeSource(c.name, data);
        const QString archive = dir.filePath("archive.zip");
        // Stays empty for a case without encryption, and the call below then passes a null
        // pointer.
        std::optional<TEncryption> encryption;
        if (c.keyMode != 0)
            encryption.emplace(Password, c.keyMode, 65536);
        ASSERT_EQ(Zip(source, archive, c.compress, encryption ? &*encryption : nullptr), 0);

        // Our own fields, byte by byte.
        const QByteArray bytes = ReadBytes(archive);
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
        // Sizes 19 and 20 sit on both sides of this limit. Below 20 bytes the entry is marked AE-2
        // and its CRC field holds 0, since the CRC of so little data would give much of it away;
        // from 20 bytes on it is AE-1 with the real CRC.
        const bool ae2 = c.keyMode != 0 && c.size < 20;
        const uint32_t storedCrc = ae2 ? 0 : crc;
        const qsizetype n = c.nameBytes.size();
        // The AES field takes 11 bytes: 4 for id and length, 2 for the version, "AE", 1 for the
        // strength and 2 for the real method. That method is 8 for any data at all, even where the
        // case asks for no compression. The literal is split before "AE" because A and E would
        // otherwise be read as digits of the hex escape.
        const QByteArray aesExtra = c.keyMode == 0 ? QByteArray()
                                                   : QByteArray("\x01\x99\x07\x00", 4) + (ae2 ? '\x02' : '\x01') +
                                                         QByteArray("\x00"
                                                                    "AE",
                                                                    3) +
                                                         static_cast<char>(c.keyMode) +
                                                         QByteArray(c.size > 0 ? "\x08\x00" : "\x00\x00", 2);
        // The data follows the 30 fixed bytes, the name and the extra field: 30 + 9 = 39 for
        // plain.txt, 30 + 10 + 11 = 51 for twenty.txt.
        const qsizetype dataStart = 30 + n + aesExtra.size();
        // The high half 0x5865 is the date: 44 years after 1980, month 3, day 5. The low half
        // 0x73CB is the time: hour 14, minute 30 and 11 units of two seconds. An even second loses
        // nothing in this format.
        const uint32_t dosTime = 0x586573CB; // 2024-03-05 14:30:22
        EXPECT_EQ(U32(bytes, 0), 0x04034B50u);
        EXPECT_EQ(U16(bytes, 4), c.version);
        EXPECT_EQ(U16(bytes, 6), c.flags);
        EXPECT_EQ(U16(bytes, 8), c.method);
        EXPECT_EQ(U32(bytes, 10), dosTime);
        EXPECT_EQ(U32(bytes, 14), storedCrc);
        // Read from the archive rather than computed, since the deflated size depends on zlib. The
        // directory's position, the central header and the outside readers confirm it further
        // down.
        const uint32_t csize = U32(bytes, 18);
        EXPECT_EQ(U32(bytes, 22), static_cast<uint32_t>(c.size));
        EXPECT_EQ(U16(bytes, 26), n);
        EXPECT_EQ(U16(bytes, 28), aesExtra.size());
        EXPECT_EQ(bytes.mid(30, n), c.nameBytes);
        EXPECT_EQ(bytes.mid(30 + n, aesExtra.size()), aesExtra);
        // Only stored data can be compared as it lies in the archive. The other methods are left
        // to the readers below.
        if (c.method == 0) {
            EXPECT_EQ(bytes.mid(dataStart, c.size), data);
        }
        if (c.keyMode != 0 && c.size == 0) {
            // With key mode 1 this is 8 + 2 + 10 = 20 bytes around no data at all.
            EXPECT_EQ(csize, static_cast<uint32_t>(4 * c.keyMode + 4 + 2 + 10)); // salt, verifier, code
        }

        const qsizetype central = dataStart + csize;
        // An exact total leaves no room for a data descriptor, a comment or stray bytes. For
        // stored.bin the directory starts at 40 + 1000 = 1040 and the archive has 1040 + 46 + 10 +
        // 22 = 1118 bytes. It is an ASSERT because the reads below would run past a shorter
        // archive.
        ASSERT_EQ(bytes.size(), central + 46 + n + aesExtra.size() + 22);
        EXPECT_EQ(U32(bytes, central), 0x02014B50u);
        EXPECT_EQ(U16(bytes, central + 4), c.version); // made by, host 0
        EXPECT_EQ(U16(bytes, central + 6), c.version);
        EXPECT_EQ(U16(bytes, central + 8), c.flags);
        EXPECT_EQ(U16(bytes, central + 10), c.method);
        EXPECT_EQ(U32(bytes, central + 12), dosTime);
        EXPECT_EQ(U32(bytes, central + 16), storedCrc);
        EXPECT_EQ(U32(bytes, central + 20), csize);
        EXPECT_EQ(U32(bytes, central + 24), static_cast<uint32_t>(c.size));
        EXPECT_EQ(U16(bytes, central + 28), n);
        EXPECT_EQ(U16(bytes, central + 30), aesExtra.size());
        EXPECT_EQ(bytes.mid(central + 32, 6), QByteArray(6, '\0')); // comment, disk, internal attributes
        TFileData sourceData;
        ReadFileData(source, sourceData);
        EXPECT_EQ(U32(bytes, central + 38), sourceData.FileAttr & 0xFFFF);
        // The offset of the local header, 0 because the only entry starts the archive.
        EXPECT_EQ(U32(bytes, central + 42), 0u);
        EXPECT_EQ(bytes.mid(central + 46, n), c.nameBytes);
        EXPECT_EQ(bytes.mid(central + 46 + n, aesExtra.size()), aesExtra);
        const qsizetype end = central + 46 + n + aesExtra.size();
        // Signature, two disk numbers of 0, and the entry count 1 twice. The length is given
        // because the literal contains zero bytes.
        EXPECT_EQ(bytes.mid(end, 12), QByteArray("\x50\x4B\x05\x06\0\0\0\0\x01\0\x01\0", 12));
        EXPECT_EQ(U32(bytes, end + 12), static_cast<uint32_t>(46 + n + aesExtra.size()));
        EXPECT_EQ(U32(bytes, end + 16), static_cast<uint32_t>(central));
        EXPECT_EQ(U16(bytes, end + 20), 0);

        // Independent readers.
        if (c.keyMode == 0) {
            EXPECT_EQ(RunTool("unzip", {"-tq", archive}).ExitCode, 0);
            EXPECT_EQ(PythonZipInfo(archive, true),
                      PythonLine(c.name, c.size, csize, c.method, crc) + Sha256(data) + '\n');
        } else {
            // Python's zipfile can list an AES entry but not decrypt it, so only the directory is
            // compared here and 7z tests the data.
            EXPECT_EQ(PythonZipInfo(archive, false), PythonLine(c.name, c.size, csize, 99, storedCrc));
            const TToolResult good = RunTool("7z", {"t", QStringLiteral("-p") + QString::fromUtf8(Password), archive});
            EXPECT_EQ(good.ExitCode, 0) << good.Output.toStdString();
            if (c.size > 0) {
                EXPECT_NE(RunTool("7z", {"t", "-pwrong", archive}).ExitCode, 0);
            }
        }

        // Our reader and verifier.
        THandleStream in(archive, fmOpenRead);
        TZipFileInfo info;
        ASSERT_TRUE(ReadZipLocalHeader(&in, info));
        EXPECT_EQ(info.Filename, c.name);
        EXPECT_EQ(info.Flag, c.flags);
        EXPECT_EQ(info.Method, c.method);
        EXPECT_EQ(info.TimeStamp, dosTime);
        EXPECT_EQ(info.Crc, storedCrc);
        EXPECT_EQ(info.CSize, csize);
        EXPECT_EQ(info.USize, c.size);
        EXPECT_EQ(info.KeyMode, c.keyMode);
        // The header reader must stop exactly at the first data byte.
        EXPECT_EQ(in.pos(), dataStart);
        std::optional<TEncryption> check;
        if (c.keyMode != 0)
            check.emplace(Password, 0, 65536);
        EXPECT_EQ(Verify(archive, check ? &*check : nullptr), 0);
        QFile::remove(source);
    }
}

TEST(ZipNameTables, CodePage437BothWays)
{
    struct Case
    {
        uint8_t ansi;
        uint8_t oem;
    };
    // Code page 437 positions of Latin-1 letters and signs, and the characters that become blanks.
    const Case toOem[] = {{'A', 'A'},   {0xC4, 0x8E}, {0xE9, 0x82}, {0xDF, 0xE1}, {0xA3, 0x9C}, {0xFC, 0x81},
                          {0xA7, 0x15}, {0xB6, 0x14}, {0xA0, 0x20}, {0xAA, 0x20}, {0xBA, 0x20}, {0xB7, 0x20},
                          {0xE1, 0x20}, {0x80, 0x20}, {0xC3, 0x20}, {0xFF, 0x98}, {0xB0, 0xF8}};
    for (const Case& c : toOem)
        EXPECT_EQ(AnsiToOem(c.ansi), c.oem) << int(c.ansi);
    // Here the pair is used the other way round: the first value is the code page 437 byte, the
    // second the expected ANSI character. Several bytes may share a result: 0xA6, 0xA7 and 0xC9
    // all give 0xD7, and both 0xF4 and 0x14 give 0xB6. So this direction cannot be undone in
    // general.
    const Case toAnsi[] = {{0x8E, 0xC4}, {0xE1, 0xDF}, {0xA6, 0xD7}, {0xA7, 0xD7}, {0xB3, 0xA6},
                           {0xF4, 0xB6}, {0xF5, 0xA7}, {0x14, 0xB6}, {0x15, 0xA7}, {0xC9, 0xD7},
                           {0xA0, 0xE1}, {0xFA, 0xB7}, {0x13, 0x13}, {'z', 'z'}};
    for (const Case& c : toAnsi)
        EXPECT_EQ(OemToAnsi(c.ansi), c.oem) << int(c.ansi);

    // Every character that may be stored in code page 437 reads back as itself.
    for (int ansi = 0x20; ansi < 0x100; ++ansi) {
        const QString name(QChar(static_cast<char16_t>(ansi)));
        // Characters without a faithful byte are left out: 0xC4 goes to 0x8E and back, while 0xE1
        // would become a blank. Names of that kind are what CanConvertToOem must refuse, or they
        // would be changed silently.
        if (CanConvertToOem(name)) {
            EXPECT_EQ(OemToAnsi(AnsiToOem(static_cast<uint8_t>(ansi))), ansi) << ansi;
        }
    }
    // The section and pilcrow signs have code page 437 bytes, but only at control positions: such names go in
    // UTF-8 too, and the reverse mapping serves names that other programs wrote.
    const QString names[] = {"\u00a7", "\u00b6", "caf\u00e1", "\u00a0", "\u0100", "\u20ac"};
    // One unsuitable character rules out the whole name, as in the third one. The last two lie
    // above 0xFF, outside the tables' range.
    for (const QString& name : names)
        EXPECT_FALSE(CanConvertToOem(name)) << qPrintable(name);
    EXPECT_TRUE(CanConvertToOem("\u00c4rger \u00fcber \u00f1 & \u00bd"));
}

// Archives that other programs write: our reader finds the entry, and our verifier checks its data.
TEST_F(ZipFormatTest, ReaderReadsWhatZipAnd7zWrite)
{
    const QByteArray data = MixedBytes(123457);
    MakeSource("notes 1.txt", data);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    struct Case
    {
        QString program;
        QStringList arguments;
        // The method as the local header states it, 99 for each AES entry whatever was used
        // inside.
        uint16_t method;
        int keyMode;
    };
    const Case cases[] = {
        {"zip", {"-q"}, 8, 0},
        {"zip", {"-q", "-0"}, 0, 0},
        {"7z", {"a", "-tzip", "-bd"}, 8, 0},
        {"7z", {"a", "-tzip", "-bd", "-mx=0"}, 0, 0},
        // 7z refuses to encrypt under a password with non-ASCII characters (it reads ours, see above).
        {"7z", {"a", "-tzip", "-bd", "-mem=AES256", "-pplain 1"}, 99, 3},
        {"7z", {"a", "-tzip", "-bd", "-mem=AES128", "-pplain 1"}, 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        const QString archive = dir.filePath("other.zip");
        // Both programs would update an existing archive, so the previous case must not leave one
        // behind.
        QFile::remove(archive);
        // Run inside the folder, with the bare file name, so that the entry's name has no path in
        // it.
        const TToolResult made = RunTool(c.program, c.arguments + QStringList{archive, "notes 1.txt"}, dir.path());
        ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();

        THandleStream in(archive, fmOpenRead);
        TZipFileInfo info;
        ASSERT_TRUE(ReadZipLocalHeader(&in, info));
        EXPECT_EQ(info.Filename, "notes 1.txt");
        EXPECT_EQ(info.Method, c.method);
        EXPECT_EQ(info.USize, data.size());
        EXPECT_EQ(info.TimeStamp, 0x586573CBu);
        EXPECT_EQ(info.KeyMode, c.keyMode);
        // An AES entry may hold 0 in place of its CRC, so the field is compared only without
        // encryption.
        if (c.keyMode == 0) {
            EXPECT_EQ(info.Crc, crc);
        }
        std::optional<TEncryption> encryption;
        if (c.keyMode != 0)
            encryption.emplace("plain 1", 0, 65536);
        EXPECT_EQ(Verify(archive, encryption ? &*encryption : nullptr), 0);
    }
}

TEST_F(ZipFormatTest, WriteFailuresGiveTheirCodesAndTexts)
{
    const QByteArray data = MixedBytes(300000);
    const QString source = MakeSource("data.bin", data);
    TFileData fileData;
    ASSERT_TRUE(ReadFileData(source, fileData));
    QString message;

    // The disk is full from the start: the local header is the archive's own record.
    THandleStream full("/dev/full", fmOpenWrite);
    // The device refuses its first byte, before the data writer could have its turn, so the code
    // is the one for the archive's records and not the one for data.
    EXPECT_EQ(WriteZipFile(&full, fileData, true, nullptr, FileWriter(source), message), CopyError::WriteZip);
    EXPECT_EQ(message, SystemErrorText(WinError::DiskFull));
    EXPECT_EQ(CopyErrorText(CopyError::OpZip | CopyError::ClassError | CopyError::WriteZip),
              "Error - Could not write to file (-> Zip)");

    // The disk fills up later: in the data (also behind the cipher), in the encryption's header, at the end.
    TEncryption encryption(Password, 1, 65536);
    QBuffer whole;
    whole.open(QIODevice::ReadWrite);
    // A run without a limit gives the full size, from which the later limits are counted back. The
    // same source and settings give the same size again.
    ASSERT_EQ(WriteZipFile(&whole, fileData, true, nullptr, FileWriter(source), message), 0);
    const qint64 plainSize = whole.size();
    struct Case
    {
        qint64 limit;
        bool encrypt;
        int code;
        bool systemText;
    };
    // The name has 8 bytes, so with encryption the data area starts at 30 + 8 + 11 = 49, and a
    // limit of 52 cuts the salt after 3 bytes. The directory and end record take 54 + 22 = 76
    // bytes: 30 bytes short ends within the central header, 1 byte short within the end record. A
    // limit of 1000 falls in the data.
    const Case cases[] = {
        {1000, false, CopyError::DiskFull, true},
        {1000, true, CopyError::DiskFull, true},
        {52, true, CopyError::Encrypt, false},
        {plainSize - 30, false, CopyError::WriteZip, true},
        {plainSize - 1, false, CopyError::WriteZip, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        TLimitedBuffer dest(c.limit);
        // WriteZipFile gives no text for the failed encryption header, so a text left from the
        // case before would look like its own.
        message.clear();
        EXPECT_EQ(WriteZipFile(&dest, fileData, true, c.encrypt ? &encryption : nullptr, FileWriter(source), message),
                  c.code);
        EXPECT_EQ(message, c.systemText ? SystemErrorText(WinError::DiskFull) : QString());
    }
    EXPECT_EQ(CopyErrorText(CopyError::OpZip | CopyError::ClassError | CopyError::DiskFull),
              "Error - Low disk space (-> Zip)");

    // A data writer that fails: its code, and no directory behind the data.
    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    // Writes a little and then reports a read error without a message, as a source that breaks off
    // does.
    const TZipDataWriter shortRead = [](QIODevice* Dest, bool, uint32_t&, QString&) {
        WriteToDevice(Dest, "abc", 3);
        return CopyError::Read;
    };
    EXPECT_EQ(WriteZipFile(&dest, fileData, false, nullptr, shortRead, message), CopyError::Read);
    // Local header, name and the three bytes are all there is: a failed writer's code ends the
    // work before the directory.
    EXPECT_EQ(dest.size(), 30 + 8 + 3);
    // The verifier starts at the current position, which the writer has left at the end.
    dest.seek(0);
    EXPECT_EQ(VerifyZipFile(&dest, nullptr, nullptr, nullptr), CopyError::Verify);
}

TEST_F(ZipFormatTest, VerificationFindsDamageAndWrongPasswords)
{
    const QByteArray data = MixedBytes(5000);
    const QString source = MakeSource("data.bin", data);
    const QString stored = dir.filePath("stored.zip");
    const QString deflated = dir.filePath("deflated.zip");
    const QString aes = dir.filePath("aes.zip");
    TEncryption encryption(Password, 2, 65536);
    ASSERT_EQ(Zip(source, stored, false, nullptr), 0);
    ASSERT_EQ(Zip(source, deflated, true, nullptr), 0);
    ASSERT_EQ(Zip(source, aes, true, &encryption), 0);
    // Holds for the two archives without encryption. The AES archive has 11 more bytes of extra
    // field, which its rows add themselves.
    const qint64 dataStart = 30 + 8;

    enum TDamage { dmNone, dmTruncate, dmFlip };
    struct Case
    {
        const char* what;
        QString archive;
        TDamage damage;
        // Offset of the cut or of the changed byte.
        qint64 at; // from the end when negative
        const char* password;
        int code;
    };
    // Damage to the local header's form gives IllegalHeader, everything behind it gives Verify,
    // and so does a changed CRC in the header, which is well formed but wrong. In the AES archive
    // the salt and verifier take 12 + 2 bytes, so an offset of 100 lies within the encrypted data.
    const Case cases[] = {
        {"stored, intact", stored, dmNone, 0, nullptr, 0},
        {"cut in the local header", stored, dmTruncate, 20, nullptr, CopyError::IllegalHeader},
        {"local signature damaged", stored, dmFlip, 0, nullptr, CopyError::IllegalHeader},
        {"cut in the stored data", stored, dmTruncate, dataStart + 100, nullptr, CopyError::Verify},
        {"cut in the directory", stored, dmTruncate, -40, nullptr, CopyError::Verify},
        {"end record incomplete", stored, dmTruncate, -1, nullptr, CopyError::Verify},
        {"stored byte changed", stored, dmFlip, dataStart + 2000, nullptr, CopyError::Verify},
        {"header CRC changed", stored, dmFlip, 14, nullptr, CopyError::Verify},
        {"deflated byte changed", deflated, dmFlip, dataStart + 200, nullptr, CopyError::Verify},
        {"cut in the deflated data", deflated, dmTruncate, dataStart + 200, nullptr, CopyError::Verify},
        {"encrypted, intact", aes, dmNone, 0, Password, 0},
        {"wrong password", aes, dmNone, 0, "p\xC3\xA4ss word 2", CopyError::Verify},
        {"encrypted byte changed", aes, dmFlip, dataStart + 11 + 100, Password, CopyError::Verify},
        {"cut in the encrypted data", aes, dmTruncate, dataStart + 11 + 100, Password, CopyError::Verify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = ReadBytes(c.archive);
        // A cut at -1 drops just the last byte. A cut at -40 takes the 22 bytes of the end record
        // and 18 of the 54 bytes before it, so the central header is broken too.
        const qint64 at = c.at < 0 ? bytes.size() + c.at : c.at;
        if (c.damage == dmTruncate)
            bytes.truncate(at);
        else if (c.damage == dmFlip)
            bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        const QString damaged = dir.filePath("damaged.zip");
        WriteBytes(damaged, bytes);
        std::optional<TEncryption> check;
        // Without a password the pointer passed below is null.
        if (c.password != nullptr)
            check.emplace(c.password, 0, 65536);
        EXPECT_EQ(Verify(damaged, check ? &*check : nullptr), c.code);
        QFile::remove(damaged);
    }
    EXPECT_EQ(CopyErrorText(CopyError::OpZip | CopyError::ClassError | CopyError::Verify),
              "Error - Verification failed (-> Zip)");
    EXPECT_EQ(CopyErrorText(CopyError::OpZip | CopyError::ClassError | CopyError::IllegalHeader),
              "Error - Illegal file header (-> Zip)");

    // Cancelling between blocks, and the progress reported up to there.
    const QByteArray big = MixedBytes(300000);
    const QString bigSource = MakeSource("big.bin", big);
    // Replaces the small deflated archive, so this part has to come after the damage cases that
    // read it.
    ASSERT_EQ(Zip(bigSource, deflated, true, nullptr), 0);
    THandleStream in(deflated, fmOpenRead);
    QList<int64_t> counts;
    const TFileProgressEvent progress = [&counts](TFileAction Action, int64_t Count, bool) {
        EXPECT_EQ(Action, acVerify);
        counts.append(Count);
    };
    EXPECT_EQ(VerifyZipFile(&in, nullptr, progress, [] { return true; }), CopyError::UserBreak);
    // The first report is the whole size as a negative number, the next the count of inflated
    // bytes so far. The cancel callback says yes at once, so the work ends after one block of 64
    // KiB out of 300000 bytes.
    EXPECT_EQ(counts, (QList<int64_t>{-300000, 65536}));
    TEncryption check(Password, 0, 4096);
    EXPECT_EQ(Verify(aes, &check, [] { return true; }), CopyError::UserBreak);
}

// An entry that inflates to far more than its header declares is found one byte beyond the declared size: the
// verification does not inflate the rest.
TEST_F(ZipFormatTest, VerificationStopsOneByteBeyondTheDeclaredSize)
{
    const QString source = MakeSource("zeros.bin", QByteArray(32 << 20, '\0'));
    const QString archive = dir.filePath("bomb.zip");
    ASSERT_EQ(Zip(source, archive, true, nullptr), 0);
    QByteArray bytes = ReadBytes(archive);
    // Offset 22 is the uncompressed size in the local header. The directory keeps the true size,
    // and the compressed data is unchanged.
    qToLittleEndian<uint32_t>(10, bytes.data() + 22);
    WriteBytes(archive, bytes);

    THandleStream in(archive, fmOpenRead);
    int64_t inflated = 0;
    const TFileProgressEvent progress = [&inflated](TFileAction, int64_t Count, bool) {
        // The maximum drops the opening report, which is negative.
        inflated = std::max(inflated, Count);
    };
    EXPECT_EQ(VerifyZipFile(&in, nullptr, progress, nullptr), CopyError::Verify);
    // Ten declared bytes and one more: the eleventh proves the size wrong, and the rest of the 32
    // MiB is left alone.
    EXPECT_EQ(inflated, 11);
}

// The compressed size and the CRC of the archive of a file "big.bin" of Size bytes, after checking its ZIP64
// fields byte by byte: local and central sizes, the extra fields and, for an archive that ends beyond 4 GiB,
// the ZIP64 end records.
struct TZip64Layout
{
    // Both values remain 0 when a check below gives up early, so a caller that compares them fails
    // as well.
    int64_t csize = 0;
    uint32_t crc = 0;
};

TZip64Layout CheckZip64Fields(const QString& archive, int64_t size, int keyMode)
{
    TZip64Layout layout;
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << qPrintable(archive);
        return layout;
    }
    const int64_t archiveSize = file.size();
    // The longest local header possible here: 30 fixed bytes, 7 for "big.bin", 20 for the ZIP64
    // field and 11 for the AES field. With shorter headers the rest is entry data and is not
    // looked at.
    const QByteArray local = file.read(30 + 7 + 20 + 11);
    // The limit lies 0xFFFFFF bytes below the largest 32-bit value, which leaves room for data
    // that grows when deflated: 0xFF000000 bytes that become 0xFF000005 still fit the plain field.
    const bool zip64 = size > 0xFF000000;
    // The highest need decides: AES asks for 51 even when the entry also has ZIP64 fields.
    const uint16_t version = keyMode != 0 ? 51 : zip64 ? 45 : 20;
    EXPECT_EQ(U16(local, 4), version);
    EXPECT_EQ(U16(local, 28), (zip64 ? 20 : 0) + (keyMode != 0 ? 11 : 0));
    int64_t csize = U32(local, 18);
    // The local header puts both sizes into its ZIP64 field whenever it has one, even if they
    // would fit in 32 bits. The central header further down holds only those that do not fit.
    if (zip64) {
        EXPECT_EQ(U32(local, 18), 0xFFFFFFFFu);
        EXPECT_EQ(U32(local, 22), 0xFFFFFFFFu);
        EXPECT_EQ(local.mid(37, 4), QByteArray("\x01\x00\x10\x00", 4));
        EXPECT_EQ(U64(local, 41), static_cast<uint64_t>(size));
        csize = static_cast<int64_t>(U64(local, 49));
    } else {
        EXPECT_EQ(U32(local, 22), static_cast<uint32_t>(size));
    }
    // The position follows from the compressed size just read, so a wrong size is noticed by the
    // missing signature there.
    const int64_t central = 30 + 7 + U16(local, 28) + csize;
    if (!file.seek(central)) {
        ADD_FAILURE() << "no directory at " << central;
        return layout;
    }
    const QByteArray tail = file.readAll();
    if (tail.size() < 46 + 7 || U32(tail, 0) != 0x02014B50u) {
        ADD_FAILURE() << "no central header at " << central;
        return layout;
    }
    // Equality counts as too large, because 0xFFFFFFFF in the header field is the mark for "see
    // the ZIP64 field" and cannot stand for itself.
    const bool bigU = size >= 0xFFFFFFFF;
    const bool bigC = csize >= 0xFFFFFFFF;
    EXPECT_EQ(U32(tail, 20), bigC ? 0xFFFFFFFFu : static_cast<uint32_t>(csize));
    EXPECT_EQ(U32(tail, 24), bigU ? 0xFFFFFFFFu : static_cast<uint32_t>(size));
    // The field has 4 bytes of head and 8 for each size that is too large. With 0xFF000001 and
    // 4000 bytes it is empty, 4 bytes in all; with 5 GiB deflated to 5000000 bytes it has 12.
    const int k = (bigU ? 1 : 0) + (bigC ? 1 : 0);
    const int extraLength = (zip64 ? 4 + 8 * k : 0) + (keyMode != 0 ? 11 : 0);
    EXPECT_EQ(U16(tail, 30), extraLength);
    if (zip64) {
        EXPECT_EQ(U16(tail, 46 + 7), 1);
        EXPECT_EQ(U16(tail, 46 + 7 + 2), 8 * k);
        if (bigU) {
            EXPECT_EQ(U64(tail, 46 + 7 + 4), static_cast<uint64_t>(size));
        }
        if (bigC) {
            // The uncompressed size comes first if present, so the place of the compressed size
            // depends on it.
            EXPECT_EQ(U64(tail, 46 + 7 + 4 + (bigU ? 8 : 0)), static_cast<uint64_t>(csize));
        }
    }
    const int64_t dirSize = 46 + 7 + extraLength;
    // The end of the directory decides, not its start. A directory that begins just below 4 GiB
    // and ends above it gets the end records too.
    const bool endRecords = central + dirSize > 0xFFFFFFFF;
    // The ZIP64 end record has 56 bytes, its locator 20 and the ordinary end record 22. The exact
    // total is checked before the fixed offsets below are used.
    if (tail.size() != dirSize + (endRecords ? 56 + 20 : 0) + 22) {
        ADD_FAILURE() << "directory and end records take " << tail.size() << " bytes";
        return layout;
    }
    const QByteArray end = tail.right(22);
    EXPECT_EQ(U32(end, 0), 0x06054B50u);
    EXPECT_EQ(U32(end, 12), static_cast<uint32_t>(dirSize));
    EXPECT_EQ(U32(end, 16), endRecords ? 0xFFFFFFFFu : static_cast<uint32_t>(central));
    if (endRecords) {
        const QByteArray record = tail.mid(dirSize, 56 + 20);
        // The length 0x2C is 44, the 56 bytes of the record without its first 12. 0x2D is version
        // 45, twice.
        EXPECT_EQ(record.left(16), QByteArray("\x50\x4B\x06\x06\x2C\0\0\0\0\0\0\0\x2D\0\x2D\0", 16));
        EXPECT_EQ(record.mid(16, 24), QByteArray("\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0", 24));
        EXPECT_EQ(U64(record, 40), static_cast<uint64_t>(dirSize));
        EXPECT_EQ(U64(record, 48), static_cast<uint64_t>(central));
        EXPECT_EQ(U32(record, 56), 0x07064B50u);
        EXPECT_EQ(U32(record, 60), 0u);
        // The locator points to the ZIP64 end record, which starts where the directory ends.
        EXPECT_EQ(U64(record, 64), static_cast<uint64_t>(central + dirSize));
        EXPECT_EQ(U32(record, 72), 1u);
    }
    EXPECT_EQ(archiveSize, central + tail.size());
    layout.csize = csize;
    layout.crc = U32(tail, 16);
    return layout;
}

// Sources around the ZIP64 limits, sparse so that they cost little disk space. Each archive is read by unzip,
// Python and 7z, and its ZIP64 fields are checked byte by byte. Reading 4 GiB several times takes minutes under
// the sanitizers, so this runs only with QV_LONG_TESTS set.
TEST_F(ZipFormatTest, Zip64FieldsAroundTheLimits)
{
    if (qEnvironmentVariableIsEmpty("QV_LONG_TESTS"))
        GTEST_SKIP() << "set QV_LONG_TESTS to run";
    struct Case
    {
        int64_t size;
        bool compress;
        int keyMode;
    };
    const Case cases[] = {
        {0xFF000000, true, 0},  // the largest entry without ZIP64 fields
        {0xFF000001, true, 0},  // ZIP64 fields, but both sizes fit: the central ZIP64 field holds no value
        {0xFF000001, true, 3},  // the same, encrypted
        {0xFFFFFFFF, false, 0}, // both sizes exactly 0xFFFFFFFF, and the archive ends beyond 4 GiB
        {0x140000000, true, 0}, // 5 GiB: the uncompressed size alone is too large
    };
    // The peak of this process before the work. It never falls again, so only its growth can be
    // judged, and the outside tools are separate processes that do not count.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    const QByteArray head = MixedBytes(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString source = dir.filePath("big.bin");
        WriteBytes(source, head);
        // Growing the file leaves a hole behind the first 1000 bytes, so the source takes hardly
        // any disk space whatever its size.
        ASSERT_TRUE(QFile::resize(source, c.size));
        const QString archive = dir.filePath("big.zip");
        std::optional<TEncryption> encryption;
        if (c.keyMode != 0)
            encryption.emplace(Password, c.keyMode, 65536);
        ASSERT_EQ(Zip(source, archive, c.compress, encryption ? &*encryption : nullptr, true), 0);

        const TZip64Layout layout = CheckZip64Fields(archive, c.size, c.keyMode);
        const int64_t csize = layout.csize;

        if (c.keyMode == 0) {
            EXPECT_EQ(RunTool("unzip", {"-tq", archive}).ExitCode, 0);
            // Just the first line is compared. Python still reads the whole entry for the hash,
            // and so checks its CRC.
            const QByteArray info = PythonZipInfo(archive, true);
            EXPECT_TRUE(info.startsWith(PythonLine("big.bin", c.size, csize, c.compress ? 8 : 0, layout.crc)))
                << info.toStdString();
        } else {
            // The returned line is not needed: the call itself expects Python to accept the
            // directory with its one entry.
            PythonZipInfo(archive, false);
        }
        const TToolResult tested = RunTool("7z", {"t", QStringLiteral("-p") + QString::fromUtf8(Password), archive});
        EXPECT_EQ(tested.ExitCode, 0) << tested.Output.toStdString();
        std::optional<TEncryption> check;
        if (c.keyMode != 0)
            check.emplace(Password, 0, 65536);
        EXPECT_EQ(Verify(archive, check ? &*check : nullptr), 0);
        // Deleted before the next case, so that archives and sources do not add up on the disk.
        QFile::remove(archive);
        QFile::remove(source);
    }
    // Neither writing nor verifying keeps more of a file in memory than one piece of it.
    getrusage(RUSAGE_SELF, &usage);
    // The peak is counted in KiB, so the allowance is 64 MiB for files of up to 5 GiB.
    EXPECT_LT(usage.ru_maxrss - peakBefore, 64 * 1024) << "KiB";
}

// The ZIP64 fields and end records for sizes on both sides of the limits, fast: the data writer only claims
// the data and leaves a hole in its place. Python reads the sizes back from the directory.
TEST_F(ZipFormatTest, Zip64FieldsForClaimedSizes)
{
    struct Case
    {
        int64_t size;
        int64_t csize;
    };
    const Case cases[] = {
        {0xFF000000, 0xFF000005},   // no ZIP64 fields, the sizes fit as they are
        {0xFF000001, 4000},         // ZIP64 fields, but the central one holds no value
        {0xFFFFFFFF, 0xFFFFFFFF},   // both exactly 0xFFFFFFFF, and the end records
        {0x140000000, 5000000},     // the uncompressed size alone
        {0x140000000, 0x100000000}, // both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString archive = dir.filePath("claimed.zip");
        // Only name and size are given and no source file exists. The missing time must appear as
        // 0xFFFFFFFF in the header.
        TFileData data;
        data.FileName = "big.bin";
        data.FileSize = c.size;
        const TZipDataWriter claim = [&c](QIODevice* Dest, bool, uint32_t& Crc, QString&) {
            // Moves to the last claimed byte and writes that one, so the position ends exactly
            // csize bytes further: for 4000 it skips 3999 and writes 1. WriteZipFile is expected
            // to take the compressed size from this distance.
            Dest->seek(Dest->pos() + c.csize - 1);
            WriteToDevice(Dest, "", 1);
            // An arbitrary value that does not belong to the data, so these archives can be listed
            // but would not pass a test of their contents.
            Crc = 0x1234ABCD;
            return 0;
        };
        {
            // The block closes the archive before it is read back.
            THandleStream dest(archive, fmCreate);
            QString message;
            ASSERT_EQ(WriteZipFile(&dest, data, true, nullptr, claim, message), 0);
        }
        const TZip64Layout layout = CheckZip64Fields(archive, c.size, 0);
        EXPECT_EQ(layout.csize, c.csize);
        EXPECT_EQ(layout.crc, 0x1234ABCDu);
        EXPECT_EQ(PythonZipInfo(archive, false), PythonLine("big.bin", c.size, c.csize, 8, 0x1234ABCD));
        THandleStream in(archive, fmOpenRead);
        TZipFileInfo info;
        ASSERT_TRUE(ReadZipLocalHeader(&in, info));
        EXPECT_EQ(info.CSize, c.csize);
        EXPECT_EQ(info.USize, c.size);
        EXPECT_EQ(info.TimeStamp, 0xFFFFFFFFu); // no time known
        QFile::remove(archive);
    }
}

// ZIP64 and AES extra fields as other programs may order them: only the sizes that the header holds as
// 0xFFFFFFFF are in the ZIP64 field, uncompressed before compressed.
TEST(ZipLocalHeader, SizesFromTheZip64Field)
{
    struct Case
    {
        // The sizes as the header's 32-bit fields hold them, where 0xFFFFFFFF sends the reader to
        // the ZIP64 field.
        uint32_t csize, usize;
        QByteArray zip64;
        int64_t expectedC, expectedU;
    };
    // Little-endian: the 1 in the fifth byte is 2 to the power of 32.
    const QByteArray big("\x00\x00\x00\x00\x01\x00\x00\x00", 8);   // 4 GiB
    const QByteArray small("\x10\x00\x00\x00\x00\x00\x00\x00", 8); // 16
    // The first two rows swap the values to prove the order, uncompressed first. In the third only
    // the compressed size is marked, so the single value belongs to it, although it stands where
    // the uncompressed size would otherwise be. The last row has a ZIP64 field of length 0.
    const Case cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, big + small, 16, 0x100000000},
        {0xFFFFFFFF, 0xFFFFFFFF, small + big, 0x100000000, 16},
        {0xFFFFFFFF, 500, big, 0x100000000, 500},
        {500, 0xFFFFFFFF, big, 500, 0x100000000},
        {500, 600, QByteArray(), 500, 600},
    };
    for (const Case& c : cases) {
        // Signature, version 45, flags, method 8, an empty time and the CRC bytes 12 34 56 78,
        // which read as 0x78563412.
        QByteArray header("PK\x03\x04\x2D\x00\x80\x00\x08\x00\x00\x00\x00\x00\x12\x34\x56\x78", 18);
        char le[4];
        qToLittleEndian(c.csize, le);
        header.append(le, 4);
        qToLittleEndian(c.usize, le);
        header.append(le, 4);
        const QByteArray aes("\x01\x99\x07\x00\x01\x00"
                             "AE\x02\x08\x00",
                             11);
        // The AES field follows the ZIP64 field, so the reader has to step over the first by its
        // stated length to find the key mode 2. The lengths are at most 31 and fit one byte, with
        // a zero as the high byte.
        const QByteArray extra = QByteArray("\x01\x00", 2) + static_cast<char>(c.zip64.size()) + '\0' + c.zip64 + aes;
        header.append("\x05\x00", 2).append(static_cast<char>(extra.size())).append('\0');
        header.append("a/b.c").append(extra).append("data");
        QBuffer in(&header);
        in.open(QIODevice::ReadOnly);
        TZipFileInfo info;
        ASSERT_TRUE(ReadZipLocalHeader(&in, info));
        EXPECT_EQ(info.CSize, c.expectedC);
        EXPECT_EQ(info.USize, c.expectedU);
        EXPECT_EQ(info.Crc, 0x78563412u);
        EXPECT_EQ(info.Filename, "a/b.c");
        EXPECT_EQ(info.KeyMode, 2);
        // Reading the marker shows that the reader stopped right behind the extra fields.
        EXPECT_EQ(in.read(4), "data");
    }
    // The signature of a central header, with 44 bytes in all: long enough for a local header, so
    // the refusal comes from the signature and not from missing bytes.
    QByteArray notZip("PK\x01\x02", 4);
    notZip.append(40, '\0');
    QBuffer in(&notZip);
    in.open(QIODevice::ReadOnly);
    TZipFileInfo info;
    EXPECT_FALSE(ReadZipLocalHeader(&in, info));
}

} // namespace
