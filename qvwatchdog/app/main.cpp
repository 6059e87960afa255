// QvWatchdog: watches folders of backup tasks and copies every changed file to the task's destination.

#include "foundation/Translate.h"
#include "foundation/gui/ProgramStartup.h"
#include "platform/Power.h"
#include "platform/TermSignals.h"
#include "qvwatchdog/gui/DirectMain.h"
#include "qvwatchdog/gui/WatchdogWindows.h"

#include <QApplication>

int main(int argc, char** argv)
{
    StartProgram({QStringLiteral("QvWatchdog"),
                  QStringLiteral(QV_VERSION),
                  QStringLiteral("Quorvane"),
                  {QString::fromLatin1(ToolkitTextDomain), QStringLiteral("Units")}},
                 argc, argv);
    QApplication app(argc, argv);
    // SIGTERM, SIGINT and SIGHUP are caught before anything is read, and answered once the event loop runs. While
    // the settings are read, a long list of waiting files being one, the load asks for them and stops: nothing was
    // changed yet, and the file keeps its whole list.
    TTermSignalWatch termSignals;
    // The window goes to the notification area and comes back; only quitting ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::unique_ptr<QvWatchdog::TMainForm> mainForm =
        QvWatchdog::StartQvWatchdog(QApplication::arguments().mid(1), QvWatchdog::WatchdogWindows(),
                                    [&termSignals] { return termSignals.Pending(); });
    // Another QvWatchdog runs on these settings.
    if (!mainForm)
        return 1;
    // A signal stopped the load of the settings.
    if (mainForm->Quitting())
        return 0;

    // The settings and the pending files are saved before the session or the computer ends; SIGTERM, SIGINT and
    // SIGHUP end the program within moments, the files not yet copied pending in the settings.
    QObject::connect(&termSignals, &TTermSignalWatch::Terminated, mainForm.get(), [&] { mainForm->Terminate(); });
    TShutdownWatch shutdown(QStringLiteral("QvWatchdog"), QStringLiteral("Saving the files waiting for backup"));
    QObject::connect(&shutdown, &TShutdownWatch::ShutdownPending, mainForm.get(), [&] { mainForm->SessionEnding(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, mainForm.get(), [&] { mainForm->SessionEnding(); });

    if (!mainForm->CheckForce())
        return 1;
    // A signal answered in a wait of the start (a box) ended the program before its event loop ran.
    if (mainForm->Quitting())
        return 0;
    return app.exec();
}
