/*
 * Makes sure that Thunderbird is closed before a caller goes on, asking the user once if it is
 * running.
 */
#include "qvmail/MailDialogs.h"

#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "qvmail/BackupRun.h"

namespace QvMail {

bool IsThunderbirdRunning()
{
    return IsProcessRunning(QStringLiteral("Thunderbird.exe"), false);
}

bool ThunderbirdClosed(const TBackupRun& Run, const TMailDialogs& Dialogs, const QString& Caption, const QString& ToDo,
                       const QString& Refusal)
{
    if (!IsThunderbirdRunning())
        return true;
    TMailChoice choice;
    choice.Title = Caption;
    choice.Text = Tr("Please close the running Thunderbird application\r\nand then click \"Continue\" ") + ToDo;
    choice.Buttons = {Tr("Continue")};
    // A negative answer means that "Continue" was not chosen; the caller gets false without an
    // error box.
    if (Dialogs.CallChoose(choice) < 0)
        return false;
    // Clicking "Continue" proves nothing, so the process is looked for again.
    if (!IsThunderbirdRunning())
        return true;
    Run.ReportError(Tr("Thunderbird is still running - ") + Refusal);
    return false;
}

} // namespace QvMail
