/*
 * Converts string lists to delimited text and back. Both directions use the same test for blanks,
 * so an entry that the reader would split is one that the writer puts in quotes.
 */
#include "dialogs/ListEditing.h"

namespace {

bool IsBlankOrControl(QChar C)
{
    return C.unicode() <= 32;
}

} // namespace

QStringList DelimitedTextToList(const QString& Text, QChar Delimiter, QChar Quote)
{
    QStringList list;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && IsBlankOrControl(Text[i]))
            ++i;
    };
    skipBlanks();
    // Each pass reads one entry and the delimiter after it, if there is one. With comma and double
    // quote, a,,b gives a, an empty entry and b, while a b gives two entries without a comma. A
    // quoted entry that is never closed runs to the end of the text.
    while (i < n) {
        QString entry;
        if (Text[i] == Quote) {
            for (++i; i < n; ++i) {
                if (Text[i] != Quote) {
                    entry += Text[i];
                } else if (i + 1 < n && Text[i + 1] == Quote) {
                    entry += Quote;
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const qsizetype start = i;
            while (i < n && !IsBlankOrControl(Text[i]) && Text[i] != Delimiter)
                ++i;
            entry = Text.mid(start, i - start);
        }
        list.append(entry);
        skipBlanks();
        if (i < n && Text[i] == Delimiter) {
            if (i + 1 == n)
                list.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return list;
}

QString ListToDelimitedText(const QStringList& List, QChar Delimiter, QChar Quote)
{
    // Joining one empty entry would give an empty text, which reads back as a list without
    // entries.
    if (List.size() == 1 && List.first().isEmpty())
        return QString(2, Quote);
    QStringList parts;
    parts.reserve(List.size());
    for (const QString& entry : List) {
        const bool needsQuotes = std::any_of(
            entry.begin(), entry.end(), [&](QChar c) { return IsBlankOrControl(c) || c == Quote || c == Delimiter; });
        if (!needsQuotes) {
            parts.append(entry);
            continue;
        }
        QString quoted = entry;
        // Inner quotes are doubled before the outer ones are added: say "x" becomes "say ""x""".
        quoted.replace(Quote, QString(2, Quote));
        parts.append(Quote + quoted + Quote);
    }
    return parts.join(Delimiter);
}
