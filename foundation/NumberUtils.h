#pragma once

// Numbers as text: decimal, hexadecimal, octal and binary with zero padding, fixed width and digit groups,
// parsing of the non-decimal forms (prefixes "$", "%" and "!"), and byte counts with binary (KiB) or decimal
// (kB) units.

#include "foundation/QvError.h"

#include <QChar>
#include <QString>
#include <cstdint>

// The base of a numeric text; nmZeroDec is decimal with leading zeros.
enum TNumMode { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };

// Unit names of FormatByteSize: three for base 1024, then three for base 1000.
inline constexpr const char* ByteUnits[6] = {"KiB", "MiB", "GiB", "kB", "MB", "GB"};

// A text that is not a number of the expected form.
class EConvertError : public EQvError
{
public:
    using EQvError::EQvError;
};

// Formatting. A Group of 0 or less means no digit groups; groups are separated by blanks.

// Decimal text with at least Digits digits, zero-padded; a minus sign precedes the digits ("-007").
QString ZeroPaddedStr(int Digits, int64_t Value);
// Decimal text, right-aligned in Width characters with blanks when Width > 0.
QString IntToStrWidth(int Width, int64_t Value);
// S with Ch prepended until it is Width characters long.
QString PadLeftChar(const QString& S, QChar Ch, int Width);
// S with Sep inserted every Group characters counted from the right, never before the first character and
// never right after a minus sign ("-123 456", not "- 123 456").
QString GroupDigits(const QString& S, int Group, QChar Sep);
// ZeroPaddedStr(Digits, Value) with ZeroPad, else IntToStrWidth(Digits, Value); then grouped.
QString IntToDecGrouped(int64_t Value, int Digits, bool ZeroPad, int Group);
// Upper-case hexadecimal, octal or binary digits of all 64 bits, zero-padded to Digits, then grouped. A
// negative number shows as its two's complement, which the parsers below read back as the same number.
QString IntToHexGrouped(uint64_t Value, int Digits, int Group);
QString IntToOctGrouped(uint64_t Value, int Digits, int Group);
QString IntToBinGrouped(uint64_t Value, int Digits, int Group);

// Size below the base as "n B", else in KiB, MiB or GiB (kB, MB, GB with Base1000) with 2 decimals below 10,
// 1 below 100, else none (GiB always 2), in the decimals notation of the format locale (SafeFormat) or with
// DecimalSeparator when that is not the null character. With DropZeroDecimals a value that shows only zeros
// after the decimal point is written without them ("1 KiB").
QString FormatByteSize(int64_t Size, bool Base1000, bool DropZeroDecimals, QChar DecimalSeparator);
// True when X written with Decimals decimals (1 or 2) shows only zeros after the point: it lies closer than
// half a unit of the last decimal (0.05 or 0.005) to the nearest integer (halves rounded to even). Always true
// for Decimals < 1, false for Decimals > 2.
bool HasNoDecimals(int Decimals, double X);

// Parsing. Blanks anywhere in the text are ignored; then an optional "-", an optional prefix ("$", "%" or "!")
// and the digits follow. The value is read as 64 bits without sign (so the two's complement of a negative
// number reads back as that number); a text whose value does not fit in 64 bits is rejected, as are an empty
// text and any other character. A "-" negates. Octal and binary texts without digits give 0; hexadecimal
// ones need at least one digit.
bool TryHexToInt64(const QString& S, int64_t& Value);
bool TryOctToInt64(const QString& S, int64_t& Value);
bool TryBinToInt64(const QString& S, int64_t& Value);
// As above; a text that is not a number raises EConvertError.
int64_t HexToInt64(const QString& S);
int64_t OctToInt64(const QString& S);
int64_t BinToInt64(const QString& S);

// Value * Numerator / Denominator, rounded half away from zero, in 64 bits; -1 for a zero divisor.
int MulDiv(int Value, int Numerator, int Denominator);
