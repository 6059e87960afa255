// QvMail: backs up, restores and moves the mail data of a Thunderbird profile through the main backup program.

#include "foundation/Translate.h"
#include "foundation/gui/ProgramStartup.h"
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
    TMainForm mainForm(QApplication::arguments().mid(1));
    // An unattended run (/force) ends here, without ever showing the window or writing its settings.
    if (mainForm.CheckForce())
        return 0;
    mainForm.show();
    return app.exec();
}
