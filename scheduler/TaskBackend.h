#pragma once

// What makes the stored tasks run. The store (scheduler/TaskStore.h) holds the tasks; a backend derives
// from it what the system needs to start them on their triggers, and runs, stops and watches them.
//
// Two backends exist: the systemd user manager (scheduler/SystemdBackend.h) where one answers, and the null
// backend, which keeps the store only: nothing runs on a trigger and a start by hand is refused, while the
// tasks can still be listed, made, changed and deleted. QV_TASK_BACKEND=null chooses the null backend
// (tests, containers); otherwise the systemd backend is chosen when its manager answers.

#include "scheduler/TaskStore.h"

#include <QString>
#include <memory>

enum class TBackendTaskState { Unknown, Ready, Queued, Running };

// The scheduler's code for a service that does not run.
constexpr qint32 SchedServiceNotRunning = static_cast<qint32>(0x80041315u);

class TTaskBackend
{
public:
    virtual ~TTaskBackend() = default;

    // Whether the system's scheduler answers.
    virtual bool Connected() const = 0;
    // 0 when Apply can make tasks run at all; else the result code and in Message the text why, so that a caller
    // stores no task that could never run.
    virtual qint32 CanApply(QString& /*Message*/) const { return 0; }
    // Makes Task start on its triggers while it is enabled, and not while it is disabled. Results are
    // result codes; Message is the text of a failure.
    virtual qint32 Apply(const TStoredTask& Task, QString& Message) = 0;
    // Undoes Apply for the task of Id. A failure can leave a timer that still starts the task: the caller keeps
    // the task then.
    virtual qint32 Remove(const QString& Id, QString& Message) = 0;
    virtual qint32 Run(const QString& Id, QString& Message) = 0;
    virtual qint32 Stop(const QString& Id, QString& Message) = 0;
    virtual TBackendTaskState State(const QString& Id) = 0;
    // False while Apply has not been done for the task of Id (a task stored while no manager answered).
    virtual bool Applied(const QString& Id) const = 0;
};

class TNullTaskBackend : public TTaskBackend
{
public:
    bool Connected() const override { return false; }
    qint32 Apply(const TStoredTask&, QString&) override { return 0; }
    qint32 Remove(const QString&, QString&) override { return 0; }
    qint32 Run(const QString& Id, QString& Message) override;
    qint32 Stop(const QString& Id, QString& Message) override;
    TBackendTaskState State(const QString&) override { return TBackendTaskState::Ready; }
    bool Applied(const QString&) const override { return true; }
};

// The texts of a stored task that does not run here. Each names the cause: the switch QV_TASK_BACKEND=null where it
// turned the running of tasks off (tests, containers, the demo), else the systemd user manager that does not answer.
// What that means for the task: "It is kept, and ...".
QString TaskKeptText();
// The message of a start by hand (or a stop), with what it means for the task.
QString NoRunByHandText();
// The notice of the wizard, shown before any work is put into a task.
QString NoRunNoticeText();
// The status of an enabled task: "Will not run: ...".
QString NoRunStatusText();

// True when QV_TASK_BACKEND=null turned the running of tasks off on purpose (tests, containers, the demo).
bool TaskRunningTurnedOff();

// The backend for this session (see above).
std::unique_ptr<TTaskBackend> CreateTaskBackend();
