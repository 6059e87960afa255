#include "foundation/StoredNames.h"

#include "platform/MemIniFile.h"

#include <algorithm>
#include <optional>

namespace {

bool IsLineBreak(QChar C)
{
    return C == u'\r' || C == u'\n';
}

// Whether the ini file would not give Name back as it stands (it trims blanks and control characters at a value's
// ends and breaks its line at CR and LF), or Name would be taken for a quoted one.
bool NeedsQuotes(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    const auto trimmed = [](QChar c) { return c.unicode() <= u' '; };
    return Name.front() == u'"' || trimmed(Name.front()) || trimmed(Name.back()) ||
           std::any_of(Name.cbegin(), Name.cend(), IsLineBreak);
}

// Whether this or an earlier version stored Name in quotes: as now, and also for any control character, the line
// and paragraph separators, the direction marks and the zero-width characters, which earlier versions escaped.
bool WasQuoted(const QString& Name)
{
    const auto escaped = [](QChar ch) {
        const char16_t c = ch.unicode();
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x200B && c <= 0x200F) ||
               (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
    };
    return NeedsQuotes(Name) || std::any_of(Name.cbegin(), Name.cend(), escaped);
}

// The hexadecimal number of the Digits characters of Text at Pos.
std::optional<char16_t> HexAt(const QString& Text, qsizetype Pos, qsizetype Digits)
{
    if (Pos + Digits > Text.size())
        return std::nullopt;
    char16_t value = 0;
    for (qsizetype i = Pos; i < Pos + Digits; ++i) {
        const auto digit = QStringLiteral("0123456789abcdef").indexOf(Text[i].toLower());
        if (digit < 0)
            return std::nullopt;
        value = static_cast<char16_t>(value * 16 + digit);
    }
    return value;
}

// The text between the quotes of a stored name with its escapes undone; nothing when an escape is incomplete or
// unknown, or a double quote stands unescaped.
std::optional<QString> Unescape(const QString& Inner)
{
    QString name;
    name.reserve(Inner.size());
    for (qsizetype i = 0; i < Inner.size(); ++i) {
        const QChar c = Inner[i];
        if (c == u'"')
            return std::nullopt;
        if (c != u'\\') {
            name += c;
            continue;
        }
        if (++i == Inner.size())
            return std::nullopt;
        const char16_t kind = Inner[i].unicode();
        std::optional<char16_t> code;
        switch (kind) {
        case u'\\':
        case u'"':
            code = kind;
            break;
        case u't':
            code = u'\t';
            break;
        case u'n':
            code = u'\n';
            break;
        case u'r':
            code = u'\r';
            break;
        case u'x':
        case u'u': {
            const qsizetype digits = kind == u'x' ? 2 : 4;
            code = HexAt(Inner, i + 1, digits);
            i += digits;
            break;
        }
        default:
            break;
        }
        if (!code)
            return std::nullopt;
        name += QChar(*code);
    }
    return name;
}

} // namespace

QString StoredNameText(const QString& Name)
{
    if (!NeedsQuotes(Name))
        return Name;
    QString text;
    text.reserve(Name.size() + 2);
    text += u'"';
    for (const QChar c : Name) {
        if (c == u'\\' || c == u'"')
            text += u'\\';
        if (c == u'\r')
            text += QStringLiteral("\\r");
        else if (c == u'\n')
            text += QStringLiteral("\\n");
        else
            text += c;
    }
    return text + u'"';
}

QString NameFromStored(const QString& Value)
{
    if (Value.size() < 2 || !Value.startsWith(u'"') || !Value.endsWith(u'"'))
        return Value;
    // A name that an earlier version stored in quotes of its own reads as it stands.
    const std::optional<QString> name = Unescape(Value.sliced(1, Value.size() - 2));
    return name && WasQuoted(*name) ? *name : Value;
}

QString ReadStoredName(const TMemIniFile& Ini, const QString& Section, const QString& Ident, const QString& Default)
{
    if (!Ini.ValueExists(Section, Ident))
        return Default;
    return NameFromStored(Ini.ReadString(Section, Ident, Default));
}

void WriteStoredName(TMemIniFile& Ini, const QString& Section, const QString& Ident, const QString& Name)
{
    Ini.WriteString(Section, Ident, StoredNameText(Name));
}
