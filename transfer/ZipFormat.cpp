/*
 * Builds a zip archive with a single entry and checks such an archive when it is read back.
 * Writing settles the header fields first, writes a local header with provisional checksum and
 * sizes, streams the data, then seeks back to patch that header before the central header and end
 * records are appended. The fixed patch offsets and the zero local-header offset in the directory
 * hold because the archive starts at position 0. Checking parses the local header, tests the data
 * against it, then looks for the directory behind the data and the end record at the file's tail.
 * The name tables serve both directions.
 */
#include "transfer/ZipFormat.h"

#include "platform/WinErrors.h"
#include "transfer/EncryptedFormat.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"
#include "transfer/XlFileUtils.h"
#include "transfer/ZLibEx.h"

#include <QDataStream>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <zlib.h>

namespace {

constexpr uint32_t LocalSignature = 0x04034B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint32_t EndSignature = 0x06054B50;

constexpr uint16_t FlagEncrypted = 0x0001;
// Set when the method field says 8. An encrypted entry shows method 99 there and leaves this bit
// off, even though its data is deflated.
constexpr uint16_t FlagDeflated = 0x0002;
constexpr uint16_t FlagAlways = 0x0080;
constexpr uint16_t FlagUtf8 = 0x0800;

constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;
constexpr uint16_t MethodAes = 99;

constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t AesExtraId = 0x9901;

// Does double duty: the marker that sends a reader to the ZIP64 field, and the time stamp of a
// source without valid times.
constexpr uint32_t Max32 = 0xFFFFFFFF;
// Sources above this size get ZIP64 fields: deflate and encryption may add a little, and the sizes must still fit.
constexpr int64_t Zip64Threshold = 0xFF000000;
// Below this size a CRC would tell too much about encrypted data, so those entries go without one (AE-2).
constexpr int64_t SmallFileSize = 20;

// Signature 4, version, flags and method 2 each, time stamp 4, CRC 4, two sizes of 4, two lengths
// of 2: 30 bytes before the name.
constexpr int LocalHeaderSize = 30;
// Holds for an end record without an archive comment, as EndRecords writes it; CheckDirectory
// relies on that to find the record by counting back from the end of the file.
constexpr int EndRecordSize = 22;
constexpr int VerifyBufferSize = 65536;

// Latin-1 characters 0x80-0xFF in code page 437; 0x20 where it lacks them. The section and pilcrow signs sit at
// the control positions 0x15 and 0x14 there; the no-break space, the ordinal indicators, the middle dot and the
// a acute become blanks.
const uint8_t AnsiToOemTable[128] = {
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x20, 0xAD, 0x9B, 0x9C, 0x20, 0x9D, 0x20, 0x15, 0x20, 0x20, 0x20, 0xAE, 0xAA, 0x20, 0x20, 0x20, //
    0xF8, 0xF1, 0xFD, 0x20, 0x20, 0xE6, 0x14, 0x20, 0x20, 0x20, 0x20, 0xAF, 0xAC, 0xAB, 0x20, 0xA8, //
    0x20, 0x20, 0x20, 0x20, 0x8E, 0x8F, 0x92, 0x80, 0x20, 0x90, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, //
    0x20, 0xA5, 0x20, 0x20, 0x20, 0x20, 0x99, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9A, 0x20, 0x20, 0xE1, //
    0x85, 0x20, 0x83, 0x20, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B, //
    0x20, 0xA4, 0x95, 0xA2, 0x93, 0x20, 0x94, 0xF6, 0x20, 0x97, 0xA3, 0x96, 0x81, 0x20, 0x20, 0x98, //
};

// Code page 437 bytes 0x80-0xFF as Latin-1 characters; 0xD7 (multiplication sign) where Latin-1 lacks them.
const uint8_t OemToAnsiTable[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5, //
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0xD7, 0xD7, //
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xD7, 0xD7, 0xBF, 0xD7, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB, //
    0xD7, 0xD7, 0xD7, 0xA6, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, //
    0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, //
    0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, //
    0xD7, 0xDF, 0xD7, 0xD7, 0xD7, 0xD7, 0xB5, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, //
    0xD7, 0xB1, 0xD7, 0xD7, 0xB6, 0xA7, 0xF7, 0xD7, 0xB0, 0xD7, 0xB7, 0xD7, 0xD7, 0xB2, 0xD7, 0xA0, //
};

// Everything both headers of the entry share, decided before any byte is written.
struct TEntry
{
    QByteArray Name;
    uint16_t Version = 20;
    uint16_t Flags = FlagAlways;
    uint16_t Method = MethodStored;
    uint16_t DataMethod = MethodStored; // deflate or stored, also under encryption
    uint32_t DosTime = 0;
    uint32_t Attributes = 0;
    // Decided from the source size, since the local header has to reserve room for the wide sizes
    // before the compressed size is known.
    bool Zip64 = false;
    int KeyMode = 0; // 0 without encryption
    // The CRC field is then written as 0 in both headers.
    bool Ae2 = false;
};

// Takes its decisions from the source's size and name and from the encryption alone, so the local
// header and the central header built after the data agree.
TEntry MakeEntry(const TFileData& Source, bool Compress, const TEncryption* Encryption)
{
    TEntry entry;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    const QString name = Source.FileName.mid(Source.FileName.lastIndexOf(u'/') + 1);
    if (CanConvertToOem(name)) {
        for (const QChar c : name)
            entry.Name.append(static_cast<char>(AnsiToOem(static_cast<uint8_t>(c.unicode()))));
    } else {
        entry.Name = name.toUtf8();
        entry.Flags |= FlagUtf8;
    }
    // The threshold leaves 0xFFFFFF bytes, just under 16 MiB, for growth before a compressed size
    // would reach 0xFFFFFFFF.
    entry.Zip64 = Source.FileSize > Zip64Threshold;
    if (Encryption != nullptr) {
        entry.KeyMode = Encryption->KeyMode();
        entry.Ae2 = Source.FileSize < SmallFileSize;
        Compress = true;
    }
    // An empty source stays stored whatever was asked, so a plain one has a compressed size of 0
    // and no deflate stream.
    entry.DataMethod = Compress && Source.FileSize > 0 ? MethodDeflated : MethodStored;
    if (Encryption != nullptr) {
        // Method 99 hides how the data is packed; the real method travels in the AES extra field.
        // Version 51 also stands in for the 45 that ZIP64 alone would ask for.
        entry.Method = MethodAes;
        entry.Version = 51;
        entry.Flags |= FlagEncrypted;
    } else {
        entry.Method = entry.DataMethod;
        entry.Version = entry.Zip64 ? 45 : 20;
        if (entry.Method == MethodDeflated)
            entry.Flags |= FlagDeflated;
    }
    entry.DosTime = Source.TimeStamps.Valid ? FileTimeToDosStamp(Source.TimeStamps.LastWriteTime) : Max32;
    entry.Attributes = Source.FileAttr & 0xFFFF;
    return entry;
}

// A record in little-endian byte order.
class TRecord
{
public:
    TRecord() : FStream(&FBytes, QIODevice::WriteOnly) { FStream.setByteOrder(QDataStream::LittleEndian); }
    // Keeps the low 16 bits of Value; a caller must pass a number that fits.
    TRecord& U16(uint32_t Value)
    {
        FStream << static_cast<quint16>(Value);
        return *this;
    }
    TRecord& U32(uint32_t Value)
    {
        FStream << static_cast<quint32>(Value);
        return *this;
    }
    TRecord& U64(int64_t Value)
    {
        FStream << static_cast<quint64>(Value);
        return *this;
    }
    // Writes the bytes bare. The stream's own << for a QByteArray would put a 32-bit length in
    // front and shift all that follows.
    TRecord& Bytes(const QByteArray& Value)
    {
        FStream.writeRawData(Value.constData(), static_cast<int>(Value.size()));
        return *this;
    }
    // The reference lives as long as the record. Chains on a temporary record must copy or use it
    // within the same expression, as AesExtra and WriteZipFile do.
    const QByteArray& Data() const { return FBytes; }

private:
    // Must stay declared before FStream, which is opened on its address: members are constructed
    // in declaration order and destroyed in reverse.
    QByteArray FBytes;
    QDataStream FStream;
};

// Gives 11 bytes: id and length, then the 7 announced ones, namely 2 for the AE version, 2 for
// "AE", 1 for the key strength and 2 for the real method. Empty without a key mode, so both
// headers can append the result unconditionally.
QByteArray AesExtra(const TEntry& Entry)
{
    if (Entry.KeyMode == 0)
        return QByteArray();
    return TRecord()
        .U16(AesExtraId)
        .U16(7)
        .U16(Entry.Ae2 ? 2 : 1)
        .Bytes("AE")
        .Bytes(QByteArray(1, static_cast<char>(Entry.KeyMode)))
        .U16(Entry.DataMethod)
        .Data();
}

QByteArray LocalHeader(const TEntry& Entry)
{
    const QByteArray aes = AesExtra(Entry);
    TRecord header;
    header.U32(LocalSignature).U16(Entry.Version).U16(Entry.Flags).U16(Entry.Method).U32(Entry.DosTime);
    // CRC and sizes are placeholders for WriteZipFile to patch. With ZIP64 the two 0xFFFFFFFF
    // values are final, and the real sizes go into the extra field.
    header.U32(0).U32(Entry.Zip64 ? Max32 : 0).U32(Entry.Zip64 ? Max32 : 0);
    header.U16(static_cast<uint32_t>(Entry.Name.size()))
        .U16(static_cast<uint32_t>((Entry.Zip64 ? 20 : 0) + aes.size()));
    header.Bytes(Entry.Name);
    // Takes the 20 bytes counted above: id, length and two 8-byte sizes. It has to come before the
    // AES field, because the later patch expects it directly behind the name.
    if (Entry.Zip64)
        header.U16(Zip64ExtraId).U16(16).U64(0).U64(0);
    return header.Bytes(aes).Data();
}

// The central header; a size of 0xFFFFFFFF or more goes into the ZIP64 extra field, since a reader takes the
// value 0xFFFFFFFF itself as "look in the extra field".
QByteArray CentralHeader(const TEntry& Entry, uint32_t Crc, int64_t CSize, int64_t USize)
{
    const bool bigU = Entry.Zip64 && USize >= Max32;
    const bool bigC = Entry.Zip64 && CSize >= Max32;
    TRecord zip64;
    if (Entry.Zip64) {
        // The length counts just the sizes that follow. A 5 GiB source packed to 1 GiB gives
        // length 8 with the uncompressed size alone; a source slightly over the threshold with
        // both sizes below 0xFFFFFFFF gives length 0.
        zip64.U16(Zip64ExtraId).U16(8 * ((bigU ? 1 : 0) + (bigC ? 1 : 0)));
        if (bigU)
            zip64.U64(USize);
        if (bigC)
            zip64.U64(CSize);
    }
    const QByteArray extra = zip64.Data() + AesExtra(Entry);
    TRecord header;
    // The version stands twice, as "made by" and as "needed to extract". Its high byte is 0, the
    // MS-DOS host, which is why the attributes below are read as DOS attributes.
    header.U32(CentralSignature).U16(Entry.Version).U16(Entry.Version).U16(Entry.Flags).U16(Entry.Method);
    header.U32(Entry.DosTime).U32(Crc);
    header.U32(bigC ? Max32 : static_cast<uint32_t>(CSize)).U32(bigU ? Max32 : static_cast<uint32_t>(USize));
    header.U16(static_cast<uint32_t>(Entry.Name.size())).U16(static_cast<uint32_t>(extra.size()));
    // The final 0 is the offset of the local header, true because the entry opens the archive.
    header.U16(0).U16(0).U16(0).U32(Entry.Attributes).U32(0);
    return header.Bytes(Entry.Name).Bytes(extra).Data();
}

QByteArray EndRecords(int64_t DirStart, int64_t DirEnd)
{
    const int64_t dirSize = DirEnd - DirStart;
    // The directory's end lies beyond its start, so this one test also guarantees that DirStart
    // fits in 32 bits when no ZIP64 records are written.
    const bool zip64 = DirEnd > Max32;
    TRecord records;
    if (zip64) {
        // 44 is the record's length without its signature and the length field itself: four fields
        // of 2, 2, 4 and 4 bytes and four of 8.
        records.U32(Zip64EndSignature).U64(44).U16(45).U16(45).U32(0).U32(0).U64(1).U64(1).U64(dirSize).U64(DirStart);
        // The locator points to DirEnd because the ZIP64 end record is written directly behind the
        // directory.
        records.U32(Zip64LocatorSignature).U32(0).U64(DirEnd).U32(1);
    }
    records.U32(EndSignature).U16(0).U16(0).U16(1).U16(1);
    records.U32(dirSize > Max32 ? Max32 : static_cast<uint32_t>(dirSize));
    records.U32(zip64 ? Max32 : static_cast<uint32_t>(DirStart)).U16(0);
    return records.Data();
}

// Writes one of the archive's own records; 0 or 5 with the system's text.
int WriteRecord(QIODevice* Dest, const QByteArray& Bytes, QString& SysErrMsg)
{
    try {
        WriteToDevice(Dest, Bytes.constData(), Bytes.size());
        return 0;
    } catch (const EWriteFileStreamError& e) {
        SysErrMsg = e.Message();
        return CopyError::WriteZip;
    }
}

int SeekRecord(QIODevice* Dest, int64_t Pos, QString& SysErrMsg)
{
    if (Dest->seek(Pos))
        return 0;
    // QIODevice::seek reports just success or failure, so the text is that of the system's general
    // seek error.
    SysErrMsg = SystemErrorText(WinError::Seek);
    return CopyError::WriteZip;
}

// A full disk keeps a code of its own; other system codes become the general write error.
int WriteErrorCode(int32_t SystemCode)
{
    return SystemCode == WinError::DiskFull ? CopyError::DiskFull : CopyError::Write;
}

// The data step: the data writer's output, through the cipher with encryption.
int WriteEntryData(QIODevice* Dest, const TEntry& Entry, TEncryption* Encryption, const TZipDataWriter& WriteData,
                   uint32_t& Crc, QString& SysErrMsg)
{
    // Asks DataMethod, since Method reads 99 for an encrypted entry and would lose the choice
    // between deflate and stored.
    const bool compress = Entry.DataMethod == MethodDeflated;
    if (Encryption != nullptr) {
        // The writer is handed the cipher's device in place of Dest. Crc is still set by the
        // writer, from the source bytes before encryption.
        return WriteEncryptedStream(
            Dest, *Encryption, [&](QIODevice* Cipher) { return WriteData(Cipher, compress, Crc, SysErrMsg); },
            SysErrMsg);
    }
    // The writer may raise a failed write instead of returning a code; both ways end as a copy
    // code here. Failures in the archive's own records get WriteZip instead, through WriteRecord.
    try {
        return WriteData(Dest, compress, Crc, SysErrMsg);
    } catch (const EWriteFileStreamError& e) {
        SysErrMsg = e.Message();
        return WriteErrorCode(e.ErrorCode());
    }
}

QString OemName(const QByteArray& Bytes)
{
    QString name;
    name.reserve(Bytes.size());
    // The cast to uint8_t matters where char is signed: bytes from 0x80 up would otherwise be
    // negative before the table lookup.
    for (const char c : Bytes)
        name.append(QChar(static_cast<char16_t>(OemToAnsi(static_cast<uint8_t>(c)))));
    return name;
}

// Continues a running checksum that starts at 0. Count is narrowed to zlib's 32-bit length, which
// the 64 KiB verify buffer stays far below.
uint32_t Crc32(uint32_t Crc, const char* Data, qint64 Count)
{
    return static_cast<uint32_t>(crc32(Crc, reinterpret_cast<const Bytef*>(Data), static_cast<uInt>(Count)));
}

// Inflates or reads the data of Info and compares its CRC-32 and size with the header's.
int CheckPlainData(QIODevice* Source, const TZipFileInfo& Info, const TFileProgressEvent& OnProgress,
                   const TStatusEvent& Cancel)
{
    // Also turns away an encrypted entry checked without a TEncryption, since its method is 99.
    if (Info.Method != MethodDeflated && Info.Method != MethodStored)
        return CopyError::Verify;
    QByteArray buffer(VerifyBufferSize, '\0');
    uint32_t crc = 0;
    int64_t total = 0;
    try {
        // Stays null for a stored entry, and the loop below chooses its way of reading by that.
        std::unique_ptr<TZDecompressionStream> inflater;
        if (Info.Method == MethodDeflated) {
            // A length of 0 would let the inflater read on into the directory.
            if (Info.CSize <= 0)
                return CopyError::Verify;
            inflater = std::make_unique<TZDecompressionStream>(Source, Info.CSize, -15);
        }
        for (;;) {
            // A byte more than the header declares is a difference already: the rest is not inflated.
            if (total > Info.USize)
                return CopyError::Verify;
            // Asks for up to one byte beyond the declared size, so excess data shows itself. With
            // USize 10 the first read wants 11: getting 10 leaves a want of 1, which must then
            // yield 0, while getting 11 fails the test above. The want is at least 1 here, so a
            // read of 0 means the data has ended.
            const int64_t want = std::min<int64_t>(VerifyBufferSize, Info.USize + 1 - total);
            qint64 got;
            if (inflater)
                got = inflater->Read(buffer.data(), static_cast<int>(want));
            else
                got = Source->read(buffer.data(), std::min(want, Info.CSize - total));
            if (got < 0)
                return CopyError::Verify;
            if (got == 0)
                break;
            crc = Crc32(crc, buffer.constData(), got);
            total += got;
            if (OnProgress)
                OnProgress(acVerify, total, false);
            if (Cancel && Cancel())
                return CopyError::UserBreak;
        }
    } catch (const EZLibError&) {
        return CopyError::Verify;
    }
    // The size must match too: data that ends early leaves the loop normally and is caught here.
    return crc == Info.Crc && total == Info.USize ? 0 : CopyError::Verify;
}

// After the entry's data: the central directory starts, and the file ends with the end record.
bool CheckDirectory(QIODevice* Source, int64_t DataEnd)
{
    const int64_t size = Source->size();
    if (!Source->seek(DataEnd))
        return false;
    QByteArray bytes = Source->read(4);
    if (bytes.size() != 4 || qFromLittleEndian<uint32_t>(bytes.constData()) != CentralSignature)
        return false;
    // For a 100-byte stored "a.txt" the data ends at 35 + 100 = 135, the directory takes 46 + 5
    // bytes up to 186 and the file ends at 208. The signatures are then looked for at 135 and 186.
    // ZIP64 end records in between are not examined.
    if (size < DataEnd + EndRecordSize || !Source->seek(size - EndRecordSize))
        return false;
    bytes = Source->read(4);
    return bytes.size() == 4 && qFromLittleEndian<uint32_t>(bytes.constData()) == EndSignature;
}

} // namespace

