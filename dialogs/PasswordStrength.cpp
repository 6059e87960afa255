/*
 * Turns a password into a quality figure in two steps: one pass over the text counts character
 * classes, neighbours of the same class, repeats and runs, and a formula then weighs these counts
 * as bonuses and deductions. The steps meet only in TPasswordTally, so the scoring never sees the
 * text. No state is kept between calls.
 */
#include "dialogs/PasswordStrength.h"

#include <algorithm>
#include <cmath>

namespace {

const QString Alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString Digits = QStringLiteral("0123456789");
const QString SymbolRow = QStringLiteral("!@#$%^&+-/*=?()[]{}~");

bool IsUpper(QChar C)
{
    return C >= QLatin1Char('A') && C <= QLatin1Char('Z');
}

bool IsLower(QChar C)
{
    return C >= QLatin1Char('a') && C <= QLatin1Char('z');
}

bool IsDigit(QChar C)
{
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// Lower case for A-Z only, so that no other character changes (or changes its length).
QString LowerAscii(const QString& Text)
{
    QString result = Text;
    for (QChar& c : result) {
        if (IsUpper(c))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return result;
}

// The number of three-character runs of Row that occur in Text, forwards or backwards.
int CountRuns(const QString& Text, const QString& Row)
{
    int count = 0;
    // A run counts once, however often and in whichever direction it occurs: "abcd" holds abc and
    // bcd and gives 2, "abcba" gives 1.
    for (qsizetype k = 0; k + 3 <= Row.size(); ++k) {
        const QString run = Row.mid(k, 3);
        if (Text.contains(run) || Text.contains(ReverseText(run)))
            ++count;
    }
    return count;
}

} // namespace

QString ReverseText(const QString& Text)
{
    QString result = Text;
    std::reverse(result.begin(), result.end());
    return result;
}

TPasswordTally AnalysePassword(const QString& P)
{
    TPasswordTally t;
    QString text = P;
    text.remove(QLatin1Char(' '));
    t.L = static_cast<int>(text.size());

    // Positions are counted from 1; 0 means that no such character came yet.
    int lastUpper = 0;
    int lastLower = 0;
    int lastDigit = 0;
    for (int i = 1; i <= t.L; ++i) {
        const QChar c = text[i - 1];
        if (IsUpper(c)) {
            if (lastUpper > 0 && lastUpper == i - 1)
                ++t.CU;
            ++t.U;
            lastUpper = i;
        } else if (IsLower(c)) {
            if (lastLower > 0 && lastLower == i - 1)
                ++t.CL;
            ++t.Lo;
            lastLower = i;
        } else if (IsDigit(c)) {
            if (i > 1 && i < t.L)
                ++t.M;
            if (lastDigit > 0 && lastDigit == i - 1)
                ++t.CD;
            ++t.N;
            lastDigit = i;
        } else {
            if (i > 1 && i < t.L)
                ++t.M;
            ++t.S;
        }

        // A repeat weighs more the closer its copies are.
        bool repeated = false;
        for (int j = 1; j <= t.L; ++j) {
            if (j != i && text[j - 1] == c) {
                t.Rep += static_cast<double>(t.L) / std::abs(j - i);
                repeated = true;
            }
        }
        // The weight is divided and rounded up after each repeated character, so the order of the
        // text matters. In "aab" the first a adds 3 / 1, Unique is 2 and Rep becomes ceil(1.5) =
        // 2; the second a adds 3 more, Unique is 1 and Rep ends at 5. Unique is 0 when every
        // character repeats, and the division is then left out.
        if (repeated) {
            ++t.RepChars;
            t.Unique = t.L - t.RepChars;
            t.Rep = t.Unique != 0 ? std::ceil(t.Rep / t.Unique) : std::ceil(t.Rep);
        }
    }

    const QString lower = LowerAscii(text);
    t.SL = CountRuns(lower, Alphabet);
    t.SD = CountRuns(lower, Digits);
    t.SS = CountRuns(lower, SymbolRow);

    if (t.U + t.Lo > 0 && t.S == 0 && t.N == 0)
        t.LettersOnly = t.L;
    if (t.U + t.Lo == 0 && t.S == 0 && t.N > 0)
        t.DigitsOnly = t.L;
    t.Req = (t.L >= 8) + (t.U >= 1) + (t.Lo >= 1) + (t.N >= 1) + (t.S >= 1);
    return t;
}

int PasswordScore(const TPasswordTally& T)
{
    int s = 4 * T.L;
    // A class earns this bonus only beside other characters: 2 capitals in a text of 8 give (8 -
    // 2) * 2 = 12, 8 capitals give nothing.
    if (T.U > 0 && T.U < T.L)
        s += (T.L - T.U) * 2;
    if (T.Lo > 0 && T.Lo < T.L)
        s += (T.L - T.Lo) * 2;
    if (T.N > 0 && T.N < T.L)
        s += T.N * 4;
    s += T.S * 6;
    if (T.DigitsOnly == 0)
        s += T.M * 2;
    // Three requirements or fewer earn nothing, four earn 8 and five earn 10.
    if (T.Req > 3)
        s += T.Req * 2;
    s -= T.LettersOnly + T.DigitsOnly + static_cast<int>(std::trunc(T.Rep)) + 2 * T.CU + 2 * T.CL + 2 * T.CD +
         3 * T.SL + 3 * T.SD + 3 * T.SS;
    // "aab" earns 12 and loses 3 for letters only, 5 for repeats and 4 for neighbours, so s is 0
    // and -0.7 rounds to -1. The upper bound of 500 gives 99.
    s = std::clamp(s, 0, 500);
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint((1.0 - std::exp(-s / 100.0) / 0.993) * 100.0));
}

int GetPasswordQuality(const QString& Password)
{
    return PasswordScore(AnalysePassword(Password));
}
