/*
 * Holds the one process-wide settings record and its start values. The record is built on the
 * first call of QvGlobals, and InitDateTimePatterns then overwrites only its five patterns, taking
 * clock style and date order from the user's locale.
 */
#include "foundation/QvSettings.h"

#include "foundation/Clock.h"
#include "foundation/LocaleDates.h"

#include <QLocale>

namespace {

TQvGlobals StartGlobals()
{
    TQvGlobals g;
    g.YearRange = QStringLiteral("%1-%2 ").arg(AboutFirstYear).arg(Clock::currentDateTime().date().year());
    // The order must follow TDateTimePatternIndex, because readers index this array by those
    // values.
    g.DateTimePatterns = {QStringLiteral("yyyy-mm-dd"), QStringLiteral("hh:nn:ss"), QStringLiteral("hh:nn"),
                          QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm")};
    return g;
}

} // namespace

TQvGlobals& QvGlobals()
{
    static TQvGlobals globals = StartGlobals();
    return globals;
}

void ResetQvGlobals()
{
    // Assigns into the existing object, so references taken earlier stay valid but see the start
    // values, with the locale's patterns gone until InitDateTimePatterns runs again.
    QvGlobals() = StartGlobals();
}

void InitDateTimePatterns()
{
    const QLocale locale;
    // Qt marks the 12-hour clock by its AM/PM designator ("a", "A", "ap", "AP").
    const bool hour24 =
        !FormatLetters(locale.timeFormat(QLocale::ShortFormat)).contains(QLatin1Char('a'), Qt::CaseInsensitive);
    InitDateTimePatterns(hour24, LocaleDateOrder(locale));
}

void InitDateTimePatterns(bool Hour24, int DateOrder)
{
    std::array<QString, 5>& p = QvGlobals().DateTimePatterns;
    if (Hour24) {
        p[dtpPickerTime] = QStringLiteral("HH:mm");
        p[dtpTime] = QStringLiteral("hh:nn");
        p[dtpTimeSeconds] = QStringLiteral("hh:nn:ss");
    } else {
        p[dtpPickerTime] = QStringLiteral("hh:mm tt");
        p[dtpTime] = QStringLiteral("hh:nn am/pm");
        p[dtpTimeSeconds] = QStringLiteral("hh:nn:ss am/pm");
    }
    p[dtpPickerDate] = DatePatternOfOrder(DateOrder);
    p[dtpDate] = p[dtpPickerDate];
}
