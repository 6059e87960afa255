/*
 * Trims, tokenises, parses, quotes and compares UTF-16 text for settings, lists and command lines.
 * The reading functions take the rest of the text by reference and cut off what they consumed, so
 * repeated calls walk a list from left to right with no other state. Position functions take and
 * return 1-based positions and convert to Qt's 0-based indexes internally. List reading, number
 * parsing and comma text share one notion of white space, and searching and option matching share
 * one case mapping, so a change to either helper reaches all of them.
 */
#include "foundation/StringUtils.h"

#include "foundation/ExtSysUtils.h"

#include <algorithm>
#include <optional>

namespace {

// White space in the sense of the original platform's trimming: every character up to code 32.
bool IsWhite(QChar C)
{
    return C.unicode() <= 32;
}

// S with each character mapped to its simple upper or lower case, code point by code point, so that the
// length and all positions stay those of S.
QString MapCase(const QString& S, bool Upper)
{
    QString result = S;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c.isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, result[i + 1]);
            const char32_t mapped = Upper ? QChar::toUpper(code) : QChar::toLower(code);
            // The pair is replaced only by another pair. A mapping to a single unit would shorten
            // the text and shift later positions, so such a character keeps its case.
            if (QChar::requiresSurrogates(mapped)) {
                result[i] = QChar::highSurrogate(mapped);
                result[i + 1] = QChar::lowSurrogate(mapped);
            }
            // Steps over the low half, which would otherwise be mapped again as a character of its
            // own.
            ++i;
            continue;
        }
        result[i] = Upper ? c.toUpper() : c.toLower();
    }
    return result;
}

QString TrimmedRight(const QString& S)
{
    qsizetype end = S.size();
    while (end > 0 && IsWhite(S[end - 1]))
        --end;
    return S.left(end);
}

void TrimLeftInPlace(QString& S)
{
    qsizetype start = 0;
    while (start < S.size() && IsWhite(S[start]))
        ++start;
    S.remove(0, start);
}

bool HasNonWhite(const QString& S)
{
    return std::any_of(S.cbegin(), S.cend(), [](QChar c) { return !IsWhite(c); });
}

// A token that begins with Quote, its quoting removed: quotes open and close quoted parts, a doubled
// Quote inside a quoted part stands for one, and a missing closing quote ends the part at the end.
QString Dequoted(const QString& Token, QChar Quote)
{
    // For the token "a""b" the first quote opens, the doubled one adds a single quote and the last
    // one closes, giving a"b. Text after a closing quote is kept too, so "a"b gives ab.
    QString result;
    bool inside = false;
    for (qsizetype i = 0; i < Token.size(); ++i) {
        const QChar c = Token[i];
        if (c != Quote) {
            result += c;
        } else if (inside && i + 1 < Token.size() && Token[i + 1] == Quote) {
            result += Quote;
            ++i;
        } else {
            inside = !inside;
        }
    }
    return result;
}

