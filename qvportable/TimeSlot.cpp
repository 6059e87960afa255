#include "qvportable/TimeSlot.h"

#include "foundation/LocaleDates.h"

#include <utility>

namespace QvPortable {

TTimePeriod DefaultTimePeriod(const QDate& Today)
{
    TTimePeriod period;
    period.Dat1 = Today.addMonths(-12);
    period.Dat2 = Today;
    return period;
}

bool InTimeSlot(const TTimePeriod& Period, const QDateTime& T, const QDate& Today)
{
    const QDateTime local = T.toLocalTime();
    const auto startOf = [](const QDate& Date) { return QDateTime(Date, QTime(0, 0)); };
    switch (Period.Mode) {
    case tmAll:
        return true;
    case tmNewer:
        return local >= startOf(Period.Dat1);
    case tmOlder:
        return local < startOf(Period.Dat2);
    case tmSpan:
        return local >= startOf(Period.Dat1) && local < startOf(Period.Dat2.addDays(1));
    case tmToday:
        return local >= QDateTime(Today, Period.DayTime);
    case tmLastDays:
        return local.date() >= Today.addDays(-Period.Days);
    case tmPrevDays:
        return local.date() < Today.addDays(-Period.Days);
    default:
        return false;
    }
}

QString TimeSlotDateText(const QDate& Date)
{
    return Date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString TimeSlotTimeText(const QTime& Time)
{
    return Time.toString(QStringLiteral("HH:mm"));
}

bool ParseTimeSlotDate(const QString& Text, QDate& Date, const QLocale& Locale)
{
    const QString text = Text.trimmed();
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Files of earlier versions hold the short date of the locale they were written under, with four digits
    // for the year; a single "d" or "M" reads a day or month with or without its leading zero.
    for (const QLocale& locale : {Locale, QLocale::c()}) {
        if (date.isValid())
            break;
        QString pattern = ReplaceFieldRuns(locale.dateFormat(QLocale::ShortFormat), u'y', 0, QStringLiteral("yyyy"));
        pattern = ReplaceFieldRuns(pattern, u'd', 2, QStringLiteral("d"));
        pattern = ReplaceFieldRuns(pattern, u'M', 2, QStringLiteral("M"));
        date = locale.toDate(text, pattern);
    }
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        return false;
    Date = date;
    return true;
}

bool ParseTimeSlotTime(const QString& Text, QTime& Time, const QLocale& Locale)
{
    const QString text = Text.trimmed();
    const std::pair<QLocale, QString> forms[] = {{QLocale::c(), QStringLiteral("H:mm")},
                                                 {QLocale::c(), QStringLiteral("H:mm:ss")},
                                                 {Locale, Locale.timeFormat(QLocale::ShortFormat)},
                                                 {QLocale::c(), QLocale::c().timeFormat(QLocale::ShortFormat)}};
    for (const auto& [locale, pattern] : forms) {
        const QTime time = locale.toTime(text, pattern);
        if (time.isValid()) {
            Time = time;
            return true;
        }
    }
    return false;
}

} // namespace QvPortable
