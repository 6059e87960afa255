/*
 * Checks that a task's command line can be read into the fields of an options page and written
 * back without losing anything. ParseTaskOptions sorts the arguments into known fields, task files
 * and a rest kept as UserOptions; BuildTaskOptions writes the known options in a fixed order, and
 * BuildTaskArguments puts the task files before them and the rest after them.
 */
#include "scheduler/TaskOptions.h"

#include "foundation/CommandLine.h"

#include <gtest/gtest.h>

namespace {

const QString TaskDir = QStringLiteral("/home/u/Quorvane Tasks");

// The action is set before parsing because the result depends on it: /force turns a restore task
// into a backup task but leaves a mail task as it is.
TTaskOptions Parsed(const QString& Args, TQvAction Action = TQvAction::paBackup)
{
    TTaskOptions o;
    o.Action = Action;
    ParseTaskOptions(Args, TaskDir, o);
    return o;
}

} // namespace

TEST(TaskOptionsTest, ParsesIntoThePageAndBuildsInTheBuildersOrder)
{
    const TTaskOptions o =
        Parsed(QStringLiteral("\"/home/u/Quorvane Tasks/Daily.buj\" /force /startapp:scheduler /hide "
                              "/prompt:delay /wait:7 /end:shutdown /erractions:3 /x:y"),
               TQvAction::paRestore);
    EXPECT_EQ(o.Action, TQvAction::paBackup);
    EXPECT_TRUE(o.Hide);
    EXPECT_EQ(o.Prompt, 1);
    EXPECT_EQ(o.Wait, 7);
    EXPECT_EQ(o.End, 4);
    EXPECT_EQ(o.ErrActions, 3);
    EXPECT_EQ(o.UserOptions, "/x:y");
    EXPECT_EQ(o.Tasks, "Daily.buj");
    // The order is the builder's, not that of the input: /erractions comes before /end here. The
    // unknown /x:y and the task file are not part of this text.
    EXPECT_EQ(BuildTaskOptions(o, false),
              " /force /startapp:scheduler /hide /prompt:delay /wait:7 /erractions:3 /end:shutdown");
}

TEST(TaskOptionsTest, SingleOptions)
{
    struct Case
    {
        const char* Args;
        const char* Built; // BuildTaskOptions with ini of a restore task, hide off
        const char* User;
    };
    // Numbers beyond the range are cut to its end (500 to 99, 9 to 3), and short or alternative
    // values get one spelling, as lo becomes logoff. /wait is written only with the delay and
    // error prompts. A leading dash comes back as a slash.
    const Case cases[] = {
        {"/end:poweroff", " /restore /prompt:delay /wait:3 /end:shutdown", ""},
        {"/end:lo", " /restore /prompt:delay /wait:3 /end:logoff", ""},
        {"/suspend:h", " /restore /prompt:delay /wait:3 /suspend:hibernate", ""},
        {"/", " /restore /prompt:quiet", ""},
        {"/prompt:silent /speed:fast", " /restore /prompt:silent /speed:fast", ""},
        {"/prompt:error /wait:500", " /restore /prompt:error /wait:99", ""},
        {"/logmode:9", " /restore /prompt:delay /wait:3 /logmode:3", ""},
        {"/logmode:2", " /restore /prompt:delay /wait:3 /logmode:2", ""},
        {"\"/ini:/home/u/My Settings.ini\" /speed:slow",
         " /restore /prompt:delay /wait:3 /speed:slow \"/ini:/home/u/My Settings.ini\"", ""},
        // Values the page does not know stay in the command line instead of vanishing.
        {"/end:hybrid /speed:normal /prompt:x", " /restore /prompt:delay /wait:3",
         "/end:hybrid /speed:normal /prompt:x"},
        {"-logdir:x \"/logdir:/home/u/My Logs\" /sched /startapp:qvmail", " /restore /prompt:delay /wait:3",
         "/logdir:x \"/logdir:/home/u/My Logs\""},
    };
    for (const Case& c : cases) {
        TTaskOptions o = Parsed(QString::fromUtf8(c.Args), TQvAction::paRestore);
        // Hiding is on by default and would put /hide into every expected text.
        o.Hide = false;
        QString built = BuildTaskOptions(o, true);
        EXPECT_EQ(built, QString::fromUtf8(c.Built)) << c.Args;
        EXPECT_EQ(o.UserOptions, QString::fromUtf8(c.User)) << c.Args;
    }
}

