/*
 * Checks how the backup of a mail profile becomes a desktop shortcut or a scheduled task. The
 * first tests take option strings through parsing, building and QvMail's own command line, without
 * touching any folder. The others work on a temporary home: a TBackupRun gives the default
 * shortcut or the task's arguments, the job is written, and then the link is read back from disk
 * or the calls to the wizard are compared. Message boxes get their answers from MessageBoxScript
 * and the wizard is a set of recording callbacks, so a test must queue its answers before the call
 * that asks.
 */
#include "qvmail/QvMailShortcut.h"

#include "foundation/CommandLine.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/WinShell.h"
#include "platform/DesktopEntry.h"
#include "platform/KnownFolders.h"
#include "platform/WinErrors.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/ThunderbirdFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QvMail;

namespace {

TEST(QvMailShortcutOptions, ReadAndWrittenBack)
{
    // Passed is the text of options that are kept but not interpreted; Built is the normal form,
    // which need not equal the input.
    struct Case
    {
        const char* Options;
        int Status;
        TShortcutAction Action;
        const char* Passed;
        const char* Built;
    };
    // Status counts quiet 0, delay 1, wait 2, error 3, silent 4, and an unknown word gives 1.
    // Abbreviations are accepted, so "/prompt:q -end:re" comes back as "/prompt:quiet /hide
    // /end:restart". In the row with both /end:lockdown and /suspend:hib, the suspend action is
    // the one kept.
    const Case cases[] = {
        // The window's options: /wait:, /status: and /force stay at the end in their order.
        {" /prompt:delay /wait:5 /status:normal /hide /force", 1, saNone, " /wait:5 /status:normal /force",
         " /prompt:delay /hide /wait:5 /status:normal /force"},
        // "Not visible except on errors" of the window comes back as silent.
        {" /prompt:silent /status:ontop /hide /force", 4, saNone, " /status:ontop /force",
         " /prompt:silent /hide /status:ontop /force"},
        {"/prompt:q -end:re", 0, saRestart, "", " /prompt:quiet /hide /end:restart"},
        // "l" abbreviates logoff, which is tested before lockdown.
        {"/end:l /prompt:w", 2, saLogoff, "", " /prompt:wait /hide /end:logoff"},
        {"/end:lockdown /suspend:hib", 1, saHibernate, "", " /prompt:delay /hide /suspend:hibernate"},
        {"/end:hybrid /prompt:e", 3, saHybrid, "", " /prompt:error /hide /end:hybrid"},
        // Unknown words drop the option; names without "/" or "-" are dropped.
        {"/end:nonsense /suspend: /prompt:x profile -wait:3", 1, saNone, " /wait:3", " /prompt:delay /hide /wait:3"},
        // A passed option with a blank stays one argument.
        {"\"/backupdir:/m/My Backup\" /force", 1, saNone, " \"/backupdir:/m/My Backup\" /force",
         " /prompt:delay /hide \"/backupdir:/m/My Backup\" /force"},
    };
    for (const Case& c : cases) {
        const TShortcutOptions o = ParseShortcutOptions(QString::fromLatin1(c.Options));
        EXPECT_EQ(o.Status, c.Status) << c.Options;
        EXPECT_EQ(o.Action, c.Action) << c.Options;
        // Each passed option carries its own leading blank, so the text can be appended as it is.
        // A leading "-" is turned into "/": "-wait:3" becomes " /wait:3".
        EXPECT_EQ(o.Passed.toStdString(), c.Passed) << c.Options;
        // This holds even for rows without /hide, such as "/prompt:q -end:re", which is why each
        // built string contains /hide.
        EXPECT_TRUE(o.NoSplash) << c.Options;
        EXPECT_EQ(BuildShortcutOptions(o).toStdString(), c.Built) << c.Options;
    }
}

TEST(QvMailShortcutOptions, BuildOrder)
{
    TShortcutOptions o;
    o.Status = 2;
    o.Parallel = true;
    // The first result has no /noaction although this is false: the option is written only once
    // NoSplash is off, as the second result shows.
    o.ActionChangeable = false;
    o.Action = saStandby;
    o.ErrorActions = 5;
    o.Passed = " /x";
    EXPECT_EQ(BuildShortcutOptions(o), " /prompt:wait /parallel /hide /suspend:standby /erractions:5 /x");
    o.Parallel = false;
    o.NoSplash = false;
    // Zero error actions write no /erractions: at all, where 5 gave "/erractions:5".
    o.ErrorActions = 0;
    EXPECT_EQ(BuildShortcutOptions(o), " /prompt:wait /noaction /suspend:standby /x");
}

// The profile name reaches QvMail as one argument, whatever blanks or quotes it holds.
TEST(QvMailShortcutOptions, ProfileIsOneArgumentOfQvMail)
{
    // The last name has quotes and two blanks in a row, so it survives only if the quotes are
    // escaped and the blanks are not merged.
    for (const char* name : {"default", "work mail", "a \"quoted\"  name"}) {
        const QString args = QvMailBackupArguments(QString::fromLatin1(name), QStringLiteral(" /prompt:quiet /force"));
        const TQvMailOptions o = ReadQvMailCommandLine(SplitCommandLine(args));
        EXPECT_EQ(o.MailProfile.toStdString(), name) << args.toStdString();
        EXPECT_TRUE(o.Force) << args.toStdString();
        // QvMail's command line numbers the prompts differently from TShortcutOptions: quiet is 2
        // here but 0 there.
        EXPECT_EQ(o.StatusPrompt, 2) << args.toStdString();
    }
}

// A Thunderbird folder with the profile "work mail", and a home whose desktop is a temporary folder.
class QvMailShortcutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tb.FillRun(Run);
        // The 1 and the 7 come back in the default options as "/prompt:delay" and "/wait:7".
        Run.Status = {1, 7, false};
        Desktop = SpecialFolderPath(Csidl::DesktopDirectory);
        // Stops the test before it can write to a desktop outside the temporary home.
        ASSERT_TRUE(Desktop.startsWith(Home.path())) << Desktop.toStdString();
    }

    TThunderbirdFolder Tb;
    // Home has to be declared before the two variables, whose initialisers use its path. They are
    // set before SetUp runs, so the desktop folder is looked up below Home.
    QTemporaryDir Home;
    TScopedEnvVar HomeVar{"HOME", Home.path()};
    TScopedEnvVar ConfigVar{"XDG_CONFIG_HOME", Home.filePath(".config")};
    TBackupRun Run;
    QString Desktop;
};

