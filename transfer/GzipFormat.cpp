/*
 * Writes and reads the framing of a gzip member around data that others compress or encrypt. Sizes
 * are unknown when the header goes out, so WriteGzipHeader reserves zeroed room for them and
 * PatchGzipSizes fills it in once the data is written; the destination must therefore be seekable.
 * ReadGzipHeader walks the same layout back and derives sizes that are still zero from the file
 * itself. Small helpers fix the byte order, and turn write exceptions and short reads into return
 * values.
 */
#include "transfer/GzipFormat.h"

#include "platform/WinErrors.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr uint8_t FlagHeaderCrc = 0x02;
constexpr uint8_t FlagExtra = 0x04;
constexpr uint8_t FlagName = 0x08;
constexpr uint8_t FlagComment = 0x10;
constexpr uint8_t FlagEncrypted = 0x20;

// The type of Value decides how many bytes are written, so the casts at the calls set the field
// widths of the format.
template <typename T> void Append(QByteArray& Bytes, T Value)
{
    char le[sizeof(T)];
    qToLittleEndian(Value, le);
    Bytes.append(le, sizeof(T));
}

// WriteToDevice reports failure by exception; catching it here lets the format functions return
// plain copy codes, with a full disk kept apart from other failures.
int WriteBytes(QIODevice* Dest, const QByteArray& Bytes, QString& SysErrMsg)
{
    try {
        WriteToDevice(Dest, Bytes.constData(), Bytes.size());
        return 0;
    } catch (const EWriteFileStreamError& e) {
        SysErrMsg = e.Message();
        return e.ErrorCode() == WinError::DiskFull ? CopyError::DiskFull : CopyError::Write;
    }
}

