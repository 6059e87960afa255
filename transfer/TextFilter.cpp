/*
 * Decides whether a name passes a filter given as a list of wildcard masks or as one PCRE2
 * expression. SetFilter checks and stores the text for the kind selected at that moment, so the
 * kind, and for masks the separator, must be set before it. MatchesFilter asks the mask list or
 * the expression and then applies the mode to the answer. The mask list and the expression are
 * kept side by side, and the compiled code is replaced together with the pattern it came from.
 */
#include "transfer/TextFilter.h"

#include "foundation/FileMask.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"

// Must stand before the include: it makes the plain pcre2 names mean the 16-bit library, whose
// code units are those of a QString.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

// Owns one compiled expression. It cannot be copied, since two owners would free the same code
// twice; filters share it through a shared pointer instead.
struct TTextFilter::TCompiledPattern
{
    explicit TCompiledPattern(pcre2_code* ACode) : Code(ACode) {}
    ~TCompiledPattern() { pcre2_code_free(Code); }
    TCompiledPattern(const TCompiledPattern&) = delete;
    TCompiledPattern& operator=(const TCompiledPattern&) = delete;

    pcre2_code* Code;
};

namespace {

const QString AnyName = QStringLiteral(".");
const QString AnyMask = QStringLiteral("*");

// The last component has a dot ("abc." has an empty extension, "abc" none).
bool HasExtension(const QString& Name)
{
    return DelExtension(Name) != Name;
}

// Points into Text without copying, so the result is good only while Text lives unchanged.
PCRE2_SPTR Utf16Of(const QString& Text)
{
    return reinterpret_cast<PCRE2_SPTR>(Text.utf16());
}

} // namespace

// Compile reads FIgnoreCase and FPattern, so FCode has to stay declared after both of them.
TTextFilter::TTextFilter(bool AIsFileFilter, bool AIgnoreCase)
    : FIsFileFilter(AIsFileFilter), FIgnoreCase(AIgnoreCase), FCode(Compile(FPattern))
{
    Reset();
}

void TTextFilter::Reset()
{
    FRegExp = false;
    FMode = fmOff;
    FMask = AnyMask;
}

void TTextFilter::Assign(const TTextFilter& AFilter)
{
    FRegExp = AFilter.FRegExp;
    FMode = AFilter.FMode;
    FMask = AFilter.FMask;
    FSep = AFilter.FSep;
    // The case option is part of the compiled code, so the code can be shared only between filters
    // that treat case alike; otherwise the pattern is compiled again.
    if (AFilter.FIgnoreCase == FIgnoreCase) {
        FPattern = AFilter.FPattern;
        FCode = AFilter.FCode;
    } else if (auto code = Compile(AFilter.FPattern)) {
        // Case does not decide whether an expression compiles, so this always succeeds.
        FPattern = AFilter.FPattern;
        FCode = std::move(code);
    }
}

QString TTextFilter::Filter() const
{
    return FRegExp ? FPattern : FMask;
}

QString TTextFilter::MatchAll() const
{
    return FRegExp ? AnyName : AnyMask;
}

void TTextFilter::SetFilter(const QString& Value)
{
    if (FRegExp) {
        const QString pattern = Value.isEmpty() ? AnyName : Value;
        // Compiled into a local first, so that a failure never leaves FCode null.
        auto code = Compile(pattern);
        if (!code) {
            FPattern = AnyName;
            FCode = Compile(FPattern);
            throw EFilterError(Tr("Illegal regular expression!"));
        }
        FPattern = pattern;
        FCode = std::move(code);
        return;
    }
    if (Value.isEmpty()) {
        FMask = AnyMask;
        return;
    }
    QString list = Value;
    if (FIsFileFilter) {
        QStringList masks;
        for (QString rest = Value; !rest.isEmpty();) {
            const QString mask = ReadNextToken(rest, FSep);
            // With the separator "|", "*.txt|readme" is stored as "*.txt|readme.*".
            masks.append(HasExtension(mask) ? mask : mask + QStringLiteral(".*"));
        }
        list = masks.join(FSep);
    }
    FMask = list;
    for (QString rest = list; !rest.isEmpty();) {
        if (!IsValidMask(ReadNextToken(rest, FSep))) {
            // The list was stored before the check, so the match-all list is put back before
            // raising.
            FMask = AnyMask;
            throw EFilterError(Tr("Illegal mask!"));
        }
    }
}

bool TTextFilter::MatchesFilter(const QString& AText) const
{
    if (FMode == fmOff)
        return true;
    const bool result = FRegExp ? SearchPattern(AText) : MatchesMaskList(AText);
    return FMode == fmExclude ? !result : result;
}

bool TTextFilter::MatchesMaskList(const QString& AText) const
{
    bool result = true;
    if (FMask.isEmpty())
        return result;
    QString rest = FMask;
    // The plus sign counts only at the very start of the list and is taken off before the first
    // mask is read.
    const bool all = rest.startsWith(u'+');
    if (all)
        rest.remove(0, 1);
    const QString dotted = AText + u'.';
    const bool noExtension = FIsFileFilter && !HasExtension(AText);
    while (true) {
        QString mask = ReadNextToken(rest, FSep);
        if (!mask.isEmpty()) {
            const bool negated = mask.startsWith(u'!');
            if (negated)
                mask.remove(0, 1);
            const bool dotMask = mask.endsWith(u'.') || mask.endsWith(QStringLiteral(".*"));
            const QString& name = noExtension && dotMask ? dotted : AText;
            // For "!*.tmp" and the name "a.txt" the rest "*.tmp" does not match, which differs
            // from negated, so the mask as a whole matches.
            const bool match = IsValidMask(mask) && MatchesMask(name, mask) != negated;
            result = all ? result && match : match;
        }
        // OR stops at the first match, AND at the first mismatch.
        if (result != all || rest.isEmpty())
            return result;
    }
}

bool TTextFilter::SearchPattern(const QString& AText) const
{
    // Every call has match data of its own, so filters that share one compiled expression can
    // search at the same time.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FCode->Code, nullptr);
    if (!data)
        return false;
    // A match gives the number of captured groups, or zero when the data block is too small for
    // them, so zero still means found.
    const int rc = pcre2_match(FCode->Code, Utf16Of(AText), static_cast<PCRE2_SIZE>(AText.size()), 0, 0, data, nullptr);
    pcre2_match_data_free(data);
    // A failure other than "no match" (a limit reached) counts as no match.
    return rc >= 0;
}

std::shared_ptr<const TTextFilter::TCompiledPattern> TTextFilter::Compile(const QString& Pattern) const
{
    // Names that are not valid UTF-16 (a lone surrogate) are matched as far as they are valid, not refused.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (FIgnoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2 requires places for the error code and offset; callers learn only that the pattern was
    // refused.
    pcre2_code* code =
        pcre2_compile(Utf16Of(Pattern), static_cast<PCRE2_SIZE>(Pattern.size()), options, &error, &offset, nullptr);
    if (!code)
        return nullptr;
    return std::make_shared<const TCompiledPattern>(code);
}
