/*
 * Converts a schedule between the plain values the wizard's pages show and the triggers and
 * settings of a task definition. DefaultWizardSchedule supplies a full set of values,
 * LoadWizardSchedule overlays what an existing task holds, and StoreWizardSchedule writes the
 * edited result back. Weekday masks and delays have a different form on each side and pass through
 * paired helpers, which have to stay each other's counterpart. For a new task, NewTaskCommand
 * works out name and arguments and InitWizardTask puts the arguments into the definition. Nothing
 * is remembered between calls; all state lives in the caller's Values, Task and TriggerIndex.
 */
#include "scheduler/TaskWizard.h"

#include "foundation/CommandLine.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"
#include "scheduler/TaskTime.h"

#include <QFileInfo>
#include <algorithm>

namespace {

using TT = TWinTaskTriggerType;

// A stored delay of 0 means "no delay". It then returns the default of 30 seconds, so that ticking
// the box proposes something useful; DelayValueOf(0) would show 0 hours.
TDelayValue CheckedDelay(quint32 Seconds, bool& Used)
{
    Used = Seconds != 0;
    return Used ? DelayValueOf(Seconds) : TDelayValue();
}

} // namespace

// A cycle added to the enumeration counts as able to run unless it is excluded here.
bool CycleCanRunHere(TWizardCycle Cycle)
{
    return Cycle != wcWakeUp;
}

QString MarkCannotRunHere(const QString& Caption)
{
    return Caption + u' ' + Tr("(cannot run on this system)");
}

TWinTaskTriggerType CycleTriggerType(TWizardCycle Cycle, bool ByDays)
{
    switch (Cycle) {
    case wcDaily:
        return TT::ttDaily;
    case wcWeekly:
        return TT::ttWeekly;
    case wcMonthly:
        return ByDays ? TT::ttMonthly : TT::ttMonthlyDow;
    case wcOneTime:
        return TT::ttTime;
    case wcLogon:
        return TT::ttLogon;
    // Leaves the switch for the event kind below, which is also the answer for a value outside the
    // enumeration.
    case wcWakeUp:
        break;
    }
    return TT::ttEvent;
}

TDelayValue DelayValueOf(quint32 Seconds)
{
    // Whole hours come first, so 7200 shows as 2 hours and not as 120 minutes. From twelve hours
    // on the remainder is dropped: 45000 becomes 12 hours.
    if (Seconds % 3600 == 0 || Seconds >= 43200)
        return {duHours, static_cast<int>(std::min<quint32>(Seconds / 3600, 24))};
    // 90 stays 90 seconds, since minutes would lose the half. An odd value between 600 and 1799 is
    // held at 599.
    if (Seconds % 60 != 0 && Seconds < 1800)
        return {duSeconds, static_cast<int>(std::min<quint32>(Seconds, 599))};
    // From 1800 on, leftover seconds are dropped: 1830 becomes 30 minutes.
    return {duMinutes, static_cast<int>(std::min<quint32>(Seconds / 60, 719))};
}

// These limits have to match the caps in DelayValueOf. 719 minutes is one short of twelve hours,
// where hours take over.
int DelayUnitMaximum(TDelayUnit Unit)
{
    return Unit == duHours ? 24 : Unit == duMinutes ? 719 : 599;
}

// The value is clamped before it is multiplied, so a negative entry gives 0 and the largest result
// is 86400. A delay that DelayValueOf shows exactly comes back unchanged (5400, 90 minutes, 5400);
// a shortened one does not (50000, 13 hours, 46800).
quint32 DelaySeconds(const TDelayValue& Delay)
{
    const auto value = static_cast<quint32>(std::clamp(Delay.Value, 0, DelayUnitMaximum(Delay.Unit)));
    return Delay.Unit == duHours ? value * 3600 : Delay.Unit == duMinutes ? value * 60 : value;
}

