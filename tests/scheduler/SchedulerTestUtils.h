#pragma once

// Helpers of the scheduler tests: a time zone for the process, and tasks and triggers made in one line.

#include "scheduler/TaskData.h"
#include "tests/fakes/ScopedEnv.h"

#include <time.h>

// Puts the process (and the programs it starts) in time zone Zone while it lives.
class TScopedZone
{
public:
    explicit TScopedZone(const char* Zone) : FZone("TZ", QString::fromLatin1(Zone)) { tzset(); }
    ~TScopedZone() { tzset(); }
    TScopedZone(const TScopedZone&) = delete;
    TScopedZone& operator=(const TScopedZone&) = delete;

private:
    TScopedEnvVar FZone;
};

inline std::shared_ptr<TTriggerData> MakeTrigger(int Type, const char* Start)
{
    auto t = std::make_shared<TTriggerData>();
    t->Type = Type;
    t->StartBoundary = QString::fromLatin1(Start);
    return t;
}

// A task that starts Program with Arguments on Trigger.
inline TTaskData MakeTask(const QString& Program, const QString& Arguments,
                          std::shared_ptr<TTriggerData> Trigger = MakeTrigger(2, "2024-03-04T08:30:00"))
{
    TTaskData task;
    auto action = std::make_shared<TActionData>();
    action->Path = Program;
    action->Arguments = Arguments;
    task.Actions.push_back(action);
    if (Trigger)
        task.Triggers.push_back(Trigger);
    return task;
}
