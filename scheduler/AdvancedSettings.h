#pragma once

// The less common options of a scheduled task's trigger and settings in one record: expiry, repetition,
// run-time limit and the conditions missed start, AC power, wake-up and network. The task wizard fills it from
// a task and writes it back when the task is saved; the dialog "Advanced Schedule Options"
// (scheduler/gui/AdvancedScheduleDialog.h) edits it.

#include <QDateTime>

struct TAdvancedSettings
{
    bool UseEndDate = false;      // the trigger expires (its end boundary is set)
    bool RepeatTask = false;      // the trigger repeats (its repetition interval is not 0)
    bool StopEndDuration = false; // running instances stop at the end of the repetition duration
    bool UseLimit = false;        // the trigger has a run-time limit
    bool ReRun = false;           // run as soon as possible after a missed start
    bool PowerOnly = false;       // start only on AC power
    bool StopBattery = false;     // stop when the computer switches to batteries
    bool WakeUp = false;          // wake the computer to run the task
    bool NetworkOnly = false;     // start only when a network connection is available
    QDateTime EndDate;            // expiry date and time
    int MinutesLimit = 0;
    int MinutesInterval = 0;
    int MinutesDuration = 0;
};
