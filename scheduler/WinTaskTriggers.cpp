/*
 * Wraps one shared trigger record so that it can be read, edited and described in one line of
 * translated text. The kind is worked out once, from the record's type number, and accessors of
 * kind-specific fields test it through Is before touching the record. Dates and lengths of time
 * stay as texts in the record and are converted on each call; the item itself keeps just the kind
 * and the zone flag. TriggerString draws on the same getters and on the free functions here that
 * turn bit masks and seconds into words.
 */
#include "scheduler/WinTaskTriggers.h"

#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/Translate.h"
#include "scheduler/TaskTime.h"

#include <QLocale>

using TT = TWinTaskTriggerType;

TWinTaskTriggerType TriggerTypeOfNumber(int Number)
{
    // The cast relies on the enumerators 0 to 9 having the values of the stored numbers. 10 has no
    // enumerator, so it ends as ttCustom, as do 12 and -1.
    if (Number >= 0 && Number <= 9)
        return static_cast<TT>(Number);
    return Number == 11 ? TT::ttSessionStateChange : TT::ttCustom;
}

QString TriggerTypeText(TWinTaskTriggerType Type)
{
    // There is no default label, so a compiler can warn when a new enumerator is not handled here;
    // ttCustom leaves the switch for the fallback text.
    switch (Type) {
    case TT::ttEvent:
        return Tr("On an event");
    case TT::ttTime:
        return Tr("One time");
    case TT::ttDaily:
        return Tr("Daily");
    case TT::ttWeekly:
        return Tr("Weekly");
    case TT::ttMonthly:
    case TT::ttMonthlyDow:
        return Tr("Monthly");
    case TT::ttIdle:
        return Tr("On idle");
    case TT::ttRegistration:
        return Tr("On task creation/modification");
    case TT::ttBoot:
        return Tr("At startup");
    case TT::ttLogon:
        return Tr("At log in");
    case TT::ttSessionStateChange:
        return Tr("On session state change");
    case TT::ttCustom:
        break;
    }
    return Tr("Custom trigger");
}

// Trigger must not be null, since its type is read at once. The kind is taken from FTrigger, not
// from the moved-from parameter, and so needs FTrigger to stay declared before FTriggerType. A
// later change of the record's Type is not noticed by this item.
TWinTaskTrigger::TWinTaskTrigger(std::shared_ptr<TTriggerData> Trigger)
    : FTrigger(std::move(Trigger)), FTriggerType(TriggerTypeOfNumber(FTrigger->Type))
{
    // Only the zone flag is wanted from this call; the date is parsed again by StartTime when it
    // is asked for.
    ParseIsoDateTime(FTrigger->StartBoundary, FTimeZone);
}

bool TWinTaskTrigger::Is(std::initializer_list<TWinTaskTriggerType> Kinds) const
{
    for (TT k : Kinds)
        if (k == FTriggerType)
            return true;
    return false;
}

void TWinTaskTrigger::SetToDefault(const QString& UserId)
{
    SetStartTime(Clock::currentDateTime());
    SetLogonUserId(UserId);
}

QDateTime TWinTaskTrigger::StartTime() const
{
    return IsoToDateTime(FTrigger->StartBoundary);
}

void TWinTaskTrigger::SetStartTime(const QDateTime& Value)
{
    // The zone flag counts at the moment of writing. SetUseTimeZone does not rewrite a stored
    // boundary, so set the flag first and the start and end times after it.
    FTrigger->StartBoundary = DateTimeToIso(FTimeZone, Value);
}

QDateTime TWinTaskTrigger::EndTime() const
{
    return IsoToDateTime(FTrigger->EndBoundary);
}

void TWinTaskTrigger::SetEndTime(const QDateTime& Value)
{
    FTrigger->EndBoundary = DateTimeToIso(FTimeZone, Value);
}

quint32 TWinTaskTrigger::ExecutionTimeLimit() const
{
    return DurationToSeconds(FTrigger->ExecutionTimeLimit);
}

void TWinTaskTrigger::SetExecutionTimeLimit(quint32 Value)
{
    FTrigger->ExecutionTimeLimit = SecondsToDuration(Value);
}

quint32 TWinTaskTrigger::Interval() const
{
    return DurationToSeconds(FTrigger->RepetitionInterval);
}

void TWinTaskTrigger::SetInterval(quint32 Value)
{
    FTrigger->RepetitionInterval = SecondsToDuration(Value);
}

quint32 TWinTaskTrigger::Duration() const
{
    return DurationToSeconds(FTrigger->RepetitionDuration);
}

