#pragma once

#include "platform/FolderFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The encodings in which an ini file is written. A file read with a byte-order mark for UTF-16 (either byte
// order) is written back as UTF-16LE with its mark; a file read with the UTF-8 mark keeps it; a file read without
// any mark is read line by line (see DecodeTextBytes) and written back as Windows-1252 when most of its non-ASCII
// lines were Windows-1252, so that a file another program wrote in Windows-1252 keeps its encoding, and as
// UTF-8, the system code page, otherwise. A text holding a character
// that Windows-1252 cannot represent is written as UTF-8 with a byte-order mark instead (a warning is logged),
// since recoding it would lose that character; the object's encoding then becomes Utf8Bom.
enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Cp1252 };

// The warnings about settings files: text that cannot be stored or read as it is, files that are not read, and
// files that could not be written.
Q_DECLARE_LOGGING_CATEGORY(lcIni)

// An ini file held wholly in memory: read once when the object is made, written only by UpdateFile.
//
// Reading: lines end with CR LF, LF or CR. A line "[Name]" (after trimming blanks) starts a section; lines
// before the first section, blank lines, lines starting with ";" and lines without "=" are ignored. Names and
// values are trimmed of blanks and control characters. Sections and keys keep their file order; a section that
// appears again is merged into the first, and of a key that appears twice in a section the first one counts
// (the later one is dropped). Section and key names are compared without regard to case, per character and
// independent of the locale.
//
// Writing: "[Name]", the keys as "Key=Value", and a blank line after each section; lines end with CR LF. A
// line break (any run of CR and LF) in a value or a name is written as one blank, so that no value can add
// lines, keys or sections to the file. A key that is empty, holds "=" or starts with "[" or ";" cannot be
// stored in an ini line and is not written (a warning is logged).
class TMemIniFile
{
public:
    // Reads FileName when it exists; a missing or unreadable file gives an empty object (see LoadError). In a
    // shared Place a symbolic link of that name is neither read (681, stopped on a link) nor written through.
    explicit TMemIniFile(const QString& FileName, TFilePlace Place = TFilePlace::Own);
    virtual ~TMemIniFile() = default;
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // The error code of reading the file when the object was made: Success, FileNotFound or PathNotFound for
    // a missing file, AccessDenied and the like for a file that exists but could not be read.
    int LoadError() const { return FLoadError; }
    TIniEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIniEncoding Encoding) { FEncoding = Encoding; }
    // True after any change of the content since the object was made or last written.
    bool Modified() const { return FModified; }
    // Whether the file holds secrets (stored passwords): UpdateFile then writes it readable and writable by its
    // owner only, or keeps the stricter mode it had. Off when the object is made.
    bool Private() const { return FPrivate; }
    void SetPrivate(bool Private) { FPrivate = Private; }

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Decimal, or hexadecimal after "$", "0x" or "0X", each with an optional sign; Default for any other text
    // and for numbers outside the 32-bit range (hexadecimal numbers up to FFFFFFFF wrap to negative values).
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // Any integer other than 0 is true; a value that is not an integer gives Default. Written as "1" or "0".
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // The key names of a section, in order.
    QStringList ReadSection(const QString& Section) const;
    QStringList ReadSections() const;
    // The keys of a section as "Key=Value" lines, in order.
    QStringList ReadSectionValues(const QString& Section) const;
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);
    void Clear();

    // The whole content as the lines of the file, and replacing the whole content by parsing lines.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& Lines);

    // Writes the content to FileName in Encoding, through a temporary file that replaces the file only once it
    // is complete, so a failure leaves the former file as it was. The new file has the former one's mode, or the
    // usual one for a new file; see SetPrivate. In a shared place a link of that name is replaced by the file
    // (FolderFiles::WriteWhole); in the user's own one the file it points to is written. Returns the error
    // code (Success when written).
    int UpdateFile();

protected:
    struct TIniSection
    {
        QString Name;
        QList<std::pair<QString, QString>> Keys;
        QHash<QString, qsizetype> KeyIndex; // case-folded key name -> position in Keys
    };

    TIniSection* FindSection(const QString& Section);
    const TIniSection* FindSection(const QString& Section) const;
    void SetModified() { FModified = true; }

private:
    TIniSection& AddSection(const QString& Name);
    // One line of the file's text: a section starts, or a key joins Section.
    void AddLine(QStringView RawLine, TIniSection*& Section);
    void LoadFromFile();

    QString FFileName;
    TFilePlace FPlace;
    int FLoadError = 0;
    TIniEncoding FEncoding = TIniEncoding::Utf8;
    bool FModified = false;
    bool FPrivate = false;
    QList<TIniSection> FSections;
    QHash<QString, qsizetype> FSectionIndex; // case-folded section name -> position in FSections
};

// Decodes the bytes of a text file: UTF-16LE/BE or UTF-8 after a byte-order mark (an odd last byte of UTF-16
// becomes U+FFFD), else line by line: a line that is valid UTF-8 is UTF-8, any other line Windows-1252. Encoding
// receives the encoding in which the text would be written back: without a mark Windows-1252 when more lines
// needed Windows-1252 than held non-ASCII UTF-8, else UTF-8.
QString DecodeTextBytes(const QByteArray& Bytes, TIniEncoding* Encoding = nullptr);

// Encodes Text as Windows-1252, the inverse of the decoding above: the five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) come from U+0081 and so on, so decoded bytes encode back unchanged.
// Nothing when Text holds a character that Windows-1252 cannot represent.
std::optional<QByteArray> EncodeCp1252(QStringView Text);

// The largest settings or task file that is read: far more than any of the suite's programs writes (a watchdog's
// settings keep their lists of pending files within half of it). A larger file is damaged, and reading it whole
// would take many times its size in memory.
constexpr qint64 MaxSettingsFileSize = qint64(256) << 20;

// Reads the whole of FileName into Bytes and returns Success, or the error code. Only a regular file is read:
// a folder, FIFO, socket or device (a link to one included) gives BadFileType at once, with a warning, so that a
// FIFO in place of a settings file cannot keep the program waiting for a writer. In a shared Place a
// symbolic link of that name is not followed: StoppedOnSymlink, with a warning; elsewhere a link to nothing gives
// CantResolveFilename, not FileNotFound, and a loop of links ELOOP's code. A file larger than MaxSize bytes gives
// FileTooLarge, with a warning, before anything of it is read.
int ReadRegularFile(const QString& FileName, QByteArray& Bytes, TFilePlace Place = TFilePlace::Own,
                    qint64 MaxSize = MaxSettingsFileSize);

// Digits in Base (10 or 16) and nothing else, at least one, giving a value of at most Limit; false otherwise.
bool ParseIniDigits(QStringView Digits, unsigned Base, quint64 Limit, quint64& Value);
