#include "qvstarter/StarterCommandLine.h"

#include <gtest/gtest.h>

namespace {

TStarterOptions Read(const char* Args)
{
    return ReadStarterCommandLine(QString::fromUtf8(Args).split(u'|', Qt::SkipEmptyParts));
}

TEST(StarterCommandLineTest, GroupsAndSwitches)
{
    const TStarterOptions o = Read("Daily|/FORCE|-te|/logmode:1|/pro|/locks|/d|My Group|/ini:/srv/qv/|/erractions:9");
    EXPECT_EQ(o.Groups, (QStringList{"Daily", "My Group"}));
    EXPECT_TRUE(o.Force);
    EXPECT_TRUE(o.TermProgs);
    EXPECT_TRUE(o.WriteLog);
    EXPECT_TRUE(o.ActPrompt);
    EXPECT_TRUE(o.LockScreen);
    EXPECT_TRUE(o.UseDarkMode);
    EXPECT_EQ(o.IniPath, "/srv/qv/");
    EXPECT_TRUE(o.IgnoredOptions.isEmpty());
    // The defaults: no log, no action.
    const TStarterOptions d = Read("Daily");
    EXPECT_FALSE(d.Force || d.WriteLog || d.TermProgs || d.ActPrompt || d.LockScreen);
    EXPECT_EQ(d.LogOffMode, dmNone);
    EXPECT_EQ(d.SuspendMode, smNone);
}

TEST(StarterCommandLineTest, OptionWordsAndValues)
{
    struct Case
    {
        const char* Args;
        bool Force;
        bool WriteLog;
        TDownMode Down;
        TSuspendMode Suspend;
        bool Lock;
        QStringList Groups;
    };
    const Case cases[] = {
        // a lone "/" or "-" has the empty word, which every keyword begins with: the first, force
        {"/", true, false, dmNone, smNone, false, {}},
        {"-", true, false, dmNone, smNone, false, {}},
        // "/:1" is the start-up's: its language option is tested first
        {"/:1", false, false, dmNone, smNone, false, {}},
        {"/logmode:1|/logmode:0", false, false, dmNone, smNone, false, {}},
        {"/logmode:", false, true, dmNone, smNone, false, {}},
        {"/logmode:x", false, true, dmNone, smNone, false, {}},
        // without its colon logmode matches nothing; "/l" is lockscreen
        {"/logmode", false, false, dmNone, smNone, false, {}},
        {"/l", false, false, dmNone, smNone, true, {}},
        {"/end:lo", false, false, dmShutdown, smNone, true, {}},
        {"/end:log", false, false, dmLogOff, smNone, false, {}},
        {"/end:s", false, false, dmShutdown, smNone, false, {}},
        {"/end:RESTART", false, false, dmRestart, smNone, false, {}},
        {"/end:p", false, false, dmPowerOff, smNone, false, {}},
        {"/suspend:h", false, false, dmNone, smHibernate, false, {}},
        {"/suspend:standby|/end:restart", false, false, dmRestart, smStandby, false, {}},
        // an absolute path is a group name, not an option; so is a word that is no keyword
        {"/home/x|/forse", false, false, dmNone, smNone, false, {"/home/x", "/forse"}},
        // the start-up's language option is not lockscreen, however short
        {"/l:de|/lang:en", false, false, dmNone, smNone, false, {}},
    };
    for (const Case& c : cases) {
        const TStarterOptions o = Read(c.Args);
        EXPECT_EQ(o.Force, c.Force) << c.Args;
        EXPECT_EQ(o.WriteLog, c.WriteLog) << c.Args;
        EXPECT_EQ(o.LogOffMode, c.Down) << c.Args;
        EXPECT_EQ(o.SuspendMode, c.Suspend) << c.Args;
        EXPECT_EQ(o.LockScreen, c.Lock) << c.Args;
        EXPECT_EQ(o.Groups, c.Groups) << c.Args;
    }
}

// An action word that is empty or unknown does nothing: shutting the computer down for it would be a guess.
TEST(StarterCommandLineTest, UnknownActionWordsChangeNothing)
{
    const TStarterOptions o = Read("/end:restart|/end:|/end:hybrid|/suspend:|/suspend:sleep");
    EXPECT_EQ(o.LogOffMode, dmRestart);
    EXPECT_EQ(o.SuspendMode, smNone);
    EXPECT_EQ(o.IgnoredOptions, (QStringList{"/end:", "/end:hybrid", "/suspend:", "/suspend:sleep"}));
}

} // namespace
