#include "foundation/ExtSysUtils.h"

#include "foundation/Translate.h"
#include "platform/WinErrors.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

QMutex gLocaleMutex;
std::optional<QLocale> gFormatLocale;

QLocale FormatLocale()
{
    QMutexLocker lock(&gLocaleMutex);
    return gFormatLocale ? *gFormatLocale : QLocale::system();
}

// Widths and precisions above this are taken as a broken template, not as a request for megabytes of
// padding.
constexpr qint64 MaxFieldWidth = 1 << 20;

// The largest number of significant digits that the floating-point conversions write.
constexpr int MaxFloatDigits = 18;

// A finite floating-point value as decimal digits: the value is 0.D1D2D3... * 10^Exponent. Digits holds no
// trailing zeros; zero has no digits at all.
struct TDecimal
{
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

TDecimal ToDecimal(double Value)
{
    TDecimal d;
    d.Negative = std::signbit(Value);
    // 17 significant digits identify every double; the rounding below then works on these digits,
    // halves away from zero, as the original platform's formatter does.
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.16e", std::fabs(Value));
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            d.Digits += *p;
    }
    d.Exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Exponent = 0;
    return d;
}

// Keeps the first Keep digits, rounding the rest half away from zero.
void RoundDigits(TDecimal& d, int Keep)
{
    if (Keep >= static_cast<int>(d.Digits.size()))
        return;
    if (Keep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    const bool up = d.Digits[Keep] >= '5';
    d.Digits.resize(Keep);
    if (up) {
        int i = Keep - 1;
        for (; i >= 0 && d.Digits[i] == '9'; --i)
            d.Digits[i] = '0';
        if (i >= 0) {
            ++d.Digits[i];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Digits.empty())
        d.Exponent = 0;
}

char DigitAt(const TDecimal& d, int Index)
{
    return Index >= 0 && Index < static_cast<int>(d.Digits.size()) ? d.Digits[Index] : '0';
}

QString ExponentText(int Exponent, bool ForceSign)
{
    QString s = QString::number(std::abs(Exponent)).rightJustified(3, u'0');
    if (Exponent < 0)
        return QStringLiteral("E-") + s;
    return (ForceSign ? QStringLiteral("E+") : QStringLiteral("E")) + s;
}

// Fixed notation with Decimals places; thousands separators when Grouped (%n).
QString FixedText(double Value, int Decimals, bool Grouped, const QLocale& Loc)
{
    TDecimal d = ToDecimal(Value);
    RoundDigits(d, d.Exponent + Decimals);
    QString integer;
    if (d.Exponent <= 0) {
        integer = QStringLiteral("0");
    } else {
        for (int i = 0; i < d.Exponent; ++i) {
            if (Grouped && i > 0 && (d.Exponent - i) % 3 == 0)
                integer += Loc.groupSeparator();
            integer += QLatin1Char(DigitAt(d, i));
        }
    }
    QString result = (d.Negative && !d.Digits.empty()) ? QStringLiteral("-") : QString();
    result += integer;
    if (Decimals > 0) {
        result += Loc.decimalPoint();
        for (int i = 0; i < Decimals; ++i)
            result += QLatin1Char(DigitAt(d, d.Exponent + i));
    }
    return result;
}

// Scientific notation with Precision significant digits: "-d.ddddE+ddd".
QString ExponentialText(double Value, int Precision, const QLocale& Loc)
{
    TDecimal d = ToDecimal(Value);
    RoundDigits(d, Precision);
    QString result = (d.Negative && !d.Digits.empty()) ? QStringLiteral("-") : QString();
    result += QLatin1Char(DigitAt(d, 0));
    if (Precision > 1) {
        result += Loc.decimalPoint();
        for (int i = 1; i < Precision; ++i)
            result += QLatin1Char(DigitAt(d, i));
    }
    return result + ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, true);
}

// The shorter of fixed and scientific notation with Precision significant digits, without trailing zeros.
QString GeneralText(double Value, int Precision, const QLocale& Loc)
{
    TDecimal d = ToDecimal(Value);
    RoundDigits(d, Precision);
    if (d.Digits.empty())
        return QStringLiteral("0");
    QString result = d.Negative ? QStringLiteral("-") : QString();
    const int count = static_cast<int>(d.Digits.size());
    if (d.Exponent > Precision || d.Exponent < -3) {
        result += QLatin1Char(d.Digits[0]);
        if (count > 1)
            result += Loc.decimalPoint() + QString::fromLatin1(d.Digits.data() + 1, count - 1);
        return result + ExponentText(d.Exponent - 1, false);
    }
    if (d.Exponent <= 0) {
        result += u'0';
    } else {
        for (int i = 0; i < d.Exponent; ++i)
            result += QLatin1Char(DigitAt(d, i));
    }
    if (count > d.Exponent) {
        result += Loc.decimalPoint();
        for (int i = d.Exponent < 0 ? d.Exponent : 0; i < 0; ++i)
            result += u'0';
        result += QString::fromLatin1(d.Digits.data() + std::max(d.Exponent, 0), count - std::max(d.Exponent, 0));
    }
    return result;
}

QString FloatText(double Value, char Type, int Precision, const QLocale& Loc)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    switch (Type) {
    case 'e':
        return ExponentialText(Value, Precision < 0 ? 15 : std::clamp(Precision, 1, MaxFloatDigits), Loc);
    case 'g':
        return GeneralText(Value, Precision < 0 ? 15 : std::clamp(Precision, 1, MaxFloatDigits), Loc);
    case 'f':
    case 'n':
        return FixedText(Value, Precision < 0 ? 2 : std::min(Precision, MaxFloatDigits), Type == 'n', Loc);
    default: { // 'm'
        // The locale places the currency symbol and the sign; the value is rounded here first so that
        // halves round as in the other conversions.
        const int decimals = Precision < 0 ? 2 : std::min(Precision, MaxFloatDigits);
        const double rounded = FixedText(Value, decimals, false, QLocale::c()).toDouble();
        return Loc.toCurrencyString(rounded, Loc.currencySymbol(), decimals);
    }
    }
}

