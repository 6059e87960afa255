#include "platform/MemIniFile.h"

#include "platform/WinErrors.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcIni, "qv.platform.ini", QtWarningMsg)

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five codes that Windows-1252 leaves undefined map to
// the control characters of the same number, as the original platform's conversion does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeCp1252(QByteArrayView Bytes)
{
    QString result(Bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return result;
}

QString Decode(QStringConverter::Encoding Encoding, QByteArrayView Bytes)
{
    QStringDecoder decoder(Encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(Bytes);
}

// UTF-16 after its byte-order mark. An odd last byte cannot be a character; it becomes U+FFFD instead of
// vanishing, so that the damage shows and is logged.
QString DecodeUtf16(QByteArrayView Bytes, bool BigEndian)
{
    const bool odd = Bytes.size() % 2 != 0;
    QString text =
        Decode(BigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE, odd ? Bytes.chopped(1) : Bytes);
    if (odd) {
        qCWarning(lcIni, "UTF-16 text ends in an odd byte; it is shown as U+FFFD");
        text += QChar(QChar::ReplacementCharacter);
    }
    return text;
}

// A text without byte-order mark that is not valid UTF-8 as a whole, decided line by line: a line that is valid
// UTF-8 is UTF-8, any other line is Windows-1252, so one stray byte spoils only its own line. Line breaks are
// the same bytes in both encodings and never occur inside a UTF-8 sequence. The text is written back in the
// encoding of most of the lines that need one (non-ASCII UTF-8 against Windows-1252; UTF-8 on a tie), so that a
// Windows-1252 file stays Windows-1252 and a UTF-8 file with a stray byte becomes valid UTF-8 again.
QString DecodeLinesUtf8OrCp1252(QByteArrayView Bytes, TIniEncoding& Encoding)
{
    QString text;
    text.reserve(Bytes.size());
    qsizetype utf8Lines = 0;
    qsizetype cp1252Lines = 0;
    qsizetype start = 0;
    while (start < Bytes.size()) {
        qsizetype end = start;
        while (end < Bytes.size() && Bytes[end] != '\r' && Bytes[end] != '\n')
            ++end;
        const QByteArrayView line = Bytes.sliced(start, end - start);
        if (!line.isValidUtf8()) {
            ++cp1252Lines;
            text += DecodeCp1252(line);
        } else {
            if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                ++utf8Lines;
            text += QString::fromUtf8(line);
        }
        while (end < Bytes.size() && (Bytes[end] == '\r' || Bytes[end] == '\n'))
            text += QLatin1Char(Bytes[end++]);
        start = end;
    }
    Encoding = cp1252Lines > utf8Lines ? TIniEncoding::Cp1252 : TIniEncoding::Utf8;
    return text;
}

bool IsBlank(QChar c)
{
    return c.unicode() <= ' ';
}

// Trims blanks and control characters at both ends.
QStringView TrimBlanks(QStringView S)
{
    qsizetype first = 0;
    qsizetype last = S.size();
    while (first < last && IsBlank(S[first]))
        ++first;
    while (last > first && IsBlank(S[last - 1]))
        --last;
    return S.sliced(first, last - first);
}

// Every run of CR and LF becomes one blank, so that a text stays on its line.
QString JoinLineBreaks(const QString& S)
{
    if (!S.contains(u'\r') && !S.contains(u'\n'))
        return S;
    QString result;
    result.reserve(S.size());
    bool inBreak = false;
    for (const QChar c : S) {
        const bool isBreak = c == u'\r' || c == u'\n';
        if (isBreak && !inBreak)
            result += u' ';
        else if (!isBreak)
            result += c;
        inBreak = isBreak;
    }
    return result;
}

// Section and key names as they are stored and looked up: on one line and trimmed, as a reader sees them.
QString NormalizeName(const QString& Name)
{
    return TrimBlanks(JoinLineBreaks(Name)).toString();
}

QString FoldName(const QString& Name)
{
    return NormalizeName(Name).toCaseFolded();
}

// A key that reads back as something else: nothing, a comment, a section line or another split at "=".
bool IsStorableKey(const QString& Key)
{
    return !Key.isEmpty() && !Key.contains(u'=') && !Key.startsWith(u'[') && !Key.startsWith(u';');
}

// The integer syntax of the original platform's ini files: an optional sign, then decimal digits, or
// hexadecimal digits after "$", "0x" or "0X".
bool ParseIniInteger(QStringView S, int& Value)
{
    bool negative = false;
    if (!S.isEmpty() && (S[0] == u'-' || S[0] == u'+')) {
        negative = S[0] == u'-';
        S = S.sliced(1);
    }
    quint64 magnitude;
    if (S.startsWith(u'$') || S.startsWith(u"0x") || S.startsWith(u"0X")) {
        if (!ParseIniDigits(S.sliced(S[0] == u'$' ? 1 : 2), 16, 0xFFFFFFFFu, magnitude))
            return false;
        const auto bits = static_cast<quint32>(magnitude);
        Value = static_cast<int>(negative ? 0u - bits : bits);
        return true;
    }
    const quint64 limit = negative ? quint64(std::numeric_limits<int>::max()) + 1 : std::numeric_limits<int>::max();
    if (!ParseIniDigits(S, 10, limit, magnitude))
        return false;
    Value = negative ? static_cast<int>(-static_cast<qint64>(magnitude)) : static_cast<int>(magnitude);
    return true;
}

} // namespace

QString DecodeTextBytes(const QByteArray& Bytes, TIniEncoding* Encoding)
{
    TIniEncoding encoding = TIniEncoding::Utf8;
    QString text;
    const QByteArrayView view(Bytes);
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        encoding = TIniEncoding::Utf16LE;
        text = DecodeUtf16(view.sliced(2), view.startsWith("\xFE\xFF"));
    } else if (view.startsWith("\xEF\xBB\xBF")) {
        encoding = TIniEncoding::Utf8Bom;
        text = Decode(QStringConverter::Utf8, view.sliced(3));
    } else if (view.isValidUtf8()) {
        text = QString::fromUtf8(view);
    } else {
        text = DecodeLinesUtf8OrCp1252(view, encoding);
    }
    if (Encoding)
        *Encoding = encoding;
    return text;
}

