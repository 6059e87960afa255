#include "qvmail/QvMailCommandLine.h"

#include "foundation/WinApiUtils.h"

#include <gtest/gtest.h>

using namespace QvMail;

namespace {

QStringList Split(const char* Args)
{
    return QString::fromUtf8(Args).split(u'|', Qt::SkipEmptyParts);
}

TEST(QvMailCommandLine, ProfileForceAndActionAfterTheRun)
{
    struct Case
    {
        const char* args; // separated by "|"
        const char* profile;
        bool force;
        TDownMode down;
        bool lock;
        TSuspendMode suspend;
    };
    const Case cases[] = {
        {"default-release|/force|/end:restart", "default-release", true, dmRestart, false, smNone},
        {"/", "", true, dmNone, false, smNone}, // a lone "/" is /force
        {"-", "", true, dmNone, false, smNone},
        {"/F|-END:", "", true, dmNone, false, smNone}, // an empty word selects nothing
        {"/end:r|/end:", "", false, dmRestart, false, smNone},
        {"/end:lockdown", "", false, dmShutdown, true, smNone},
        {"/end:l", "", false, dmShutdown, true, smNone}, // lockdown is tested before logoff
        {"/end:logoff", "", false, dmLogOff, false, smNone},
        {"/end:log", "", false, dmLogOff, false, smNone},
        {"/end:r", "", false, dmRestart, false, smNone},
        {"/end:p", "", false, dmPowerOff, false, smNone},
        {"/end:hybrid", "", false, dmNone, false, smNone},
        {"/su:h", "", false, dmNone, false, smHibernate},
        {"/suspend:", "", false, dmNone, false, smNone},
        {"/suspend:sleep", "", false, dmNone, false, smNone},
        // a profile name with blanks is one argument; only the first name counts
        {"My Mails|second|/force", "My Mails", true, dmNone, false, smNone},
        // an absolute path is a name, not an option
        {"/home/u/profile|/force", "/home/u/profile", true, dmNone, false, smNone},
        // the options of the suite's shortcuts and the start-up's are no profile names and do nothing
        {"/hide|/parallel|/noaction|/status:ontop|/lang:de|/portable|/end:hybrid|work", "work", false, dmNone, false,
         smNone},
    };
    for (const Case& c : cases) {
        const TQvMailOptions o = ReadQvMailCommandLine(Split(c.args));
        EXPECT_EQ(o.MailProfile, QString::fromUtf8(c.profile)) << c.args;
        EXPECT_EQ(o.Force, c.force) << c.args;
        EXPECT_EQ(o.LogOffMode, c.down) << c.args;
        EXPECT_EQ(o.LockScreen, c.lock) << c.args;
        EXPECT_EQ(o.SuspendMode, c.suspend) << c.args;
    }
}

TEST(QvMailCommandLine, ValuesAndKeywordOrder)
{
    const TQvMailOptions none = ReadQvMailCommandLine({});
    EXPECT_EQ(none.LogMode, -1);
    EXPECT_EQ(none.WaitDelay, 5);
    EXPECT_EQ(none.StatusPrompt, 1);

    // /l:de is the start-up's /lang:, tested there first, and no /logmode:
    EXPECT_EQ(ReadQvMailCommandLine({"/l:de"}).LogMode, -1);
    EXPECT_EQ(ReadQvMailCommandLine({"/:de"}).IniName, "");
    EXPECT_EQ(ReadQvMailCommandLine({"/lo:de"}).LogMode, 0);
    EXPECT_EQ(ReadQvMailCommandLine({"/logm:2"}).LogMode, 2);
    // /e:logoff is /exclude:, tested before /end:
    const TQvMailOptions e = ReadQvMailCommandLine({"/e:logoff"});
    EXPECT_EQ(e.ExcludedDirs, "logoff");
    EXPECT_EQ(e.LogOffMode, dmNone);

    const TQvMailOptions o = ReadQvMailCommandLine(
        {"/ini:my", "/t:/jobs", "/b:/media/bu", "/logd:/var/log/qv", "/d", "/exclude:temp,old", "/w:12"});
    EXPECT_EQ(o.IniName, "my");
    EXPECT_EQ(o.JobDir, "/jobs");
    EXPECT_EQ(o.BuDir, "/media/bu");
    EXPECT_EQ(o.LogDir, "/var/log/qv/");
    EXPECT_TRUE(o.UseDarkMode);
    EXPECT_EQ(o.ExcludedDirs, "temp,old");
    EXPECT_EQ(o.WaitDelay, 12);
    EXPECT_EQ(ReadQvMailCommandLine({"/wait:soon"}).WaitDelay, 5);
    // the later option overwrites the earlier one
    EXPECT_EQ(ReadQvMailCommandLine({"/wait:3", "/wait:9"}).WaitDelay, 9);
    // an empty /logdir: names no folder (not the root folder)
    EXPECT_EQ(ReadQvMailCommandLine({"/logdir:"}).LogDir, "");
    // the error classes that spare the action after the run; "/e" is /exclude:, "/er" no longer
    EXPECT_EQ(none.ErrorActions, 0);
    EXPECT_EQ(ReadQvMailCommandLine({"/er:18"}).ErrorActions, 18);
    EXPECT_EQ(ReadQvMailCommandLine({"/erractions:many"}).ErrorActions, 0);
}

TEST(QvMailCommandLine, LogDirHasItsFolderPlaceholdersReplaced)
{
    const TQvMailOptions o = ReadQvMailCommandLine({"/logdir:/var/log/%UserName%"});
    EXPECT_EQ(o.LogDir, "/var/log/" + GetCurrentUserName() + "/");
}

TEST(QvMailCommandLine, PromptWords)
{
    struct Case
    {
        const char* arg;
        int prompt;
    };
    const Case cases[] = {{"/prompt:", 1},      {"/prompt:wait", 0},  {"/p:w", 0},
                          {"/prompt:quiet", 2}, {"/prompt:error", 3}, {"/prompt:Silent", 4},
                          {"/p:delay", 1},      {"/prompt:x", 1},     {"/prompt:quiet|/p:", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadQvMailCommandLine(Split(c.arg)).StatusPrompt, c.prompt) << c.arg;
}

// An option whose word selects nothing is listed, and an unattended run names it on standard error.
TEST(QvMailCommandLine, IgnoredOptionsAreListedAndReported)
{
    const TQvMailOptions o = ReadQvMailCommandLine(
        Split("default-release|/force|/end:|/suspend:|-PROMPT:|/end:hybrid|/su:sleep|/end:r|/prompt:x|/hide|/lang:de"));
    EXPECT_EQ(o.IgnoredOptions, QStringList({"/end:", "/suspend:", "-PROMPT:", "/end:hybrid", "/su:sleep"}));
    EXPECT_EQ(o.LogOffMode, dmRestart);

    testing::internal::CaptureStderr();
    ReportIgnoredOptions(o);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Option \"/end:\" ignored\nOption \"/suspend:\" ignored\nOption \"-PROMPT:\" ignored\n"
              "Option \"/end:hybrid\" ignored\nOption \"/su:sleep\" ignored\n");
    testing::internal::CaptureStderr();
    ReportIgnoredOptions(ReadQvMailCommandLine({"/end:s"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