uint8_t AnsiToOem(uint8_t Ansi)
{
    // For example 0xE4 takes entry 0x64 of the table and gives 0x84, which OemToAnsi turns back
    // into 0xE4.
    return Ansi < 0x80 ? Ansi : AnsiToOemTable[Ansi - 0x80];
}

uint8_t OemToAnsi(uint8_t Oem)
{
    // The pilcrow and section signs sit below 0x80, outside the table, so they must be handled
    // before the plain range is passed through.
    if (Oem == 0x14)
        return 0xB6;
    if (Oem == 0x15)
        return 0xA7;
    return Oem < 0x80 ? Oem : OemToAnsiTable[Oem - 0x80];
}

bool CanConvertToOem(const QString& Name)
{
    return std::all_of(Name.begin(), Name.end(), [](QChar c) {
        // Testing for more than 0x20 rejects the blank used for missing characters and also 0x14
        // and 0x15, so a name with a section sign goes out as UTF-8. The range test comes first
        // because the cast would turn U+0141 into 0x41. An empty name passes.
        return c.unicode() < 0x80 || (c.unicode() < 0x100 && AnsiToOem(static_cast<uint8_t>(c.unicode())) > 0x20);
    });
}

int WriteZipFile(QIODevice* Dest, const TFileData& Source, bool Compress, TEncryption* Encryption,
                 const TZipDataWriter& WriteData, QString& SysErrMsg)
{
    SysErrMsg.clear();
    const TEntry entry = MakeEntry(Source, Compress, Encryption);
    if (const int rc = WriteRecord(Dest, LocalHeader(entry), SysErrMsg); rc != 0)
        return rc;

    const int64_t dataStart = Dest->pos();
    uint32_t crc = 0;
    // Leaves before any patching, so the local header keeps its placeholders and no directory
    // follows.
    if (const int rc = WriteEntryData(Dest, entry, Encryption, WriteData, crc, SysErrMsg); rc != 0)
        return rc;
    // Relies on the data step leaving Dest right behind its last byte. The difference to dataStart
    // also covers what the encryption adds around the data.
    const int64_t dataEnd = Dest->pos();
    const int64_t csize = dataEnd - dataStart;
    // Taken from the caller, not counted here: the writer has to deliver exactly this many source
    // bytes. The one in TFileCopy compares its total with SrcSize for that reason.
    const int64_t usize = Source.FileSize;
    if (entry.Ae2)
        crc = 0;

    // The sizes and the CRC are known only now: patch them into the local header.
    TRecord patch;
    // The CRC field starts at 4 + 2 + 2 + 2 + 4 = 14 and the sizes at 18. An AE-2 entry skips the
    // CRC, whose placeholder 0 is already right. The patch cannot end up empty, as an entry under
    // 20 bytes has no ZIP64 fields.
    int64_t patchPos = 14;
    if (!entry.Ae2)
        patch.U32(crc);
    else
        patchPos = 18;
    if (!entry.Zip64)
        patch.U32(static_cast<uint32_t>(csize)).U32(static_cast<uint32_t>(usize));
    int rc = SeekRecord(Dest, patchPos, SysErrMsg);
    if (rc == 0)
        rc = WriteRecord(Dest, patch.Data(), SysErrMsg);
    if (rc == 0 && entry.Zip64) {
        // The extra 4 steps over the id and length of the ZIP64 field. Its sizes go uncompressed
        // first, the reverse of the order in the fixed header.
        rc = SeekRecord(Dest, LocalHeaderSize + entry.Name.size() + 4, SysErrMsg);
        if (rc == 0)
            rc = WriteRecord(Dest, TRecord().U64(usize).U64(csize).Data(), SysErrMsg);
    }
    // Back to the end of the data, or the directory would overwrite the entry.
    if (rc == 0)
        rc = SeekRecord(Dest, dataEnd, SysErrMsg);
    if (rc == 0)
        rc = WriteRecord(Dest, CentralHeader(entry, crc, csize, usize), SysErrMsg);
    // Dest's position is now the directory's end, so this has to follow the central header
    // directly.
    if (rc == 0)
        rc = WriteRecord(Dest, EndRecords(dataEnd, Dest->pos()), SysErrMsg);
    return rc;
}

