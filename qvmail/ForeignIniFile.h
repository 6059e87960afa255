#pragma once

// An ini file that belongs to another program (Thunderbird's "profiles.ini" and "installs.ini"), changed only
// where QvMail has something to write. The file is kept as its lines with their own bytes and line ends: a
// value written replaces the rest of its key's line after "=" and the blanks that follow it, and every other
// line, the file's byte-order mark and its encoding stay byte for byte. Reading takes the lines as the suite's
// own ini reader does (TMemIniFile): the first section of a name and the first key of a name count, names are
// compared without regard to case.
//
// Encodings: UTF-16 in either byte order after its mark, UTF-8 after its mark, or 8-bit lines without a mark,
// each read as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise. A line written into an 8-bit file is
// Windows-1252 when the file was read so (see SetAnsi) and the text fits, UTF-8 otherwise.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TForeignIniFile
{
public:
    // Reads FileName; only a regular file is read (see LoadError).
    explicit TForeignIniFile(const QString& FileName);

    // Success, or the error code of reading the file (platform/WinErrors.h).
    int LoadError() const { return FLoadError; }
    // New 8-bit lines in Windows-1252 rather than UTF-8.
    void SetAnsi(bool Ansi) { FAnsi = Ansi; }

    QStringList ReadSections() const;
    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    // Sets Ident of Section to Value: on the key's line when there is one, else on a new line after the
    // section's last key (a new section goes to the end of the file). False, and nothing changed, for a value
    // with a line break, which an ini line cannot hold.
    bool WriteString(const QString& Section, const QString& Ident, const QString& Value);

    // Writes the file through a temporary file, keeping its mode; Success or the error code.
    int UpdateFile() const;

private:
    enum TUnit { uByte, uUtf16LE, uUtf16BE };
    struct TLine
    {
        QByteArray Bytes; // the line's bytes without its end
        QByteArray End;   // CR LF, LF, CR or nothing (the last line)
        QString Text;     // the line decoded
    };
    // Where a key lies: the index of its line, or of the line after which a new one goes (-1: none yet).
    struct TPlace
    {
        qsizetype Line = -1;
        bool Found = false;
    };

    void Split(const QByteArray& Bytes);
    QString Decode(const QByteArray& Bytes) const;
    QByteArray Encode(const QString& Text) const;
    TPlace Find(const QString& Section, const QString& Ident) const;
    QByteArray LineEnd() const;

    QString FFileName;
    int FLoadError = 0;
    bool FAnsi = false;
    TUnit FUnit = uByte;
    QByteArray FMark; // the byte-order mark as read
    QList<TLine> FLines;
};
