#include "platform/VisibleText.h"

#include <gtest/gtest.h>
#include <span>

namespace {

QString U(const char16_t* Text)
{
    return QString::fromUtf16(Text);
}

struct TVisibleCase
{
    QString Text;
    const char* Expected;
};

// Characters that could end the line or start another, turn the direction of what follows, or hide in a text.
const TVisibleCase EscapedCases[] = {
    {U(u"evil\n14.12.2026 10:00:00 - 01: FAKE"), "evil\\n14.12.2026 10:00:00 - 01: FAKE"},
    {U(u"cr\r\nlf"), "cr\\r\\nlf"},
    {U(u"tab\tend\t"), "tab\\tend\\t"},
    {U(u"bell\x07"), "bell\\x07"},
    {U(u"esc\x1B[2J\x1B]0;title\x07"), "esc\\x1B[2J\\x1B]0;title\\x07"},
    {U(u"del\x7F"), "del\\x7F"},
    {U(u"nel\u0085"), "nel\\x85"},
    {U(u"sep\u2028para\u2029"), "sep\\u2028para\\u2029"},
    {U(u"rlo\u202Egnp.exe"), "rlo\\u202Egnp.exe"},
    {U(u"lre\u202Alle\u202Bpdf\u202Clro\u202D"), "lre\\u202Alle\\u202Bpdf\\u202Clro\\u202D"},
    {U(u"lri\u2066rli\u2067fsi\u2068pdi\u2069"), "lri\\u2066rli\\u2067fsi\\u2068pdi\\u2069"},
    {U(u"lrm\u200Erlm\u200Falm\u061C"), "lrm\\u200Erlm\\u200Falm\\u061C"},
    {U(u"shy\u00ADmvs\u180Ewj\u2060fa\u2061it\u2062is\u2063ip\u2064bom\uFEFF"),
     "shy\\u00ADmvs\\u180Ewj\\u2060fa\\u2061it\\u2062is\\u2063ip\\u2064bom\\uFEFF"},
    // Tag characters outside an emoji tag sequence: after a letter, without their cancel tag, or a language tag.
    {U(u"a\U000E0067\U000E0062\U000E007F"), "a\\U000E0067\\U000E0062\\U000E007F"},
    {U(u"\U0001F3F4\U000E0067\U000E0062"), "\U0001F3F4\\U000E0067\\U000E0062"},
    {U(u"\U000E0001\U000E0065\U000E006E"), "\\U000E0001\\U000E0065\\U000E006E"},
};

// What belongs to the words of a script, and what looks like an escape, stays as it is.
const TVisibleCase KeptCases[] = {
    {U(u"plain name.txt"), "plain name.txt"},
    {U(u" lead and trail "), " lead and trail "},
    {U(u"back\\slash \"quoted\""), "back\\slash \"quoted\""},
    {U(u"\\\\?\\usb#vid_04e8\\{6ac27878}"), "\\\\?\\usb#vid_04e8\\{6ac27878}"},
    {U(u"Größe.jpg"), "Größe.jpg"},
    {U(u"تصاویر\u200Cها"), "تصاویر\u200Cها"}, // Persian: zero-width non-joiner
    {U(u"क्\u200Dष"), "क्\u200Dष"},             // Devanagari: zero-width joiner
    {U(u"ภาษา\u200Bไทย"), "ภาษา\u200Bไทย"},   // Thai: word break
    {U(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"), "\U0001F468\u200D\U0001F469\u200D\U0001F467"}, // family
    {U(u"\u2764\uFE0F \u263A\uFE0E"), "\u2764\uFE0F \u263A\uFE0E"}, // variation selectors
    {U(u"\u845B\U000E0100"), "\u845B\U000E0100"},                   // ideographic variation
    {U(u"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
     "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"}, // flag of England
    {U(u"a\\u202Eb\\x07"), "a\\u202Eb\\x07"},
};

// A text in a log stays on its line and reads as it is: what could break the line, turn the direction or hide
// is written as an escape, and nothing else.
TEST(VisibleText, EscapesWhatHidesOrReordersAndKeepsTheLettersOfEveryScript)
{
    for (const std::span<const TVisibleCase> table :
         {std::span<const TVisibleCase>(EscapedCases), std::span<const TVisibleCase>(KeptCases)}) {
        for (const TVisibleCase& c : table) {
            const QString visible = VisibleName(c.Text);
            EXPECT_EQ(visible.toStdString(), c.Expected);
            for (const QChar ch : visible)
                EXPECT_TRUE(ch.unicode() >= 0x20 && !(ch.unicode() >= 0x7F && ch.unicode() <= 0x9F)) << c.Expected;
            EXPECT_EQ(VisibleName(visible), visible) << "written visibly once more, it stays as it is: " << c.Expected;
        }
    }
    // A lone surrogate is no character to hide: it stays, as it stood.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(VisibleName(lone), lone);
}

} // namespace