std::optional<QByteArray> EncodeCp1252(QStringView Text)
{
    QByteArray bytes(Text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *out++ = static_cast<char>(u);
            continue;
        }
        const auto* const end = std::end(Cp1252High);
        const auto* const found = std::find(std::begin(Cp1252High), end, u);
        if (found == end)
            return std::nullopt;
        *out++ = static_cast<char>(0x80 + (found - std::begin(Cp1252High)));
    }
    return bytes;
}

int ReadRegularFile(const QString& FileName, QByteArray& Bytes, TFilePlace Place, qint64 MaxSize)
{
    const QByteArray path = QFile::encodeName(FileName);
    const bool shared = Place == TFilePlace::Shared;
    // Without O_NONBLOCK opening a FIFO would wait for a writer; a regular file ignores the flag.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (shared ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const int err = errno;
        // A socket, or a device without its unit, cannot be opened at all.
        if (err == ENXIO) {
            qCWarning(lcIni, "%s is not a regular file and is not read", qUtf8Printable(FileName));
            return WinError::BadFileType;
        }
        // A link to nothing is said to be one, not taken for a missing file that may be made anew.
        struct stat entry
        {
        };
        if (err == ENOENT && ::lstat(path.constData(), &entry) == 0 && S_ISLNK(entry.st_mode))
            return WinError::CantResolveFilename;
        if (err != ELOOP || !shared)
            return WinErrorFromErrno(err);
        qCWarning(lcIni, "%s is a symbolic link and is not read", qUtf8Printable(FileName));
        return WinError::StoppedOnSymlink;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return WinErrorFromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        qCWarning(lcIni, "%s is not a regular file and is not read", qUtf8Printable(FileName));
        return WinError::BadFileType;
    }
    const auto tooLarge = [&] {
        ::close(fd);
        qCWarning(lcIni, "%s is larger than %lld bytes and is not read", qUtf8Printable(FileName),
                  static_cast<long long>(MaxSize));
        return WinError::FileTooLarge;
    };
    if (st.st_size > MaxSize)
        return tooLarge();
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // The file may grow while it is read.
            if (bytes.size() + n > MaxSize)
                return tooLarge();
            bytes.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return err != 0 ? WinErrorFromErrno(err) : WinError::ReadFault;
        }
    }
    ::close(fd);
    Bytes = std::move(bytes);
    return WinError::Success;
}

