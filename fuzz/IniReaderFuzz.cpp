// The ini reader on any bytes: decoding (marks, UTF-8 or Windows-1252 per line, UTF-16), the line syntax, the
// lookups and the integer parsers, then writing the content in each encoding.

#include "foundation/UnicodeIniFile.h"
#include "platform/MemIniFile.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    TIniEncoding encoding = TIniEncoding::Utf8;
    const QString text = DecodeTextBytes(bytes, &encoding);

    TMemIniFile ini{QString()};
    ini.SetStrings(text.split(u'\n'));
    for (const QString& section : ini.ReadSections()) {
        for (const QString& key : ini.ReadSection(section)) {
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
        ini.ReadSectionValues(section);
    }
    // The 64-bit reader of the suite's ini file, on every value the text holds.
    const auto unicodeIni = TUnicodeIniFile::CreateForRead(QString());
    unicodeIni->SetStrings(ini.GetStrings());
    for (const QString& section : unicodeIni->ReadSections())
        for (const QString& key : unicodeIni->ReadSection(section))
            unicodeIni->ReadInt64(section, key, 0);
    EncodeCp1252(text);
    return 0;
}
