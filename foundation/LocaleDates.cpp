#include "foundation/LocaleDates.h"

#include <QDate>

QString ReplaceFieldRuns(const QString& Pattern, QChar Letter, qsizetype Length, const QString& Replacement)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < Pattern.size();) {
        const QChar c = Pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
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

QString LocaleDatePattern(const QLocale& Locale)
{
    return ReplaceFieldRuns(Locale.dateFormat(QLocale::ShortFormat), u'y', 0, QStringLiteral("yyyy"));
}

QString LocaleDateText(const QDate& Date, const QLocale& Locale)
{
    return Locale.toString(Date, LocaleDatePattern(Locale));
}
