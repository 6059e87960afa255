#pragma once

// One run of a stored task, as the run helper qv-task-run does it when the system's timer or a start by
// hand starts the task's service: it reads the task from the store, checks what the timer cannot (expiry,
// the start boundary, a days or weeks interval, "only with a network"), starts the program of the task's
// first exec action from its stored argument text (split by the suite's quoting rules, never by a shell),
// stops it at the time limit, repeats it as the trigger's repetition says, and records the start time and
// the result in the store.

#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskStore.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The result recorded for a run that the time limit ended.
constexpr qint32 TaskTerminated = 0x00041306;

struct TTaskRunOptions
{
    // Set when a timer started the run: the time it elapsed. A run started by hand is not checked against
    // the schedule.
    QDateTime Elapse;
    // Which timer elapsed: only its own kind of trigger starts the task.
    TElapseSource Source = TElapseSource::Calendar;
    // Receives the texts of skipped and failed runs.
    std::function<void(const QString&)> Log;
};

// Runs the task of Id. Returns 0 when the task ran (whatever its program's exit code) or was not due,
// 2 when the task cannot be read or its program cannot be started (the result is recorded where possible).
int RunStoredTask(TTaskStore& Store, const QString& Id, const TTaskRunOptions& Options);