// The unsigned value that %u and %x print: a negative value that fits 32 bits wraps at 32 bits, as it
// did where integers were 32 bits wide.
quint64 UnsignedValue(qint64 Value)
{
    if (Value < 0 && Value >= std::numeric_limits<qint32>::min())
        return static_cast<quint32>(Value);
    return static_cast<quint64>(Value);
}

QString ZeroPadded(QString Digits, qint64 MinDigits)
{
    return MinDigits > Digits.size() ? Digits.rightJustified(MinDigits, u'0') : Digits;
}

class TFormatter
{
public:
    TFormatter(const QString& Fmt, const QList<TFormatArg>& Args) : FFmt(Fmt), FArgs(Args) {}

    // The formatted text, or nothing when the template does not fit the arguments.
    std::optional<QString> Run()
    {
        QString out;
        out.reserve(FFmt.size());
        while (FPos < FFmt.size()) {
            const QChar c = FFmt[FPos++];
            if (c != u'%') {
                out += c;
                continue;
            }
            if (FPos < FFmt.size() && FFmt[FPos] == u'%') {
                out += u'%';
                ++FPos;
                continue;
            }
            if (!Specifier(out))
                return std::nullopt;
        }
        return out;
    }

private:
    enum class TNumber { None, Present, Failed };

    // A number of the specifier: decimal digits, or "*" taking the value from the next argument.
    TNumber ReadNumber(qint64& Value)
    {
        if (FPos < FFmt.size() && FFmt[FPos] == u'*') {
            ++FPos;
            const TFormatArg* arg = NextArg();
            if (!arg || arg->kind() != TFormatArg::Kind::Integer)
                return TNumber::Failed;
            Value = arg->asInt();
            return Value > MaxFieldWidth ? TNumber::Failed : TNumber::Present;
        }
        if (!AtDigit())
            return TNumber::None;
        Value = 0;
        while (AtDigit()) {
            Value = Value * 10 + (FFmt[FPos++].unicode() - '0');
            if (Value > MaxFieldWidth)
                return TNumber::Failed;
        }
        return TNumber::Present;
    }

    bool AtDigit() const { return FPos < FFmt.size() && FFmt[FPos] >= u'0' && FFmt[FPos] <= u'9'; }

    const TFormatArg* NextArg()
    {
        if (FArgIndex < 0 || FArgIndex >= FArgs.size())
            return nullptr;
        return &FArgs[FArgIndex++];
    }

