/*
 * Turns the settings of an unattended backup into a command line and back, and hangs that command
 * line on a desktop shortcut or a scheduled task. Parsing fills a TShortcutOptions, building
 * writes it out again, and what the parser does not recognise travels along as ready text in
 * Passed. Both ways of starting the backup first have the run prepare its job, and stop before
 * making anything if that fails. They share one argument builder, so a shortcut and a task name
 * the profile in the same way.
 */
#include "qvmail/QvMailShortcut.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "platform/KnownFolders.h"
#include "platform/WinErrors.h"

#include <QFileInfo>
#include <optional>

namespace QvMail {

namespace {

const QString LB = QStringLiteral("\r\n");

struct TActionOption
{
    const char* Name;
    const char* Word;
};
// The options of the actions, in the order of TShortcutAction (saNone has none).
const TActionOption ActionOptions[] = {
    {"", ""},           {"suspend", "standby"}, {"suspend", "hibernate"}, {"end", "logoff"},
    {"end", "restart"}, {"end", "shutdown"},    {"end", "lockdown"},      {"end", "hybrid"}};

// The words of "/prompt:" in the order they are tested, and the status each one chooses.
const QStringList PromptWords = {QStringLiteral("quiet"), QStringLiteral("wait"), QStringLiteral("error"),
                                 QStringLiteral("delay"), QStringLiteral("silent")};
// Runs parallel to PromptWords and is the inverse of StatusWords in BuildShortcutOptions: "wait"
// is word 1 and gives status 2, where StatusWords holds "wait" again. A change to one of the three
// tables must be carried into the others.
const int PromptStatus[] = {0, 2, 3, 1, 4};

// Reads the option S (without its leading character) into Options; false when the dialog does not show it.
// Dropped receives true for an action or status option with a word the dialog does not know.
bool ReadShortcutOption(QString S, TShortcutOptions& Options, bool& Dropped)
{
    Dropped = false;
    if (MatchesOptionValue(S, QStringLiteral("end"))) {
        const qsizetype n =
            FindOptionValueWord(S, {QStringLiteral("logoff"), QStringLiteral("restart"), QStringLiteral("shutdown"),
                                    QStringLiteral("lockdown"), QStringLiteral("hybrid")});
        Dropped = n < 0;
        // The word list follows the enum from saLogoff on, so the index is simply added: "restart"
        // is word 1 and gives 3 + 1 = saRestart. An unknown word leaves an action read earlier
        // untouched, and a later valid /end: or /suspend: replaces it.
        if (n >= 0)
            Options.Action = static_cast<TShortcutAction>(saLogoff + n);
        return true;
    }
    if (MatchesOptionValue(S, QStringLiteral("suspend"))) {
        const qsizetype n = FindOptionValueWord(S, {QStringLiteral("standby"), QStringLiteral("hibernate")});
        Dropped = n < 0;
        if (n >= 0)
            Options.Action = static_cast<TShortcutAction>(saStandby + n);
        return true;
    }
    if (MatchesOptionValue(S, QStringLiteral("prompt"))) {
        const qsizetype n = FindOptionValueWord(S, PromptWords);
        Dropped = n < 0;
        if (n >= 0)
            Options.Status = PromptStatus[n];
        return true;
    }
    if (MatchesOption(S, QStringLiteral("hide"))) {
        Options.NoSplash = true;
        return true;
    }
    return false;
}

} // namespace

TShortcutOptions ParseShortcutOptions(const QString& Options)
{
    TShortcutOptions result;
    for (const QString& arg : SplitCommandLine(Options)) {
        if (!arg.startsWith(u'/') && !arg.startsWith(u'-'))
            continue;
        bool dropped = false;
        // The leading character is cut off before matching, so "-hide" and "/hide" read alike.
        // What is not recognised gets its slash back and is quoted anew, because the splitting has
        // removed the quotes; "-x" ends up in Passed as " /x".
        if (!ReadShortcutOption(arg.mid(1), result, dropped))
            result.Passed += u' ' + JoinCommandLine({u'/' + arg.mid(1)});
    }
    return result;
}

QString BuildShortcutOptions(const TShortcutOptions& Options)
{
    static const char* const StatusWords[] = {"quiet", "delay", "wait", "error", "silent"};
    // A status outside 0 to 4 would index past the word table, so it falls back to 1, "delay",
    // which is also the default of the struct.
    const int status = Options.Status >= 0 && Options.Status <= 4 ? Options.Status : 1;
    QString s = MakeStrOption(QStringLiteral("prompt"), QString::fromLatin1(StatusWords[status]));
    if (Options.Parallel)
        s += MakeOption(QStringLiteral("parallel"));
    if (Options.NoSplash)
        s += MakeOption(QStringLiteral("hide"));
    if (!Options.ActionChangeable && !Options.Parallel)
        s += MakeOption(QStringLiteral("noaction"));
    // The range check guards the table lookup and also skips saNone, whose row is empty. For
    // saHibernate, value 2, the row gives the option "suspend" with the word "hibernate".
    if (Options.Action > saNone && Options.Action <= saHybrid) {
        const TActionOption& action = ActionOptions[Options.Action];
        s += MakeStrOption(QString::fromLatin1(action.Name), QString::fromLatin1(action.Word));
    }
    if (Options.ErrorActions > 0)
        s += MakeStrOption(QStringLiteral("erractions"), QString::number(Options.ErrorActions));
    // Passed already begins with a blank when it is not empty, so it is appended without a
    // separator.
    return s + Options.Passed;
}

QString QvMailBackupArguments(const QString& Profile, const QString& Options)
{
    // One argument however many blanks the name holds: split, the run would look for a profile of its first word.
    return JoinCommandLine({Profile}) + Options;
}

TBackupShortcut DefaultBackupShortcut(const TBackupRun& Run)
{
    TBackupShortcut s;
    s.Description = Tr("Thunderbird mail backup") + QStringLiteral(": ") + Run.Profiles.GetProfileName(Run.MailProfile);
    s.Name = QStringLiteral("Backup ") + QFileInfo(Run.JobFileName()).completeBaseName();
    s.Options = Run.BuildStatusOptions(false);
    return s;
}

bool CreateBackupShortcut(TBackupRun& Run, const TBackupShortcut& Shortcut, const QString& Program)
{
    const QString link = AddPath(SpecialFolderPath(Csidl::DesktopDirectory), Shortcut.Name + QStringLiteral(".lnk"));
    const std::optional<QPoint> pos = Run.DialogPosition ? Run.DialogPosition() : std::nullopt;
    // The question comes before PrepareJob, so that a No leaves both the old shortcut and the job
    // file as they were. Without a dialog position the point (-1, -1) is handed over instead.
    if (QFileInfo::exists(ShellLinkFileName(link)) &&
        !ConfirmDialogAt(pos.value_or(QPoint(-1, -1)),
                         SafeFormat(Tr("Replace existing desktop shortcut \"%s\"?"), Shortcut.Name)))
        return false;
    QString dest;
    if (Run.PrepareJob(Run.JobFileName(), false, dest) != usDone)
        return false;
    // The link carries the listed name of the profile, the same form that ScheduleBackupTask uses,
    // and not the display name shown in the description.
    const int32_t result =
        CreateShellLinkWithIcon(link, Program, ProgramIconFile(QStringLiteral("QvMail")),
                                QvMailBackupArguments(Run.Profiles.ListedName(Run.MailProfile), Shortcut.Options),
                                Run.JobDir, Shortcut.Description, 0, false);
    if (HResult::Failed(result)) {
        Run.ReportError(Tr("Error creating desktop shortcut!") + LB + SystemErrorMsg(result));
        return false;
    }
    RefreshDesktop();
    return true;
}

void ScheduleBackupTask(TBackupRun& Run, const TMailDialogs& Dialogs, const TQvMailTaskWizard& Wizard,
                        const QString& Unavailable)
{
    // Without a profile the call ends silently; the two checks after it report their reason. All
    // three come before PrepareJob, so a refused call writes no job.
    if (Run.MailProfile.isEmpty())
        return;
    if (Run.RealDir.isEmpty()) {
        Run.ReportError(NoDestinationText());
        return;
    }
    if (!Unavailable.isEmpty()) {
        Run.ReportError(Unavailable);
        return;
    }
    QString dest;
    // The job is written before the choice box opens, because running an existing task needs it as
    // much as a new one does. Cancelling the box later does not take it back.
    if (Run.PrepareJob(Run.JobFileName(), false, dest) != usDone)
        return;
    const QString profile = Run.Profiles.ListedName(Run.MailProfile);
    int task = Wizard.FindTask(profile);
    if (task > 0) {
        TMailChoice choice;
        choice.Title = Tr("Scheduled task for mail profile: ") + profile;
        choice.Text = Wizard.TaskStatus(task);
        choice.Buttons = {Tr("Run"), Tr("Edit"), Tr("Remove")};
        const int answer = Dialogs.CallChoose(choice);
        if (answer < 0)
            return;
        // The folder may have changed while the box was open: the task is looked up again by its profile.
        task = Wizard.FindTask(profile);
        if (task <= 0)
            return;
        // The low byte of the answer is the index of the button: 0 runs the task, 2 removes it,
        // and 1, Edit, falls through to the wizard with the number just looked up.
        if ((answer & 0xFF) == 0) {
            Wizard.RunTask(task);
            return;
        }
        if ((answer & 0xFF) == 2) {
            Wizard.DeleteTask(task);
            return;
        }
    }
    const QString options = QvMailBackupArguments(profile, Run.BuildStatusOptions(false));
    // A true result asks for another round with the same task number and arguments, so the wizard
    // comes back until it returns false. When no task was found, the number it gets is the one
    // FindTask returned, 0 for a new task.
    while (Wizard.Execute(task, profile, options)) {
    }
}

} // namespace QvMail
