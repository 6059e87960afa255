/*
 * Runs small argument lists through ReadWatchdogCommandLine and compares all three flags for each,
 * so an argument that sets one flag too many fails just like one that is missed.
 */
#include "qvwatchdog/WatchdogCommandLine.h"

#include <gtest/gtest.h>

using namespace QvWatchdog;

TEST(WatchdogCommandLineTest, OptionsMatchByTheirLeadingLetters)
{
    struct Case
    {
        QStringList Args;
        bool Hide, Dark, Force;
    };
    // A bare "/" has no letters to tell options apart, yet must set Hide alone. In the last row
    // "hide" lacks its "/" or "-", and "/hidden" runs past the option's name, so neither counts.
    const Case cases[] = {
        {{QStringLiteral("/h")}, true, false, false},
        {{QStringLiteral("-hide")}, true, false, false},
        {{QStringLiteral("/HI")}, true, false, false},
        {{QStringLiteral("/")}, true, false, false},
        {{QStringLiteral("/d"), QStringLiteral("-FORCE")}, false, true, true},
        {{QStringLiteral("hide"), QStringLiteral("/hidden"), QStringLiteral("/x")}, false, false, false}};
    for (const Case& c : cases) {
        const TWatchdogOptions o = ReadWatchdogCommandLine(c.Args);
        EXPECT_EQ(o.Hide, c.Hide) << qPrintable(c.Args.join(u' '));
        EXPECT_EQ(o.Dark, c.Dark) << qPrintable(c.Args.join(u' '));
        EXPECT_EQ(o.Force, c.Force) << qPrintable(c.Args.join(u' '));
    }
}
