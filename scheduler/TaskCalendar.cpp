#include "scheduler/TaskCalendar.h"

#include "scheduler/TaskTime.h"
#include "scheduler/WinTaskTriggers.h"

namespace {

using TT = TWinTaskTriggerType;

// How far the search for a start looks ahead: a monthly trigger on 29 February needs up to eight years.
constexpr int SearchDays = 366 * 8 + 2;

TT KindOf(const TTriggerData& T)
{
    return TriggerTypeOfNumber(T.Type);
}

// Bit of a date's weekday in a days-of-week mask (bit 0 Sunday).
int WeekdayBit(const QDate& D)
{
    return D.dayOfWeek() % 7;
}

bool MonthMatches(const TTriggerData& T, const QDate& D)
{
    return (T.MonthsOfYear >> (D.month() - 1)) & 1;
}

// Whether the calendar expressions fire on D: the day rules without intervals and boundaries.
bool CalendarDay(const TTriggerData& T, const QDate& D, const QDate& StartDate)
{
    switch (KindOf(T)) {
    case TT::ttTime:
        return D == StartDate;
    case TT::ttDaily:
        return true;
    case TT::ttWeekly:
        return (T.DaysOfWeek >> WeekdayBit(D)) & 1;
    case TT::ttMonthly: {
        const bool day = (static_cast<quint32>(T.DaysOfMonth) >> (D.day() - 1)) & 1u;
        return MonthMatches(T, D) && (day || (T.RunOnLastDayOfMonth && D.day() == D.daysInMonth()));
    }
    case TT::ttMonthlyDow: {
        const int week = (D.day() - 1) / 7; // 0 to 3 are the first to fourth week; 4 only the last
        const bool inWeek =
            (week < 4 && ((T.WeeksOfMonth >> week) & 1)) || (T.RunOnLastWeekOfMonth && D.day() > D.daysInMonth() - 7);
        return MonthMatches(T, D) && ((T.DaysOfWeek >> WeekdayBit(D)) & 1) && inWeek;
    }
    default:
        return false;
    }
}

// The full day rule: the calendar day, not before the start, and on the days or weeks of the interval.
bool StartDay(const TTriggerData& T, const QDate& D, const QDate& StartDate)
{
    if (!CalendarDay(T, D, StartDate) || D < StartDate)
        return false;
    if (KindOf(T) == TT::ttDaily)
        return StartDate.daysTo(D) % std::max(T.DaysInterval, 1) == 0;
    if (KindOf(T) == TT::ttWeekly) {
        // Weeks count from the Sunday that begins the start's week.
        const QDate weekStart = StartDate.addDays(-WeekdayBit(StartDate));
        return weekStart.daysTo(D) / 7 % std::max(T.WeeksInterval, 1) == 0;
    }
    return true;
}

// The start on day D at the trigger's time of day; invalid on a day whose daylight-saving change skips that
// time, which the system's timers skip as well.
QDateTime At(const QDate& D, const QTime& Time)
{
    const QDateTime t(D, Time);
    return t.isValid() && t.time() == Time ? t : QDateTime();
}

bool WithinEnd(const TTriggerData& T, const QDateTime& Time)
{
    const QDateTime end = IsoToDateTime(T.EndBoundary);
    return IsNoDate(end) || Time <= end;
}

// The first start of T after After.
QDateTime NextOfTrigger(const TTriggerData& T, const QDateTime& After)
{
    const QDateTime start = IsoToDateTime(T.StartBoundary);
    if (IsNoDate(start))
        return QDateTime();
    const qint64 interval = DurationToSeconds(T.RepetitionInterval);
    const qint64 duration = DurationToSeconds(T.RepetitionDuration);
    // A repetition started on an earlier day may still run: look back over its duration.
    const qint64 lookBack = interval > 0 ? (duration > 0 ? duration / 86400 + 1 : SearchDays) : 0;
    const QDate first = std::max(start.date(), After.date().addDays(-std::min<qint64>(lookBack, SearchDays)));
    QDateTime best;
    for (QDate d = first; d <= After.date().addDays(SearchDays); d = d.addDays(1)) {
        if (!StartDay(T, d, start.date()))
            continue;
        const QDateTime base = At(d, start.time());
        if (!base.isValid())
            continue;
        if (!WithinEnd(T, base) || (!best.isNull() && base >= best))
            break;
        // A wall-clock time that a daylight-saving change repeats starts once.
        if (base > After && !(base.date() == After.date() && base.time() == After.time())) {
            best = base;
            break;
        }
        if (interval > 0) {
            // The first repetition after After within the duration (no duration: until the next start).
            const qint64 k = base.secsTo(After) / interval + 1;
            const QDateTime rep = base.addSecs(k * interval);
            if ((duration == 0 || k * interval < duration) && WithinEnd(T, rep) && (best.isNull() || rep < best))
                best = rep;
        }
    }
    return best;
}

} // namespace

bool IsCalendarTrigger(const TTriggerData& Trigger)
{
    switch (KindOf(Trigger)) {
    case TT::ttTime:
    case TT::ttDaily:
    case TT::ttWeekly:
    case TT::ttMonthly:
    case TT::ttMonthlyDow:
        return true;
    default:
        return false;
    }
}

