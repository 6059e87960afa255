/*
 * Checks the gzip header writer and reader against each other and against the gzip and Python
 * tools. WriteMember builds a complete member in the order header, deflate data, sizes; tests then
 * look at its raw bytes, unpack it with the outside tools and parse it with ReadGzipHeader. Other
 * tests feed the reader files made by gzip itself, hand-built headers with different name
 * encodings, and damaged headers. Output and input files live in the fixture's temporary folder.
 */
#include "transfer/GzipFormat.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"
#include "transfer/ZLibEx.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Writes a member the way a copy thread does: header, raw deflate data, trailer and sizes.
void WriteMember(const QString& file, const QString& name, const QByteArray& data, int64_t unixTime)
{
    THandleStream dest(file, fmCreate);
    QString message;
    // The sizes and the checksum are unknown at this point, so the header goes out first and
    // PatchGzipSizes completes the member at the end.
    ASSERT_EQ(WriteGzipHeader(&dest, name, unixTime, 0, message), 0);
    // Taken after the header, so that the difference to the end position counts compressed bytes
    // only.
    const int64_t start = dest.pos();
    // Negative window bits ask zlib for raw deflate data without its own header and checksum; the
    // gzip header and trailer take that place.
    TZCompressionStream stream(&dest, zcDefault, -15);
    stream.Write(data.constData(), static_cast<int>(data.size()));
    // Finish writes out what the compressor still holds. The end position below would be too small
    // if it were read earlier.
    stream.Finish();
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    ASSERT_EQ(PatchGzipSizes(&dest, 0, crc, dest.pos() - start, data.size(), message), 0);
}

// Runs a script with the file as sys.argv[1] and returns its output. No shell is involved, so
// quotes or blanks in the path need no escaping. Problems are reported through EXPECT, since a
// function with a return value cannot use ASSERT.
QByteArray RunPython(const QString& script, const QString& file)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, file});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

class GzipFormatTest : public ::testing::Test
{
protected:
    // A skip in SetUp also keeps the test body from running, so on a machine without the tools
    // these tests count as skipped, not failed.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (!QFileInfo::exists("/usr/bin/python3") || QStandardPaths::findExecutable("gzip").isEmpty())
            GTEST_SKIP() << "needs /usr/bin/python3 and gzip";
    }
    QTemporaryDir dir;
};

