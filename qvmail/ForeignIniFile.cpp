/*
 * Changes single values in an ini file while the other lines keep their exact bytes. The
 * constructor reads the file, takes off the byte-order mark and lets Split cut the rest into
 * FLines, which hold each line as bytes and as text. Find locates keys in those lines for
 * ReadString and WriteString, and Meaning asks TMemIniFile about each line so that both readers
 * agree. Changes stay in memory until UpdateFile joins mark and lines again. Check LoadError
 * first: after a failed read FLines is empty, and UpdateFile would write only what was added
 * since.
 */
#include "qvmail/ForeignIniFile.h"

#include "platform/FolderFiles.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

namespace {

// What the suite's own reader takes Line for: the name of the section it starts, or else the key it sets.
struct TMeaning
{
    bool IsSection = false;
    QString Name;
};

TMeaning Meaning(const QString& Line)
{
    // Alone in the probe, a line yields a section only if it is a header: "[General]" gives {true,
    // "General"}.
    TMemIniFile probe{QString()};
    probe.SetStrings({Line});
    if (const QStringList sections = probe.ReadSections(); !sections.isEmpty())
        return {true, sections.first()};
    // A key counts only inside a section, so the line is tried again under a made-up one.
    // "Path=abc" gives {false, "Path"}; a line that sets no key gives an empty name.
    const QString section = QStringLiteral("k");
    probe.SetStrings({u'[' + section + u']', Line});
    const QStringList keys = probe.ReadSection(section);
    return {false, keys.isEmpty() ? QString() : keys.first()};
}

bool SameName(const QString& A, const QString& B)
{
    return A.toCaseFolded() == B.toCaseFolded();
}

} // namespace

TForeignIniFile::TForeignIniFile(const QString& FileName) : FFileName(FileName)
{
    QByteArray bytes;
    FLoadError = ReadRegularFile(FileName, bytes);
    if (FLoadError != WinError::Success)
        return;
    if (bytes.startsWith("\xFF\xFE"))
        FUnit = uUtf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        FUnit = uUtf16BE;
    // A UTF-8 mark is kept for writing back but leaves FUnit at uByte, since such a file is still
    // cut byte by byte.
    FMark = FUnit != uByte ? bytes.first(2) : bytes.startsWith("\xEF\xBB\xBF") ? bytes.first(3) : QByteArray();
    Split(bytes.sliced(FMark.size()));
}

void TForeignIniFile::Split(const QByteArray& Bytes)
{
    // UTF-16 is scanned in steps of two bytes, so a byte 0A that is half of another character, as
    // in U+010A, does not end a line.
    const qsizetype unit = FUnit == uByte ? 1 : 2;
    const auto codeAt = [&](qsizetype Pos) -> unsigned {
        const auto byte = [&](qsizetype At) { return static_cast<unsigned>(static_cast<uchar>(Bytes[At])); };
        if (FUnit == uByte)
            return byte(Pos);
        return FUnit == uUtf16LE ? byte(Pos) | byte(Pos + 1) << 8 : byte(Pos) << 8 | byte(Pos + 1);
    };
    qsizetype start = 0;
    qsizetype pos = 0;
    while (pos + unit <= Bytes.size()) {
        const unsigned code = codeAt(pos);
        if (code != '\r' && code != '\n') {
            pos += unit;
            continue;
        }
        qsizetype end = pos + unit;
        // CR LF is one line end, not two: "A\r\nB" gives "A" with the end CR LF and "B" with none.
        if (code == '\r' && end + unit <= Bytes.size() && codeAt(end) == '\n')
            end += unit;
        const QByteArray line = Bytes.sliced(start, pos - start);
        FLines.append({line, Bytes.sliced(pos, end - pos), Decode(line)});
        start = pos = end;
    }
    // Keeps a last line without an end, including an odd byte left over in UTF-16. A file that
    // ends with a line break gets no extra empty line.
    if (start < Bytes.size()) {
        const QByteArray line = Bytes.sliced(start);
        FLines.append({line, QByteArray(), Decode(line)});
    }
}

