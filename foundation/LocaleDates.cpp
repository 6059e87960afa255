/*
 * Reduces a locale's short date format to the order of its fields and maps that order to one of
 * three fixed patterns. LocaleDateText runs the whole chain: format letters, order, pattern, text.
 * ReplaceFieldRuns stands apart and edits a pattern directly.
 */
#include "foundation/LocaleDates.h"

#include <QDate>

QString ReplaceFieldRuns(const QString& Pattern, QChar Letter, qsizetype Length, const QString& Replacement)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < Pattern.size();) {
        const QChar c = Pattern[i];
        if (c == u'\'') {
            // A doubled quote flips the state twice and so leaves it unchanged.
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        // Inside quotes the run stays at 1, so literal text is copied character by character.
        // Outside, replacing "y" of length 2 by "yyyy" turns "d.M.yy" into "d.M.yyyy", but leaves
        // a run of four alone.
        while (!quoted && i + run < Pattern.size() && Pattern[i + run] == c)
            ++run;
        if (!quoted && c == Letter && (Length == 0 || run == Length))
            result += Replacement;
        else
            result += Pattern.mid(i, run);
        i += run;
    }
    return result;
}

QString FormatLetters(const QString& Format)
{
    QString letters;
    bool quoted = false;
    for (const QChar c : Format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c.isLetter())
            letters += c;
    }
    return letters;
}

int LocaleDateOrder(const QLocale& Locale)
{
    // "d MMM yyyy" is day first, "yy. M. d." year first.
    const QString letters = FormatLetters(Locale.dateFormat(QLocale::ShortFormat));
    const qsizetype d = letters.indexOf(u'd');
    const qsizetype m = letters.indexOf(u'M');
    const qsizetype y = letters.indexOf(u'y');
    // A format lacking one of the fields also falls back to year first.
    if (d < 0 || m < 0 || y < 0 || (y < d && y < m))
        return 2;
    return m < d ? 0 : 1;
}

QString DatePatternOfOrder(int DateOrder)
{
    switch (DateOrder) {
    case 0:
        return QStringLiteral("MM/dd/yyyy");
    case 1:
        return QStringLiteral("dd.MM.yyyy");
    default:
        return QStringLiteral("yyyy-MM-dd");
    }
}

QString LocaleDatePattern(const QLocale& Locale)
{
    return DatePatternOfOrder(LocaleDateOrder(Locale));
}

QString LocaleDateText(const QDate& Date, const QLocale& Locale)
{
    return Locale.toString(Date, LocaleDatePattern(Locale));
}
