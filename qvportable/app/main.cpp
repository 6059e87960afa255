// QvPortable: backs up the files of portable devices (phones, cameras, media cards) into folders.

#include "foundation/Translate.h"
#include "foundation/gui/ProgramStartup.h"
#include "platform/TermSignals.h"
#include "qvportable/gui/MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    StartProgram({QStringLiteral("QvPortable"),
                  QStringLiteral(QV_VERSION),
                  QStringLiteral("Quorvane"),
                  {QString::fromLatin1(ToolkitTextDomain), QStringLiteral("Units")}},
                 argc, argv);
    QApplication app(argc, argv);
    // An unattended run (/force /close) ends here, without a window, with an exit status that tells a timer or
    // script whether every file was copied.
    int exitStatus = 0;
    const std::unique_ptr<QvPortable::TMainForm> mainForm =
        QvPortable::StartQvPortable(QApplication::arguments().mid(1), &exitStatus);
    if (!mainForm)
        return exitStatus;
    // From here on SIGTERM (the session's end), SIGINT and SIGHUP close the window as its Close does.
    TTermSignalWatch termSignals;
    QObject::connect(&termSignals, &TTermSignalWatch::Terminated, mainForm.get(),
                     [&mainForm](int Signal) { mainForm->Terminate(Signal); });
    mainForm->show();
    return app.exec();
}
