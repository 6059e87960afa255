#pragma once

// The zip archive that the copy threads write: exactly one entry, the source file, stored or raw-deflated and
// optionally encrypted in the AES layout of crypto/AesLib.h (method 99 with the 0x9901 extra field). Sources
// above 0xFF000000 bytes get ZIP64 size fields, and an archive that ends beyond 4 GiB gets the ZIP64 end records.
// Any zip reader opens an unencrypted archive; readers with AES support open the encrypted ones.
//
// A copy thread with zip compression calls WriteZipFile with its open destination and a data writer (its
// compress or copy loop, which also reads the source, reports progress and watches for cancelling); after the
// finishing steps of the copy its verification calls VerifyZipFile on the destination opened again. Both return
// the copy codes of transfer/FileErrors.h without the operation part.
//
// Names go in code page 437 when every character has a printable byte there, else in UTF-8 with flag bit 11.
// Characters below U+0100 are the Latin-1 characters of the same number: that is the 8-bit name the tables work
// on. The reader keeps "/" in a name as the path delimiter it is here.

#include "crypto/AesLib.h"
#include "foundation/FileEvents.h"
#include "transfer/FileData.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>

// The entry as its local header describes it.
struct TZipFileInfo
{
    QString Filename;
    uint16_t Flag = 0;
    uint16_t Method = 0;
    uint32_t TimeStamp = 0; // MS-DOS time (low word) and date (high word)
    uint32_t Crc = 0;
    int64_t CSize = 0;
    int64_t USize = 0;
    int KeyMode = 0; // the AES strength 1-3, 0 for an unencrypted entry
};

// Code page 437 byte of the Latin-1 character Ansi; 0x20 for a character that code page lacks.
uint8_t AnsiToOem(uint8_t Ansi);
// Latin-1 character of the code page 437 byte Oem; 0xD7 for a character Latin-1 lacks.
uint8_t OemToAnsi(uint8_t Oem);
// True when every character of Name is below U+0100 and maps to a printable code page 437 byte.
bool CanConvertToOem(const QString& Name);

// The data step of WriteZipFile: writes the source's data to Dest, raw deflate (window bits -15) with Compress,
// else the bytes as they are, and sets Crc to the CRC-32 of the source bytes. Returns 0 or a copy code (128,
// 257, 260, 261, 263) with the system's text in SysErrMsg. A failed write to Dest may be raised as
// EWriteFileStreamError (transfer/HandleStream.h) or returned as a code.
using TZipDataWriter = std::function<int(QIODevice* Dest, bool Compress, uint32_t& Crc, QString& SysErrMsg)>;

// Writes the archive for Source (name without folder, size, last-write time, attributes) into Dest, which must
// be empty, seekable and at position 0. Compress asks for deflate; an encrypted entry is always deflated unless
// empty. With Encryption the entry is encrypted under its password and key mode, streamed through the cipher, so
// that neither the plain data nor a staging copy of it is kept. WriteData writes the data once, in one pass.
// Returns 0; the data writer's code when the data step fails (the archive then ends after the data: no reader
// takes it for complete); 266 when the encryption's own header or trailer cannot be written; 5 when a header,
// the directory or an end record cannot be written, with the system's text in SysErrMsg.
int WriteZipFile(QIODevice* Dest, const TFileData& Source, bool Compress, TEncryption* Encryption,
                 const TZipDataWriter& WriteData, QString& SysErrMsg);

// Reads the local header at the position of Source and leaves Source at the entry's data. The ZIP64 extra field
// supplies the sizes that the header holds as 0xFFFFFFFF, the AES extra field the key mode. False when the
// header is not a local header or cannot be read.
bool ReadZipLocalHeader(QIODevice* Source, TZipFileInfo& Info);

// Checks the archive that Source holds from position 0: the local header (8 when it is missing or unreadable),
// then the entry's data. Without Encryption the data is inflated (method 8) or read (method 0) and its CRC-32
// compared with the header's; with Encryption password verifier and authentication code are checked, under the
// entry's key mode. The central directory must follow the data and the end record must close the file. 268 for
// any difference, damaged data or an archive that ends early, and for data that goes on beyond the size the
// header declares (found one byte beyond it, without inflating the rest); 128 when Cancel (asked between
// blocks) says so.
// OnProgress gets acVerify with the size to check announced as a negative count, then the bytes done.
int VerifyZipFile(QIODevice* Source, TEncryption* Encryption, const TFileProgressEvent& OnProgress,
                  const TStatusEvent& Cancel);
