/*
 * Fixes the mask language that MatchesMask accepts and IsValidMask checks: stars, question marks,
 * sets and ranges. Tables of names and masks give the expected answers, and further loops cover
 * malformed masks. A last test feeds a long name to a mask full of stars, where a careless matcher
 * would run practically for ever.
 */
#include "foundation/FileMask.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

struct MaskCase
{
    // Name and mask have the same type, so swapping them in a row still compiles.
    const char* name;
    const char* mask;
    bool expected;
};

TEST(FileMask, MatchesWholeNameIgnoringCase)
{
    const MaskCase cases[] = {
        {"abc.txt", "*.txt", true},
        {"ABC.TXT", "*.txt", true},
        {"abc.txt", "*.doc", false},
        {"abc.txt.bak", "*.txt", false},
        {"a.b.c", "*.c", true},
        {"a.b.c", "*.b", false},
        {"", "*", true},
        {"", "?", false},
        {"ab", "?", false},
        {"abc", "a*c", true},
        {"abbbc", "a*b*c", true},
        {"abc", "a*b*c*d", false},
        {"abcabd", "*ab?", true},
        {"report-2020.pdf", "report-????.pdf", true},
        {"report-20.pdf", "report-????.pdf", false},
        {"sub/file.txt", "sub*", true}, // the delimiter is an ordinary character
        {"ÄRGER.TXT", "ä*.txt", true},  // case folding beyond ASCII
        {"STRASSE", "straße", false},   // per character: no "ß" -> "SS"
        {"a]", "a]", true},             // a lone "]" stands for itself
        {"/backup/%date%/", "*%*%*", true},
        {"/backup/100%/", "*%*%*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.expected)
            << c.name << " ~ " << c.mask;
}

TEST(FileMask, SetsRangesAndNegation)
{
    // Position decides what "!" and "-" mean. In "[!!]" the first "!" negates and the second is
    // the member, so the name "!" fails; a "-" at either end of a set is a plain character.
    const MaskCase cases[] = {
        {"b.txt", "[a-c].txt", true},
        {"B.txt", "[a-c].txt", true},
        {"d.txt", "[a-c].txt", false},
        {"d.txt", "[!a-c].txt", true},
        {"A.txt", "[!a-c].txt", false},
        {"x", "[xyz]", true},
        {"-", "[-a]", true},
        {"-", "[a-]", true},
        {"b", "[a-]", false},
        {"!", "[!!]", false},
        {"7", "[0-9]", true},
        {"12", "[0-9]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.expected)
            << c.name << " ~ " << c.mask;
}

TEST(FileMask, InvalidMasksMatchNothing)
{
    // "[Z-a]" runs upwards by character code, 90 to 97, yet is as invalid as "[z-a]": the ends of
    // a range are compared without regard to case.
    for (const char* mask : {"[abc", "[", "a[!", "[]", "[!]", "[z-a]", "*.[Z-a]"}) {
        EXPECT_FALSE(IsValidMask(QString::fromUtf8(mask))) << mask;
        // Not even a name spelled exactly like the malformed mask matches it.
        EXPECT_FALSE(MatchesMask(QString::fromUtf8(mask), QString::fromUtf8(mask))) << mask;
        EXPECT_FALSE(MatchesMask(u"xyz", QString::fromUtf8(mask))) << mask;
    }
    for (const char* mask : {"", "*", "a]", "[a-]", "[!a-c]x", "*.*"})
        EXPECT_TRUE(IsValidMask(QString::fromUtf8(mask))) << mask;
}

TEST(FileMask, LongNameAgainstManyStars)
{
    // Going back only to the last star keeps such a match from trying every way of splitting the name.
    const QString name = QString(2000, u'a') + u'b';
    // The name has no "c", so the answer is no only after the possible positions are used up,
    // which is the costly case.
    EXPECT_FALSE(MatchesMask(name, QStringLiteral("*a*a*a*a*a*a*a*a*a*a*c")));
    EXPECT_TRUE(MatchesMask(name, QStringLiteral("*a*a*a*a*a*a*a*a*a*a*b")));
}

} // namespace
