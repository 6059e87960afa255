#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <initializer_list>

// One typed argument of SafeFormat. The kind decides which conversions accept it, as with the original
// platform's Format: %d %u %x take integers, %e %f %g %n %m take floating-point values, %s takes text,
// %p takes a pointer.
class TFormatArg
{
public:
    enum class Kind { Integer, Float, String, Pointer };

    TFormatArg(int v) : FKind(Kind::Integer), FInt(v) {}
    TFormatArg(unsigned v) : FKind(Kind::Integer), FInt(v) {}
    TFormatArg(long v) : FKind(Kind::Integer), FInt(v) {}
    TFormatArg(unsigned long v) : FKind(Kind::Integer), FInt(static_cast<int64_t>(v)) {}
    TFormatArg(long long v) : FKind(Kind::Integer), FInt(v) {}
    TFormatArg(unsigned long long v) : FKind(Kind::Integer), FInt(static_cast<int64_t>(v)) {}
    TFormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
    TFormatArg(const QString& v) : FKind(Kind::String), FString(v) {}
    TFormatArg(const char* v) : FKind(Kind::String), FString(QString::fromUtf8(v)) {}
    TFormatArg(const void* v) : FKind(Kind::Pointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}

    Kind kind() const { return FKind; }
    int64_t asInt() const { return FInt; }
    double asFloat() const { return FFloat; }
    const QString& asString() const { return FString; }

private:
    Kind FKind;
    int64_t FInt = 0;
    double FFloat = 0;
    QString FString;
};

// Formats Fmt with Args by the original platform's format rules (%s %d %u %x %e %f %g %n %m %p, "%%",
// index "%0:s", width, "-" alignment, precision and "*"). Never throws: a template that does not fit its
// arguments gives "Format error: " followed by the template itself.
QString SafeFormat(const QString& Fmt, const QList<TFormatArg>& Args);

template <typename... A> QString SafeFormat(const QString& Fmt, const A&... args)
{
    return SafeFormat(Fmt, QList<TFormatArg>{TFormatArg(args)...});
}

// The locale whose decimal point and thousands separator SafeFormat writes (%e %f %g %n %m): the
// system's. Tests install a fixed one so that their expectations do not depend on the machine.
void SetFormatLocale(const QLocale& Locale);
void ResetFormatLocale();

// The text of a system error code or COM result code. A code that stands for a failure of this system
// (ErrnoOfWinError) gives this system's text and the errno's name ("Permission denied (EACCES)"); any
// other its text and the code in hexadecimal (" (0x8007052f)"), or "Error code = 0x..." without a text.
QString SystemErrorMsg(int32_t ErrorCode);

// The system's text of a system error code or COM result code alone, without the code (this system's own
// for a code that stands for an errno); empty for a code without text. A system error wrapped as a result code
// (0x8007xxxx) has the text of the system error it wraps.
QString ErrorText(int32_t Code);

// S with every "/" replaced by "\".
QString SlashesToBackslashes(const QString& S);
