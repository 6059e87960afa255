// qv-task-run: the run helper that the system's units of a scheduled task start ("qv-task-run run <id>").
// It reads the task from the store and runs it (scheduler/TaskRun.h).

#include "platform/TermSignals.h"
#include "scheduler/SystemdBackend.h"
#include "scheduler/TaskRun.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // SIGTERM (the service stopped), SIGINT and SIGHUP end the helper as its own end would: the program it runs is
    // asked to end and its end recorded, instead of a task recorded as running for ever and its program orphaned.
    TTermSignalWatch termSignals;
    int stopSignal = 0;
    QObject::connect(&termSignals, &TTermSignalWatch::Terminated, [&stopSignal](int Signal) {
        if (stopSignal == 0)
            stopSignal = Signal;
    });
    const QStringList args = app.arguments();
    if (args.size() != 3 || args[1] != QStringLiteral("run") || !IsTaskId(args[2])) {
        std::fputs("usage: qv-task-run run TASK-ID\n", stderr);
        return 2;
    }
    // A graphical program started where no display is known runs without one instead of failing.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTaskRunOptions options;
    // A timer that starts the service names itself and the time it elapsed.
    if (!qEnvironmentVariableIsEmpty("TRIGGER_UNIT")) {
        const qint64 usec = qEnvironmentVariable("TRIGGER_TIMER_REALTIME_USEC").toLongLong();
        options.Elapse = usec > 0 ? QDateTime::fromMSecsSinceEpoch(usec / 1000) : QDateTime::currentDateTime();
        if (qEnvironmentVariable("TRIGGER_UNIT") == TSystemdTaskBackend::StartupTimerName(args[2]))
            options.Source = TElapseSource::Startup;
    }
    options.Log = [](const QString& Text) { std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData()); };
    // The helper works without an event loop: the signals arrive when it looks.
    options.StopSignal = [&stopSignal] {
        QCoreApplication::processEvents();
        return stopSignal;
    };
    TTaskStore store;
    return RunStoredTask(store, args[2], options);
}