TEST_F(QvMailShortcutTest, ShortcutStartsQvMailForTheProfile)
{
    const TBackupShortcut defaults = DefaultBackupShortcut(Run);
    EXPECT_EQ(defaults.Name, "Backup tb-work mail");
    // "work mail" is Thunderbird's default profile, which the window shows by its display name.
    EXPECT_EQ(defaults.Description, "Thunderbird mail backup: Default user");
    // The default text has /hide after /wait: and /status:, unlike the order BuildShortcutOptions
    // gives; the shortcut must keep this text as it stands.
    EXPECT_EQ(defaults.Options, " /prompt:delay /wait:7 /status:normal /hide /force");

    MessageBoxScript boxes;
    ASSERT_TRUE(CreateBackupShortcut(Run, defaults, QStringLiteral("/opt/qv/QvMail")));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    const QString link = Desktop + "/Backup tb-work mail.lnk";
    // The link is named with ".lnk", but the file on disk may be called otherwise, so its name is
    // asked for before looking at the file.
    const QString entry = ShellLinkFileName(link);
    EXPECT_TRUE(QFileInfo(entry).isExecutable()) << entry.toStdString();
    QString target, args, workDir, description;
    // Starts as true so that the check for false proves that ReadShellLinkEx has set it.
    bool runAs = true;
    ASSERT_FALSE(HResult::Failed(ReadShellLinkEx(link, target, args, workDir, description, runAs)));
    EXPECT_EQ(target, "/opt/qv/QvMail");
    EXPECT_EQ(SplitCommandLine(args),
              (QStringList{"work mail", "/prompt:delay", "/wait:7", "/status:normal", "/hide", "/force"}));
    // Comparing QDir objects and not strings keeps a final slash in JobDir from mattering.
    EXPECT_EQ(QDir(workDir), QDir(Run.JobDir));
    EXPECT_EQ(description, defaults.Description);
    EXPECT_FALSE(runAs);
    TShellLinkData data;
    // The icon is not among the values ReadShellLinkEx gives, so the desktop entry is read
    // directly; 0 means success.
    ASSERT_EQ(ReadDesktopEntry(link, data), 0);
    EXPECT_TRUE(data.IconFile.endsWith("/QvMail.svg")) << data.IconFile.toStdString();
    // The job and the destination are there for the runs from the shortcut.
    EXPECT_TRUE(QFileInfo(Run.JobDir + "tb-work mail.buj").isFile());
    EXPECT_TRUE(QFileInfo(Run.RealDir).isDir());

    // Replacing the shortcut needs a Yes.
    TBackupShortcut changed = defaults;
    changed.Description = "changed";
    // The answer must be queued before the call, because the question is asked while
    // CreateBackupShortcut runs.
    boxes.Queue(mrNo);
    EXPECT_FALSE(CreateBackupShortcut(Run, changed, QStringLiteral("/opt/qv/QvMail")));
    EXPECT_EQ(boxes.Texts().value(0), "Replace existing desktop shortcut \"Backup tb-work mail\"?");
    // The link is read again from disk: after a No, it must still hold the old description.
    ASSERT_TRUE(ReadShellLink(link, target, args, workDir, description));
    EXPECT_EQ(description, defaults.Description);
    boxes.Queue(mrYes);
    EXPECT_TRUE(CreateBackupShortcut(Run, changed, QStringLiteral("/opt/qv/QvMail")));
    ASSERT_TRUE(ReadShellLink(link, target, args, workDir, description));
    EXPECT_EQ(description, "changed");
}

