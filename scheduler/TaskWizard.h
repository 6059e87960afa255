#pragma once

// The values of the scheduled-task wizard's schedule and user pages, and their way to and from a task
// definition, without widgets: the wizard's window (scheduler/gui/TaskScheduleDialog.h) shows a
// TWizardSchedule and reads it back; LoadWizardSchedule fills one from a task's trigger and StoreWizardSchedule
// writes it into the definition before the task is registered.
//
// The wizard's decisions live here too: what a call asks for (TWizardRequest), a new task's name, arguments and
// definition, and which trigger of a task is edited; the dialog asks and shows, and registers what it was given.
//
// One trigger of six kinds is edited. Of them, "On waking up the computer" cannot start a task on this system
// (no event log to watch); the wizard marks it and refuses to register it. "As any user with password" and
// "Run with highest privileges" cannot run here either.

#include "scheduler/AdvancedSettings.h"
#include "scheduler/TaskOptions.h"
#include "scheduler/WinTask.h"

#include <QDateTime>
#include <QString>

// What a call of the wizard asks for.
enum class TWizardMode {
    NewTask,     // a new task for Task with Options; a task of the proposed name is offered for editing instead
    NewFromFile, // a new task from the task definition (XML) in the file Task
    EditTask,    // task number TaskNr of the folder, at trigger TriggerIndex
    PickTask,    // one of the program's tasks, picked from a list
};

struct TWizardRequest
{
    TWizardMode Mode = TWizardMode::NewTask;
    TQvAction Action = TQvAction::paBackup;
    int TaskNr = 0;       // EditTask: the task's number in the folder, from 1
    int TriggerIndex = 0; // EditTask: the trigger to edit (kept within the task's triggers)
    QString Path;         // the folder that task files without a folder lie in
    QString Task;         // the task files, QvMail's profile, the starter's group; NewFromFile: the definition
    QString Options;      // the program's options after the task
    bool Retry = false;   // again after the account was refused: the pages keep what was entered before
};

// A new task's proposed name and its program's arguments.
struct TNewTaskCommand
{
    QString Name;
    QString Arguments;
};
// For Action on Task with Options (Path with a trailing delimiter, or empty): the schedule's and the starter's
// tasks are "Schedule-"/"Starter-" + Task, QvMail's "QvMail-" + Task; the main program's are the action's word,
// "-" and the first task file's name without its extension, and run every task file (a backup) or the first
// (the other actions), each absolute and quoted as a command line needs. The schedule's task name goes before its
// options as well (quoted when it holds a blank or a comma). The arguments are trimmed.
TNewTaskCommand NewTaskCommand(TQvAction Action, const QString& Path, const QString& Task, const QString& Options);
// Whether the user names a new task for Action: not the starter's and the schedule's, named after their group
// or schedule.
bool AsksTaskName(TQvAction Action);
// Whether Name (trimmed) can name a task: not empty, and only characters a file name may hold.
bool IsValidTaskName(const QString& Name);
// The program whose tasks the pick list shows for Action, as "No scheduled tasks using %s found!" names it.
QString WizardProgramName(TQvAction Action);

// A new task of the wizard: its description, author and account (the logged-on user), the date Now and one
// action that runs Program (quoted when it holds a blank) with Arguments.
void InitWizardTask(TWinTask& Task, const QString& Program, const QString& Arguments, const QDateTime& Now);
// Reads the task definition (XML) of the file FileName into Task; false when the file cannot be read or holds no
// task definition.
bool ReadTaskDefinitionFile(const QString& FileName, TWinTask& Task);
// The trigger of Task the wizard edits for Requested: kept within the task's triggers; -1 (a new trigger) for a
// task without any.
int WizardTriggerIndex(const TWinTask& Task, int Requested);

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

// Whether the scheduler's error Code (a system error, or one wrapped in a result code) says that the task's
// account was refused: a wrong password, a restricted, expired or disabled account, a logon outside the
// account's hours or workstations, or an unknown account; or that a value of the task was refused as invalid. The
// wizard's caller then opens it again.
bool IsLogonError(quint32 Code);

// Writes Values into Task: the user page, the settings and trigger TriggerIndex (a new one for -1, and a new
// one in place of a trigger of another kind). TriggerIndex receives the trigger's position. False when the
// old trigger could not be removed (nothing was written then).
bool StoreWizardSchedule(const TWizardSchedule& Values, TWinTask& Task, int& TriggerIndex);