TEST(TaskOptionsTest, ForceIsNoActionForMailTasks)
{
    const TTaskOptions o = Parsed(QStringLiteral("/force"), TQvAction::paQvMail);
    EXPECT_EQ(o.Action, TQvAction::paQvMail);
    // Not understood as an action, the option is kept for the command line instead of being
    // dropped.
    EXPECT_EQ(o.UserOptions, "/force");
}

TEST(TaskOptionsTest, TaskFilesAreShownRelativeAndWrittenAbsolute)
{
    // Absolute paths are task files, not options; files of the task folder lose their folder; a comma or a
    // blank quotes them.
    const TTaskOptions o = Parsed(
        QStringLiteral("\"/home/u/Quorvane Tasks/a,b.buj\" /home/u/other/c.buj \"/home/u/Quorvane Tasks/d e.buj\" "
                       "/hide /ini:/home/u/q.ini"));
    EXPECT_EQ(o.Tasks, "\"a,b.buj\",/home/u/other/c.buj,\"d e.buj\"");
    EXPECT_EQ(o.IniFile, "/home/u/q.ini");
    EXPECT_EQ(TaskFileEntries(o.Tasks), (QStringList{"a,b.buj", "/home/u/other/c.buj", "d e.buj"}));
    const QString args = BuildTaskArguments(o, TaskDir);
    EXPECT_EQ(SplitCommandLine(args), (QStringList{"/home/u/Quorvane Tasks/a,b.buj", "/home/u/other/c.buj",
                                                   "/home/u/Quorvane Tasks/d e.buj", "/force", "/startapp:scheduler",
                                                   "/hide", "/prompt:delay", "/wait:3", "/ini:/home/u/q.ini"}));
    // Reading the written arguments gives the same page again.
    const TTaskOptions again = Parsed(args);
    EXPECT_EQ(again.Tasks, o.Tasks);
    // /force and /startapp:scheduler must be recognised when read back; kept as user options they
    // would be written twice.
    EXPECT_EQ(BuildTaskArguments(again, TaskDir), args);
}

TEST(TaskOptionsTest, ScheduleTasksRunTheScheduleByName)
{
    TTaskOptions o;
    o.Action = TQvAction::paSchedule;
    o.Tasks = QStringLiteral("\"Week end\",ignored");
    o.UserOptions = QStringLiteral("/x");
    // Only the first entry is used, as a name without the task folder in front, and quoted for its
    // blank. No /force or /startapp is written, and the user's options come last.
    EXPECT_EQ(BuildTaskArguments(o, TaskDir), "\"Week end\" /hide /prompt:delay /wait:3 /x");
}

TEST(TaskOptionsTest, ActionTable)
{
    // A backup task ignores the second argument; the mail and starter tasks below append it.
    EXPECT_EQ(QvActionUserData(TQvAction::paBackup, "x"), "Backup");
    EXPECT_EQ(QvActionUserData(TQvAction::paQvMail, "default"), "Qv-Mail-default");
    EXPECT_EQ(QvActionUserData(TQvAction::paStarter, "Nightly"), "Starter-Nightly");
    EXPECT_EQ(QvActionExtension(TQvAction::paVerify), ".vfj");
    EXPECT_EQ(QvActionTaskLabel(TQvAction::paCleanup), "Tasks (Cleanup):");
}