TEST_F(QvMailShortcutTest, FailuresAreShownAndLeaveNoShortcut)
{
    MessageBoxScript boxes;
    // An empty RealDir is what counts as having no destination. The run must fail before it
    // creates anything, so not even the desktop folder exists afterwards.
    Run.RealDir.clear();
    EXPECT_FALSE(CreateBackupShortcut(Run, DefaultBackupShortcut(Run), QStringLiteral("/opt/qv/QvMail")));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].endsWith("\r\nDestination: No directory specified!"))
        << boxes.Texts()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(Desktop));

    // A desktop that cannot be written: the job stays written.
    Tb.FillRun(Run);
    // A plain file takes the place of the desktop folder, so the link cannot be created inside it.
    WriteBytes(Desktop, "no folder");
    EXPECT_FALSE(CreateBackupShortcut(Run, DefaultBackupShortcut(Run), QStringLiteral("/opt/qv/QvMail")));
    // The script keeps the texts of earlier boxes, so the newest message is the last one.
    EXPECT_TRUE(boxes.Texts().last().contains("Error creating desktop shortcut!\r\n"))
        << boxes.Texts().last().toStdString();
    // The job is written before the shortcut and is not taken back when the shortcut fails.
    EXPECT_TRUE(QFileInfo(Run.JobDir + "tb-work mail.buj").isFile());
}

// The wizard's calls as a test records them.
struct TWizardLog
{
    QStringList Calls;
    // The task number that FindTask reports; 0 means that the profile has no task.
    int Existing = 0;
    // How many calls of Execute still report a failed logon by returning true.
    int LogonFailures = 0;

    // The callbacks hold a pointer to this log, so it must neither be moved nor go away while the
    // wizard is in use.
    TQvMailTaskWizard Calls_()
    {
        TQvMailTaskWizard w;
        w.FindTask = [this](const QString& Profile) {
            Calls << "find " + Profile;
            return Existing;
        };
        // Asking for the status is not recorded, so the expected call lists do not mention it.
        w.TaskStatus = [](int Task) { return QStringLiteral("Status: Ready %1").arg(Task); };
        w.RunTask = [this](int Task) { Calls << QStringLiteral("run %1").arg(Task); };
        w.DeleteTask = [this](int Task) { Calls << QStringLiteral("delete %1").arg(Task); };
        w.Execute = [this](int Task, const QString& Profile, const QString& Options) {
            Calls << QStringLiteral("wizard %1 %2 %3").arg(Task).arg(Profile, Options);
            // The count is compared before it is lowered: with 2, the calls return true, true and
            // false, so the wizard is opened three times in all.
            return LogonFailures-- > 0;
        };
        return w;
    }
};

