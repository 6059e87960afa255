#include "dialogs/PasswordStrength.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordStrength, QualityOfPasswords)
{
    struct Case
    {
        const char* Password;
        int Quality;
    };
    const QString longMix = QStringLiteral("a1!").repeated(60);
    const Case cases[] = {
        {"", -1},          {"   ", -1}, // only blanks: nothing left
        {"a", 2},                       // one letter
        {"a b c", 1},                   // blanks removed: "abc", a run of the alphabet
        {"aaaaaaaa", -1},               // repeats and adjacent letters eat up the bonus
        {"abcdefgh", -1},               // runs of the alphabet
        {"12345678", -1},               // digits only, runs of digits
        {"Ab1!", 38},                   // every class once, short
        {"Password1", 41}, {"P@ssw0rd!", 56}, {"Tr0ub4dor&3", 63}, {"Glimmerfoxtail", 36}, // letters only
        {"\xc3\x9f", 9}, // a non-ASCII letter counts as a symbol
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPasswordQuality(QString::fromUtf8(c.Password)), c.Quality) << c.Password;
    // A score above the ceiling is clamped: 99 at most.
    EXPECT_EQ(GetPasswordQuality(longMix), 99);
}

TEST(PasswordStrength, TallyCountsClassesRunsAndAdjacency)
{
    const TPasswordTally t = AnalysePassword(QStringLiteral("AB12cd%^&x"));
    EXPECT_EQ(t.L, 10);
    EXPECT_EQ(t.U, 2);
    EXPECT_EQ(t.Lo, 3);
    EXPECT_EQ(t.N, 2);
    EXPECT_EQ(t.S, 3);
    EXPECT_EQ(t.M, 5); // 1, 2, %, ^, & are neither first nor last
    EXPECT_EQ(t.CU, 1);
    EXPECT_EQ(t.CD, 1);
    EXPECT_EQ(t.CL, 1); // c-d; x follows a symbol
    EXPECT_EQ(t.SS, 1); // "%^&"
    EXPECT_EQ(t.SL, 0);
    EXPECT_EQ(t.Req, 5);
    EXPECT_EQ(t.LettersOnly, 0);
    EXPECT_EQ(t.DigitsOnly, 0);

    // Runs are found backwards too, and upper case counts as the letter; the first letter is no neighbour.
    const TPasswordTally r = AnalysePassword(QStringLiteral("ZYX987"));
    EXPECT_EQ(r.SL, 1);
    EXPECT_EQ(r.SD, 1);
    EXPECT_EQ(r.CU, 2);
    EXPECT_EQ(AnalysePassword(QStringLiteral("aZ")).CL, 0);

    EXPECT_EQ(AnalysePassword(QStringLiteral("Abc")).LettersOnly, 3);
    EXPECT_EQ(AnalysePassword(QStringLiteral("0815")).DigitsOnly, 4);
}

TEST(PasswordStrength, RepeatsWeighByDistance)
{
    // a and b each appear twice, two apart. The weight is re-rounded after every repeated character, and
    // with no unique character left it is rounded up without dividing.
    const TPasswordTally t = AnalysePassword(QStringLiteral("abab"));
    EXPECT_EQ(t.RepChars, 4);
    EXPECT_EQ(t.Unique, 0);
    EXPECT_DOUBLE_EQ(t.Rep, 6.0);

    const TPasswordTally u = AnalysePassword(QStringLiteral("xay"));
    EXPECT_EQ(u.RepChars, 0);
    EXPECT_DOUBLE_EQ(u.Rep, 0.0);
}

TEST(PasswordStrength, ReverseText)
{
    EXPECT_EQ(ReverseText(QStringLiteral("abc")), QStringLiteral("cba"));
    EXPECT_EQ(ReverseText(QString()), QString());
}

} // namespace
