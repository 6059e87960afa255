#include "platform/VisibleText.h"

#include <string>
#include <utility>

namespace {

// Characters that are shown as an escape wherever they stand.
bool IsHidden(char32_t C)
{
    return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0x00AD || C == 0x061C || C == 0x180E || C == 0x200E ||
           C == 0x200F || C == 0x2028 || C == 0x2029 || (C >= 0x202A && C <= 0x202E) || (C >= 0x2060 && C <= 0x2069) ||
           C == 0xFEFF;
}

bool IsTag(char32_t C)
{
    return C == 0xE0001 || (C >= 0xE0020 && C <= 0xE007F);
}

// What an emoji tag sequence starts with: an emoji, perhaps with its presentation selector or skin tone.
bool IsTagBase(char32_t C)
{
    return C >= 0x1F000 || C == 0xFE0F || (C >= 0x2600 && C <= 0x27BF) || (C >= 0x2B00 && C <= 0x2BFF);
}

// The code points of Text; a lone surrogate stands for itself.
std::u32string CodePoints(const QString& Text)
{
    std::u32string points;
    points.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            points += QChar::surrogateToUcs4(c, Text[i + 1]);
            ++i;
        } else {
            points += c.unicode();
        }
    }
    return points;
}

// The end of the run of tag characters at Start, and whether that run with what stands before it is an emoji tag
// sequence: tag letters (U+E0020..U+E007E), closed by the cancel tag U+E007F.
std::pair<size_t, bool> TagRun(const std::u32string& Points, size_t Start)
{
    size_t end = Start;
    while (end < Points.size() && IsTag(Points[end]))
        ++end;
    bool letters = end - Start >= 2 && Points[end - 1] == 0xE007F;
    for (size_t i = Start; letters && i + 1 < end; ++i)
        letters = Points[i] >= 0xE0020 && Points[i] <= 0xE007E;
    return {end, letters && Start > 0 && IsTagBase(Points[Start - 1])};
}

void AppendPoint(QString& Text, char32_t C)
{
    if (QChar::requiresSurrogates(C)) {
        Text += QChar(QChar::highSurrogate(C));
        Text += QChar(QChar::lowSurrogate(C));
    } else {
        Text += QChar(static_cast<char16_t>(C));
    }
}

void AppendEscape(QString& Text, char32_t C)
{
    switch (C) {
    case u'\t':
        Text += QStringLiteral("\\t");
        return;
    case u'\n':
        Text += QStringLiteral("\\n");
        return;
    case u'\r':
        Text += QStringLiteral("\\r");
        return;
    default:
        break;
    }
    if (C < 0xA0)
        Text += QStringLiteral("\\x") + QString::number(C, 16).toUpper().rightJustified(2, u'0');
    else if (C <= 0xFFFF)
        Text += QStringLiteral("\\u") + QString::number(C, 16).toUpper().rightJustified(4, u'0');
    else
        Text += QStringLiteral("\\U") + QString::number(C, 16).toUpper().rightJustified(8, u'0');
}

} // namespace

QString VisibleName(const QString& Text)
{
    const std::u32string points = CodePoints(Text);
    QString visible;
    visible.reserve(Text.size());
    for (size_t i = 0; i < points.size();) {
        const char32_t c = points[i];
        if (IsTag(c)) {
            const auto [end, sequence] = TagRun(points, i);
            for (; i < end; ++i) {
                if (sequence)
                    AppendPoint(visible, points[i]);
                else
                    AppendEscape(visible, points[i]);
            }
            continue;
        }
        if (IsHidden(c))
            AppendEscape(visible, c);
        else
            AppendPoint(visible, c);
        ++i;
    }
    return visible;
}