int MondayFirstDays(int SundayFirst)
{
    // Sunday moves from bit 0 to bit 6 and the other days move down by one: Saturday and Sunday,
    // 65, become 32 + 64 = 96. SundayFirstDays turns 96 back into 65.
    return ((SundayFirst & 127) >> 1) | ((SundayFirst & 1) << 6);
}

int SundayFirstDays(int MondayFirst)
{
    return ((MondayFirst << 1) & 126) | ((MondayFirst >> 6) & 1);
}

QDateTime RoundToMinute(const QDateTime& Value)
{
    const QTime t = Value.time();
    int minutes = t.hour() * 60 + t.minute();
    const int ms = t.second() * 1000 + t.msec();
    // An exact half minute goes up only from an odd minute: 08:29:30 and 08:30:30 both become
    // 08:30.
    if (ms > 30000 || (ms == 30000 && minutes % 2 == 1))
        ++minutes;
    // The minutes are added to midnight instead of being put into a QTime, because 23:59:45 rounds
    // to minute 1440, which is no valid time of day but the start of the next day.
    return QDateTime(Value.date(), QTime(0, 0)).addSecs(qint64(minutes) * 60);
}

QString DefaultWakeQuery()
{
    return QStringLiteral("<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">*[System[Provider[@Name="
                          "'Microsoft-Windows-Kernel-Power'] and (EventID=107 or EventID=507)]]</Select></Query>"
                          "</QueryList>");
}

TWizardSchedule DefaultWizardSchedule(const QDateTime& Start, const QString& User)
{
    TWizardSchedule v;
    v.Start = Start;
    v.Advanced.PowerOnly = true;
    v.Advanced.StopBattery = true;
    v.Advanced.EndDate = Start;
    v.Advanced.MinutesLimit = 4320;
    v.Advanced.MinutesInterval = 60;
    v.Advanced.MinutesDuration = 480;
    v.Query = DefaultWakeQuery();
    v.User = User;
    return v;
}

// Values has to be filled beforehand, normally by DefaultWizardSchedule, because fields that the
// trigger's kind does not use are left alone. When the result is false, Values has already been
// partly overwritten.
bool LoadWizardSchedule(TWinTask& Task, int TriggerIndex, const QDateTime& Now, TWizardSchedule& Values,
                        QString& UnsupportedKind)
{
    Values.Description = Task.Description();
    Values.LoggedOnUser = Task.LogonType() == TLogonType::ltToken;
    if (!Task.UserId().isEmpty())
        Values.User = Task.UserId();
    Values.HighestRunLevel = Task.HighestRunLevel();
    TAdvancedSettings& adv = Values.Advanced;
    const TWinTaskSettings& settings = Task.Settings();
    adv.ReRun = settings.RunIfMissed();
    adv.PowerOnly = settings.DisallowOnBatteries();
    adv.StopBattery = settings.StopOnBatteries();
    adv.WakeUp = settings.WakeToRun();
    adv.NetworkOnly = settings.RunOnlyIfNetwork();
    TWinTaskTrigger* trigger = TriggerIndex >= 0 ? Task.GetTrigger(TriggerIndex) : nullptr;
    if (!trigger) {
        Values.Cycle = wcDaily;
        return true;
    }
    Values.Enabled = trigger->Enabled();
    QDateTime start = trigger->StartTime();
    const bool hasStart = !IsNoDate(start);
    // The current time without its seconds is only a proposal; Activate, set from hasStart,
    // records that the trigger itself had no start.
    if (!hasStart)
        start = QDateTime(Now.date(), QTime(Now.time().hour(), Now.time().minute()));
    Values.Start = start;
    Values.Activate = hasStart;
    const QDateTime end = trigger->EndTime();
    adv.UseEndDate = !IsNoDate(end);
    if (adv.UseEndDate) {
        adv.EndDate = end;
    } else {
        // Proposes the last second of the day 365 days after registration: a task dated 2024-03-05
        // gets 2025-03-05 23:59:59. It is not stored while UseEndDate is off.
        const QDateTime registered = IsNoDate(Task.Date()) ? Now : Task.Date();
        adv.EndDate = QDateTime(registered.date().addDays(366), QTime(0, 0)).addSecs(-1);
    }
    adv.RepeatTask = trigger->Interval() != 0;
    if (adv.RepeatTask) {
        adv.MinutesInterval = static_cast<int>(trigger->Interval() / 60);
        adv.MinutesDuration = static_cast<int>(trigger->Duration() / 60);
    }
    adv.StopEndDuration = trigger->StopAtDurationEnd();
    adv.UseLimit = trigger->ExecutionTimeLimit() != 0;
    if (adv.UseLimit)
        adv.MinutesLimit = static_cast<int>(trigger->ExecutionTimeLimit() / 60);
    switch (trigger->TriggerType()) {
    case TT::ttEvent:
        Values.Cycle = wcWakeUp;
        Values.Query = trigger->Subscription();
        Values.EventDelay = CheckedDelay(trigger->Delay(), Values.UseEventDelay);
        break;
    case TT::ttTime:
        Values.Cycle = wcOneTime;
        Values.RandomDelay = CheckedDelay(trigger->RandomDelay(), Values.UseRandomDelay);
        break;
    case TT::ttDaily:
        Values.Cycle = wcDaily;
        // An interval of 0 or 1 means every day; Days then keeps its earlier value as the proposal
        // for the other choice.
        Values.EveryDay = trigger->DaysInterval() <= 1;
        if (!Values.EveryDay)
            Values.Days = trigger->DaysInterval();
        break;
    case TT::ttWeekly:
        Values.Cycle = wcWeekly;
        Values.Weeks = trigger->WeeksInterval();
        Values.WeekDays = MondayFirstDays(trigger->DaysOfWeek());
        break;
    case TT::ttMonthly:
        Values.Cycle = wcMonthly;
        Values.ByDays = true;
        // Unsigned, so that bit 31, the last day of the month, is an ordinary mask bit and not a
        // sign; StoreWizardSchedule casts it back.
        Values.MonthDays = static_cast<quint32>(trigger->DaysOfMonth());
        Values.Months = trigger->MonthsOfYear();
        break;
    case TT::ttMonthlyDow:
        Values.Cycle = wcMonthly;
        Values.ByDays = false;
        Values.MonthWeeks = trigger->WeeksOfMonth();
        Values.MonthWeekDays = MondayFirstDays(trigger->DaysOfWeek());
        Values.Months = trigger->MonthsOfYear();
        break;
    case TT::ttLogon:
        // A log-on trigger that names no user is refused like an unknown kind.
        if (trigger->LogonUserId().isEmpty()) {
            UnsupportedKind = trigger->TriggerTypeAsString();
            return false;
        }
        Values.Cycle = wcLogon;
        Values.EventDelay = CheckedDelay(trigger->Delay(), Values.UseEventDelay);
        Values.LogonUser = trigger->LogonUserId();
        break;
    default:
        UnsupportedKind = trigger->TriggerTypeAsString();
        return false;
    }
    return true;
}

bool StoreWizardSchedule(const TWizardSchedule& Values, TWinTask& Task, int& TriggerIndex)
{
    const TT kind = CycleTriggerType(Values.Cycle, Values.ByDays);
    TWinTaskTrigger* trigger = TriggerIndex >= 0 ? Task.GetTrigger(TriggerIndex) : nullptr;
    // A trigger's kind is not changed in place. The removal comes before every other write, so
    // that a failure leaves the definition as it was.
    if (trigger && trigger->TriggerType() != kind) {
        if (!Task.DeleteTrigger(TriggerIndex))
            return false;
        trigger = nullptr;
    }
    if (!trigger) {
        trigger = Task.NewTrigger(kind);
        // The new trigger is the last one, so the index can change: replacing trigger 0 of three
        // gives 2.
        TriggerIndex = Task.TriggerCount() - 1;
    }
    Task.SetDescription(Values.Description);
    // Password logon is set only when leaving token logon; a task with some other logon type keeps
    // it.
    if (Values.LoggedOnUser)
        Task.SetLogonType(TLogonType::ltToken);
    else if (Task.LogonType() == TLogonType::ltToken)
        Task.SetLogonType(TLogonType::ltPassword);
    Task.SetHighestRunLevel(Values.HighestRunLevel);
    const TAdvancedSettings& adv = Values.Advanced;
    TWinTaskSettings& settings = Task.Settings();
    settings.SetRunIfMissed(adv.ReRun);
    settings.SetDisallowOnBatteries(adv.PowerOnly);
    settings.SetStopOnBatteries(adv.StopBattery);
    settings.SetWakeToRun(adv.WakeUp);
    settings.SetRunOnlyIfNetwork(adv.NetworkOnly);

    const QDateTime start = RoundToMinute(Values.Start);
    trigger->SetEnabled(Values.Enabled);
    // An end that is not after the rounded start is moved to one minute after it: start 08:30 with
    // end 08:00 is stored with end 08:31.
    if (!adv.UseEndDate)
        trigger->SetEndTime(QDateTime());
    else
        trigger->SetEndTime(start < adv.EndDate ? adv.EndDate : start.addSecs(60));
    trigger->SetStopAtDurationEnd(adv.StopEndDuration);
    // Negative minutes become 0 before the cast, which would otherwise turn them into a huge
    // unsigned number. 480 minutes are stored as 28800 seconds.
    trigger->SetDuration(adv.RepeatTask ? static_cast<quint32>(std::max(adv.MinutesDuration, 0)) * 60 : 0);
    trigger->SetInterval(adv.RepeatTask ? static_cast<quint32>(std::max(adv.MinutesInterval, 0)) * 60 : 0);
    trigger->SetExecutionTimeLimit(adv.UseLimit ? static_cast<quint32>(std::max(adv.MinutesLimit, 0)) * 60 : 0);
    switch (kind) {
    case TT::ttTime:
        trigger->SetRandomDelay(Values.UseRandomDelay ? DelaySeconds(Values.RandomDelay) : 0);
        break;
    case TT::ttDaily:
        trigger->SetDaysInterval(Values.EveryDay ? 1 : Values.Days);
        break;
    case TT::ttWeekly:
        trigger->SetWeeksInterval(Values.Weeks);
        // With no weekday ticked the trigger gets Monday, which is 2 in the scheduler's
        // Sunday-first mask.
        trigger->SetDaysOfWeek((Values.WeekDays & 127) ? SundayFirstDays(Values.WeekDays) : 2);
        break;
    case TT::ttMonthly:
        // An empty mask falls back to bit 0, the first day of the month.
        trigger->SetDaysOfMonth(Values.MonthDays ? static_cast<qint32>(Values.MonthDays) : 1);
        trigger->SetMonthsOfYear(Values.Months);
        break;
    case TT::ttMonthlyDow:
        trigger->SetWeeksOfMonth((Values.MonthWeeks & 31) ? Values.MonthWeeks : 1);
        trigger->SetDaysOfWeek((Values.MonthWeekDays & 127) ? SundayFirstDays(Values.MonthWeekDays) : 2);
        trigger->SetMonthsOfYear(Values.Months);
        break;
    case TT::ttEvent:
        trigger->SetSubscription(Values.Query);
        break;
    case TT::ttLogon:
        trigger->SetLogonUserId(Values.LogonUser);
        break;
    default:
        break;
    }
    // Only these two kinds may go without a start, so Activate is ignored for the others. Their
    // delay is written as 0 when unticked, which clears an earlier one.
    if (kind == TT::ttEvent || kind == TT::ttLogon) {
        trigger->SetStartTime(Values.Activate ? start : QDateTime());
        trigger->SetDelay(Values.UseEventDelay ? DelaySeconds(Values.EventDelay) : 0);
    } else {
        trigger->SetStartTime(start);
    }
    return true;
}

bool IsLogonError(quint32 Code)
{
    // The system's logon errors lie together, from a wrong password to an account name that maps to no user; a
    // refused parameter (an account name or a schedule's values the scheduler cannot take) is answered the same
    // way. A result code carries the system error in its low word.
    constexpr quint32 FirstLogonError = WinError::LogonFailure; // 1326
    constexpr quint32 LastLogonError = 1332;                    // no mapping between account name and user
    // The high word is not looked at, so a bare 1326 and 0x8007052E get the same answer.
    const quint32 error = Code & 0xFFFF;
    return (error >= FirstLogonError && error <= LastLogonError) || error == WinError::InvalidParameter;
}

TNewTaskCommand NewTaskCommand(TQvAction Action, const QString& Path, const QString& Task, const QString& Options)
{
    TNewTaskCommand command;
    switch (Action) {
    case TQvAction::paSchedule:
        command.Name = QStringLiteral("Schedule-") + Task;
        command.Arguments = QuoteIfContains(Task, QStringLiteral(" ,")) + u' ' + Options;
        break;
    case TQvAction::paStarter:
        command.Name = QStringLiteral("Starter-") + Task;
        command.Arguments = Options;
        break;
    case TQvAction::paQvMail:
        command.Name = QStringLiteral("QvMail-") + Task;
        command.Arguments = Options;
        break;
    default: {
        const QStringList entries = TaskFileEntries(Task);
        QStringList files;
        // Without entries, mid(0, 1) is an empty list, and the arguments are then the options
        // alone.
        for (const QString& e : (Action == TQvAction::paBackup ? entries : entries.mid(0, 1)))
            files << JoinCommandLine({MakeAbsolutePath(Path, e)});
        command.Name = QvActionWord(Action) + u'-' +
                       (entries.isEmpty() ? QString() : QFileInfo(entries.first()).completeBaseName());
        command.Arguments = files.join(u' ') + u' ' + Options;
        break;
    }
    }
    // Empty options leave a trailing blank and an empty file list a leading one.
    command.Arguments = command.Arguments.trimmed();
    return command;
}

bool AsksTaskName(TQvAction Action)
{
    return Action != TQvAction::paStarter && Action != TQvAction::paSchedule;
}

bool IsValidTaskName(const QString& Name)
{
    return !Name.isEmpty() && IsValidFileName(Name);
}

QString WizardProgramName(TQvAction Action)
{
    switch (Action) {
    case TQvAction::paStarter:
        return QStringLiteral("QvStarter");
    case TQvAction::paSchedule:
        return QStringLiteral("QvPlaner");
    case TQvAction::paQvMail:
        return QStringLiteral("QvMail");
    default:
        return QStringLiteral("Quorvane");
    }
}

// Expects a fresh definition, since the action is created and not looked up. Arguments has to be
// quoted already, as NewTaskCommand returns it; only the program is quoted here. The date set here
// is the one from which LoadWizardSchedule later proposes an end.
void InitWizardTask(TWinTask& Task, const QString& Program, const QString& Arguments, const QDateTime& Now)
{
    Task.SetDescription(Tr("This task was created by Quorvane"));
    Task.SetAuthor(GetCurrentUserName());
    Task.SetUserId(GetAccountName());
    Task.SetDate(Now);
    TWinTaskAction* action = Task.NewAction(TWinTaskActionType::taExec);
    action->SetPath(QuoteIfContains(Program, QStringLiteral(" ")));
    action->SetArguments(Arguments);
}

bool ReadTaskDefinitionFile(const QString& FileName, TWinTask& Task)
{
    QByteArray bytes;
    // The definition is parsed only after a successful read, so an unreadable file leaves Task
    // untouched.
    return ReadRegularFile(FileName, bytes) == WinError::Success && Task.SetXmlText(QString::fromUtf8(bytes));
}

int WizardTriggerIndex(const TWinTask& Task, int Requested)
{
    // The count is tested first because std::clamp is undefined when its upper bound, here -1,
    // lies below the lower one. With three triggers, a request for 7 gives 2 and one for -1 gives
    // 0.
    return Task.TriggerCount() > 0 ? std::clamp(Requested, 0, Task.TriggerCount() - 1) : -1;
}
