#pragma once

// Result codes of the copy threads and their texts. A code is 0 for success, else it holds a text number (bits
// 0-7), a class (bits 8-11: 1 error, 2 warning) and the operation that ran (bits 12-15: copy, gzip, zip,
// encryption). The copy threads and the gzip and zip writers produce the codes; the watchdog's backup run
// writes CopyErrorText of them into its log, and both programs show SystemErrorText of the system error that a
// thread keeps beside its code. System codes are the suite's (platform/WinErrors.h), so an errno reaches these
// texts through WinErrorFromErrno.

#include <QString>
#include <cstdint>

namespace CopyError {
// Class and operation parts.
constexpr uint32_t ClassError = 0x100;
constexpr uint32_t ClassWarning = 0x200;
constexpr uint32_t OpCopy = 0x1000;
constexpr uint32_t OpGzip = 0x2000;
constexpr uint32_t OpZip = 0x4000;
constexpr uint32_t OpEncrypt = 0x5000;

// The codes the toolkit produces, without the operation.
constexpr int ReadHeader = 4;    // header of a gzip member or encrypted file unreadable on verification
constexpr int WriteZip = 5;      // zip headers, directory or end records not written
constexpr int IllegalHeader = 8; // wrong gzip magic or zip local header
constexpr int SourceLink = 40;   // source is a symbolic link: not followed, the file is skipped
constexpr int NotRegular = 41;   // source is a FIFO, socket or device: not read, the file is skipped
constexpr int TempName = 42;     // destination named like a copy's temporary file: the file is skipped
constexpr int UserBreak = 128;   // cancelled
constexpr int Create = 257;      // destination or temporary file not created, or no destination name
constexpr int Open = 258;        // source not opened
constexpr int Read = 260;        // source read failed, or fewer bytes than its size
constexpr int Write = 261;       // write, shell copy or flush failed
constexpr int ResetAttr = 262;   // attributes of an existing destination not reset before replacing it
constexpr int DiskFull = 263;    // disk full, or fewer bytes written than given
constexpr int Encrypt = 266;     // encryption failed
constexpr int Verify = 268;      // verification found a difference or could not read
constexpr int NotFound = 270;    // source missing
constexpr int OpenVerify = 278;  // destination not opened for verification
constexpr int RenameTemp = 291;  // temporary file not renamed to the final name
constexpr int SetAttr = 518;     // attributes not set
constexpr int SetTime = 527;     // timestamps not set
constexpr int Summary = 528;     // document properties not copied
constexpr int Permissions = 531; // access rights not copied
constexpr int AltStreams = 549;  // data streams not copied
} // namespace CopyError

// The line for a result code: class prefix and text, the operation as " (-> Copy)", and with FileName the name
// in quotes and Detail in brackets. A text number without a text gives "Unknown error code ($xxxxxxxx)".
QString CopyErrorText(uint32_t Code, const QString& FileName = QString(), const QString& Detail = QString());

// "System error: %s" filled with the system's text for Code and the code in hexadecimal.
QString SystemErrorText(int32_t Code);

// The text of a destination folder that could not be opened, or that is no longer the folder opened
// (platform/OpenFolder.h), for the suite's code Code: the folder's path Folder and why.
QString FolderErrorText(int Code, const QString& Folder);