TEST_F(QvMailShortcutTest, ScheduledTaskOfTheProfile)
{
    // %1 stays open for the task number. The profile appears twice: plain as the wizard's own
    // argument, then quoted as the first argument of QvMail's command line.
    const QString wizard = "wizard %1 work mail \"work mail\" /prompt:delay /wait:7 /status:normal /hide /force";
    struct Case
    {
        const char* Title;
        int Existing;
        int Answer;
        int LogonFailures;
        QStringList Calls;
    };
    // Answer is the index of the button: 0 Run, 1 Edit, 2 Remove, -1 for a closed dialog. Once a
    // button is chosen the task is looked up again before it is acted on, hence the second "find";
    // a cancel or a new task needs only one.
    const Case cases[] = {
        {"new task", 0, 0, 0, {"find work mail", wizard.arg(0)}},
        {"logon failed twice", 0, 0, 2, {"find work mail", wizard.arg(0), wizard.arg(0), wizard.arg(0)}},
        {"run", 3, 0, 0, {"find work mail", "find work mail", "run 3"}},
        {"edit", 3, 1, 0, {"find work mail", "find work mail", wizard.arg(3)}},
        {"remove", 3, 2, 0, {"find work mail", "find work mail", "delete 3"}},
        {"cancel", 3, -1, 0, {"find work mail"}},
    };
    for (const Case& c : cases) {
        MessageBoxScript boxes;
        TWizardLog log;
        log.Existing = c.Existing;
        log.LogonFailures = c.LogonFailures;
        QList<TMailChoice> choices;
        TMailDialogs dialogs;
        dialogs.Choose = [&](const TMailChoice& Choice) {
            choices << Choice;
            return c.Answer;
        };
        ScheduleBackupTask(Run, dialogs, log.Calls_(), QString());
        EXPECT_EQ(log.Calls, c.Calls) << c.Title << ": " << log.Calls.join('|').toStdString();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << c.Title;
        // The choice is offered once, and only for a task that exists; without one the wizard
        // opens directly.
        ASSERT_EQ(choices.size(), c.Existing > 0 ? 1 : 0) << c.Title;
        if (!choices.isEmpty()) {
            EXPECT_EQ(choices[0].Title, "Scheduled task for mail profile: work mail");
            EXPECT_EQ(choices[0].Text, "Status: Ready 3");
            EXPECT_EQ(choices[0].Buttons, (QStringList{"Run", "Edit", "Remove"}));
        }
        EXPECT_TRUE(QFileInfo(Run.JobDir + "tb-work mail.buj").isFile()) << c.Title;
    }
}

TEST_F(QvMailShortcutTest, NoScheduledTaskWithoutSchedulerOrDestination)
{
    MessageBoxScript boxes;
    TWizardLog log;
    // A reason in the last argument means that tasks cannot be scheduled: it is shown, and nothing
    // else happens. The second call leaves it empty and fails on the missing destination instead.
    ScheduleBackupTask(Run, TMailDialogs(), log.Calls_(),
                       QStringLiteral("The scheduled tasks of this system are not available"));
    Run.RealDir.clear();
    ScheduleBackupTask(Run, TMailDialogs(), log.Calls_(), QString());
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_TRUE(boxes.Texts()[0].endsWith("\r\nThe scheduled tasks of this system are not available"));
    EXPECT_TRUE(boxes.Texts()[1].endsWith("\r\nDestination: No directory specified!"));
    // Both refusals come before the first lookup, so not even a "find" is recorded, and no job
    // file is left behind.
    EXPECT_TRUE(log.Calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Run.JobDir + "tb-work mail.buj"));
}

} // namespace