QString TForeignIniFile::Decode(const QByteArray& Bytes) const
{
    if (FUnit == uByte)
        return DecodeTextBytes(Bytes);
    QStringDecoder decoder(FUnit == uUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return decoder.decode(Bytes);
}

QByteArray TForeignIniFile::Encode(const QString& Text) const
{
    if (FUnit != uByte) {
        QStringEncoder encoder(FUnit == uUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return encoder.encode(Text);
    }
    if (FAnsi) {
        // Text that does not fit Windows-1252 yields no value and falls through to UTF-8.
        if (std::optional<QByteArray> ansi = EncodeCp1252(Text))
            return *ansi;
    }
    return Text.toUtf8();
}

QByteArray TForeignIniFile::LineEnd() const
{
    // The first line end found serves for new lines; a file without one gets LF in its own
    // encoding, 0A 00 in UTF-16LE.
    for (const TLine& line : FLines) {
        if (!line.End.isEmpty())
            return line.End;
    }
    return Encode(QStringLiteral("\n"));
}

QStringList TForeignIniFile::ReadSections() const
{
    QStringList sections;
    for (const TLine& line : FLines) {
        const TMeaning meaning = Meaning(line.Text);
        if (meaning.IsSection && !std::any_of(sections.cbegin(), sections.cend(),
                                              [&](const QString& Known) { return SameName(Known, meaning.Name); }))
            sections.append(meaning.Name);
    }
    return sections;
}

QString TForeignIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    const TPlace place = Find(Section, Ident);
    if (!place.Found)
        return Default;
    // The reader itself extracts the value from this one line, so its rules for the text after "="
    // apply here too.
    TMemIniFile probe{QString()};
    probe.SetStrings({QStringLiteral("[k]"), FLines[place.Line].Text});
    return probe.ReadString(QStringLiteral("k"), Ident, Default);
}

TForeignIniFile::TPlace TForeignIniFile::Find(const QString& Section, const QString& Ident) const
{
    TPlace place;
    // Later parts of a section that appears again are merged into the first one, as the reader does; a new key
    // goes at the end of the first part.
    bool inSection = false;
    bool firstPart = true;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const TMeaning meaning = Meaning(FLines[i].Text);
        if (meaning.IsSection) {
            if (inSection)
                firstPart = false;
            inSection = SameName(meaning.Name, Section);
            if (inSection && firstPart)
                place.Line = i;
            continue;
        }
        // Blank lines and comments do not move the place, so a new key goes directly below the
        // last key and above them.
        if (!inSection || meaning.Name.isEmpty())
            continue;
        if (SameName(meaning.Name, Ident))
            return {i, true};
        if (firstPart)
            place.Line = i;
    }
    return place;
}

bool TForeignIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    if (Value.contains(u'\r') || Value.contains(u'\n'))
        return false;
    const TPlace place = Find(Section, Ident);
    if (place.Found) {
        TLine& line = FLines[place.Line];
        // The key and the blanks around "=" stay as they were written.
        qsizetype keep = line.Text.indexOf(u'=') + 1;
        // For "Path = old", keep starts at 6, just past "=", and moves to 7, so the new value
        // follows "Path = ".
        while (keep < line.Text.size() && (line.Text[keep] == u' ' || line.Text[keep] == u'\t'))
            ++keep;
        line.Text = line.Text.first(keep) + Value;
        // Text and Bytes must change together: Find and ReadString use the text, UpdateFile the
        // bytes.
        line.Bytes = Encode(line.Text);
        return true;
    }
    const QByteArray end = LineEnd();
    qsizetype after = place.Line;
    // The section does not exist yet. In an empty file after starts at -1 and becomes 0, the index
    // of the new header.
    if (after < 0) {
        after = FLines.size() - 1;
        const QString header = u'[' + Section + u']';
        if (after >= 0 && FLines[after].End.isEmpty())
            FLines[after].End = end;
        FLines.append({Encode(header), end, header});
        ++after;
    }
    // Without this, a key added below an unfinished last line would run into it: "[A]\nx=1" plus
    // y=2 becomes "[A]\nx=1\ny=2\n".
    if (FLines[after].End.isEmpty())
        FLines[after].End = end;
    const QString text = Ident + u'=' + Value;
    FLines.insert(after + 1, {Encode(text), end, text});
    return true;
}

int TForeignIniFile::UpdateFile() const
{
    QByteArray bytes = FMark;
    for (const TLine& line : FLines)
        bytes += line.Bytes + line.End;
    return FolderFiles::WriteWhole(FFileName, bytes, TFilePlace::Own, false);
}
