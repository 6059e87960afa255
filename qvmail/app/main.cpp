// QvMail: backs up, restores and moves the mail data of a Thunderbird profile through the main backup program.

#include "foundation/Translate.h"
#include "foundation/gui/ProgramStartup.h"
#include "platform/TermSignals.h"
#include "qvmail/gui/MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    StartProgram({QStringLiteral("QvMail"),
                  QStringLiteral(QV_VERSION),
                  QStringLiteral("Quorvane"),
                  {QString::fromLatin1(ToolkitTextDomain), QStringLiteral("Units")}},
                 argc, argv);
    QApplication app(argc, argv);
    // An unattended run (/force) ends here, without a window and without writing the settings, with an exit
    // status that tells a timer or script how the backup went.
    int exitStatus = 0;
    const std::unique_ptr<QvMail::TMainForm> mainForm =
        QvMail::StartQvMail(QApplication::arguments().mid(1), &exitStatus);
    if (!mainForm)
        return exitStatus;
    // From here on SIGTERM (the session's end), SIGINT and SIGHUP close the window as its Close does.
    TTermSignalWatch termSignals;
    QObject::connect(&termSignals, &TTermSignalWatch::Terminated, mainForm.get(),
                     [&mainForm](int Signal) { mainForm->Terminate(Signal); });
    mainForm->show();
    return app.exec();
}
