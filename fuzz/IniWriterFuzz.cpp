// The ini writer: a section, key and value taken from the input are written, the content is encoded as each
// encoding writes it, decoded and parsed again; the value must read back trimmed and on one line, and nothing
// else may appear. Windows-1252 is only encoded and decoded: a line of it may be valid UTF-8 by chance.

#include "platform/MemIniFile.h"

#include <QByteArray>
#include <QStringConverter>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString Trimmed(const QString& S)
{
    qsizetype first = 0;
    qsizetype last = S.size();
    while (first < last && S[first].unicode() <= u' ')
        ++first;
    while (last > first && S[last - 1].unicode() <= u' ')
        --last;
    return S.sliced(first, last - first);
}

QByteArray Encoded(const QString& Text, TIniEncoding Encoding)
{
    switch (Encoding) {
    case TIniEncoding::Utf8:
        return Text.toUtf8();
    case TIniEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + Text.toUtf8();
    case TIniEncoding::Utf16LE: {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(Text));
    }
    case TIniEncoding::Cp1252:
        return EncodeCp1252(Text).value_or(QByteArray());
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // Section, key and value separated by NUL bytes, as UTF-8.
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)).split('\0');
    if (parts.size() < 3)
        return 0;
    const QString section = QString::fromUtf8(parts[0]);
    const QString key = QString::fromUtf8(parts[1]);
    const QString value = QString::fromUtf8(parts[2]);

    TMemIniFile ini{QString()};
    ini.WriteString(section, key, value);
    if (!ini.ValueExists(section, key))
        return 0; // a key that cannot be stored
    const QString stored = ini.ReadString(section, key, QString());
    if (stored.contains(u'\r') || stored.contains(u'\n'))
        std::abort();

    QString text;
    for (const QString& line : ini.GetStrings())
        text += line + QStringLiteral("\r\n");
    for (const TIniEncoding encoding :
         {TIniEncoding::Utf8, TIniEncoding::Utf8Bom, TIniEncoding::Utf16LE, TIniEncoding::Cp1252}) {
        const QByteArray bytes = Encoded(text, encoding);
        const QString decoded = DecodeTextBytes(bytes);
        if (encoding == TIniEncoding::Cp1252)
            continue;
        TMemIniFile reread{QString()};
        reread.SetStrings(decoded.split(QStringLiteral("\r\n")));
        // One section with one key: a value or a name cannot have added lines, keys or sections.
        if (reread.ReadSections().size() != 1 || reread.ReadSection(section).size() != 1)
            std::abort();
        if (reread.ReadString(section, key, QString()) != Trimmed(stored))
            std::abort();
    }
    return 0;
}