void TWinTaskTrigger::SetDuration(quint32 Value)
{
    FTrigger->RepetitionDuration = SecondsToDuration(Value);
}

int TWinTaskTrigger::DaysInterval() const
{
    return Is({TT::ttDaily}) ? FTrigger->DaysInterval : 0;
}

void TWinTaskTrigger::SetDaysInterval(int Value)
{
    // A value out of range is ignored without notice and the old interval stays, as in the other
    // range-checked setters here.
    if (Is({TT::ttDaily}) && Value > 0 && Value <= 32767)
        FTrigger->DaysInterval = Value;
}

int TWinTaskTrigger::DaysOfWeek() const
{
    return Is({TT::ttWeekly, TT::ttMonthlyDow}) ? FTrigger->DaysOfWeek : 0;
}

void TWinTaskTrigger::SetDaysOfWeek(int Value)
{
    // Seven day bits give 1 to 127, with Sunday as bit 0: Monday and Friday are 2 + 32 = 34. An
    // empty choice (0) is refused, so the previous days stay.
    if (Is({TT::ttWeekly, TT::ttMonthlyDow}) && Value >= 1 && Value <= 127)
        FTrigger->DaysOfWeek = Value;
}

int TWinTaskTrigger::WeeksInterval() const
{
    return Is({TT::ttWeekly}) ? FTrigger->WeeksInterval : 0;
}

void TWinTaskTrigger::SetWeeksInterval(int Value)
{
    if (Is({TT::ttWeekly}) && Value > 0)
        FTrigger->WeeksInterval = Value;
}

// Bit 31 of the mask is the last day of the month: it is read from and written to the last-day flag, so that
// a "Last" chosen with the days keeps both the days and the last day.
qint32 TWinTaskTrigger::DaysOfMonth() const
{
    if (!Is({TT::ttMonthly}))
        return 0;
    // Bit 31 of the stored mask is dropped so that the flag alone decides about the last day. The
    // 1st and the 15th with the flag set read as 0x80004001.
    const quint32 mask = static_cast<quint32>(FTrigger->DaysOfMonth) & 0x7FFFFFFFu;
    return static_cast<qint32>(mask | (FTrigger->RunOnLastDayOfMonth ? 0x80000000u : 0u));
}

void TWinTaskTrigger::SetDaysOfMonth(qint32 Value)
{
    // 0 would leave no day at all, so it changes neither the days nor the flag.
    if (!Is({TT::ttMonthly}) || Value == 0)
        return;
    FTrigger->DaysOfMonth = static_cast<qint32>(static_cast<quint32>(Value) & 0x7FFFFFFFu);
    // A negative number is one with bit 31 set. 0x80000000 alone stores an empty day mask and sets
    // the flag: the last day only.
    FTrigger->RunOnLastDayOfMonth = Value < 0;
}

bool TWinTaskTrigger::RunOnLastDayOfMonth() const
{
    return Is({TT::ttMonthly}) && FTrigger->RunOnLastDayOfMonth;
}

void TWinTaskTrigger::SetRunOnLastDayOfMonth(bool Value)
{
    if (Is({TT::ttMonthly}))
        FTrigger->RunOnLastDayOfMonth = Value;
}

int TWinTaskTrigger::WeeksOfMonth() const
{
    if (!Is({TT::ttMonthlyDow}))
        return 0;
    // Bits 0 to 3 are the first to the fourth week and come from the mask, bit 4 from the flag: a
    // stored 1 with the flag set reads as 17.
    return (FTrigger->WeeksOfMonth & 15) | (FTrigger->RunOnLastWeekOfMonth ? 16 : 0);
}

void TWinTaskTrigger::SetWeeksOfMonth(int Value)
{
    if (!Is({TT::ttMonthlyDow}) || Value < 1 || Value > 31)
        return;
    // The five bits are split again: 18 stores 2 (second week) and sets the last-week flag, while
    // 2 clears that flag.
    FTrigger->WeeksOfMonth = Value & 15;
    FTrigger->RunOnLastWeekOfMonth = (Value & 16) != 0;
}

bool TWinTaskTrigger::RunOnLastWeekOfMonth() const
{
    return Is({TT::ttMonthlyDow}) && FTrigger->RunOnLastWeekOfMonth;
}

void TWinTaskTrigger::SetRunOnLastWeekOfMonth(bool Value)
{
    if (Is({TT::ttMonthlyDow}))
        FTrigger->RunOnLastWeekOfMonth = Value;
}

int TWinTaskTrigger::MonthsOfYear() const
{
    return Is({TT::ttMonthly, TT::ttMonthlyDow}) ? FTrigger->MonthsOfYear : 0;
}

