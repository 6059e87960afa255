/*
 * Holds SplitCommandLine and JoinCommandLine to one set of quoting rules. A table of literal lines
 * fixes how splitting works, one exact line fixes how joining quotes, and a round trip then feeds
 * joined text back into the splitter.
 */
#include "foundation/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, SplitFollowsTheQuotingRules)
{
    struct Case
    {
        QString line;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog a  b ", {"prog", "a", "b"}},
        {"\"/opt/my prog/qv\" \"/home/u/my job.buj\" /hide", {"/opt/my prog/qv", "/home/u/my job.buj", "/hide"}},
        // The option builders quote the whole option when its value holds a blank.
        {"qv \"/ini:/home/u/my cfg.ini\" /prompt:wait", {"qv", "/ini:/home/u/my cfg.ini", "/prompt:wait"}},
        {"qv \"say \"\"hi\"\"\" x", {"qv", "say \"hi\"", "x"}},
        {"qv \"\" x", {"qv", "", "x"}},
        // No shell: its special characters are plain text.
        {"qv $HOME;x 'a b'", {"qv", "$HOME;x", "'a", "b'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line.toStdString();
}

TEST(CommandLine, JoinQuotesOnlyWhereNeededAndSplitGivesTheArgumentsBack)
{
    EXPECT_EQ(JoinCommandLine({"qv", "/hide", "a b", "say \"hi\"", ""}), "qv /hide \"a b\" \"say \"\"hi\"\"\" \"\"");

    // Joining these with bare blanks would lose or change some of them: the empty argument would
    // vanish, and a lone quote would open a quoted part unless it is doubled.
    const QStringList args = {"/opt/q v/prog", "", " ", "\"", "\"\"", "tab\there", "line\nbreak", "\"lead", "x\""};
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
}
