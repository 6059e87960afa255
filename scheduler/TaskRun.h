#pragma once

// The runs of a stored task, as the run helper qv-task-run makes them when the system's timer or a start by hand
// starts the task's service. The helper reads the task from the store, checks what the timer cannot (expiry, the
// start boundary, a days or weeks interval), starts the program of the task's first exec action from its stored
// argument text (split by the suite's quoting rules, never by a shell) and records each start time and result in
// the store. The program leads a process group of its own, and a run the helper ends is ended with that group:
// what the program started and left in it ends with it. It carries out the task's settings:
//   - the time limit: the task's own and that of the schedule that started the run, the shorter one; a run by
//     hand keeps the shortest limit of the task and its enabled schedules. "Stop at the end of the repetition
//     duration" ends a run there as well. A stopped run's result is TaskTerminated;
//   - the conditions, checked before each start: a network connection, AC power (the start the system's manager
//     made was checked by the unit's own condition), and an idle computer (logind's idle hint), waited for up to
//     the idle wait timeout (none: without end); while a run lasts: stopping when the computer switches to
//     batteries, and when it stops being idle (and starting again once it is idle, where the task says so);
//   - the repetition of a schedule: while the helper lives it makes every start of the task's schedules itself,
//     since the system's manager ignores a timer of a service that still runs. It lives while a run lasts, a start
//     waits, or a repetition that began is not over;
//   - a second start while a run lasts (from the schedule, from another helper, or by hand: TTaskInstanceLock
//     hands those to the helper that owns the task's runs) follows the task's policy: run in parallel, queue
//     after the running one, ignore, or stop the running one first;
//   - restarting a failed run (a program that could not be started, or ended with an exit code other than 0)
//     after the restart interval, as often as the restart count says; a run the helper stopped is no failure;
//   - deleting an expired task once its deletion time (ExpiredTaskDeletionTime) has come: a timer elapse then, or
//     the end of a run that outlasted it, deletes the task and its units.

#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskStore.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The result recorded for a run that the helper stopped (time limit, batteries, end of idle, a new start).
constexpr qint32 TaskTerminated = 0x00041306;

struct TTaskRunOptions
{
    // Set when a timer started the run: the time it elapsed. A run started by hand is not checked against
    // the schedule.
    QDateTime Elapse;
    // Which timer elapsed: only its own kind of trigger starts the task.
    TElapseSource Source = TElapseSource::Calendar;
    // Receives the texts of skipped, stopped and failed runs.
    std::function<void(const QString&)> Log;
    // Asked between the helper's steps (about once a second at most apart): the signal (SIGTERM, SIGINT, SIGHUP)
    // that asked the helper itself to end, 0 while none did. Then every program it runs is asked to end and, where
    // the task allows a hard end, killed when it has not ended within a few seconds; one that may not be ended
    // hard is waited for until it ends. Its end is recorded as TaskTerminated, and the helper ends without any
    // further start.
    std::function<int()> StopSignal;
};

// Runs the task of Id. Returns 0 when the task ran (whatever its program's exit code), was not due, or was handed
// to the helper that runs it already; 2 when the task cannot be read or its program could not be started at its
// last start (the result is recorded where possible); 128 + S when the signal S ended the helper (StopSignal).
int RunStoredTask(TTaskStore& Store, const QString& Id, const TTaskRunOptions& Options);

// Hands a start by hand to the run helper that runs the task of Id now, if one does: true when it took the start.
bool HandStartToRunningTask(const TTaskStore& Store, const QString& Id);

// When an expired Task is deleted: the latest end boundary of its enabled triggers plus the delay of its settings.
// Invalid when it is never deleted: no delay set, no enabled trigger, or one without an end boundary.
QDateTime ExpiredTaskDeletionTime(const TTaskData& Task);
