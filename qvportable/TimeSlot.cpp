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
        return local.date() >= Today.addDays(-qint64(Period.Days));
    case tmPrevDays:
        return local.date() < Today.addDays(-qint64(Period.Days));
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

namespace {

// Text with the no-break spaces that some locales put before "AM" or between a date's fields as plain blanks, so
// that a text typed or written with either reads.
QString PlainBlanks(QString Text)
{
    Text.replace(QChar(0x00A0), u' ');
    Text.replace(QChar(0x202F), u' ');
    return Text;
}

// Locale's short date as a pattern that reads a four-digit year only and days and months with or without their
// leading zeros (a single "d" or "M" reads both).
QString LongYearPattern(const QLocale& Locale)
{
    QString pattern = ReplaceFieldRuns(Locale.dateFormat(QLocale::ShortFormat), u'y', 0, QStringLiteral("yyyy"));
    pattern = ReplaceFieldRuns(pattern, u'd', 2, QStringLiteral("d"));
    return PlainBlanks(ReplaceFieldRuns(pattern, u'M', 2, QStringLiteral("M")));
}

// Locale's time format of Format without its time zone, which no stored time holds.
QString TimePatternWithoutZone(const QLocale& Locale, QLocale::FormatType Format)
{
    return PlainBlanks(ReplaceFieldRuns(Locale.timeFormat(Format), u't', 0, QString()).trimmed());
}

} // namespace

bool ParseTimeSlotDate(const QString& Text, QDate& Date, const QLocale& Locale)
{
    const QString text = PlainBlanks(Text.trimmed());
    const QLocale c = QLocale::c();
    // Where a text reads in two forms ("01/02/2024"), the reader's own locale decides, then the month-first form
    // that a US locale writes.
    const std::pair<QLocale, QString> forms[] = {{c, QStringLiteral("yyyy-MM-dd")}, {Locale, LongYearPattern(Locale)},
                                                 {c, QStringLiteral("M/d/yyyy")},   {c, QStringLiteral("d/M/yyyy")},
                                                 {c, QStringLiteral("d.M.yyyy")},   {c, QStringLiteral("d-M-yyyy")},
                                                 {c, QStringLiteral("yyyy/M/d")},   {c, LongYearPattern(c)}};
    for (const auto& [locale, pattern] : forms) {
        const QDate date = locale.toDate(text, pattern);
        if (date.isValid()) {
            Date = date;
            return true;
        }
    }
    return false;
}

bool ParseTimeSlotTime(const QString& Text, QTime& Time, const QLocale& Locale)
{
    const QString text = PlainBlanks(Text.trimmed());
    const QLocale c = QLocale::c();
    const std::pair<QLocale, QString> forms[] = {{c, QStringLiteral("H:mm")},
                                                 {c, QStringLiteral("H:mm:ss")},
                                                 {c, QStringLiteral("h:mm AP")},
                                                 {c, QStringLiteral("h:mm:ss AP")},
                                                 {Locale, TimePatternWithoutZone(Locale, QLocale::ShortFormat)},
                                                 {Locale, TimePatternWithoutZone(Locale, QLocale::LongFormat)}};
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