TEST_F(GzipFormatTest, MembersPassGzipAndReadBackIdentical)
{
    struct Case
    {
        QString name;
        int size;
        uint8_t os;
        QByteArray nameBytes;
    };
    // The rows cover a path whose folders must be dropped, a member without data, a multi-byte
    // name and no name at all. ASCII names expect OS byte 0, others 11. The split literals matter:
    // a hex escape takes in every hex digit that follows, so "\xB3" directly before "d" would be
    // read as one escape.
    const Case cases[] = {
        {"/some/folder/plain.txt", 300000, 0, "plain.txt"},
        {"caf\u00e9 \"quoted\".txt", 0, 11, "caf\xC3\xA9 \"quoted\".txt"},
        {"\u0141\u00f3d\u017a.txt", 70000, 11,
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA.txt"},
        {"", 5, 0, ""},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath("member.gz");
        const QByteArray data = MixedBytes(c.size);
        WriteMember(file, c.name, data, 1709596800);
        const QByteArray bytes = ReadBytes(file);
        SCOPED_TRACE(c.nameBytes.toStdString());

        // The fields of our own header, byte by byte.
        const QByteArray fixed("\x1F\x8B\x08", 3);
        EXPECT_EQ(bytes.left(3), fixed);
        // Bit 0x04 announces the extra field, which is there in both cases, and 0x08 a stored
        // name; together they give 0x0C.
        EXPECT_EQ(static_cast<uint8_t>(bytes[3]), c.name.isEmpty() ? 0x04 : 0x0C);
        // The time is stored low byte first: 1709596800 is 0x65E66080.
        EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x80\x60\xE6\x65", 4)); // 2024-03-05 00:00 UTC
        EXPECT_EQ(bytes[8], '\0');
        EXPECT_EQ(static_cast<uint8_t>(bytes[9]), c.os);
        // The extra field is 0x14 = 20 bytes long: a 2-byte id, a 2-byte length of 0x10 = 16, and
        // then two 64-bit sizes at offsets 16 and 24. That puts its end at 10 + 2 + 20 = 32.
        EXPECT_EQ(bytes.mid(10, 6), QByteArray("\x14\x00\x01\x00\x10\x00", 6));
        // What remains after the 32 leading bytes, the name with its terminating zero and the
        // 8-byte trailer is the deflate data. For "plain.txt" that is the file size less 32, 10
        // and 8.
        const int64_t compressed = bytes.size() - 32 - (c.name.isEmpty() ? 0 : c.nameBytes.size() + 1) - 8;
        EXPECT_EQ(qFromLittleEndian<int64_t>(bytes.constData() + 16), compressed);
        EXPECT_EQ(qFromLittleEndian<int64_t>(bytes.constData() + 24), c.size);
        if (!c.name.isEmpty()) {
            EXPECT_EQ(bytes.mid(32, c.nameBytes.size() + 1), c.nameBytes + '\0');
        }

        // gzip accepts it, and Python's gzip module unpacks the very bytes.
        EXPECT_EQ(QProcess::execute("gzip", {"-t", file}), 0);
        // Comparing digests lets the content come back as one line of text; trimmed removes the
        // line break that print adds.
        EXPECT_EQ(
            RunPython("import gzip,sys,hashlib; print(hashlib.sha256(gzip.open(sys.argv[1]).read()).hexdigest())", file)
                .trimmed(),
            QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());

        // Our reader finds every field again.
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        TGzipHeader header;
        ASSERT_EQ(ReadGzipHeader(&in, header), 0);
        // For a name without a slash lastIndexOf gives -1, so mid starts at 0 and the whole name
        // is expected.
        EXPECT_EQ(header.Name, c.name.mid(c.name.lastIndexOf('/') + 1));
        EXPECT_EQ(header.MTime, 1709596800u);
        EXPECT_EQ(header.CompressedSize, compressed);
        EXPECT_EQ(header.UncompressedSize, c.size);
        EXPECT_EQ(header.KeyMode, 0);
    }
}

// What gzip itself writes (no extra field, a name in FNAME): the sizes come from the file and the trailer.
TEST_F(GzipFormatTest, ReaderReadsWhatGzipWrites)
{
    const QString source = dir.filePath("notes 1.txt");
    const QByteArray data = MixedBytes(123457);
    WriteBytes(source, data);
    ASSERT_EQ(QProcess::execute("gzip", {"-k", source}), 0);
    QFile in(source + ".gz");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TGzipHeader header;
    ASSERT_EQ(ReadGzipHeader(&in, header), 0);
    EXPECT_EQ(header.Name, "notes 1.txt");
    EXPECT_EQ(header.UncompressedSize, data.size());
    // Without the size field there is nothing to read the compressed size from, so it must be
    // exactly what lies between the end of the header and the 8-byte trailer.
    EXPECT_EQ(header.DataStart + header.CompressedSize + 8, in.size());
    // No seek happens here: the reader has to leave the device at the first deflate byte. The size
    // limit keeps the decompressor away from the trailer.
    TZDecompressionStream stream(&in, header.CompressedSize, -15);
    // Ten spare bytes make surplus output visible; a buffer of the exact size would cut it off
    // unnoticed.
    QByteArray out(data.size() + 10, '\0');
    int total = 0;
    // A read may deliver less than asked for, so each one continues at total, and a result of 0
    // ends the loop.
    while (const int got = stream.Read(out.data() + total, static_cast<int>(out.size()) - total))
        total += got;
    EXPECT_EQ(out.left(total), data);
    char trailer[8];
    // The device must now stand right behind the deflate data. The first four trailer bytes are
    // the CRC of the unpacked content, low byte first.
    ASSERT_EQ(in.read(trailer, 8), 8);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(trailer),
              static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()))));
}

// gzip -dN restores a copy under the name it stores, which must be a valid name here.
TEST_F(GzipFormatTest, GzipRestoresTheStoredName)
{
    const QString file = dir.filePath("copy.gz");
    const QByteArray data = MixedBytes(1000);
    // Every letter below U+0100: the kind of name that went in Latin-1.
    WriteMember(file, u"/some/folder/Gr\u00fc\u00dfe caf\u00e9.txt"_qs, data, 1709596800);
    QProcess gzip;
    // gzip is given a bare file name, so it must be started in the folder that holds it.
    gzip.setWorkingDirectory(dir.path());
    gzip.start("gzip", {"-dN", "copy.gz"});
    ASSERT_TRUE(gzip.waitForFinished(30000));
    EXPECT_EQ(gzip.exitCode(), 0) << gzip.readAllStandardError().toStdString();
    // gzip removes the archive after unpacking, so the restored file is the only entry left. Its
    // name is compared as UTF-8 bytes, which must not contain the stored path's folders.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join('|').toUtf8(), QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                                                     "e caf\xC3\xA9.txt"));
    EXPECT_EQ(ReadBytes(dir.filePath(u"Gr\u00fc\u00dfe caf\u00e9.txt"_qs)), data);
}