    // One specifier after its "%": [index ":"] ["-"] [width] ["." precision] type.
    bool Specifier(QString& Out)
    {
        qint64 number = 0;
        TNumber first = ReadNumber(number);
        if (first == TNumber::Failed)
            return false;
        if (first == TNumber::Present && FPos < FFmt.size() && FFmt[FPos] == u':') {
            ++FPos;
            if (number < 0)
                return false;
            FArgIndex = number;
            first = TNumber::None;
        }
        bool left = false;
        qint64 width = 0;
        if (first == TNumber::Present) {
            width = number;
        } else {
            if (FPos < FFmt.size() && FFmt[FPos] == u'-') {
                left = true;
                ++FPos;
            }
            if (ReadNumber(width) == TNumber::Failed)
                return false;
        }
        qint64 precision = -1;
        if (FPos < FFmt.size() && FFmt[FPos] == u'.') {
            ++FPos;
            precision = 0;
            if (ReadNumber(precision) == TNumber::Failed)
                return false;
            if (precision < 0)
                precision = -1;
        }
        if (FPos >= FFmt.size())
            return false;
        // Conversion letters are accepted in either case.
        char16_t type = FFmt[FPos++].unicode();
        if (type >= u'A' && type <= u'Z')
            type += u'a' - u'A';
        const TFormatArg* arg = NextArg();
        if (!arg)
            return false;
        std::optional<QString> text = Convert(type, *arg, precision);
        if (!text)
            return false;
        if (width > text->size()) {
            const QString pad(width - text->size(), u' ');
            *text = left ? *text + pad : pad + *text;
        }
        Out += *text;
        return true;
    }

    std::optional<QString> Convert(char16_t Type, const TFormatArg& Arg, qint64 Precision)
    {
        using Kind = TFormatArg::Kind;
        switch (Type) {
        case u'd': {
            if (Arg.kind() != Kind::Integer)
                return std::nullopt;
            const qint64 v = Arg.asInt();
            // The magnitude as unsigned, so that the most negative value has one too.
            const quint64 magnitude = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
            return (v < 0 ? QStringLiteral("-") : QString()) + ZeroPadded(QString::number(magnitude), Precision);
        }
        case u'u':
            if (Arg.kind() != Kind::Integer)
                return std::nullopt;
            return ZeroPadded(QString::number(UnsignedValue(Arg.asInt())), Precision);
        case u'x':
            if (Arg.kind() != Kind::Integer)
                return std::nullopt;
            return ZeroPadded(QString::number(UnsignedValue(Arg.asInt()), 16).toUpper(), Precision);
        case u'p':
            if (Arg.kind() != Kind::Pointer)
                return std::nullopt;
            return ZeroPadded(QString::number(static_cast<quint64>(Arg.asInt()), 16).toUpper(),
                              2 * static_cast<qint64>(sizeof(void*)));
        case u's': {
            if (Arg.kind() != Kind::String)
                return std::nullopt;
            QString s = Arg.asString();
            if (Precision >= 0 && Precision < s.size()) {
                // Never leave half of a surrogate pair behind.
                qsizetype cut = Precision;
                if (cut > 0 && s[cut - 1].isHighSurrogate())
                    --cut;
                s.truncate(cut);
            }
            return s;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm':
            if (Arg.kind() != Kind::Float)
                return std::nullopt;
            return FloatText(Arg.asFloat(), static_cast<char>(Type), static_cast<int>(Precision), FormatLocale());
        default:
            return std::nullopt;
        }
    }

    const QString& FFmt;
    const QList<TFormatArg>& FArgs;
    qsizetype FPos = 0;
    qsizetype FArgIndex = 0;
};

// Texts of the suite's error codes that stand for no errno of this system (ErrnoOfWinError), in this system's
// words: the C library's for success, PAM's and su's for a logon; translated when shown. A code the suite sets for
// what it found at a name (a link not followed, a file of another user) has a row too: the errno it stands for
// would name a different failure, so the row's text says what the entry is and the errno's name follows it.
struct TErrorText
{
    int32_t Code;
    const char* Text;
};

const TErrorText ErrorTexts[] = {
    {WinError::Success, QV_TR_NOOP("Success")},
    {WinError::InvalidData, QV_TR_NOOP("The content is not valid")},
    {WinError::NoMoreFiles, QV_TR_NOOP("No more files")},
    {WinError::Crc, QV_TR_NOOP("The data read back differ from the data written")},
    {WinError::WriteFault, QV_TR_NOOP("Not all data could be written")},
    {WinError::ReadFault, QV_TR_NOOP("Not all data could be read")},
    {WinError::HandleEof, QV_TR_NOOP("Unexpected end of file")},
    {WinError::InvalidPassword, QV_TR_NOOP("Authentication failure")},
    {WinError::OpenFailed, QV_TR_NOOP("The file could not be opened")},
    {WinError::InvalidName, QV_TR_NOOP("Not a valid file name")},
    {WinError::ProcNotFound, QV_TR_NOOP("su cannot be run")},
    {WinError::EnvVarNotFound, QV_TR_NOOP("The environment variable is not set")},
    {WinError::BadFileType, QV_TR_NOOP("Not a regular file")},
    {WinError::StoppedOnSymlink, QV_TR_NOOP("Is a symbolic link")},
    {WinError::InvalidOwner, QV_TR_NOOP("Belongs to another user")},
    {WinError::MoreData, QV_TR_NOOP("There is more data than fits")},
    {WinError::NotifyEnumDir, QV_TR_NOOP("The queue of inotify events overflowed")},
    {WinError::ServiceNotActive, QV_TR_NOOP("The service does not answer on the system bus")},
    {WinError::ProcessAborted, QV_TR_NOOP("The process ended unexpectedly")},
    {WinError::ShutdownInProgress, QV_TR_NOOP("A shutdown or sleep is already under way")},
    {WinError::NoShutdownInProgress, QV_TR_NOOP("No shutdown is under way")},
    {WinError::NotFound, QV_TR_NOOP("Not found")},
    {WinError::NoSuchUser, QV_TR_NOOP("Unknown user")},
    {WinError::LogonFailure, QV_TR_NOOP("Authentication failure")},
    {WinError::AccountRestriction, QV_TR_NOOP("Not available for this account here")},
    {WinError::LogonNotGranted, QV_TR_NOOP("The logon was refused")},
    {WinError::AccountExpired, QV_TR_NOOP("User account has expired")},
    {WinError::PasswordMustChange, QV_TR_NOOP("Authentication token is no longer valid; new one required")},
    {WinError::NoSystemResources, QV_TR_NOOP("The limit of inotify watches is reached")},
    {WinError::CantResolveFilename, QV_TR_NOOP("A symbolic link to a file that does not exist")},
    {HResult::NotImpl, QV_TR_NOOP("Not implemented")},
    {HResult::Fail, QV_TR_NOOP("The operation failed")},
};

} // namespace

