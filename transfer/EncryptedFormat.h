#pragma once

// The encrypted copy of a file: a short header that names the format and keeps the source's last-write time
// and attributes, then the AES stream of crypto/AesLib.h over the source bytes as they are:
//
//   'V' 'K' 'E' | flags | time (u32 LE, Unix seconds) | attributes (u16 LE) | salt, verifier, data, code
//
// The flags byte is 0x42 with the key mode in bits 3-4 and bit 0 set for the 10-byte header; a header of only
// magic and flags (bit 0 clear) is read as well, and so is a file with no header at all (a bare AES stream).
//
// Who calls what: the copy routine (transfer/FileCopy.h) with an encryption object and neither compression nor
// zip output opens the source and creates the destination, then calls WriteEncryptedFile; after a success it
// finishes the destination (timestamps, attributes) and, with verification, opens the file again and calls
// VerifyEncryptedFile. The thread hands its pause event to the encryption object (TCrypt::FEvent): both
// routines wait on it before each block. The routines never create, close or delete files: after a failure the
// destination holds what was written so far, and the thread removes it.
//
// Results are the copy codes of transfer/FileErrors.h without the operation part.
//
// TEncryptingDevice lets a writer that only knows QIODevice (a deflate stream) write through the cipher: the
// encrypted zip entry and the encrypted gzip member stream their deflate output through it, so that neither
// the plain data nor a staging copy of it is ever kept.

#include "crypto/AesLib.h"
#include "foundation/FileEvents.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>

struct TFileData;

// Encrypts what is written to it with Crypt and passes it on to Dest as it comes; the caller writes Crypt's
// header before and its trailer after. The first failed write keeps its system code, which a writer would
// otherwise only see as a failed write to this device.
class TEncryptingDevice : public QIODevice
{
public:
    TEncryptingDevice(QIODevice* Dest, TCrypt* Crypt);

    // The suite's code of the first failure: the destination's, or 29 (write fault) when encrypting failed.
    int32_t ErrorCode() const { return FError; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    QIODevice* FDest;
    TCrypt* FCrypt;
    QByteArray FBuffer;
    int32_t FError = 0;
};

struct TEncryptedFileHeader
{
    int Size = 0;    // 0 (no header), 4 (magic and flags) or 10 bytes
    int KeyMode = 0; // 0 without a header: the encryption object's own mode applies
    uint32_t UnixTime = 0;
    uint16_t Attributes = 0;
};

// What the copy routine lends to the data loops.
struct TEncryptedFileJob
{
    // The thread's progress report: a negative count announces the total of the pass, a positive one is the
    // running total of bytes read (encrypting with the speed-limit flag set).
    TFileProgressEvent Progress;
    // Asked after each block; true ends the loop with 128.
    TStatusEvent UserBreak;
    // Bytes read and encrypted per block.
    uint32_t BufSize = 0x80000;
};

// Writes Crypt's header (salt and verifier) at the position of Dest, then whatever WriteData writes to the
// device it is given, encrypted on its way to Dest, then Crypt's trailer. Returns 0; WriteData's code; 263 when
// the disk is full and 261 when another write to Dest or the encryption of a block fails, with the system's
// text in SysErrMsg; 266 when the header or the trailer cannot be written.
int WriteEncryptedStream(QIODevice* Dest, TEncryption& Crypt, const std::function<int(QIODevice* Cipher)>& WriteData,
                         QString& SysErrMsg);

// Writes the 10-byte header at the position of Dest for key mode KeyMode: the time is SourceData's last-write
// time (0 when unknown, held to the 32 bits between 1970 and 2106), the attributes its low 16 bits. Returns
// 0, 263 (disk full) or 266 with the system's text in SysErrMsg.
int WriteEncryptedFileHeader(QIODevice* Dest, int KeyMode, const TFileData& SourceData, QString& SysErrMsg);

// Writes the encrypted copy of Source (SourceSize bytes from its position) to Dest: the header, then the AES
// stream. Total counts the bytes read. Returns 0; 260 when the source cannot be read or holds another number of
// bytes than SourceSize; 263 when the disk is full; 266 when the encryption or another write fails; 128 when
// the job's UserBreak asked to stop. SysErrMsg holds the system's text where there is one.
int WriteEncryptedFile(QIODevice* Source, int64_t SourceSize, const TFileData& SourceData, QIODevice* Dest,
                       TEncryption& Crypt, const TEncryptedFileJob& Job, int64_t& Total, QString& SysErrMsg);

// Reads the header at the position of Source and leaves Source at the AES stream; a file without the magic
// gets Size 0 and stays where it was. False when the bytes cannot be read.
bool ReadEncryptedFileHeader(QIODevice* Source, TEncryptedFileHeader& Header);

// Checks the encrypted file open in Source from its start: header, password verifier and authentication code,
// with the header's key mode set on Crypt (a file without a header is checked with Crypt's own mode). Crypt's
// progress handler sees the blocks. Returns 0; 4 when the header cannot be read; 268 when the password or the
// code does not match or the data cannot be read; 128 when the job's UserBreak asked to stop.
int VerifyEncryptedFile(QIODevice* Source, TEncryption& Crypt, const TEncryptedFileJob& Job);
