/*
 * Checks the conversions between 64-bit integers and decimal, hex, octal and binary texts, the
 * display of byte sizes, and MulDiv. Most tests are tables of cases run by one loop. The
 * formatting functions share a format locale that belongs to the process, so the fixture sets it
 * before each test and resets it afterwards. Grouped texts are also read back by the parsers,
 * which ties the two directions together.
 */
#include "foundation/NumberUtils.h"

#include "foundation/ExtSysUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The 64-bit type is needed: 2 * GiB is already one more than a 32-bit int can hold.
constexpr int64_t KiB = 1024;
constexpr int64_t MiB = KiB * 1024;
constexpr int64_t GiB = MiB * 1024;

// Decimal points come from the format locale; pin it so that no expectation depends on the machine.
class NumberUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetFormatLocale(QLocale::c()); }
    // This also runs after a failed check, and it undoes the German locale that one test sets.
    void TearDown() override { ResetFormatLocale(); }
};

TEST_F(NumberUtilsTest, DecimalTexts)
{
    struct Case
    {
        QString actual;
        const char* expected;
    };
    // Its magnitude is one more than the largest positive value, so it cannot simply be negated
    // before the digits are written.
    const int64_t min = std::numeric_limits<int64_t>::min();
    // With zero padding, the width counts digits without the sign: 3 and -7 give -007. Groups are
    // counted from the right, and a group size of 0 turns grouping off. In the last case 1234 is
    // first padded to seven characters, then split into one blank, two blanks with the 1, and 234.
    const Case cases[] = {
        {ZeroPaddedStr(3, 7), "007"},
        {ZeroPaddedStr(2, 123), "123"},
        {ZeroPaddedStr(3, -7), "-007"},
        {ZeroPaddedStr(0, 0), "0"},
        {ZeroPaddedStr(3, min), "-9223372036854775808"},
        {IntToStrWidth(5, 42), "   42"},
        {IntToStrWidth(0, -42), "-42"},
        {IntToStrWidth(2, 12345), "12345"},
        {PadLeftChar("ab", u'*', 4), "**ab"},
        {PadLeftChar("abcd", u'*', 2), "abcd"},
        {GroupDigits("1234567", 3, u' '), "1 234 567"},
        {GroupDigits("123", 3, u' '), "123"},
        {GroupDigits("1234", 0, u' '), "1234"},
        {GroupDigits("", 3, u' '), ""},
        {GroupDigits("12345", 2, u'.'), "1.23.45"},
        {IntToDecGrouped(1234567, 0, false, 3), "1 234 567"},
        {IntToDecGrouped(7, 3, true, 0), "007"},
        // A sign never stands apart from its digits.
        {IntToDecGrouped(-123456, 0, false, 3), "-123 456"},
        {IntToDecGrouped(-1234, 6, true, 3), "-001 234"},
        // Padding blanks are grouped like digits, which leaves the number right-aligned.
        {IntToDecGrouped(1234, 7, false, 3), "    1 234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, QString::fromLatin1(c.expected));
}

TEST_F(NumberUtilsTest, HexOctalBinaryTexts)
{
    struct Case
    {
        QString actual;
        const char* expected;
    };
    // The arguments are the value, the least number of digits and the group size; 0 means no
    // minimum or no grouping. 01234567 is an octal literal, so its digits come out as they are
    // written.
    const Case cases[] = {
        {IntToHexGrouped(0xABCDEF, 8, 4), "00AB CDEF"},
        {IntToHexGrouped(255, 0, 0), "FF"},
        {IntToHexGrouped(0xFFFFFFFFFFFFFFFFULL, 0, 4), "FFFF FFFF FFFF FFFF"},
        {IntToOctGrouped(8, 4, 0), "0010"},
        {IntToOctGrouped(01234567, 0, 3), "1 234 567"},
        {IntToBinGrouped(5, 8, 4), "0000 0101"},
        {IntToBinGrouped(0, 0, 4), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, QString::fromLatin1(c.expected));
}

TEST_F(NumberUtilsTest, GroupedTextsParseBackToAll64Bits)
{
    const int64_t values[] = {
        0, 1, -1, 0x123456789ABCDEF0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    for (const int64_t v : values) {
        // The cast keeps the bit pattern, so -1 is written as sixteen F digits and has to come
        // back as -1.
        const uint64_t bits = static_cast<uint64_t>(v);
        int64_t parsed = 42;
        EXPECT_TRUE(TryHexToInt64(IntToHexGrouped(bits, 16, 4), parsed));
        EXPECT_EQ(parsed, v);
        // Octal needs 22 digits: 21 of them hold 63 bits, and one more holds the last.
        EXPECT_TRUE(TryOctToInt64(IntToOctGrouped(bits, 22, 3), parsed));
        EXPECT_EQ(parsed, v);
        EXPECT_TRUE(TryBinToInt64(IntToBinGrouped(bits, 64, 8), parsed));
        EXPECT_EQ(parsed, v);
    }
}

TEST_F(NumberUtilsTest, ParsesPrefixesSignsAndBlanks)
{
    enum Base { Hex, Oct, Bin };
    struct Case
    {
        Base base;
        const char* text;
        bool ok;
        int64_t value;
    };
    // The sign stands before the prefix, which is $ for hex, % for octal and ! for binary. Leading
    // zeros do not count towards the size, but a number of more than 64 bits is refused. The full
    // 64 bits are read as a signed value, so all ones give -1. Octal and binary take a lone prefix
    // as 0, hex does not.
    const Case cases[] = {
        {Hex, "-$1F", true, -31},
        {Hex, "1f 00", true, 7936},
        {Hex, "$", false, 0},
        {Hex, "", false, 0},
        {Hex, "-", false, 0},
        {Hex, " $1F", true, 31}, // blanks count nowhere, not even before the prefix
        {Hex, " - $ 1 F ", true, -31},
        {Hex, "$FFFFFFFFFFFFFFFF", true, -1},
        {Hex, "$0000000000000000001F", true, 31},
        {Hex, "$10000000000000000", false, 0}, // 17 significant digits
        {Hex, "1G", false, 0},
        {Hex, "$-1", false, 0},
        {Hex, "--1", false, 0},
        {Hex, "0x1F", false, 0},
        {Hex, "\xd9\xa1", false, 0}, // an Arabic-Indic one is no digit here
        {Oct, "%", true, 0},
        {Oct, "18", false, 0},
        {Oct, "-%17", true, -15},
        {Oct, "1 7", true, 15},
        {Oct, " ", true, 0},
        {Oct, "", false, 0},
        {Oct, "%1777777777777777777777", true, -1},
        {Oct, "%2000000000000000000000", false, 0}, // 2^64 does not wrap to 0
        {Oct, "$17", false, 0},
        {Bin, "!", true, 0},
        {Bin, "!101", true, 5},
        {Bin, "-!11", true, -3},
        {Bin, "102", false, 0},
        {Bin, "1111111111111111111111111111111111111111111111111111111111111111", true, -1},
        {Bin, "10000000000000000000000000000000000000000000000000000000000000000", false, 0},
    };
    for (const Case& c : cases) {
        // The Arabic-Indic digit is two bytes of UTF-8 and would be two other characters if read
        // as Latin-1.
        const QString text = QString::fromUtf8(c.text);
        int64_t value = 42;
        const bool ok = c.base == Hex   ? TryHexToInt64(text, value)
                        : c.base == Oct ? TryOctToInt64(text, value)
                                        : TryBinToInt64(text, value);
        EXPECT_EQ(ok, c.ok) << c.text;
        // After a failure the value is left unchecked, so these cases promise nothing about it.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(NumberUtilsTest, RaisingParsersNameTheText)
{
    EXPECT_EQ(HexToInt64("$1F"), 31);
    EXPECT_EQ(OctToInt64("17"), 15);
    EXPECT_EQ(BinToInt64("11"), 3);
    struct Case
    {
        int64_t (*parse)(const QString&);
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {HexToInt64, "xyz", "xyz is not a valid hex value"},
        {OctToInt64, "9", "9 is not a valid octal value"},
        {BinToInt64, "2", "2 is not a valid binary value"},
    };
    for (const Case& c : cases) {
        try {
            c.parse(QString::fromLatin1(c.text));
            // Reached only when nothing was thrown. Without it, a parser that accepts the bad text
            // would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
}

TEST_F(NumberUtilsTest, FormatByteSize)
{
    struct Case
    {
        int64_t size;
        bool base1000;
        bool drop;
        const char* expected;
    };
    // Sizes below one unit, and the negative one, are shown in whole bytes. Above that, decimals
    // shrink as the number grows: 1.00, 12.3, 250. GiB is the largest unit, so 5 * 1024 GiB gives
    // 5120.00 and no further step.
    const Case cases[] = {
        {512, false, false, "512 B"},
        {1023, false, false, "1023 B"},
        {999, true, false, "999 B"},
        {-5000, false, false, "-5000 B"},
        {1024, false, false, "1.00 KiB"},
        {1024, false, true, "1 KiB"},
        {1000, true, false, "1.00 kB"},
        {1536, false, true, "1.50 KiB"},
        {12300000, true, false, "12.3 MB"},
        {250 * MiB, false, false, "250 MiB"},
        {2 * GiB, false, true, "2 GiB"},
        {2 * GiB, false, false, "2.00 GiB"},
        {3 * GiB + 5 * MiB, false, true, "3 GiB"},
        {3 * GiB + GiB / 2, false, true, "3.50 GiB"},
        {5 * 1024 * GiB, false, false, "5120.00 GiB"},
        {3000000000LL, true, false, "3.00 GB"},
        // Only what would show as zeros is dropped: 10.94 KiB is not 11 KiB, 3.009 GiB is not 3 GiB.
        {11203, false, true, "10.9 KiB"},
        {11223, false, true, "11 KiB"},
        {3230889148LL, false, true, "3.01 GiB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.size, c.base1000, c.drop, QChar()), QString::fromLatin1(c.expected)) << c.size;
}

TEST_F(NumberUtilsTest, FormatByteSizeDecimalSeparator)
{
    EXPECT_EQ(FormatByteSize(1000, true, false, u','), "1,00 kB");
    EXPECT_EQ(FormatByteSize(1536, false, false, u'.'), "1.50 KiB");
    // No decimals are left, so the separator does not appear.
    EXPECT_EQ(FormatByteSize(1024, false, true, u','), "1 KiB");
    // Without a separator of its own the format locale decides; one given wins over it.
    SetFormatLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatByteSize(1536, false, false, QChar()), "1,50 KiB");
    EXPECT_EQ(FormatByteSize(1536, false, false, u'.'), "1.50 KiB");
    // 1200 / 1024 is 1.171875, shown with two decimals.
    EXPECT_EQ(FormatByteSize(1200 * MiB, false, false, QChar()), "1,17 GiB");
}

TEST_F(NumberUtilsTest, HasNoDecimals)
{
    struct Case
    {
        int decimals;
        double x;
        bool expected;
    };
    // The number is rounded to the given decimals first, then tested for being whole: with one
    // decimal 10.96 becomes 11.0 and passes, while 10.94 becomes 10.9 and does not. With no
    // decimals, or a negative count, the answer is true even for 1.5.
    const Case cases[] = {
        {0, 1.5, true},   {-1, 0.3, true},   {3, 1.0, false},   {1, 10.96, true},   {1, 10.94, false},
        {1, 10.04, true}, {1, 10.06, false}, {2, 3.0049, true}, {2, 3.0051, false}, {2, 2.9951, true},
        {2, 2.5, false},  {1, -0.01, true},  {2, 7.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasNoDecimals(c.decimals, c.x), c.expected) << c.decimals << " " << c.x;
}

} // namespace

TEST(MulDiv, RoundsHalfAwayFromZeroAndSurvivesZeroDivisor)
{
    struct Case
    {
        int Value, Numerator, Denominator, Expected;
    };
    // 50 * 147 / 100 is 73.5 and goes to 74, the negative one to -74, while 72.03 goes to 72. A
    // zero divisor gives -1. In the last case the product is 6,000,000,000, too large for 32 bits
    // although the result fits, so it has to be computed in a wider type.
    const Case cases[] = {{50, 147, 100, 74}, {49, 147, 100, 72}, {-50, 147, 100, -74},
                          {1, 1, 0, -1},      {0, 0, 0, -1},      {2000000, 3000, 1000, 6000000}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.Value, c.Numerator, c.Denominator), c.Expected) << c.Value << " " << c.Denominator;
}
