#pragma once

// The values of the scheduled-task wizard's schedule and user pages, and their way to and from a task
// definition, without widgets: the wizard's window (scheduler/gui/TaskScheduleDialog.h) shows a
// TWizardSchedule and reads it back; LoadWizardSchedule fills one from a task's trigger and StoreWizardSchedule
// writes it into the definition before the task is registered.
//
// One trigger of six kinds is edited. Of them, "On waking up the computer" cannot start a task on this system
// (no event log to watch); the wizard marks it and refuses to register it. "As any user with password" and
// "Run with highest privileges" cannot run here either.

#include "scheduler/AdvancedSettings.h"
#include "scheduler/WinTask.h"

#include <QDateTime>
#include <QString>

enum TWizardCycle { wcDaily, wcWeekly, wcMonthly, wcOneTime, wcLogon, wcWakeUp };

// Whether a trigger of the cycle can start a task on this system.
bool CycleCanRunHere(TWizardCycle Cycle);
// Caption with the mark of a choice that this system cannot carry out, as the wizard's dialogs show it.
QString MarkCannotRunHere(const QString& Caption);
// The trigger kind written for a cycle (ByDays: "Days:" rather than "On:" of the monthly page).
TWinTaskTriggerType CycleTriggerType(TWizardCycle Cycle, bool ByDays);

// A delay as the wizard's value and unit controls show it.
enum TDelayUnit { duHours, duMinutes, duSeconds };
struct TDelayValue
{
    TDelayUnit Unit = duSeconds;
    int Value = 30;
};
// The unit that shows Seconds: hours for a multiple of 3600 or from 43200 on (at most 24), seconds for what is
// no whole minute below 1800 (at most 599), else minutes (at most 719).
TDelayValue DelayValueOf(quint32 Seconds);
int DelayUnitMaximum(TDelayUnit Unit);
quint32 DelaySeconds(const TDelayValue& Delay);

// Days of the week as the wizard lists them, Monday first (bit 0 Monday .. bit 6 Sunday), and as the
// scheduler keeps them (bit 0 Sunday .. bit 6 Saturday).
int MondayFirstDays(int SundayFirst);
int SundayFirstDays(int MondayFirst);

// Value on the whole minute, rounded (half a minute to the even minute).
QDateTime RoundToMinute(const QDateTime& Value);

struct TWizardSchedule
{
    TWizardCycle Cycle = wcDaily;
    bool Enabled = true;
    // The date and time of every page; Activate: log-on and wake-up triggers have a start.
    QDateTime Start;
    bool Activate = true;
    // Daily: every day, else every Days days.
    bool EveryDay = true;
    int Days = 2;
    // Weekly.
    int Weeks = 1;
    int WeekDays = 1; // Monday first
    // Monthly: by days of the month (bit 31 the last day), else on weeks (bit 4 the last) and weekdays.
    bool ByDays = true;
    quint32 MonthDays = 1;
    int MonthWeeks = 1;
    int MonthWeekDays = 1; // Monday first
    int Months = 0xFFF;
    // One time: random delay; log-on and wake-up: delay.
    bool UseRandomDelay = false;
    TDelayValue RandomDelay;
    bool UseEventDelay = false;
    TDelayValue EventDelay;
    QString Query; // the wake-up event query
    QString LogonUser;
    TAdvancedSettings Advanced;
    // User page.
    QString Description;
    bool LoggedOnUser = true;
    QString User;
    bool HighestRunLevel = false;
};

// The event query of waking up the computer that a new wake-up trigger gets.
QString DefaultWakeQuery();

// The values of a new schedule starting at Start (the wizard's defaults); User is the logged-on user. The
// advanced settings start on AC power only, stopping on batteries, with a repetition of every hour for eight
// hours and a limit of three days, each unchecked, so that checking one in the dialog proposes these values.
TWizardSchedule DefaultWizardSchedule(const QDateTime& Start, const QString& User);

// Fills Values from trigger TriggerIndex of Task (-1: a new trigger, defaults only) and from the task's user
// and settings. Now stands in for a missing start. False for a trigger the wizard cannot edit; UnsupportedKind
// then names its kind. A stored end is kept as it is, whether it has passed or not, so that saving the task
// unchanged changes nothing of it.
bool LoadWizardSchedule(TWinTask& Task, int TriggerIndex, const QDateTime& Now, TWizardSchedule& Values,
                        QString& UnsupportedKind);

// Writes Values into Task: the user page, the settings and trigger TriggerIndex (a new one for -1, and a new
// one in place of a trigger of another kind). TriggerIndex receives the trigger's position. False when the
// old trigger could not be removed (nothing was written then).
bool StoreWizardSchedule(const TWizardSchedule& Values, TWinTask& Task, int& TriggerIndex);