// A device may return fewer bytes than asked for, so reading goes on until Count is reached; end
// of data or an error before that fails.
bool ReadExact(QIODevice* Source, char* Data, qint64 Count)
{
    qint64 done = 0;
    while (done < Count) {
        const qint64 got = Source->read(Data + done, Count - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

template <typename T> bool ReadValue(QIODevice* Source, T& Value)
{
    char le[sizeof(T)];
    if (!ReadExact(Source, le, sizeof(T)))
        return false;
    Value = qFromLittleEndian<T>(le);
    return true;
}

// Bytes up to a zero byte, which is read too.
bool ReadZeroTerminated(QIODevice* Source, QByteArray& Bytes)
{
    Bytes.clear();
    char c;
    for (;;) {
        // Data that ends before the zero byte is a failure, not a shorter string.
        if (!ReadExact(Source, &c, 1))
            return false;
        if (c == '\0')
            return true;
        Bytes.append(c);
    }
}

} // namespace

int WriteGzipHeader(QIODevice* Dest, const QString& Name, int64_t UnixTime, int KeyMode, QString& SysErrMsg)
{
    const QString name = Name.mid(Name.lastIndexOf(u'/') + 1);
    // File names here are UTF-8, and gzip -N restores the stored bytes as they are.
    const QByteArray nameBytes = name.toUtf8();
    // UTF-8 needs more bytes than QString has UTF-16 units for anything beyond ASCII: "é" is one
    // unit but two bytes. Equal sizes therefore prove plain ASCII.
    const bool ascii = nameBytes.size() == name.size();

    QByteArray header("\x1F\x8B\x08", 3);
    // FlagExtra is set for every member because the sizes are always stored.
    header.append(static_cast<char>(FlagExtra | (name.isEmpty() ? 0 : FlagName) | (KeyMode != 0 ? FlagEncrypted : 0)));
    Append(header, static_cast<uint32_t>(UnixTime));
    header.append('\0');                              // XFL
    header.append(static_cast<char>(ascii ? 0 : 11)); // OS: 11 marks a name that is not plain ASCII as UTF-8
    // Length of the extra field: 4 bytes of subfield head plus 16 of sizes make 20, and the key
    // mode subfield adds 4 + 2. It must change together with the appends below.
    Append(header, static_cast<uint16_t>(KeyMode != 0 ? 26 : 20));
    // This subfield has to stay first: 10 fixed bytes, 2 of length and 4 of subfield head put the
    // sizes at offset 16, where PatchGzipSizes writes them.
    header.append("\x01\x00\x10\x00", 4); // sizes subfield, LEN 16
    header.append(16, '\0');              // both sizes, set after the data
    if (KeyMode != 0) {
        header.append("VK\x02\x00", 4);
        Append(header, static_cast<uint16_t>(KeyMode));
    }
    if (!name.isEmpty())
        header.append(nameBytes).append('\0');
    return WriteBytes(Dest, header, SysErrMsg);
}

// Dest must stand right behind the data when this is called, because the trailer is written at the
// current position before the seek back into the header.
int PatchGzipSizes(QIODevice* Dest, int64_t MemberStart, uint32_t Crc, int64_t CompressedSize, int64_t UncompressedSize,
                   QString& SysErrMsg)
{
    QByteArray trailer;
    Append(trailer, Crc);
    Append(trailer, static_cast<uint32_t>(UncompressedSize));
    if (const int rc = WriteBytes(Dest, trailer, SysErrMsg); rc != 0)
        return rc;
    const qint64 end = Dest->pos();
    QByteArray sizes;
    Append(sizes, CompressedSize);
    Append(sizes, UncompressedSize);
    // The offset counts from the member's start, which need not be the start of the file.
    if (!Dest->seek(MemberStart + 16)) {
        SysErrMsg = SystemErrorText(WinError::Seek);
        return CopyError::Write;
    }
    const int rc = WriteBytes(Dest, sizes, SysErrMsg);
    Dest->seek(end);
    return rc;
}

int ReadGzipHeader(QIODevice* Source, TGzipHeader& Header)
{
    Header = TGzipHeader();
    char fixed[10];
    if (!ReadExact(Source, fixed, sizeof(fixed)))
        return CopyError::ReadHeader;
    if (static_cast<uint8_t>(fixed[0]) != 0x1F || static_cast<uint8_t>(fixed[1]) != 0x8B)
        return CopyError::IllegalHeader;
    Header.Flags = static_cast<uint8_t>(fixed[3]);
    Header.MTime = qFromLittleEndian<uint32_t>(fixed + 4);
    Header.OS = static_cast<uint8_t>(fixed[9]);

    if ((Header.Flags & FlagExtra) != 0) {
        uint16_t remaining;
        if (!ReadValue(Source, remaining))
            return CopyError::ReadHeader;
        // Walks the subfields with remaining as the bytes left in the extra field. For an
        // encrypted member it runs 26, 22 after the first head, 6 after the sizes, 2 after the
        // second head, then 0.
        while (remaining > 2) {
            char id[2];
            uint16_t length;
            if (!ReadExact(Source, id, 2) || !ReadValue(Source, length))
                return CopyError::ReadHeader;
            remaining = static_cast<uint16_t>(remaining - std::min<int>(remaining, 4));
            if (id[0] == '\x01' && id[1] == '\0' && length >= 16 && remaining >= 16) {
                if (!ReadValue(Source, Header.CompressedSize) || !ReadValue(Source, Header.UncompressedSize))
                    return CopyError::ReadHeader;
                // Both counters drop by what was read, so the skip below covers only the unread
                // rest of the subfield.
                length = static_cast<uint16_t>(length - 16);
                remaining = static_cast<uint16_t>(remaining - 16);
            } else if (id[0] == 'V' && id[1] == 'K' && length >= 2 && remaining >= 2) {
                uint16_t keyMode;
                if (!ReadValue(Source, keyMode))
                    return CopyError::ReadHeader;
                Header.KeyMode = keyMode;
                length = static_cast<uint16_t>(length - 2);
                remaining = static_cast<uint16_t>(remaining - 2);
            }
            // Unknown subfields are passed over whole. A length larger than the field is cut to
            // what remains, so the skip does not run into the name.
            const uint16_t skip = std::min(length, remaining);
            if (Source->read(skip).size() != skip)
                return CopyError::ReadHeader;
            remaining = static_cast<uint16_t>(remaining - skip);
        }
        // One or two bytes left over are too few for a subfield head but still have to be consumed
        // before the name.
        if (remaining > 0 && Source->read(remaining).size() != remaining)
            return CopyError::ReadHeader;
    }
    QByteArray bytes;
    if ((Header.Flags & FlagName) != 0) {
        if (!ReadZeroTerminated(Source, bytes))
            return CopyError::ReadHeader;
        // Whatever the OS byte says: earlier copies stored names below U+0100 in Latin-1, which is never valid
        // UTF-8 once it holds a letter beyond ASCII.
        Header.Name = bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }
    // The comment is read only to get past it; Header.Name has already been taken from the buffer.
    if ((Header.Flags & FlagComment) != 0 && !ReadZeroTerminated(Source, bytes))
        return CopyError::ReadHeader;
    if ((Header.Flags & FlagHeaderCrc) != 0 && Source->read(2).size() != 2)
        return CopyError::ReadHeader;
    // The flag decides, not the subfield: a key mode stored in a member without the flag is
    // dropped.
    if ((Header.Flags & FlagEncrypted) == 0)
        Header.KeyMode = 0;
    Header.DataStart = Source->pos();

    // Zero counts as missing. The data is then taken to reach up to the 8-byte trailer at the end
    // of the file: 1000 bytes with DataStart 30 give 962.
    if (Header.CompressedSize == 0)
        Header.CompressedSize = Source->size() - Header.DataStart - 8;
    // The trailer holds only the low 32 bits, so a 5 GiB source comes out as 1 GiB here. The last
    // seek returns Source to the data, where the caller expects it.
    if (Header.UncompressedSize == 0) {
        uint32_t isize;
        if (!Source->seek(Source->size() - 4) || !ReadValue(Source, isize) || !Source->seek(Header.DataStart))
            return CopyError::ReadHeader;
        Header.UncompressedSize = isize;
    }
    return 0;
}
