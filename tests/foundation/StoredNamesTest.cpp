#include "foundation/StoredNames.h"

#include "foundation/UnicodeIniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Sect = QStringLiteral("Names");

QString Key(int Index)
{
    return QStringLiteral("Name%1").arg(Index);
}

// Names that an ini value alone would change, and ordinary ones that must be written as they stand, as the main
// program writes them.
struct TNameCase
{
    QString Name;
    QString Stored; // the value in the file
};

const TNameCase NameCases[] = {
    {QStringLiteral("report.docx"), QStringLiteral("report.docx")},
    {QStringLiteral("Sub/with blank.txt"), QStringLiteral("Sub/with blank.txt")},
    {QStringLiteral("back\\slash"), QStringLiteral("back\\slash")},
    {QStringLiteral("mid\"quote"), QStringLiteral("mid\"quote")},
    {QStringLiteral(" lead"), QStringLiteral("\" lead\"")},
    {QStringLiteral("trail "), QStringLiteral("\"trail \"")},
    {QStringLiteral("new\nline"), QStringLiteral("\"new\\nline\"")},
    {QStringLiteral("tab\tend\t"), QStringLiteral("\"tab\tend\t\"")},
    {QStringLiteral("cr\r\nlf"), QStringLiteral("\"cr\\r\\nlf\"")},
    {QStringLiteral("bell\x07"), QStringLiteral("\"bell\x07\"")},
    {QStringLiteral("mid\x01\x1b[2Jcontrol"), QStringLiteral("mid\x01\x1b[2Jcontrol")},
    {QStringLiteral("\"quoted\""), QStringLiteral("\"\\\"quoted\\\"\"")},
    {QStringLiteral(" back\\slash\""), QStringLiteral("\" back\\\\slash\\\"\"")},
    // Joiners, direction marks and separators are characters of the name like any other, as the main program
    // writes them.
    {QStringView(u"sep\u2028").toString(), QStringView(u"sep\u2028").toString()},
    {QStringView(u"rlo\u202Egnp.exe").toString(), QStringView(u"rlo\u202Egnp.exe").toString()},
    {QStringView(u"تصاویر\u200Cها").toString(), QStringView(u"تصاویر\u200Cها").toString()},
    {QStringView(u"\U0001F468\u200D\U0001F469 \u2764\uFE0F").toString(),
     QStringView(u"\U0001F468\u200D\U0001F469 \u2764\uFE0F").toString()},
    {QStringView(u" تصاویر\u200Cها").toString(), QStringView(u"\" تصاویر\u200Cها\"").toString()},
    {QStringView(u"\\u200C").toString(), QStringView(u"\\u200C").toString()},
    {QStringView(u"\"\\u200C\"").toString(), QStringView(u"\"\\\"\\\\u200C\\\"\"").toString()},
};

} // namespace

TEST(StoredNames, NamesReadBackExactlyThroughTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("names.ini");
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(file, true);
        for (int i = 0; i < int(std::size(NameCases)); ++i)
            WriteStoredName(*ini, Sect, Key(i), NameCases[i].Name);
        ini->Save();
    }
    const auto ini = TUnicodeIniFile::CreateForRead(file);
    for (int i = 0; i < int(std::size(NameCases)); ++i) {
        const TNameCase& c = NameCases[i];
        EXPECT_EQ(ini->ReadString(Sect, Key(i), QString()).toStdString(), c.Stored.toStdString());
        EXPECT_EQ(ReadStoredName(*ini, Sect, Key(i)).toStdString(), c.Name.toStdString()) << c.Stored.toStdString();
    }
    EXPECT_EQ(ReadStoredName(*ini, Sect, QStringLiteral("Missing"), QStringLiteral("\"x\"")).toStdString(), "\"x\"");
}

// Values that earlier versions wrote read as they did: quotes of the name's own, and text whose escapes are not
// complete, stay as they stand.
TEST(StoredNames, ValuesOfEarlierVersionsReadAsTheyStand)
{
    const char* const values[] = {
        "plain", "\"quoted\"", "\"a\\nb",   "\"bad\\q escape\"", "\"half\\x4\"", "\"inner\"quote\"",
        "\"",    "\"\"",       "\"end\\\"", "\"back\\\\slash\"",
    };
    for (const char* value : values)
        EXPECT_EQ(NameFromStored(QString::fromUtf8(value)).toStdString(), value);
}

// The quoted forms that earlier versions wrote for names with control characters, separators, direction marks and
// zero-width characters read back as those names, and are written as the main program writes them from then on.
TEST(StoredNames, QuotedFormsOfEarlierVersionsReadBackAsTheirNames)
{
    const TNameCase cases[] = {
        {QStringView(u"تصاویر\u200Cها").toString(), QStringLiteral("\"تصاویر\\u200Cها\"")},
        {QStringView(u"zw\u200Bsp\u200Dj\u2060wj\uFEFFbom").toString(),
         QStringLiteral("\"zw\\u200Bsp\\u200Dj\\u2060wj\\uFEFFbom\"")},
        {QStringView(u"rlo\u202Egnp.exe").toString(), QStringLiteral("\"rlo\\u202Egnp.exe\"")},
        {QStringView(u"sep\u2028").toString(), QStringLiteral("\"sep\\u2028\"")},
        {QStringLiteral("mid\ttab"), QStringLiteral("\"mid\\ttab\"")},
        {QStringLiteral("bell\x07"), QStringLiteral("\"bell\\x07\"")},
        {QStringLiteral("tab\tend\t"), QStringLiteral("\"tab\\tend\\t\"")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("names.ini");
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(file, true);
        for (int i = 0; i < int(std::size(cases)); ++i)
            ini->WriteString(Sect, Key(i), cases[i].Stored);
        ini->Save();
    }
    {
        const auto ini = TUnicodeIniFile::CreateForWrite(file, false);
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const QString name = ReadStoredName(*ini, Sect, Key(i));
            EXPECT_EQ(name.toStdString(), cases[i].Name.toStdString()) << cases[i].Stored.toStdString();
            WriteStoredName(*ini, Sect, Key(i), name);
        }
        ini->Save();
    }
    const auto ini = TUnicodeIniFile::CreateForRead(file);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(ini->ReadString(Sect, Key(i), QString()).toStdString(), StoredNameText(cases[i].Name).toStdString());
        EXPECT_EQ(ReadStoredName(*ini, Sect, Key(i)).toStdString(), cases[i].Name.toStdString());
    }
    EXPECT_EQ(ini->ReadString(Sect, Key(0), QString()).toStdString(), "تصاویر\u200Cها");
}