void TWinTaskTrigger::SetMonthsOfYear(int Value)
{
    // Twelve month bits, January as bit 0: June and December are 32 + 2048 = 2080.
    if (Is({TT::ttMonthly, TT::ttMonthlyDow}) && Value >= 1 && Value <= 4095)
        FTrigger->MonthsOfYear = Value;
}

quint32 TWinTaskTrigger::RandomDelay() const
{
    // These kinds start by the calendar. None of them is in the list that Delay accepts, so a
    // trigger has at most one of the two delays.
    return Is({TT::ttTime, TT::ttDaily, TT::ttWeekly, TT::ttMonthly, TT::ttMonthlyDow})
               ? DurationToSeconds(FTrigger->RandomDelay)
               : 0;
}

void TWinTaskTrigger::SetRandomDelay(quint32 Value)
{
    if (Is({TT::ttTime, TT::ttDaily, TT::ttWeekly, TT::ttMonthly, TT::ttMonthlyDow}))
        FTrigger->RandomDelay = SecondsToDuration(Value);
}

quint32 TWinTaskTrigger::Delay() const
{
    return Is({TT::ttEvent, TT::ttBoot, TT::ttLogon}) ? DurationToSeconds(FTrigger->Delay) : 0;
}

void TWinTaskTrigger::SetDelay(quint32 Value)
{
    if (Is({TT::ttEvent, TT::ttBoot, TT::ttLogon}))
        FTrigger->Delay = SecondsToDuration(Value);
}

QString TWinTaskTrigger::LogonUserId() const
{
    return Is({TT::ttLogon}) ? FTrigger->UserId : QString();
}

void TWinTaskTrigger::SetLogonUserId(const QString& Value)
{
    if (Is({TT::ttLogon}))
        FTrigger->UserId = Value;
}

QString TWinTaskTrigger::Subscription() const
{
    return Is({TT::ttEvent}) ? FTrigger->Subscription : QString();
}

void TWinTaskTrigger::SetSubscription(const QString& Value)
{
    if (Is({TT::ttEvent}))
        FTrigger->Subscription = Value;
}

namespace {

// Joins the texts of the set bits, lowest bit first; bits from Count upwards are ignored and an
// empty mask gives an empty text. Count must not exceed 32, the width of the mask. Mask 5 yields
// Text(0) and Text(2).
QString JoinBits(int Count, quint32 Mask, const std::function<QString(int)>& Text)
{
    QStringList parts;
    for (int bit = 0; bit < Count; ++bit)
        if ((Mask >> bit) & 1u)
            parts << Text(bit);
    return parts.join(QStringLiteral(", "));
}

// A length of time by its largest unit, for the repetition within a description ("30 minutes", "1 day").
QString QuantityText(quint32 Seconds)
{
    // The division drops what is left below the chosen unit: 5400 seconds read "1 hour".
    if (Seconds >= 86400)
        return FormatPlural(Tr("%u day"), Tr("%u days"), Seconds / 86400);
    if (Seconds >= 3600)
        return FormatPlural(Tr("%u hour"), Tr("%u hours"), Seconds / 3600);
    if (Seconds >= 60)
        return FormatPlural(Tr("%u minute"), Tr("%u minutes"), Seconds / 60);
    return FormatPlural(Tr("%u second"), Tr("%u seconds"), Seconds);
}

} // namespace

QString TimeText(const QTime& Time)
{
    return Time.toString(QStringLiteral("HH:mm"));
}

QString DaysOfWeekText(int Mask)
{
    // Bit 0 is Sunday; the locale numbers Monday 1 to Sunday 7.
    const QLocale locale;
    return JoinBits(7, static_cast<quint32>(Mask), [&](int bit) { return locale.dayName(bit == 0 ? 7 : bit); });
}

QString WeeksOfMonthText(int Mask)
{
    // The table holds the untranslated names and each call translates them, so no language is
    // fixed at first use. Its five entries must match the bit count passed below.
    static const char* const names[] = {QV_TR_NOOP("First"), QV_TR_NOOP("Second"), QV_TR_NOOP("Third"),
                                        QV_TR_NOOP("Fourth"), QV_TR_NOOP("Last")};
    return JoinBits(5, static_cast<quint32>(Mask), [](int bit) { return Tr(names[bit]); });
}

QString DaysOfMonthText(qint32 Mask)
{
    // The cast keeps bit 31 usable as the "Last" entry of a negative mask: 0x80000001 gives "1,
    // Last".
    return JoinBits(32, static_cast<quint32>(Mask),
                    [](int bit) { return bit == 31 ? Tr("Last") : QString::number(bit + 1); });
}

