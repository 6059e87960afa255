/*
 * Turns the locale name in the environment into a numeric language identifier. MessagesLocale
 * picks the name, UserDefaultUILanguage cuts it down to its language part, and a search through
 * LanguageIds gives the number. Nothing is cached, so each call reads the environment anew.
 */
#include "platform/UserLanguage.h"

#include <QString>
#include <QtGlobal>

namespace {

// One row of the table. Several codes may share one Id, so a number does not lead back to a single
// code.
struct TLanguageId
{
    const char* Code;
    int Id;
};

// ISO 639 codes and the primary language identifiers the original platform gives them.
constexpr TLanguageId LanguageIds[] = {
    {"ar", 0x01},  {"bg", 0x02},  {"ca", 0x03},  {"zh", 0x04},  {"cs", 0x05},  {"da", 0x06},  {"de", 0x07},
    {"el", 0x08},  {"en", 0x09},  {"es", 0x0a},  {"fi", 0x0b},  {"fr", 0x0c},  {"he", 0x0d},  {"hu", 0x0e},
    {"is", 0x0f},  {"it", 0x10},  {"ja", 0x11},  {"ko", 0x12},  {"nl", 0x13},  {"no", 0x14},  {"nb", 0x14},
    {"nn", 0x14},  {"pl", 0x15},  {"pt", 0x16},  {"rm", 0x17},  {"ro", 0x18},  {"ru", 0x19},  {"hr", 0x1a},
    {"sr", 0x1a},  {"bs", 0x1a},  {"sk", 0x1b},  {"sq", 0x1c},  {"sv", 0x1d},  {"th", 0x1e},  {"tr", 0x1f},
    {"ur", 0x20},  {"id", 0x21},  {"uk", 0x22},  {"be", 0x23},  {"sl", 0x24},  {"et", 0x25},  {"lv", 0x26},
    {"lt", 0x27},  {"tg", 0x28},  {"fa", 0x29},  {"vi", 0x2a},  {"hy", 0x2b},  {"az", 0x2c},  {"eu", 0x2d},
    {"hsb", 0x2e}, {"dsb", 0x2e}, {"mk", 0x2f},  {"st", 0x30},  {"ts", 0x31},  {"tn", 0x32},  {"ve", 0x33},
    {"xh", 0x34},  {"zu", 0x35},  {"af", 0x36},  {"ka", 0x37},  {"fo", 0x38},  {"hi", 0x39},  {"mt", 0x3a},
    {"se", 0x3b},  {"smn", 0x3b}, {"sms", 0x3b}, {"sma", 0x3b}, {"smj", 0x3b}, {"ga", 0x3c},  {"yi", 0x3d},
    {"ms", 0x3e},  {"kk", 0x3f},  {"ky", 0x40},  {"sw", 0x41},  {"tk", 0x42},  {"uz", 0x43},  {"tt", 0x44},
    {"bn", 0x45},  {"pa", 0x46},  {"gu", 0x47},  {"or", 0x48},  {"ta", 0x49},  {"te", 0x4a},  {"kn", 0x4b},
    {"ml", 0x4c},  {"as", 0x4d},  {"mr", 0x4e},  {"sa", 0x4f},  {"mn", 0x50},  {"bo", 0x51},  {"cy", 0x52},
    {"km", 0x53},  {"lo", 0x54},  {"my", 0x55},  {"gl", 0x56},  {"kok", 0x57}, {"sd", 0x59},  {"syr", 0x5a},
    {"si", 0x5b},  {"chr", 0x5c}, {"iu", 0x5d},  {"am", 0x5e},  {"ks", 0x60},  {"ne", 0x61},  {"fy", 0x62},
    {"ps", 0x63},  {"fil", 0x64}, {"dv", 0x65},  {"ff", 0x67},  {"ha", 0x68},  {"yo", 0x6a},  {"quz", 0x6b},
    {"nso", 0x6c}, {"ba", 0x6d},  {"lb", 0x6e},  {"kl", 0x6f},  {"ig", 0x70},  {"om", 0x72},  {"ti", 0x73},
    {"gn", 0x74},  {"haw", 0x75}, {"la", 0x76},  {"so", 0x77},  {"ii", 0x78},  {"arn", 0x7a}, {"moh", 0x7c},
    {"br", 0x7e},  {"ug", 0x80},  {"mi", 0x81},  {"oc", 0x82},  {"co", 0x83},  {"gsw", 0x84}, {"sah", 0x85},
    {"rw", 0x87},  {"wo", 0x88},  {"prs", 0x8c}, {"gd", 0x91},  {"ku", 0x92},  {"ckb", 0x92},
};

// The messages locale as glibc chooses it, LANGUAGE first.
QString MessagesLocale()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        // Empty entries are skipped: ":de:en" gives "de", while "::" gives an empty string and the
        // search goes on with LC_ALL.
        if (qstrcmp(name, "LANGUAGE") == 0) // a list of locales separated by colons
            value = value.section(u':', 0, 0, QString::SectionSkipEmpty);
        // The first value that is not empty decides, even if the table lacks its language:
        // LC_ALL=C hides LANG=de_DE, and the result is 0.
        if (!value.isEmpty())
            return value;
    }
    // An empty name passes through the caller without matching a table entry and ends as 0.
    return QString();
}

} // namespace

int UserDefaultUILanguage()
{
    const QString locale = MessagesLocale();
    qsizetype end = 0;
    // The language part ends at the territory, the codeset or the modifier, whichever comes first,
    // and may have two or three letters. "pt_BR.UTF-8" stops at 2 and leaves "pt", which gives
    // 0x16; "hsb_DE" stops at 3 and gives 0x2e.
    while (end < locale.size() && locale[end] != u'_' && locale[end] != u'.' && locale[end] != u'@')
        ++end;
    const QString code = locale.left(end).toLower();
    // The whole code is compared, not a prefix, so "fil" gives 0x64 and is not taken for "fi",
    // 0x0b. The table's codes are in lower case, hence toLower above.
    for (const TLanguageId& entry : LanguageIds)
        if (code == QLatin1String(entry.Code))
            return entry.Id;
    return 0;
}
