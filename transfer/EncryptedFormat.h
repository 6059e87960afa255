#pragma once

// The encrypted copy of a file: a short header that names the format and keeps the source's last-write time
// and attributes, then the AES stream of crypto/AesLib.h over the source bytes as they are:
//
//   'V' 'K' 'E' | flags | time (u32 LE, Unix seconds) | attributes (u16 LE) | salt, verifier, data, code
//
// The flags byte is 0x42 with the key mode in bits 3-4 and bit 0 set for the 10-byte header; a header of only
// magic and flags (bit 0 clear) is read as well, and so is a file with no header at all (a bare AES stream).
//
// Who calls what: a copy thread (transfer/ExtFileTools) with an encryption object and neither compression nor
// zip output opens the source and creates the destination, then calls WriteEncryptedFile; after a success it
// finishes the destination (timestamps, attributes) and, with verification, opens the file again and calls
// VerifyEncryptedFile. The thread hands its pause event to the encryption object (TCrypt::FEvent): both
// routines wait on it before each block. The routines never create, close or delete files: after a failure the
// destination holds what was written so far, and the thread removes it.
//
// Results are the copy codes of transfer/FileErrors.h without the operation part.

#include "crypto/AesLib.h"
#include "foundation/FileEvents.h"

#include <QIODevice>
#include <QString>
#include <cstdint>

struct TFileData;

struct TEncryptedFileHeader
{
    int Size = 0;    // 0 (no header), 4 (magic and flags) or 10 bytes
    int KeyMode = 0; // 0 without a header: the encryption object's own mode applies
    uint32_t UnixTime = 0;
    uint16_t Attributes = 0;
};

// What the copy thread lends to the data loops.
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
