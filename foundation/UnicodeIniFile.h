#pragma once

#include "foundation/QvError.h"
#include "platform/MemIniFile.h"

#include <QtGlobal>
#include <memory>

// Raised when an ini file cannot be written; the message names the file.
class EWriteError : public EQvError
{
public:
    using EQvError::EQvError;
};

// The suite's ini file: an in-memory ini file that is always written as UTF-16LE with a byte-order mark and
// carries the section [Unicode] with Encoding=UTF-16LE (and, where the program adds them, its name and version).
//
// An object made for reading is never written back. An object made for writing is written by Save(), which
// raises EWriteError on failure; when it is destroyed with changes that were not saved, the destructor saves
// them and logs a failure, since a destructor cannot raise. After a failed Save() the destructor writes nothing:
// the caller has the error already. The file is replaced only by a complete new file,
// so a failed write leaves the former file as it was. A file in a folder others may write is made with
// TFilePlace::Shared: a symbolic link of its name is then not read, and replaced by the file when it is written.
class TUnicodeIniFile : public TMemIniFile
{
public:
    // Reads FileName; a missing file gives an empty object.
    static std::unique_ptr<TUnicodeIniFile> CreateForRead(const QString& FileName, TFilePlace Place = TFilePlace::Own);
    // Reads FileName (keeping every section and key unless ClearEntries drops them all) and marks it with
    // [Unicode] Encoding=UTF-16LE, replacing any other encoding name there, since the file is written as UTF-16LE.
    static std::unique_ptr<TUnicodeIniFile> CreateForWrite(const QString& FileName, bool ClearEntries,
                                                           TFilePlace Place = TFilePlace::Own);
    ~TUnicodeIniFile() override;

    // Writes the file unless the object was made for reading. Raises EWriteError with
    // "Error writing to "<full file name>"" and the cause (". Permission denied (EACCES)") when the file cannot be
    // written, or "... . The file cannot be read: <cause>" when it exists but could not be read and so is kept.
    void Save();

    // Ident = Value in section [Unicode] (the writing program's "Program" and "Version").
    void WriteProgramInfo(const QString& Ident, const QString& Value);
    // Hexadecimal after "0x" or "0X" when the text is longer than two characters (up to 16 digits; the top bit
    // gives negative numbers), else decimal with an optional sign; Default for an empty text, any other
    // character and a number outside the 64-bit range.
    qint64 ReadInt64(const QString& Section, const QString& Ident, qint64 Default) const;
    void WriteInt64(const QString& Section, const QString& Ident, qint64 Value);
    // Removes the keys of a section but keeps the section, empty, in its place.
    void EraseSectionValues(const QString& Section);

    // Makes Ini one of the suite's ini files: written as UTF-16LE with a byte-order mark and marked with
    // [Unicode] Encoding=UTF-16LE. For files the suite creates through a plain in-memory ini file.
    static void MarkUtf16(TMemIniFile& Ini);

    // One Boolean read from a file through a temporary in-memory ini file.
    static bool ReadIniBool(const QString& FileName, const QString& Section, const QString& Ident, bool Default);

private:
    TUnicodeIniFile(const QString& FileName, TFilePlace Place, bool ReadOnly);
    int WriteFile();

    bool FReadOnly;
    // Set when a file that exists could not be read: writing would replace content never seen.
    bool FKeepFile = false;
    // Set by a Save() that failed, cleared by one that succeeded.
    bool FSaveFailed = false;
};