QStringList CalendarExpressions(const TTriggerData& Trigger)
{
    const QDateTime start = IsoToDateTime(Trigger.StartBoundary);
    if (!IsCalendarTrigger(Trigger) || IsNoDate(start))
        return {};
    static const char* const dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const auto bits = [](quint32 Mask, int Count, const std::function<QString(int)>& Text) {
        QStringList parts;
        for (int bit = 0; bit < Count; ++bit)
            if ((Mask >> bit) & 1u)
                parts << Text(bit);
        return parts.join(u',');
    };
    const QString time = start.time().toString(QStringLiteral("HH:mm:ss"));
    const QString weekdays =
        bits(static_cast<quint32>(Trigger.DaysOfWeek), 7, [](int b) { return QString::fromLatin1(dayNames[b]); });
    const QString months = (Trigger.MonthsOfYear & 0xFFF) == 0xFFF
                               ? QStringLiteral("*")
                               : bits(static_cast<quint32>(Trigger.MonthsOfYear), 12,
                                      [](int b) { return QStringLiteral("%1").arg(b + 1, 2, 10, QLatin1Char('0')); });
    QStringList result;
    switch (KindOf(Trigger)) {
    case TT::ttTime:
        result << start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        break;
    case TT::ttDaily:
        result << QStringLiteral("*-*-* ") + time;
        break;
    case TT::ttWeekly:
        if (!weekdays.isEmpty())
            result << weekdays + QStringLiteral(" *-*-* ") + time;
        break;
    case TT::ttMonthly: {
        if (months.isEmpty())
            break;
        const QString days = bits(static_cast<quint32>(Trigger.DaysOfMonth) & 0x7FFFFFFFu, 31,
                                  [](int b) { return QStringLiteral("%1").arg(b + 1, 2, 10, QLatin1Char('0')); });
        if (!days.isEmpty())
            result << QStringLiteral("*-%1-%2 %3").arg(months, days, time);
        if (Trigger.RunOnLastDayOfMonth)
            result << QStringLiteral("*-%1~01 %2").arg(months, time);
        break;
    }
    case TT::ttMonthlyDow: {
        if (months.isEmpty() || weekdays.isEmpty())
            break;
        const QString weeks = bits(static_cast<quint32>(Trigger.WeeksOfMonth) & 15u, 4, [](int b) {
            return QStringLiteral("%1..%2")
                .arg(b * 7 + 1, 2, 10, QLatin1Char('0'))
                .arg(b * 7 + 7, 2, 10, QLatin1Char('0'));
        });
        if (!weeks.isEmpty())
            result << QStringLiteral("%1 *-%2-%3 %4").arg(weekdays, months, weeks, time);
        if (Trigger.RunOnLastWeekOfMonth)
            result << QStringLiteral("%1 *-%2~07/1 %3").arg(weekdays, months, time);
        break;
    }
    default:
        break;
    }
    return result;
}

QDateTime NextRunTime(const TTaskData& Task, const QDateTime& After)
{
    QDateTime best;
    for (const auto& t : Task.Triggers) {
        if (!t->Enabled || !IsCalendarTrigger(*t))
            continue;
        const QDateTime next = NextOfTrigger(*t, After);
        if (next.isValid() && (best.isNull() || next < best))
            best = next;
    }
    return best;
}

bool AcceptsElapse(const TTaskData& Task, const QDateTime& Elapse, TElapseSource Source, const TTriggerData** Trigger,
                   QDateTime* Base)
{
    const auto accept = [&](const TTriggerData& T, const QDateTime& At) {
        if (Trigger)
            *Trigger = &T;
        if (Base)
            *Base = At;
        return true;
    };
    for (const auto& t : Task.Triggers) {
        if (!t->Enabled)
            continue;
        const QDateTime start = IsoToDateTime(t->StartBoundary);
        if (Source == TElapseSource::Startup) {
            const bool startup = KindOf(*t) == TT::ttLogon || KindOf(*t) == TT::ttBoot;
            if (startup && (IsNoDate(start) || start <= Elapse) && WithinEnd(*t, Elapse))
                return accept(*t, Elapse);
            continue;
        }
        if (!IsCalendarTrigger(*t) || IsNoDate(start))
            continue;
        // The calendar time that made the timer elapse: the latest one at or before the elapse (a random
        // delay or a catch-up after a missed start comes later than it).
        for (QDate d = Elapse.date(); d >= Elapse.date().addDays(-SearchDays) && d >= start.date().addDays(-1);
             d = d.addDays(-1)) {
            if (!CalendarDay(*t, d, start.date()))
                continue;
            const QDateTime base = At(d, start.time());
            if (!base.isValid() || base > Elapse)
                continue;
            if (StartDay(*t, d, start.date()) && base >= start && WithinEnd(*t, base))
                return accept(*t, base);
            break;
        }
    }
    return false;
}

bool IsExpired(const TTaskData& Task, const QDateTime& Now)
{
    bool any = false;
    for (const auto& t : Task.Triggers) {
        if (!t->Enabled)
            continue;
        const QDateTime end = IsoToDateTime(t->EndBoundary);
        if (IsNoDate(end) || end >= Now)
            return false;
        any = true;
    }
    return any;
}
