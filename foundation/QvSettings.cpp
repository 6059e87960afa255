#include "foundation/QvSettings.h"

#include "foundation/Clock.h"

#include <QLocale>

namespace {

TQvGlobals StartGlobals()
{
    TQvGlobals g;
    g.YearRange = QStringLiteral("%1-%2 ").arg(AboutFirstYear).arg(Clock::currentDateTime().date().year());
    g.DateTimePatterns = {QStringLiteral("yyyy-mm-dd"), QStringLiteral("hh:nn:ss"), QStringLiteral("hh:nn"),
                          QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm")};
    return g;
}

// The letters of a Qt date or time format, without its quoted literal text.
QString FormatLetters(const QString& Format)
{
    QString letters;
    bool quoted = false;
    for (QChar c : Format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c.isLetter())
            letters += c;
    }
    return letters;
}

} // namespace

TQvGlobals& QvGlobals()
{
    static TQvGlobals globals = StartGlobals();
    return globals;
}

void ResetQvGlobals()
{
    QvGlobals() = StartGlobals();
}

void InitDateTimePatterns()
{
    const QLocale locale;
    // Qt marks the 12-hour clock by its AM/PM designator ("a", "A", "ap", "AP").
    const bool hour24 =
        !FormatLetters(locale.timeFormat(QLocale::ShortFormat)).contains(QLatin1Char('a'), Qt::CaseInsensitive);
    const QString date = FormatLetters(locale.dateFormat(QLocale::ShortFormat));
    const qsizetype d = date.indexOf(QLatin1Char('d'));
    const qsizetype m = date.indexOf(QLatin1Char('M'));
    const qsizetype y = date.indexOf(QLatin1Char('y'));
    int order = 2;
    if (d >= 0 && m >= 0 && y >= 0 && !(y < d && y < m))
        order = m < d ? 0 : 1;
    InitDateTimePatterns(hour24, order);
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
    switch (DateOrder) {
    case 0:
        p[dtpPickerDate] = QStringLiteral("MM/dd/yyyy");
        break;
    case 1:
        p[dtpPickerDate] = QStringLiteral("dd.MM.yyyy");
        break;
    default:
        p[dtpPickerDate] = QStringLiteral("yyyy-MM-dd");
        break;
    }
    p[dtpDate] = p[dtpPickerDate];
}