QString ErrorText(int32_t Code)
{
    const quint32 bits = static_cast<quint32>(Code);
    const int32_t plain = (bits & 0xFFFF0000u) == 0x80070000u ? static_cast<int32_t>(bits & 0xFFFFu) : Code;
    for (const TErrorText& entry : ErrorTexts) {
        if (entry.Code == plain)
            return Tr(entry.Text);
    }
    if (const int err = ErrnoOfWinError(Code); err != 0)
        return QString::fromLocal8Bit(ErrnoText(err));
    return QString();
}

void SetFormatLocale(const QLocale& Locale)
{
    QMutexLocker lock(&gLocaleMutex);
    gFormatLocale = Locale;
}

void ResetFormatLocale()
{
    QMutexLocker lock(&gLocaleMutex);
    gFormatLocale.reset();
}

QString SafeFormat(const QString& Fmt, const QList<TFormatArg>& Args)
{
    if (std::optional<QString> text = TFormatter(Fmt, Args).Run())
        return *text;
    return Tr("Format error: ") + Fmt;
}

QString SystemErrorMsg(int32_t ErrorCode)
{
    // A failure of this system is named by its own text and errno name; other codes by their text and the
    // code in lower-case hexadecimal, unlike the upper-case digits of "%x".
    const QString text = ErrorText(ErrorCode);
    if (const int err = ErrnoOfWinError(ErrorCode); err != 0 && !text.isEmpty())
        return text + QStringLiteral(" (") + QString::fromLatin1(ErrnoName(err)) + u')';
    if (!text.isEmpty())
        return text + SafeFormat(QStringLiteral(" (0x%.8x)"), ErrorCode).toLower();
    return Tr("Error code") + SafeFormat(QStringLiteral(" = 0x%.8x"), ErrorCode).toLower();
}

QString SlashesToBackslashes(const QString& S)
{
    QString result = S;
    return result.replace(u'/', u'\\');
}
