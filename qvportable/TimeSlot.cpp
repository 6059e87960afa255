#include "qvportable/TimeSlot.h"

#include "foundation/LocaleDates.h"

#include <QStringList>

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

QString TimeSlotDatePattern(const QLocale& Locale)
{
    return LocaleDatePattern(Locale);
}

QString TimeSlotDateText(const QDate& Date, const QLocale& Locale)
{
    return LocaleDateText(Date, Locale);
}

QString TimeSlotTimeText(const QTime& Time, const QLocale& Locale)
{
    return Locale.toString(Time, Locale.timeFormat(QLocale::ShortFormat));
}

bool ParseTimeSlotDate(const QString& Text, QDate& Date, const QLocale& Locale)
{
    // A single "d" or "M" reads a day or month with or without its leading zero; "yyyy" takes four digits only.
    QString pattern = TimeSlotDatePattern(Locale);
    pattern = ReplaceFieldRuns(pattern, u'd', 2, QStringLiteral("d"));
    pattern = ReplaceFieldRuns(pattern, u'M', 2, QStringLiteral("M"));
    const QString text = Text.trimmed();
    for (const QDate& date : {Locale.toDate(text, pattern), QDate::fromString(text, Qt::ISODate)}) {
        if (date.isValid()) {
            Date = date;
            return true;
        }
    }
    return false;
}

bool ParseTimeSlotTime(const QString& Text, QTime& Time, const QLocale& Locale)
{
    const QString text = Text.trimmed();
    const QStringList patterns = {Locale.timeFormat(QLocale::ShortFormat), QStringLiteral("H:mm"),
                                  QStringLiteral("H:mm:ss")};
    for (const QString& pattern : patterns) {
        const QTime time = Locale.toTime(text, pattern);
        if (time.isValid()) {
            Time = time;
            return true;
        }
    }
    return false;
}

} // namespace QvPortable
