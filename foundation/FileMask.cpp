#include "foundation/FileMask.h"

#include <QChar>
#include <QList>
#include <optional>
#include <utility>

namespace {

char32_t Fold(char32_t Ch)
{
    return QChar::toCaseFolded(Ch);
}

struct TMaskToken
{
    enum TKind { Literal, AnyOne, AnyRun, Set };
    TKind Kind = Literal;
    char32_t Ch = 0; // Literal: the folded character
    bool Negated = false;
    QList<std::pair<char32_t, char32_t>> Ranges; // Set: folded bounds; a single character is a range of one

    bool Matches(char32_t Folded) const
    {
        switch (Kind) {
        case Literal:
            return Folded == Ch;
        case AnyOne:
            return true;
        case Set:
            for (const auto& [low, high] : Ranges)
                if (Folded >= low && Folded <= high)
                    return !Negated;
            return Negated;
        case AnyRun:
            break;
        }
        return false;
    }
};

// The tokens of Mask, or nothing when the mask is invalid.
std::optional<QList<TMaskToken>> ParseMask(QStringView Mask)
{
    const QList<uint> chars = Mask.toUcs4();
    QList<TMaskToken> tokens;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t ch = chars[i];
        TMaskToken token;
        if (ch == U'*') {
            // Runs of stars match what one star matches.
            if (!tokens.isEmpty() && tokens.last().Kind == TMaskToken::AnyRun)
                continue;
            token.Kind = TMaskToken::AnyRun;
        } else if (ch == U'?') {
            token.Kind = TMaskToken::AnyOne;
        } else if (ch == U'[') {
            token.Kind = TMaskToken::Set;
            qsizetype j = i + 1;
            if (j < chars.size() && chars[j] == U'!') {
                token.Negated = true;
                ++j;
            }
            const qsizetype first = j;
            while (j < chars.size() && chars[j] != U']')
                ++j;
            if (j >= chars.size() || j == first)
                return std::nullopt;
            const qsizetype end = j;
            for (qsizetype k = first; k < end; ++k) {
                const char32_t low = Fold(chars[k]);
                // A hyphen between two characters makes a range; at either end of the set it is itself.
                if (k + 2 < end && chars[k + 1] == U'-') {
                    const char32_t high = Fold(chars[k + 2]);
                    if (low > high)
                        return std::nullopt;
                    token.Ranges.append({low, high});
                    k += 2;
                } else {
                    token.Ranges.append({low, low});
                }
            }
            i = end;
        } else {
            token.Ch = Fold(ch);
        }
        tokens.append(std::move(token));
    }
    return tokens;
}

} // namespace

bool IsValidMask(QStringView Mask)
{
    return ParseMask(Mask).has_value();
}

bool MatchesMask(QStringView Name, QStringView Mask)
{
    const std::optional<QList<TMaskToken>> tokens = ParseMask(Mask);
    if (!tokens)
        return false;
    QList<uint> name = Name.toUcs4();
    for (uint& ch : name)
        ch = Fold(ch);

    // Greedy walk that goes back to the last star on a mismatch: the star then takes one more character.
    // Going back further is never needed, since a later star can take whatever an earlier one would.
    qsizetype t = 0;
    qsizetype n = 0;
    qsizetype starToken = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (t < tokens->size() && (*tokens)[t].Kind == TMaskToken::AnyRun) {
            starToken = t++;
            starName = n;
        } else if (t < tokens->size() && (*tokens)[t].Matches(name[n])) {
            ++t;
            ++n;
        } else if (starToken >= 0) {
            t = starToken + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (t < tokens->size() && (*tokens)[t].Kind == TMaskToken::AnyRun)
        ++t;
    return t == tokens->size();
}