bool ParseIniDigits(QStringView Digits, unsigned Base, quint64 Limit, quint64& Value)
{
    if (Digits.isEmpty())
        return false;
    Value = 0;
    for (const QChar c : Digits) {
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (Base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (Base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return false;
        if (Value > (Limit - digit) / Base)
            return false;
        Value = Value * Base + digit;
    }
    return true;
}

TMemIniFile::TMemIniFile(const QString& FileName, TFilePlace Place) : FFileName(FileName), FPlace(Place)
{
    LoadFromFile();
}

void TMemIniFile::LoadFromFile()
{
    // An object without a file name is a plain in-memory store.
    if (FFileName.isEmpty()) {
        FLoadError = WinError::FileNotFound;
        return;
    }
    QByteArray bytes;
    FLoadError = ReadRegularFile(FFileName, bytes, FPlace);
    if (FLoadError != WinError::Success)
        return;
    const QString text = DecodeTextBytes(bytes, &FEncoding);
    // A settings file may hold hundreds of thousands of entries: its bytes are given back before the entries take
    // their room, and its lines are parsed where they stand instead of being copied first.
    bytes = QByteArray();
    Clear();
    TIniSection* section = nullptr;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\r' && text[i] != u'\n')
            continue;
        // Lines end with CR LF, LF or CR; the empty lines between a CR and its LF are skipped like any other.
        AddLine(QStringView(text).sliced(start, i - start), section);
        start = i + 1;
    }
    FModified = false;
}

TMemIniFile::TIniSection* TMemIniFile::FindSection(const QString& Section)
{
    const auto it = FSectionIndex.constFind(FoldName(Section));
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

const TMemIniFile::TIniSection* TMemIniFile::FindSection(const QString& Section) const
{
    const auto it = FSectionIndex.constFind(FoldName(Section));
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

TMemIniFile::TIniSection& TMemIniFile::AddSection(const QString& Name)
{
    if (TIniSection* existing = FindSection(Name))
        return *existing;
    FSectionIndex.insert(FoldName(Name), FSections.size());
    FSections.append(TIniSection{NormalizeName(Name), {}, {}});
    return FSections.last();
}

QString TMemIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default) const
{
    const TIniSection* section = FindSection(Section);
    if (!section)
        return Default;
    const auto it = section->KeyIndex.constFind(FoldName(Ident));
    return it == section->KeyIndex.cend() ? Default : section->Keys[*it].second;
}

void TMemIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    const QString key = NormalizeName(Ident);
    if (!IsStorableKey(key)) {
        qCWarning(lcIni, "Ini file %s: key name \"%s\" cannot be stored", qUtf8Printable(FFileName),
                  qUtf8Printable(key));
        return;
    }
    TIniSection& section = AddSection(Section);
    const QString value = JoinLineBreaks(Value);
    const QString folded = key.toCaseFolded();
    const auto it = section.KeyIndex.constFind(folded);
    if (it != section.KeyIndex.cend()) {
        section.Keys[*it].second = value;
    } else {
        section.KeyIndex.insert(folded, section.Keys.size());
        section.Keys.append({key, value});
    }
    FModified = true;
}

int TMemIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default) const
{
    int value;
    return ParseIniInteger(ReadString(Section, Ident, QString()), value) ? value : Default;
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

bool TMemIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TMemIniFile::SectionExists(const QString& Section) const
{
    return FindSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& Section, const QString& Ident) const
{
    const TIniSection* section = FindSection(Section);
    return section && section->KeyIndex.contains(FoldName(Ident));
}

QStringList TMemIniFile::ReadSection(const QString& Section) const
{
    QStringList names;
    if (const TIniSection* section = FindSection(Section)) {
        names.reserve(section->Keys.size());
        for (const auto& [key, value] : section->Keys)
            names.append(key);
    }
    return names;
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(FSections.size());
    for (const TIniSection& section : FSections)
        names.append(section.Name);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& Section) const
{
    QStringList lines;
    if (const TIniSection* section = FindSection(Section)) {
        lines.reserve(section->Keys.size());
        for (const auto& [key, value] : section->Keys)
            lines.append(key + u'=' + value);
    }
    return lines;
}

void TMemIniFile::EraseSection(const QString& Section)
{
    const auto it = FSectionIndex.constFind(FoldName(Section));
    if (it == FSectionIndex.cend())
        return;
    FSections.removeAt(*it);
    FSectionIndex.clear();
    for (qsizetype i = 0; i < FSections.size(); ++i)
        FSectionIndex.insert(FSections[i].Name.toCaseFolded(), i);
    FModified = true;
}

void TMemIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    TIniSection* section = FindSection(Section);
    if (!section)
        return;
    const auto it = section->KeyIndex.constFind(FoldName(Ident));
    if (it == section->KeyIndex.cend())
        return;
    section->Keys.removeAt(*it);
    section->KeyIndex.clear();
    for (qsizetype i = 0; i < section->Keys.size(); ++i)
        section->KeyIndex.insert(section->Keys[i].first.toCaseFolded(), i);
    FModified = true;
}