bool ReadZipLocalHeader(QIODevice* Source, TZipFileInfo& Info)
{
    // Clears values from an earlier call. After a false result Info may be partly filled.
    Info = TZipFileInfo();
    const QByteArray fixed = Source->read(LocalHeaderSize);
    if (fixed.size() != LocalHeaderSize)
        return false;
    QDataStream in(fixed);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 signature, timeStamp, crc, csize, usize;
    quint16 version, flag, method, nameLength, extraLength;
    in >> signature >> version >> flag >> method >> timeStamp >> crc >> csize >> usize >> nameLength >> extraLength;
    if (signature != LocalSignature)
        return false;
    Info.Flag = flag;
    Info.Method = method;
    Info.TimeStamp = timeStamp;
    Info.Crc = crc;
    Info.CSize = csize;
    Info.USize = usize;

    const QByteArray name = Source->read(nameLength);
    const QByteArray extra = Source->read(extraLength);
    if (name.size() != nameLength || extra.size() != extraLength)
        return false;
    Info.Filename = (flag & FlagUtf8) != 0 ? QString::fromUtf8(name) : OemName(name);

    // Walks the id and length pairs in whatever order they come, passing over unknown ids; fewer
    // than 4 bytes left at the end are ignored.
    for (qsizetype pos = 0; pos + 4 <= extra.size();) {
        const uint16_t id = qFromLittleEndian<uint16_t>(extra.constData() + pos);
        // A declared length is cut to what is present: a field claiming 100 bytes in a 10-byte
        // extra area counts as 6. Reads from body thus stay inside the buffer.
        const qsizetype length =
            std::min<qsizetype>(qFromLittleEndian<uint16_t>(extra.constData() + pos + 2), extra.size() - pos - 4);
        const char* body = extra.constData() + pos + 4;
        if (id == Zip64ExtraId) {
            // Only the sizes that the header holds as 0xFFFFFFFF are there, in this order.
            qsizetype at = 0;
            // Tests the raw 32-bit header values, not Info. When just the compressed size is
            // marked, at stays 0 and that size is taken from the start of the field.
            if (usize == Max32 && at + 8 <= length) {
                Info.USize = qFromLittleEndian<int64_t>(body + at);
                at += 8;
            }
            if (csize == Max32 && at + 8 <= length)
                Info.CSize = qFromLittleEndian<int64_t>(body + at);
        } else if (id == AesExtraId && length >= 7) {
            // The strength byte follows the 2-byte version and the letters "AE".
            Info.KeyMode = static_cast<uint8_t>(body[4]);
        }
        pos += 4 + length;
    }
    return true;
}

int VerifyZipFile(QIODevice* Source, TEncryption* Encryption, const TFileProgressEvent& OnProgress,
                  const TStatusEvent& Cancel)
{
    TZipFileInfo info;
    if (!Source->seek(0) || !ReadZipLocalHeader(Source, info))
        return CopyError::IllegalHeader;
    const int64_t dataStart = Source->pos();
    if (Encryption != nullptr) {
        if (OnProgress)
            OnProgress(acVerify, -info.CSize, false);
        // The strength comes from the entry itself and must be set before decryption starts.
        Encryption->SetKeyMode(info.KeyMode);
        switch (Encryption->DecryptStreamEx(Source, nullptr, info.CSize, false, Cancel)) {
        case orOk:
            break;
        case orUserBreak:
            return CopyError::UserBreak;
        case orError:
            return CopyError::Verify;
        }
    } else {
        if (OnProgress)
            OnProgress(acVerify, -info.USize, false);
        if (const int rc = CheckPlainData(Source, info, OnProgress, Cancel); rc != 0)
            return rc;
    }
    // Seeks by the declared compressed size, so the result does not depend on where the data check
    // left the device.
    return CheckDirectory(Source, dataStart + info.CSize) ? 0 : CopyError::Verify;
}