QString MonthsText(int Mask)
{
    const QLocale locale;
    // The locale counts months from 1, the mask from bit 0.
    return JoinBits(12, static_cast<quint32>(Mask), [&](int bit) { return locale.monthName(bit + 1); });
}

QString FormatPlural(const QString& Singular, const QString& Plural, quint32 N)
{
    // 0 takes the plural. N is passed with the singular too, although texts such as "every day"
    // have no place for it.
    return SafeFormat(N == 1 ? Singular : Plural, N);
}

QString RepetitionText(quint32 Seconds)
{
    if (Seconds >= 86400)
        return FormatPlural(Tr("every day"), Tr("every %u days"), Seconds / 86400);
    // From here on Seconds is below one day. 1800 gives 0 hours, then 1800 % 3600 / 60 = 30, hence
    // "every 30 minutes"; 90 gives "every minute", the remainder being dropped.
    if (Seconds / 3600 > 0)
        return FormatPlural(Tr("every hour"), Tr("every %u hours"), Seconds / 3600);
    if (Seconds % 3600 / 60 > 0)
        return FormatPlural(Tr("every minute"), Tr("every %u minutes"), Seconds % 3600 / 60);
    return FormatPlural(Tr("every second"), Tr("every %u seconds"), Seconds % 60);
}

QString TWinTaskTrigger::TriggerString() const
{
    const QDateTime start = StartTime();
    const bool hasStart = !IsNoDate(start);
    // A trigger without a start shows no date rather than the zero date.
    const QString d = hasStart ? LocaleDateText(start.date()) : QString();
    // Without a start the time reads 00:00, while the date text stays empty.
    const QString t = TimeText(hasStart ? start.time() : QTime(0, 0));
    const QString startingAt = hasStart ? SafeFormat(Tr(", starting at %0:s on %1:s"), t, d) : QString();
    switch (FTriggerType) {
    case TT::ttEvent:
        return Tr("On an event") + startingAt;
    case TT::ttTime:
        return SafeFormat(Tr("At %0:s on %1:s"), t, d);
    case TT::ttDaily: {
        if (DaysInterval() < 2)
            return SafeFormat(Tr("At %s every day"), t);
        QString text = SafeFormat(Tr("At %0:s every %1:u days"), t, DaysInterval());
        if (!FTrigger->RepetitionInterval.isEmpty()) {
            // A duration of 0 reads "indefinitely"; an interval of 1800 with a duration of 86400
            // reads "30 minutes" and "1 day".
            const quint32 duration = Duration();
            text += SafeFormat(Tr(" - After triggered, repeat every %0:s for a duration of %1:s"),
                               QuantityText(Interval()), duration == 0 ? Tr("indefinitely") : QuantityText(duration));
        }
        return text;
    }
    case TT::ttWeekly:
        // An interval of 0 or 1 counts as every week; the number of weeks is named from 2 on.
        if (WeeksInterval() < 2)
            return SafeFormat(Tr("At %0:s every %1:s of every week, starting %2:s"), t, DaysOfWeekText(DaysOfWeek()),
                              d);
        return SafeFormat(Tr("At %0:s every %1:s of every %2:u weeks, starting %3:s"), t, DaysOfWeekText(DaysOfWeek()),
                          WeeksInterval(), d);
    case TT::ttMonthly:
        return SafeFormat(Tr("At %0:s on %1:s of %2:s, starting %3:s"), t, DaysOfMonthText(DaysOfMonth()),
                          MonthsText(MonthsOfYear()), d);
    case TT::ttMonthlyDow:
        return SafeFormat(Tr("Runs on the %0:s %1:s, each %2:s starting %3:s"), WeeksOfMonthText(WeeksOfMonth()),
                          DaysOfWeekText(DaysOfWeek()), MonthsText(MonthsOfYear()), d);
    case TT::ttIdle:
        return Tr("When computer is idle");
    case TT::ttRegistration:
        return Tr("When task is created or modified");
    case TT::ttBoot:
        return Tr("At system startup") + startingAt;
    case TT::ttLogon: {
        const QString user = LogonUserId();
        // An empty user id stands for a log-on by anyone.
        return (user.isEmpty() ? Tr("At log in of any user") : SafeFormat(Tr("At log in of %s"), user)) + startingAt;
    }
    case TT::ttSessionStateChange:
    case TT::ttCustom:
        break;
    }
    return Tr("Unknown");
}
