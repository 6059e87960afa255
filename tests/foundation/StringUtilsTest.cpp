/*
 * Checks the text helpers for searching, cutting tokens, reading numbers, quoting, comma text,
 * count texts and option words, mostly with tables of input and expected result. Positions count
 * from 1, and 0 means not found. The ReadNext functions cut the token and its separator off the
 * string they are given, so repeated calls walk through it, and the tests check the rest as well
 * as the value. Writers and readers of quoted text are also tested as pairs. The format locale and
 * Qt's default locale are process-wide and are put back after use.
 */
#include "foundation/StringUtils.h"
#include "foundation/ExtSysUtils.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The literals are UTF-8; read as Latin-1, "ß" would become two characters and shift the expected
// positions.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(StringUtils, TextPosFindsCaseInsensitivelyAtOriginalPositions)
{
    struct Case
    {
        const char* Sub;
        const char* S;
        int Offset;
        int Expected;
    };
    // An offset limits where the search starts but the result still counts from the start of the
    // text: from 2, "a" in "aXa" is at 3. Offsets outside the text, 0 or 4 here, find nothing
    // instead of being moved to the nearest end, and neither does an empty search text.
    const Case cases[] = {
        {"b", "abc", 1, 2},
        {"B", "abc", 1, 2},
        {"ABC", "xabc", 1, 2},
        {"x", "abc", 1, 0},
        {"", "abc", 1, 0},
        {"a", "", 1, 0},
        {"a", "aXa", 2, 3},
        {"a", "aXa", 0, 0},
        {"a", "aXa", 4, 0},
        // Upper-casing must not stretch "ß" or the "ﬁ" ligature: positions refer to the original text.
        {"x", "ßx", 1, 2},
        {"X", "ﬁx", 1, 2},
        {"é", "aÉ", 1, 2},
        // Letters outside the basic plane compare without regard to case too.
        {"\U00010400", "a\U00010428", 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextPosFrom(U(c.Sub), U(c.S), c.Offset), c.Expected) << c.Sub << " in " << c.S;
    EXPECT_EQ(TextPos(U("C"), U("abc")), 3);
}

TEST(StringUtils, ApplyTextChangeKeepsLength)
{
    // A full upper-casing would turn "ß" into "SS" and make six characters seven.
    EXPECT_EQ(ApplyTextChange(U("straße"), tcUpper), U("STRAßE"));
    EXPECT_EQ(ApplyTextChange(U("ÀBc"), tcLower), U("àbc"));
    EXPECT_EQ(ApplyTextChange(U("AbC"), tcNone), U("AbC"));
    EXPECT_TRUE(IsEmptyStr(QString()));
    EXPECT_FALSE(IsEmptyStr(U(" ")));
}

TEST(StringUtils, CharacterHelpers)
{
    EXPECT_EQ(RemoveChars(U("a-b_c-"), U("-_")), U("abc"));
    // Qt treats a null and an empty QString as equal, so these checks accept either.
    EXPECT_EQ(RemoveChars(QString(), U("-")), QString());
    EXPECT_EQ(RemoveChars(U("abc"), QString()), U("abc"));
    // Blank means the space character alone; the tab stays.
    EXPECT_EQ(RemoveBlanks(U(" a b\tc ")), U("ab\tc"));
    EXPECT_EQ(ReplaceChar(U("aAa"), u'a', u'x'), U("xAx"));
    EXPECT_EQ(TrimLeadingChar(U("00120"), u'0'), U("120"));
    // Nothing is kept back: a text of zeros ends up empty, not as "0".
    EXPECT_EQ(TrimLeadingChar(U("000"), u'0'), QString());
    EXPECT_EQ(TrimTrailingChar(U("a\\\\"), u'\\'), U("a"));
    EXPECT_EQ(TrimTrailingChar(U("\\a\\b"), u'\\'), U("\\a\\b"));
    EXPECT_EQ(RepeatChar(u'x', 0), QString());
    EXPECT_EQ(RepeatChar(u'x', 3), U("xxx"));
    // A password of more than 255 characters still gets one mark per character.
    EXPECT_EQ(RepeatChar(QChar(0x25CF), 300).size(), 300);
    EXPECT_EQ(Spaces(-1), QString());
    EXPECT_EQ(Spaces(3), U("   "));
}

TEST(StringUtils, ReadNextTokenAndFirstToken)
{
    struct Case
    {
        const char* S;
        const char* Token;
        const char* Rest;
    };
    const Case cases[] = {
        {"abc", "abc", ""}, {",x", "", "x"}, {"", "", ""}, {"a,b,c", "a", "b,c"}, {" a ,b", " a ", "b"}};
    for (const Case& c : cases) {
        QString s = U(c.S);
        // FirstToken only looks and must leave s whole for ReadNextToken on the next line, which
        // cuts it.
        EXPECT_EQ(FirstToken(s, u','), U(c.Token)) << c.S;
        EXPECT_EQ(ReadNextToken(s, u','), U(c.Token)) << c.S;
        EXPECT_EQ(s, U(c.Rest)) << c.S;
    }
}

TEST(StringUtils, ReadNextQuotedToken)
{
    struct Case
    {
        const char* S;
        char Sep;
        const char* Token;
        const char* Rest;
    };
    // Blanks before the token and between the closing quote and the separator are dropped, but the
    // rest keeps its own leading blank, as in " c". Inside quotes the separator is plain text and
    // a doubled quote stands for one. A quote in the middle of the rest is left for the next call.
    const Case cases[] = {
        {R"(  "a, b" , c)", ',', "a, b", " c"},
        {R"("")", ',', "", ""},
        {"   ", ',', "", ""},
        {"a b,c", ',', "a b", "c"},
        {R"("say ""hi""",x)", ',', R"(say "hi")", "x"},
        {R"("C:\My Files\a.exe" -x)", ' ', R"(C:\My Files\a.exe)", "-x"},
        {R"(plain "q" rest)", ' ', "plain", R"("q" rest)"},
        // An unclosed quote keeps its text instead of losing it.
        {R"("ab)", ',', "ab", ""},
        {R"("a)", ',', "a", ""},
        {R"("a, b  )", ',', "a, b", ""},
        // Text right after the closing quote belongs to the token.
        {R"("ab"x,y)", ',', "abx", "y"},
    };
    for (const Case& c : cases) {
        QString s = U(c.S);
        EXPECT_EQ(ReadNextQuotedToken(s, QChar(c.Sep), u'"'), U(c.Token)) << c.S;
        EXPECT_EQ(s, U(c.Rest)) << c.S;
    }
}

TEST(StringUtils, TokensToLines)
{
    struct Case
    {
        const char* S;
        const char* Lines;
        int Count;
    };
    // Count is not the number of lines: the empty item in front of ",a" makes a line break but is
    // not counted, while the one inside "a,,b" is.
    const Case cases[] = {
        {"a,b", "a\r\nb", 2}, {",a", "\r\na", 1}, {"a,,b", "a\r\n\r\nb", 3},      {"a,", "a", 1},
        {"a, ", "a", 1},      {"", "", 0},        {R"("x,y", z)", "x,y\r\nz", 2},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the row expecting 0 shows that the function sets it.
        int count = -1;
        EXPECT_EQ(TokensToLines(U(c.S), u',', u'"', count), U(c.Lines)) << c.S;
        EXPECT_EQ(count, c.Count) << c.S;
    }
}

TEST(StringUtils, ReadNextInt64)
{
    constexpr qint64 Def = -99;
    struct Case
    {
        const char* S;
        qint64 Value;
        const char* Rest;
        bool Error;
    };
    // The sign comes before the hex prefix, so "-$10" is -16. Sixteen hex digits fill all 64 bits,
    // which makes "$FFFFFFFFFFFFFFFF" -1; a seventeenth is an overflow, like a decimal one above
    // the maximum. A bad token gives the default but is still cut off, so "12abc;x" leaves "x" and
    // reading can go on.
    const Case cases[] = {
        {"12;x", 12, "x", false},
        {";5", Def, "5", true},
        {"  7", 7, "", false},
        {"-12;", -12, "", false},
        {"+5", 5, "", false},
        {"$1F;", 31, "", false},
        {"x1F", 31, "", false},
        {"0x1f", 31, "", false},
        {"-$10", -16, "", false},
        {"$FFFFFFFFFFFFFFFF", -1, "", false},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), "", false},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), "", false},
        {"9223372036854775808", Def, "", true},
        {"$1FFFFFFFFFFFFFFFF", Def, "", true},
        {"12abc;x", Def, "x", true},
        {"1.5", Def, "", true},
        {"0x", Def, "", true},
        {"-", Def, "", true},
        {"$G", Def, "", true},
        // Blanks around the number do not make it invalid.
        {"12 ;x", 12, "x", false},
    };
    for (const Case& c : cases) {
        QString s = U(c.S);
        bool error = false;
        EXPECT_EQ(ReadNextInt64Checked(s, u';', error, Def), c.Value) << c.S;
        EXPECT_EQ(s, U(c.Rest)) << c.S;
        EXPECT_EQ(error, c.Error) << c.S;
    }
    QString s = U("3;x");
    EXPECT_EQ(ReadNextInt64(s, u';', Def), 3);
    EXPECT_EQ(ReadNextInt64(s, u';', Def), Def);
    EXPECT_TRUE(s.isEmpty());
}

TEST(StringUtils, ReadNextInt64ErrorFlagIsNeverCleared)
{
    // A caller can read several fields and look at the flag once at the end. After "x" and "5" two
    // blanks are left, which count as an empty rest; an empty field in front of a separator, as in
    // ";5", is an error instead.
    QString s = U("x;5;  ");
    bool error = false;
    EXPECT_EQ(ReadNextInt64Checked(s, u';', error, 0), 0);
    EXPECT_TRUE(error);
    EXPECT_EQ(ReadNextInt64Checked(s, u';', error, 0), 5);
    EXPECT_TRUE(error);
    // An empty rest gives the default without a verdict.
    bool untouched = false;
    EXPECT_EQ(ReadNextInt64Checked(s, u';', untouched, 7), 7);
    EXPECT_FALSE(untouched);
}

TEST(StringUtils, ReadNextInt64MultiSeparators)
{
    QString s = U("1 2,3");
    bool error = false;
    EXPECT_EQ(ReadNextInt64Multi(s, U(" ,"), error, -1), 1);
    EXPECT_EQ(ReadNextInt64Multi(s, U(" ,"), error, -1), 2);
    EXPECT_EQ(ReadNextInt64Multi(s, U(" ,"), error, -1), 3);
    EXPECT_FALSE(error);
    // Only 8-bit characters can separate.
    s = U("1€2");
    // As "€" does not separate, "1€2" is one token, which is no number and is cut off whole.
    EXPECT_EQ(ReadNextInt64Multi(s, U("€"), error, -1), -1);
    EXPECT_TRUE(error);
    EXPECT_TRUE(s.isEmpty());
}

TEST(StringUtils, QuoteIfContains)
{
    struct Case
    {
        const char* S;
        const char* Chars;
        const char* Expected;
    };
    // One of the listed characters is enough to quote the text, and an empty list quotes it
    // regardless. Empty text stays empty even then, so an empty word leaves no trace in a command
    // line.
    const Case cases[] = {
        {"a b", " ", R"("a b")"},
        {"ab", "", R"("ab")"},
        {"", "", ""},
        {"", " ", ""},
        {"ab", " ", "ab"},
        {"a,b", " ,", R"("a,b")"},
        {R"(a "b" c)", " ", R"("a ""b"" c")"},
        // A quote alone is enough: unquoted, the reader would take it as the start of a quoted word.
        {R"("ab)", " ", R"("""ab")"},
        {R"(a"b)", " ", R"("a""b")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteIfContains(U(c.S), U(c.Chars)), U(c.Expected)) << c.S;
}

// A command line built with QuoteIfContains reads back word for word.
TEST(StringUtils, QuotedWordsReadBackUnchanged)
{
    const QStringList words = {
        U("plain"), U("with blank"), U(R"("leading quote)"), U(R"(in"side)"), U(R"(both "q" and blank)"), U(R"("")")};
    // Each word is followed by a blank, which its read cuts off again, so the line ends up empty.
    // The last word, two quotes, is written as six: both doubled, plus the outer pair.
    QString line;
    for (const QString& w : words)
        line += QuoteIfContains(w, U(" ")) + u' ';
    for (const QString& w : words)
        EXPECT_EQ(ReadNextQuotedToken(line, u' ', u'"'), w);
    EXPECT_TRUE(line.isEmpty());
}

TEST(StringUtils, FindNextPlaceholder)
{
    // pos moves to the character after the closing sign: "%date%" fills 2 to 7, so it becomes 8.
    // The last sign, at 16, has no partner, so the third call finds nothing and leaves pos at 15.
    const QString s = U("x%date%y%time%z%");
    int pos = 1;
    EXPECT_EQ(FindNextPlaceholder(s, u'%', pos), U("%date%"));
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(FindNextPlaceholder(s, u'%', pos), U("%time%"));
    EXPECT_EQ(pos, 15);
    EXPECT_EQ(FindNextPlaceholder(s, u'%', pos), QString());
    EXPECT_EQ(pos, 15);
    pos = 0;
    EXPECT_EQ(FindNextPlaceholder(s, u'%', pos), QString());
    EXPECT_EQ(pos, 0);
    pos = 1;
    EXPECT_EQ(FindNextPlaceholder(U("%%"), u'%', pos), U("%%"));
    EXPECT_EQ(pos, 3);
}

TEST(StringUtils, SortCommaText)
{
    struct Case
    {
        const char* S;
        const char* Expected;
    };
    // Empty items are dropped, and items that hold a blank, comma or quote are quoted again on the
    // way out.
    const Case cases[] = {
        {"c,a,b", "a,b,c"},
        // Of two items differing in case the first one stays.
        {"b,a,B,c", "a,b,c"},
        {"B,a,b", "a,B"},
        {R"("x y",a)", R"(a,"x y")"},
        {R"("say ""hi""",z)", R"("say ""hi""",z)"},
        {R"("a,b",a)", R"(a,"a,b")"},
        {"a,,b, ,", "a,b"},
        {" c , a ", "a,c"},
        // Blanks outside quotes separate items, as in every comma text.
        {"a b", "a,b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortCommaText(U(c.S)), U(c.Expected)) << c.S;
}

TEST(StringUtils, CommaTextItemsComeBackAsTheyWere)
{
    const QStringList items = {U("Jane Doe <jane@example.org>"), U("a@x.org"), U("Doe, John <j@x.org>"),
                               U(R"(say "hi")")};
    const QString text = JoinCommaText(items);
    EXPECT_EQ(text, U(R"("Jane Doe <jane@example.org>",a@x.org,"Doe, John <j@x.org>","say ""hi""")"));
    EXPECT_EQ(SplitCommaText(text), items);
    // Commas and blanks both separate outside quotes and empty items vanish, so three items are
    // left.
    EXPECT_EQ(SplitCommaText(U(R"( a ,, "b c" d,)")), (QStringList{U("a"), U("b c"), U("d")}));
    EXPECT_TRUE(SplitCommaText(QString()).isEmpty());
}

TEST(StringUtils, FormatCountText)
{
    SetFormatLocale(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        const char* Zero;
        int Count;
        bool Grouped;
        const char* Expected;
    };
    // The text for zero is used only if it is not empty. 9999 stays without a separator even when
    // grouping is asked for, while 12345 gets one. -1 is printed as unsigned 32 bits, 2^32 - 1.
    const Case cases[] = {
        {"", 0, false, "0 files"},
        {"no files", 0, false, "no files"},
        {"no files", 1, false, "1 file"},
        {"", 2, true, "2 files"},
        {"", 9999, true, "9999 files"},
        {"", 12345, true, "12.345 files"},
        {"", 12345, false, "12345 files"},
        {"", 1234567, true, "1.234.567 files"},
        // Counts are never negative; if one were, it would print as the original does.
        {"", -1, false, "4294967295 files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCountText(U(c.Zero), U("1 file"), U("%u files"), c.Count, c.Grouped), U(c.Expected)) << c.Count;
    // The number needs %u; another placeholder gives an error text instead of a wrong count.
    EXPECT_EQ(FormatCountText(QString(), U("1"), U("%s files"), 12345, true), U("Format error: %s files"));
    ResetFormatLocale();
}

TEST(StringUtils, MatchesOption)
{
    struct Case
    {
        const char* Word;
        const char* Keyword;
        bool Expected;
    };
    // A word matches if the keyword starts with it, so an empty word matches too. Only the word is
    // lower-cased: "l" fails against "Lang", so keywords must be given in lower case.
    const Case cases[] = {
        {"", "lang", true},         {"LaN", "lang", true},     {"langs", "lang", false}, {"l", "Lang", false},
        {"PORT", "portable", true}, {"pa", "portable", false}, {"INI", "ini", true},
    };
    // Option words must not depend on the locale: in Turkish, "I" lower-cases to a dotless i.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    for (const Case& c : cases)
        EXPECT_EQ(MatchesOption(U(c.Word), U(c.Keyword)), c.Expected) << c.Word << " / " << c.Keyword;
    QLocale::setDefault(saved);
}

TEST(StringUtils, MatchesOptionValue)
{
    struct Case
    {
        const char* S;
        const char* Keyword;
        bool Expected;
        const char* Rest;
    };
    // The first colon ends the word, so the one in C:\x.cfg stays in the value. Without a match s
    // is left alone and can be tried against the next keyword. A match may leave an empty value,
    // as "LANG:" does.
    const Case cases[] = {
        {"lang:de", "lang", true, "de"},
        {"lang", "lang", false, "lang"},
        {R"(ini:C:\x.cfg)", "ini", true, R"(C:\x.cfg)"},
        {":de", "lang", true, "de"},
        {"LANG:", "lang", true, ""},
        {"x:1", "lang", false, "x:1"},
    };
    for (const Case& c : cases) {
        QString s = U(c.S);
        EXPECT_EQ(MatchesOptionValue(s, U(c.Keyword)), c.Expected) << c.S;
        EXPECT_EQ(s, U(c.Rest)) << c.S;
    }
}

// A value abbreviates a word as an option word does, but an empty value selects none of them.
TEST(StringUtils, FindOptionValueWord)
{
    const QStringList words = {U("shutdown"), U("lockdown"), U("logoff")};
    struct Case
    {
        const char* Value;
        qsizetype Expected;
    };
    // The order of the list decides between words with the same start: "l" fits lockdown and
    // logoff and gives 1, while "LOG" fits only logoff and gives 2.
    const Case cases[] = {{"shutdown", 0}, {"S", 0}, {"l", 1}, {"LOG", 2}, {"", -1}, {"hybrid", -1}, {"logoffs", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindOptionValueWord(U(c.Value), words), c.Expected) << c.Value;
    EXPECT_EQ(FindOptionValueWord(U("x"), QStringList()), -1);
}

TEST(StringUtils, IsOptionArgument)
{
    const QStringList keywords = {U("portable"), U("lang"), U("ini")};
    struct Case
    {
        const char* Arg;
        bool Expected;
    };
    // A minus is enough to make an option, but a slash may also start a path. So the part between
    // the slash and the first colon has to abbreviate a keyword: "/p" does, "/usr" does not.
    const Case cases[] = {
        {"-x", true},
        {"-", true},
        {"/", true},
        {"/p", true},
        {"/LANG:de", true},
        {"/:de", true},
        {"/ini:/etc/q.cfg", true},
        {"/home/user/a.buj", false},
        {"/usr", false},
        {"/langs", false},
        {"file.buj", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOptionArgument(U(c.Arg), keywords), c.Expected) << c.Arg;
    // "/" is an option above because its empty word matches a keyword; without keywords there is
    // nothing to match.
    EXPECT_FALSE(IsOptionArgument(U("/"), QStringList()));
}