// Accepts both cases and gives -1 for anything else. ParseInt64 uses it for decimal numbers as
// well and rejects digits that are not below its base.
int HexDigit(QChar C)
{
    const char16_t u = C.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The integer syntax of the original platform: an optional sign, then decimal digits or hexadecimal ones
// after "$", "x" or "0x". Unlike there, white space after the number is ignored as well as before it.
std::optional<qint64> ParseInt64(const QString& Text)
{
    const QString t = TrimmedRight(Text);
    qsizetype i = 0;
    while (i < t.size() && IsWhite(t[i]))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && (t[i] == u'$' || t[i] == u'x' || t[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A lone sign or prefix such as "-", "$" or "0x" has no digits left here and is no number;
    // neither is a blank text.
    if (i >= t.size())
        return std::nullopt;
    // Decimal numbers must fit the signed range; hexadecimal ones may use all 64 bits (a two's complement
    // pattern such as $FFFFFFFFFFFFFFFF is -1).
    const quint64 limit = base == 16 ? ~quint64(0) : quint64(1) << 63;
    quint64 value = 0;
    for (; i < t.size(); ++i) {
        const int digit = HexDigit(t[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // The bound is rearranged so that the multiplication below cannot wrap. With the decimal
        // limit 9223372036854775808 and value 922337203685477580, a next digit 8 still passes,
        // because (limit - 8) / 10 equals value, while 9 gives a quotient one lower and is
        // refused.
        if (value > (limit - digit) / base)
            return std::nullopt;
        value = value * base + digit;
    }
    // The decimal limit is 2^63, a magnitude that only the negative end of the range can hold, so
    // it is refused without a minus sign.
    if (base == 10 && !negative && value == limit)
        return std::nullopt;
    // Negating in unsigned arithmetic avoids signed overflow: for 2^63 the result is the same bit
    // pattern, which converts to the lowest qint64.
    return static_cast<qint64>(negative ? 0 - value : value);
}

} // namespace

int TextPos(const QString& SubStr, const QString& S)
{
    return TextPosFrom(SubStr, S, 1);
}

int TextPosFrom(const QString& SubStr, const QString& S, int Offset)
{
    if (SubStr.isEmpty() || Offset < 1 || Offset > S.size())
        return 0;
    // A miss gives -1, which the + 1 turns into 0. The index found in the mapped copy is valid in
    // S because MapCase keeps the length. Searching "b" in "ABCB" from 3 starts at index 2, finds
    // index 3 and returns 4.
    return static_cast<int>(MapCase(S, true).indexOf(MapCase(SubStr, true), Offset - 1)) + 1;
}

QString ApplyTextChange(const QString& S, TTextChange Change)
{
    switch (Change) {
    case tcLower:
        return MapCase(S, false);
    case tcUpper:
        return MapCase(S, true);
    case tcNone:
        break;
    }
    return S;
}

bool IsEmptyStr(const QString& S)
{
    return S.isEmpty();
}

QString RemoveChars(const QString& S, const QString& Chars)
{
    QString result;
    result.reserve(S.size());
    for (QChar c : S) {
        if (!Chars.contains(c))
            result += c;
    }
    return result;
}

QString RemoveBlanks(const QString& S)
{
    return RemoveChars(S, QStringLiteral(" "));
}

QString ReplaceChar(const QString& S, QChar OldChar, QChar NewChar)
{
    QString result = S;
    return result.replace(OldChar, NewChar);
}

QString TrimLeadingChar(const QString& S, QChar Ch)
{
    qsizetype start = 0;
    while (start < S.size() && S[start] == Ch)
        ++start;
    return S.mid(start);
}

QString TrimTrailingChar(const QString& S, QChar Ch)
{
    qsizetype end = S.size();
    while (end > 0 && S[end - 1] == Ch)
        --end;
    return S.left(end);
}

QString RepeatChar(QChar Ch, int Count)
{
    return Count > 0 ? QString(Count, Ch) : QString();
}

QString Spaces(int N)
{
    return RepeatChar(u' ', N);
}

// A text ending in Sep leaves S empty just as a text without Sep does, so a loop that runs until S
// is empty does not see the empty token after a final separator.
QString ReadNextToken(QString& S, QChar Sep)
{
    const qsizetype pos = S.indexOf(Sep);
    QString token;
    if (pos < 0) {
        token = S;
        S.clear();
    } else {
        token = S.left(pos);
        S.remove(0, pos + 1);
    }
    return token;
}

QString FirstToken(const QString& S, QChar Sep)
{
    const qsizetype pos = S.indexOf(Sep);
    return pos < 0 ? S : S.left(pos);
}

QString ReadNextQuotedToken(QString& S, QChar Sep, QChar Quote)
{
    TrimLeftInPlace(S);
    if (S.isEmpty())
        return QString();
    if (S[0] != Quote)
        return ReadNextToken(S, Sep);
    // Scanning starts behind the opening quote. A doubled quote flips the flag twice and leaves it
    // as it was, so only separators outside the quotes end the token.
    bool inside = true;
    qsizetype end = 1;
    for (; end < S.size(); ++end) {
        if (S[end] == Quote)
            inside = !inside;
        else if (S[end] == Sep && !inside)
            break;
    }
    const QString token = S.left(end);
    S.remove(0, std::min(end + 1, S.size()));
    // Trimming comes before the quotes are removed, so that blanks in front of the closing quote
    // survive: "a;b " followed by a blank and ";" loses only the outer blank.
    return Dequoted(TrimmedRight(token), Quote);
}

QString TokensToLines(const QString& S, QChar Sep, QChar Quote, int& Count)
{
    QString rest = S;
    QString result = ReadNextQuotedToken(rest, Sep, Quote);
    // For ",a" the first token is empty and leaves the count at 0; the loop then adds a line break
    // and "a", and the count becomes 1. Empty tokens met inside the loop are counted.
    Count = result.isEmpty() ? 0 : 1;
    // White space after the last separator is no further token: "a, " gives one line, as "a," does.
    while (HasNonWhite(rest)) {
        result += QStringLiteral("\r\n") + ReadNextQuotedToken(rest, Sep, Quote);
        ++Count;
    }
    return result;
}

qint64 ReadNextInt64Multi(QString& S, const QString& Separators, bool& Error, qint64 Default)
{
    TrimLeftInPlace(S);
    // A blank S is the end of the list and no error. An empty token before a separator, as in
    // ",5", does reach ParseInt64 and sets Error.
    if (S.isEmpty())
        return Default;
    qsizetype pos = 0;
    while (pos < S.size() && !(S[pos].unicode() <= 255 && Separators.contains(S[pos])))
        ++pos;
    const std::optional<qint64> value = ParseInt64(S.left(pos));
    // The token is removed before the result is checked, so a bad number cannot hold up the list:
    // after "12,?,3" has given 12 and an error, the next read gives 3.
    S.remove(0, std::min(pos + 1, S.size()));
    if (!value) {
        Error = true;
        return Default;
    }
    return *value;
}

qint64 ReadNextInt64Checked(QString& S, QChar Sep, bool& Error, qint64 Default)
{
    return ReadNextInt64Multi(S, QString(Sep), Error, Default);
}

qint64 ReadNextInt64(QString& S, QChar Sep, qint64 Default)
{
    // The flag is dropped, so a caller cannot tell a bad number from a real value equal to
    // Default.
    bool error = false;
    return ReadNextInt64Checked(S, Sep, error, Default);
}

QString QuoteIfContains(const QString& S, const QString& Chars)
{
    if (S.isEmpty())
        return S;
    // A quote inside an unquoted argument would be taken as the start of a quoted one by the reader, so
    // a text holding one is always quoted.
    const bool quote = Chars.isEmpty() || S.contains(u'"') ||
                       std::any_of(Chars.cbegin(), Chars.cend(), [&S](QChar c) { return S.contains(c); });
    if (!quote)
        return S;
    // Works on a copy because replace changes the string it is called on. A text such as a"b
    // becomes "a""b".
    QString inner = S;
    return u'"' + inner.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString FindNextPlaceholder(const QString& S, QChar Delim, int& Pos)
{
    if (Pos < 1 || Pos > S.size())
        return QString();
    const qsizetype first = S.indexOf(Delim, Pos - 1);
    if (first < 0)
        return QString();
    const qsizetype second = S.indexOf(Delim, first + 1);
    if (second < 0)
        return QString();
    // The index second is 0-based, so + 1 makes it a position and another + 1 steps behind the
    // delimiter. In "x%date%y" the delimiters are at indexes 1 and 6, and Pos becomes 8, the "y".
    // A placeholder at the very end leaves Pos one past the text, which the next call answers with
    // an empty result.
    Pos = static_cast<int>(second) + 2;
    return S.mid(first, second - first + 1);
}

QStringList SplitCommaText(const QString& S)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = S.size();
    auto skipWhite = [&] {
        while (i < n && IsWhite(S[i]))
            ++i;
    };
    skipWhite();
    while (i < n) {
        QString item;
        if (S[i] == u'"') {
            // Leaves i behind the closing quote, or at the end of the text when that quote is
            // missing. Commas and white space in between belong to the item.
            for (++i; i < n; ++i) {
                if (S[i] != u'"') {
                    item += S[i];
                } else if (i + 1 < n && S[i + 1] == u'"') {
                    item += u'"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < n && !IsWhite(S[i]) && S[i] != u',')
                item += S[i++];
        }
        // Empty items ("a,,b") carry nothing worth keeping in a sorted set.
        if (!item.isEmpty())
            items += item;
        skipWhite();
        // At most one comma is taken per round. A second one is met at the start of the next
        // round, yields an empty item and is then skipped here, so the loop always advances.
        if (i < n && S[i] == u',') {
            ++i;
            skipWhite();
        }
    }
    return items;
}

QString JoinCommaText(const QStringList& Items)
{
    QStringList written;
    for (const QString& item : Items) {
        const bool quote =
            std::any_of(item.cbegin(), item.cend(), [](QChar c) { return IsWhite(c) || c == u'"' || c == u','; });
        // The empty Chars makes QuoteIfContains quote unconditionally, since the need was settled
        // above. An empty item is written as nothing and is therefore dropped by SplitCommaText.
        written += quote ? QuoteIfContains(item, QString()) : item;
    }
    return written.join(u',');
}

QString SortCommaText(const QString& S)
{
    QStringList items = SplitCommaText(S);
    // A stable sort keeps the earlier of two items that differ in case only in front, and that one stays.
    std::stable_sort(items.begin(), items.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Comparing with the last kept item is enough because sorting has put equal items side by
    // side. "b,A,a" sorts to A, a, b and gives "A,b".
    QStringList unique;
    for (const QString& item : std::as_const(items)) {
        if (unique.isEmpty() || unique.last().compare(item, Qt::CaseInsensitive) != 0)
            unique += item;
    }
    return JoinCommaText(unique);
}

QString FormatCountText(const QString& ZeroText, const QString& OneText, const QString& ManyFormat, int Count,
                        bool Grouped)
{
    if (Count == 1)
        return OneText;
    if (Count == 0 && !ZeroText.isEmpty())
        return ZeroText;
    if (Grouped && Count >= 10000) {
        QString format = ManyFormat;
        // The count is passed as a double because the "%u" of the format has become the
        // floating-point "%.0n".
        return SafeFormat(format.replace(QStringLiteral("%u"), QStringLiteral("%.0n")), static_cast<double>(Count));
    }
    return SafeFormat(ManyFormat, Count);
}

bool MatchesOption(const QString& S, const QString& Keyword)
{
    // Only S is lower-cased, so a keyword containing capitals could not match beyond them. A word
    // longer than the keyword never matches.
    return Keyword.startsWith(MapCase(S, false));
}

bool MatchesOptionValue(QString& S, const QString& Keyword)
{
    const qsizetype colon = S.indexOf(u':');
    if (colon < 0 || !MatchesOption(S.left(colon), Keyword))
        return false;
    // Cuts at the first colon only, so later ones stay in the value: "po:a:b" matched against
    // "port" leaves "a:b".
    S.remove(0, colon + 1);
    return true;
}

qsizetype FindOptionValueWord(const QString& Value, const QStringList& Words)
{
    // Without this check an empty value would match the first word, as the empty text is a leading
    // part of every word. When several words fit, the earliest in the list wins, so their order
    // matters.
    if (Value.isEmpty())
        return -1;
    const auto found = std::find_if(Words.cbegin(), Words.cend(),
                                    [&Value](const QString& word) { return MatchesOption(Value, word); });
    return found == Words.cend() ? -1 : found - Words.cbegin();
}

bool IsOptionArgument(const QString& Arg, const QStringList& Keywords)
{
    if (Arg.startsWith(u'-'))
        return true;
    if (!Arg.startsWith(u'/'))
        return false;
    // The word runs on through further slashes. With the keyword "help", "/h" and "/HE:x" are
    // options, while "/home/a" gives the word "home/a", which is no leading part of it, and counts
    // as a name.
    const QString word = FirstToken(Arg.mid(1), u':');
    return std::any_of(Keywords.cbegin(), Keywords.cend(),
                       [&word](const QString& keyword) { return MatchesOption(word, keyword); });
}
