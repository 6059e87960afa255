// QvStarter: runs groups of the main program's task files under another user account, unattended with /force
// (as its desktop shortcuts and scheduled tasks start it), or from its window.

#include "foundation/Translate.h"
#include "foundation/gui/ProgramStartup.h"
#include "platform/TermSignals.h"
#include "qvstarter/gui/StarterMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    StartProgram({QStringLiteral("QvStarter"),
                  QStringLiteral(QV_VERSION),
                  QStringLiteral("Quorvane"),
                  {QString::fromLatin1(ToolkitTextDomain), QStringLiteral("Indy10"), QStringLiteral("Units")}},
                 argc, argv);
    QApplication app(argc, argv);
    // SIGTERM (a task's time limit, the session's end), SIGINT and SIGHUP are caught before anything is read and
    // answered in the waits of the run: the main program it started is ended and its log written.
    TTermSignalWatch termSignals;
    // An unattended run (/force) ends here, without a window and without writing the settings, with an exit
    // status that tells a timer or script how the run went.
    int exitStatus = 0;
    const std::unique_ptr<QvStarter::TMainForm> mainForm =
        QvStarter::StartQvStarter(QApplication::arguments().mid(1), &exitStatus, &termSignals);
    if (!mainForm)
        return exitStatus;
    // A signal answered in a box of the start ended the program before its event loop ran.
    if (mainForm->Run().StopSignal() != 0)
        return ssStopped + mainForm->Run().StopSignal();
    QvStarter::ConnectStarterDialogs(*mainForm);
    mainForm->show();
    return app.exec();
}
