/*
 * Turns integers into padded and grouped text of several bases, reads such bases back and formats
 * byte sizes. Output is padded first and grouped afterwards, so a digit count does not include
 * separators. The three readers share TryBaseToInt64, and their throwing forms only turn a failure
 * into EConvertError.
 */
#include "foundation/NumberUtils.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"

#include <cstdlib>

namespace {

// Negation is done unsigned because the lowest int64_t has no positive counterpart; it gives
// 9223372036854775808 here.
uint64_t Magnitude(int64_t Value)
{
    return Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
}

// Value 0xABCDE with 8 digits in groups of 4 becomes "000ABCDE" and then "000A BCDE".
QString IntToBaseGrouped(uint64_t Value, int Base, int Digits, int Group)
{
    return GroupDigits(PadLeftChar(QString::number(Value, Base).toUpper(), u'0', Digits), Group, u' ');
}

// The value of an ASCII digit or letter (a = 10, ..., z = 35); -1 for anything else.
int DigitValue(QChar Ch)
{
    const char16_t c = Ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    return -1;
}

// Reads S as an optional "-", an optional Prefix and digits of the base 2^Bits; see TryHexToInt64.
bool TryBaseToInt64(const QString& S, QChar Prefix, int Bits, bool NeedDigits, int64_t& Value)
{
    // Set first, so a failed call leaves 0 in Value.
    Value = 0;
    if (S.isEmpty())
        return false;
    const QString text = RemoveBlanks(S);
    qsizetype pos = 0;
    const bool negative = text.startsWith(u'-');
    if (negative)
        ++pos;
    // The sign comes before the prefix: "-$1F" is -31, while "$-1F" fails because "-" is no digit.
    if (pos < text.size() && text.at(pos) == Prefix)
        ++pos;
    // A lone sign or prefix fails for hex, but reads as 0 for octal and binary, which pass false.
    if (NeedDigits && pos == text.size())
        return false;
    uint64_t result = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text.at(pos));
        if (digit < 0 || digit >= (1 << Bits))
            return false;
        // Checks the bits about to be shifted out. Sixteen hex digits "F" fit and a seventeenth
        // fails, while leading zeros may be of any number.
        if ((result >> (64 - Bits)) != 0)
            return false; // more than 64 bits
        result = result << Bits | static_cast<uint64_t>(digit);
    }
    // The full unsigned range is accepted and reinterpreted, so sixteen hex digits "F" give -1,
    // just as "-1" does.
    Value = static_cast<int64_t>(negative ? 0 - result : result);
    return true;
}

} // namespace

QString ZeroPaddedStr(int Digits, int64_t Value)
{
    // The sign is not counted in Digits: 4 digits and -7 give "-0007", whereas IntToStrWidth
    // counts it and gives "  -7".
    const QString digits = PadLeftChar(QString::number(Magnitude(Value)), u'0', Digits);
    return Value < 0 ? u'-' + digits : digits;
}

QString IntToStrWidth(int Width, int64_t Value)
{
    return PadLeftChar(QString::number(Value), u' ', Width);
}

QString PadLeftChar(const QString& S, QChar Ch, int Width)
{
    if (S.size() >= Width)
        return S;
    return QString(Width - S.size(), Ch) + S;
}

QString GroupDigits(const QString& S, int Group, QChar Sep)
{
    if (Group <= 0)
        return S;
    QString result = S;
    // Working from the right keeps the remaining positions valid after each insertion: "1234567"
    // in threes becomes "1234 567", then "1 234 567". Stopping at 0 avoids a leading separator.
    for (qsizetype n = S.size() - Group; n > 0; n -= Group) {
        // No separator directly behind a minus sign: "-123456" becomes "-123 456".
        if (result.at(n - 1) != u'-')
            result.insert(n, Sep);
    }
    return result;
}

QString IntToDecGrouped(int64_t Value, int Digits, bool ZeroPad, int Group)
{
    // Padding blanks are grouped like digits, so they receive separators too.
    return GroupDigits(ZeroPad ? ZeroPaddedStr(Digits, Value) : IntToStrWidth(Digits, Value), Group, u' ');
}

QString IntToHexGrouped(uint64_t Value, int Digits, int Group)
{
    return IntToBaseGrouped(Value, 16, Digits, Group);
}

QString IntToOctGrouped(uint64_t Value, int Digits, int Group)
{
    return IntToBaseGrouped(Value, 8, Digits, Group);
}