// A stored name is UTF-8 when it is valid UTF-8, whatever the OS byte says, and Latin-1 otherwise: copies
// written earlier stored names below U+0100 in Latin-1.
TEST_F(GzipFormatTest, StoredNamesReadAsUtf8OrElseLatin1)
{
    struct Case
    {
        uint8_t os;
        QByteArray name;
        QString expected;
    };
    const Case cases[] = {
        {0,
         "Gr\xFC\xDF"
         "e.txt",
         u"Gr\u00fc\u00dfe.txt"_qs},
        {0,
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         u"Gr\u00fc\u00dfe.txt"_qs},
        {3,
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         u"Gr\u00fc\u00dfe.txt"_qs},
        {11,
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt",
         u"Gr\u00fc\u00dfe.txt"_qs},
        {11, "\xC5\x81\xC3\xB3", u"\u0141\u00f3"_qs},
        {11,
         "Gr\xFC\xDF"
         "e.txt",
         u"Gr\u00fc\u00dfe.txt"_qs},
        {0, "plain.txt", u"plain.txt"_qs},
    };
    for (const Case& c : cases) {
        // Flag byte 8 announces only a name, followed by four time bytes and one more. The
        // explicit length is needed because a literal with zero bytes would otherwise end at the
        // first of them.
        QByteArray bytes("\x1F\x8B\x08\x08\0\0\0\0\0", 9);
        // The OS byte completes the ten fixed bytes, and the zero ends the name. 03 00 is the
        // complete deflate stream for empty content.
        bytes.append(static_cast<char>(c.os)).append(c.name).append('\0').append(QByteArray("\x03\0", 2));
        // For empty content both trailer fields, CRC and length, are zero.
        bytes.append(8, '\0');
        QBuffer in;
        in.setData(bytes);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        TGzipHeader header;
        ASSERT_EQ(ReadGzipHeader(&in, header), 0) << c.name.toHex().toStdString();
        EXPECT_EQ(header.Name.toStdString(), c.expected.toStdString()) << c.name.toHex().toStdString();
    }
}

TEST_F(GzipFormatTest, BadHeadersAndFullDisksGiveTheirCodes)
{
    struct Case
    {
        QByteArray bytes;
        int expected;
    };
    // A wrong signature is an illegal header; a correct start that ends too early is a read error.
    // The rows break off after three bytes, inside an extra field that promises 20 bytes but has
    // 2, and inside a name without its terminating zero.
    const Case cases[] = {
        {QByteArray("PK\x03\x04xxxxxxxxxx"), CopyError::IllegalHeader},
        {QByteArray("\x1F\x8B\x08", 3), CopyError::ReadHeader},
        {QByteArray("\x1F\x8B\x08\x04\0\0\0\0\0\0\x14\0\x01\0", 14), CopyError::ReadHeader},
        {QByteArray("\x1F\x8B\x08\x08\0\0\0\0\0\0name", 14), CopyError::ReadHeader},
    };
    for (const Case& c : cases) {
        QBuffer in;
        in.setData(c.bytes);
        in.open(QIODevice::ReadOnly);
        TGzipHeader header;
        EXPECT_EQ(ReadGzipHeader(&in, header), c.expected) << c.bytes.toHex().toStdString();
    }

    if (!QFileInfo::exists("/dev/full"))
        return;
    // On Linux every write to this device fails with ENOSPC, so a full disk can be tested without
    // filling one.
    THandleStream full("/dev/full", fmOpenWrite);
    QString message;
    // The return value carries the copy code, while the system's own wording comes back through
    // message.
    EXPECT_EQ(WriteGzipHeader(&full, "a.txt", 0, 0, message), CopyError::DiskFull);
    EXPECT_EQ(message, "System error: No space left on device (ENOSPC)");
}

} // namespace
