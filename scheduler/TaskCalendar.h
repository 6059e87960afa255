#pragma once

// When the triggers of a definition start their task: the next run time the scheduler shows, the calendar
// expressions of the system's timers (systemd's OnCalendar= syntax) and the test the run helper makes of a
// timer's elapse for what those expressions cannot say (the start and end boundaries, a days or weeks
// interval). Times are local wall-clock times, like the triggers' own.

#include "scheduler/TaskData.h"

#include <QDateTime>
#include <QStringList>

// One time, daily, weekly, monthly and monthly by weekday: the kinds a calendar describes.
bool IsCalendarTrigger(const TTriggerData& Trigger);

// The OnCalendar= expressions whose elapses include every start of Trigger; empty for other kinds. They
// fire on every day of a days interval and every week of a weeks interval, and know nothing of the end
// boundary: AcceptsElapse filters those.
QStringList CalendarExpressions(const TTriggerData& Trigger);

// The first start of any enabled trigger of Task after After (repetitions included); invalid if none.
QDateTime NextRunTime(const TTaskData& Task, const QDateTime& After);

// What made a timer elapse: the calendar of the time triggers, or the start of the user manager (log on) or of
// the computer.
enum class TElapseSource { Calendar, Startup };

// Whether a timer elapse at Elapse is a start the definition wants. From the calendar: the latest calendar time
// at or before it must be a start of an enabled calendar trigger within its boundaries. From a start: a log-on or
// start-up trigger must be within its boundaries. Trigger and Base, when given, receive the trigger and the start
// time that made it.
bool AcceptsElapse(const TTaskData& Task, const QDateTime& Elapse, TElapseSource Source,
                   const TTriggerData** Trigger = nullptr, QDateTime* Base = nullptr);

// True when every enabled trigger's end boundary lies before Now.
bool IsExpired(const TTaskData& Task, const QDateTime& Now);
