// QvStarter: runs groups of the main program's task files under another user account. For now it runs them
// unattended only ("QvStarter GROUP... /force"); its window comes later.

#include "dialogs/PasswordDialog.h"
#include "dialogs/SelectDialog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/ProgramStartup.h"
#include "qvstarter/GroupRun.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Whether a window can be shown to somebody: not on the platforms that stand in for a missing display.
bool HaveDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

// Runs Dialog (which shows a modal window) and closes that window, as cancelled, when nobody answers it in
// time: an unattended run never waits for nobody.
template <typename F> auto WithTimeout(F Dialog)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    timer.start(StarterBoxDelay * 1000);
    return Dialog();
}

void PrintUsage()
{
    const QString text =
        SafeFormat(Tr("Usage: %s GROUP... /force [/logmode:1] [/end:shutdown|restart|logoff|poweroff|lockdown] "
                      "[/suspend:standby|hibernate] [/prompt] [/term] [/lockscreen] [/ini:FILE]"),
                   ProgramName()) +
        u'\n' + Tr("The program's window is not available yet: groups can only be run with /force.") + u'\n';
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

} // namespace

int main(int argc, char** argv)
{
    StartProgram({QStringLiteral("QvStarter"),
                  QStringLiteral(QV_VERSION),
                  QStringLiteral("Quorvane"),
                  {QString::fromLatin1(ToolkitTextDomain), QStringLiteral("Indy10"), QStringLiteral("Units")}},
                 argc, argv);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);

    TStarterSettings settings;
    TGroupRun run(settings);
    run.Options = ParseStarterArguments(args);
    if (!run.Options.Force) {
        PrintUsage();
        return ssUsage;
    }
    MessageBox::SetUnattendedDelay(StarterBoxDelay);
    ApplyStartupStyle(run.Options.Dark);
    settings.Locate(run.Options.IniPath);
    settings.Load(run.Options.Groups.value(0));
    if (HaveDisplay()) {
        run.AskPassword = [](const QString& Title, const QString& Text, QString& Password) {
            return WithTimeout([&] { return InputPassword(QPoint(-1, -1), Title, Text, Password); });
        };
        run.AskAction = [](const QString& Text) {
            const QStringList answers = {Tr("Only backup"),     Tr("Backup + Standby"), Tr("Backup + Hibernate"),
                                         Tr("Backup + Logoff"), Tr("Backup + Restart"), Tr("Backup + Shutdown")};
            return WithTimeout([&] {
                return ShowSelectDialog(QStringLiteral("Quorvane"), Text, mtConfirmation, TFontStyles(fsBold), answers,
                                        Tr("Terminate all running programs before starting backups"), 200, -1);
            });
        };
    }
    // The unattended run ends here, without a window and without writing the settings.
    return run.CheckForce().value_or(ssUsage);
}
