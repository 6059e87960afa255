#pragma once

// The gzip member that the copy routine writes: one member with an extra field that holds the exact 64-bit
// compressed and uncompressed sizes ("\x01\x00", 16 bytes) and, for encrypted data, the key mode ("VK", 2
// bytes); the name in FNAME. Any gzip reader unpacks an unencrypted member.
//
// The copy routine writes the header with WriteGzipHeader, the raw deflate data through a TZCompressionStream
// (window bits -15, transfer/ZLibEx.h), then PatchGzipSizes. Its verification reads the header back with
// ReadGzipHeader and inflates CompressedSize bytes from DataStart. The functions return the copy codes of
// transfer/FileErrors.h without the operation part.

#include <QIODevice>
#include <QString>
#include <cstdint>

struct TGzipHeader
{
    QString Name;
    uint32_t MTime = 0;
    uint8_t Flags = 0;
    uint8_t OS = 0;
    int KeyMode = 0;            // 0 unless the member is encrypted (flag 0x20)
    int64_t CompressedSize = 0; // the deflate (or encrypted) data between header and trailer
    int64_t UncompressedSize = 0;
    int64_t DataStart = 0; // position of the data in the file
};

// Writes the header at the position of Dest: the name's folder part is not stored; the name goes in UTF-8, as
// file names are here, with OS 0 for a name of ASCII characters only and OS 11 for any other. UnixTime is the source's
// last-write time in seconds since 1970 (UTC), cut to 32 bits. KeyMode 0 writes an unencrypted member. Returns 0, 263
// (disk full, or fewer bytes written than given) or 261 (another write failure); SysErrMsg then holds the system's
// text.
int WriteGzipHeader(QIODevice* Dest, const QString& Name, int64_t UnixTime, int KeyMode, QString& SysErrMsg);

// Appends the trailer (Crc, and the uncompressed size modulo 2^32) at the position of Dest, then writes both
// sizes into the extra field at offset 16 of the member that starts at MemberStart and leaves Dest at its end.
// Codes as WriteGzipHeader.
int PatchGzipSizes(QIODevice* Dest, int64_t MemberStart, uint32_t Crc, int64_t CompressedSize, int64_t UncompressedSize,
                   QString& SysErrMsg);

// Reads the header of the member at the position of Source and leaves Source at its data. The name is read as
// UTF-8 when it is valid UTF-8, else as Latin-1 (as earlier copies stored names below U+0100). Sizes missing from
// the header (a member another program wrote) come from the file length and the trailer. Returns 0, 8 when
// the gzip magic is missing, or 4 when the header cannot be read.
int ReadGzipHeader(QIODevice* Source, TGzipHeader& Header);