QString IntToBinGrouped(uint64_t Value, int Digits, int Group)
{
    return IntToBaseGrouped(Value, 2, Digits, Group);
}

QString FormatByteSize(int64_t Size, bool Base1000, bool DropZeroDecimals, QChar DecimalSeparator)
{
    const int64_t base = Base1000 ? 1000 : 1024;
    // Negative sizes also end here and are shown in plain bytes.
    if (Size < base)
        return QString::number(Size) + QStringLiteral(" B");
    double value = static_cast<double>(Size) / static_cast<double>(base);
    int unit = 0;
    if (value >= static_cast<double>(base)) {
        value /= static_cast<double>(base);
        unit = 1;
        if (value >= static_cast<double>(base)) {
            value /= static_cast<double>(base); // larger sizes stay in GiB
            unit = 2;
        }
    }
    // About three significant digits below the largest unit: with base 1024, 1536 gives "1.50",
    // 15360 "15.0" and 153600 "150". The largest unit keeps two decimals at any size.
    int decimals = unit == 2 ? 2 : value < 10 ? 2 : value < 100 ? 1 : 0;
    if (DropZeroDecimals && HasNoDecimals(decimals, value))
        decimals = 0;
    QString number = SafeFormat(QStringLiteral("%.*f"), decimals, value);
    if (!DecimalSeparator.isNull() && decimals > 0) {
        // The text is the integer digits, the locale's decimal point and the decimals.
        qsizetype integerDigits = 0;
        while (integerDigits < number.size() && number.at(integerDigits).isDigit())
            ++integerDigits;
        // Rebuilt from both ends, so the length of the locale's decimal point does not matter:
        // "1.50" with a comma becomes "1,50".
        number = number.left(integerDigits) + DecimalSeparator + number.right(decimals);
    }
    // The first three names belong to base 1024, the next three to base 1000.
    return number + u' ' + QLatin1String(ByteUnits[(Base1000 ? 3 : 0) + unit]);
}

bool HasNoDecimals(int Decimals, double X)
{
    if (Decimals < 1)
        return true;
    if (Decimals > 2)
        return false;
    // Whole when it lies closer than half a unit of the last decimal to the nearest integer, judged by the
    // very rounding that writes the value, so that a dropped ".0" never hides a digit that would show.
    const QString text = SafeFormat(QStringLiteral("%.*f"), Decimals, X);
    // With 2 decimals, 1.996 is written "2.00" and counts as whole; 1.99 does not.
    for (qsizetype i = text.size() - Decimals; i < text.size(); ++i) {
        if (text.at(i) != u'0')
            return false;
    }
    return true;
}

bool TryHexToInt64(const QString& S, int64_t& Value)
{
    return TryBaseToInt64(S, u'$', 4, true, Value);
}

bool TryOctToInt64(const QString& S, int64_t& Value)
{
    return TryBaseToInt64(S, u'%', 3, false, Value);
}

bool TryBinToInt64(const QString& S, int64_t& Value)
{
    return TryBaseToInt64(S, u'!', 1, false, Value);
}

int64_t HexToInt64(const QString& S)
{
    int64_t value;
    if (!TryHexToInt64(S, value))
        throw EConvertError(SafeFormat(Tr("%s is not a valid hex value"), S));
    return value;
}

int64_t OctToInt64(const QString& S)
{
    int64_t value;
    if (!TryOctToInt64(S, value))
        throw EConvertError(SafeFormat(Tr("%s is not a valid octal value"), S));
    return value;
}

int64_t BinToInt64(const QString& S)
{
    int64_t value;
    if (!TryBinToInt64(S, value))
        throw EConvertError(SafeFormat(Tr("%s is not a valid binary value"), S));
    return value;
}

int MulDiv(int Value, int Numerator, int Denominator)
{
    // -1 can also be a regular result, so a caller who must tell them apart has to check the
    // denominator.
    if (Denominator == 0)
        return -1;
    // The product of two int values fits into 64 bits, so only the final result has to fit an int.
    const long long product = static_cast<long long>(Value) * Numerator;
    const long long quotient = product / Denominator;
    // Division truncates towards zero, so the remainder decides the rounding: 7 * 1 / 2 gives 3
    // with remainder 1 and becomes 4. The direction comes from the operands because the quotient
    // may be 0, as in -1 * 1 / 2, which gives -1.
    const long long remainder = product % Denominator;
    // Half away from zero.
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(Denominator)))
        return static_cast<int>(quotient + ((product < 0) != (Denominator < 0) ? -1 : 1));
    return static_cast<int>(quotient);
}