void TMemIniFile::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
    FModified = true;
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList lines;
    for (const TIniSection& section : FSections) {
        lines.append(u'[' + section.Name + u']');
        for (const auto& [key, value] : section.Keys)
            lines.append(key + u'=' + value);
        lines.append(QString());
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList& Lines)
{
    Clear();
    TIniSection* section = nullptr;
    for (const QString& line : Lines)
        AddLine(line, section);
}

void TMemIniFile::AddLine(QStringView RawLine, TIniSection*& Section)
{
    const QStringView line = TrimBlanks(RawLine);
    if (line.isEmpty() || line.startsWith(u';'))
        return;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        Section = &AddSection(line.sliced(1, line.size() - 2).toString());
        return;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!Section || eq < 0)
        return;
    QString key = TrimBlanks(line.first(eq)).toString();
    if (key.isEmpty())
        return;
    QString folded = key.toCaseFolded();
    if (Section->KeyIndex.contains(folded))
        return;
    Section->KeyIndex.insert(std::move(folded), Section->Keys.size());
    Section->Keys.append({std::move(key), TrimBlanks(line.sliced(eq + 1)).toString()});
}

int TMemIniFile::UpdateFile()
{
    QString text;
    for (const QString& line : GetStrings()) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    TIniEncoding written = FEncoding;
    std::optional<QByteArray> cp1252;
    if (written == TIniEncoding::Cp1252) {
        cp1252 = EncodeCp1252(text);
        if (!cp1252) {
            // Recoding would turn the characters Windows-1252 lacks into others; UTF-8 with a mark keeps them
            // and still tells a reader the encoding.
            qCWarning(lcIni,
                      "Ini file %s: text not representable in Windows-1252, written as UTF-8 with byte-order mark",
                      qUtf8Printable(FFileName));
            written = TIniEncoding::Utf8Bom;
        }
    }
    QByteArray bytes;
    switch (written) {
    case TIniEncoding::Utf16LE: {
        bytes = QByteArray("\xFF\xFE", 2);
        QStringEncoder encoder(QStringConverter::Utf16LE);
        bytes += encoder.encode(text);
        break;
    }
    case TIniEncoding::Utf8Bom:
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case TIniEncoding::Utf8:
        bytes = text.toUtf8();
        break;
    case TIniEncoding::Cp1252:
        bytes = std::move(*cp1252);
        break;
    }

    if (const int error = FolderFiles::WriteWhole(FFileName, bytes, FPlace, FPrivate); error != WinError::Success)
        return error;
    FEncoding = written;
    FModified = false;
    return WinError::Success;
}
