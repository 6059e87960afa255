#pragma once

// Stored tasks run by the systemd user manager. Each task gets its units in the user's unit folder
// ($XDG_CONFIG_HOME/systemd/user): "qv-task-<id>.service", which starts the run helper qv-task-run with the task's
// id, "qv-task-<id>.timer" with the task's calendar triggers and "qv-task-<id>-startup.timer" with its log-on and
// start-up triggers (see StartupTimerText). The units hold nothing of the task but its id and the timing derived
// from its triggers, so no name, path or argument of the user is ever written into them; the helper reads the
// rest from the store, checks what a timer cannot say and starts the program. The helper's own path is the one
// text from outside that reaches a unit line: a path that is not absolute or holds a control character (a line
// break would start a line of its own) is refused, and so is an id that is not the store's (IsTaskId).
//
// The manager is asked over D-Bus (org.freedesktop.systemd1) on the session bus, or on the bus whose address
// QV_SYSTEMD_BUS_ADDRESS holds (tests run a mock manager there). Calls wait at most a few seconds, so an
// unattended program never hangs on a manager that does not answer.

#include "scheduler/TaskBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>

class TSystemdTaskBackend : public TTaskBackend
{
public:
    // UnitDir empty: the user's unit folder. Runner empty: qv-task-run beside this program, else in the
    // installation's program folder (QV_TASK_RUNNER names another).
    explicit TSystemdTaskBackend(QString UnitDir = QString(), QString Runner = QString());
    ~TSystemdTaskBackend() override;

    static QString DefaultUnitDir();
    static QString DefaultRunner();
    static QString UnitName(const QString& Id, const char* Type);

    // "qv-task-<id>-startup.timer"; the run helper knows a start at log on or start-up by it.
    static QString StartupTimerName(const QString& Id);

    // The unit files of Task; the timer's text is empty when no calendar trigger starts the task on time.
    static QString ServiceText(const TStoredTask& Task, const QString& Runner);
    static QString TimerText(const TStoredTask& Task);
    // The timer of the log-on and start-up triggers; empty when the task has none. Its times count from the
    // start of the user manager (OnStartupSec=, the user's first session) and of the computer (OnBootSec=), and
    // a timer started after such a time has passed elapses at once. So this timer is only ever enabled, never
    // started: the user manager starts it with timers.target when it starts itself, and an edit or a switch on
    // never runs the task.
    static QString StartupTimerText(const TStoredTask& Task);

    bool Connected() const override { return FConnected; }
    // Refuses a run helper whose path cannot stand in an Exec line.
    qint32 CanApply(QString& Message) const override;
    qint32 Apply(const TStoredTask& Task, QString& Message) override;
    qint32 Remove(const QString& Id, QString& Message) override;
    qint32 Run(const QString& Id, QString& Message) override;
    qint32 Stop(const QString& Id, QString& Message) override;
    TBackendTaskState State(const QString& Id) override;
    bool Applied(const QString& Id) const override;

private:
    QDBusMessage Call(const QString& Method, const QVariantList& Args);
    qint32 Failed(const QDBusMessage& Reply, QString& Message) const;
    qint32 WriteUnit(const QString& Name, const QString& Text, QString& Message) const;
    // Stops and disables the timer Name where its file is there (it may be enabled and running).
    qint32 StopTimer(const QString& Name, QString& Message);

    QString FUnitDir;
    QString FRunner;
    QString FConnectionName;
    QDBusConnection FBus;
    bool FConnected = false;
};
