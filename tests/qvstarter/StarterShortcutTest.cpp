// The shortcut dialog's checks and the desktop shortcut that runs groups unattended.

#include "qvstarter/StarterShortcut.h"

#include "foundation/ProgramPaths.h"
#include "foundation/WinShell.h"
#include "platform/DesktopEntry.h"
#include "qvstarter/StarterSettings.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The checks stop at the first failure, in the order group, name, characters. The first row breaks
// two rules at once, no group and an empty name, yet only NoGroup is expected. The fifth row
// passes with an empty name because the name field is not visible.
TEST(StarterShortcutTest, ChecksBeforeClosingComeInOrder)
{
    struct Case
    {
        int groups;
        bool nameVisible;
        QString name;
        TShortcutCheck check;
        QString text;
    };
    const Case cases[] = {
        {0, true, "", TShortcutCheck::NoGroup, "Please select at least one backup group!"},
        {1, true, "", TShortcutCheck::NoName, "Please specify a name for this task!"},
        {2, true, "a:b", TShortcutCheck::InvalidName, "\"a:b\" contains invalid characters (* ? < > : \" / \\ |)!"},
        {1, true, "x/y", TShortcutCheck::InvalidName, "\"x/y\" contains invalid characters (* ? < > : \" / \\ |)!"},
        {1, false, "", TShortcutCheck::Passed, ""},
        {1, true, "Nightly backup", TShortcutCheck::Passed, ""},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that a passed check clears the text instead of leaving the
        // previous message in it.
        QString text = "old";
        EXPECT_EQ(CheckShortcutForm(c.groups, c.nameVisible, c.name, text), c.check) << c.name.toStdString();
        EXPECT_EQ(text, c.text) << c.name.toStdString();
    }
}

TEST(StarterShortcutTest, SeedCarriesTheIniValueOfThisRun)
{
    TStarterSettings settings;
    EXPECT_EQ(ShortcutSeed(settings), " /logmode:1");
    settings.IniArg = "/srv/qv conf/my.ini";
    // The quotes enclose the whole option, switch included, because the path holds a blank.
    EXPECT_EQ(ShortcutSeed(settings), " \"/ini:/srv/qv conf/my.ini\" /logmode:1");
}

TEST(StarterShortcutTest, DesktopShortcutStartsThisProgramWithTheGroups)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Set before the link is worked out and kept until the test ends, so the shortcut lands in the
    // temporary folder and not on the real desktop.
    const TScopedEnvVar home("HOME", dir.path());
    const TScopedEnvVar desktop("XDG_DESKTOP_DIR", dir.filePath("Desktop"));
    const TScopedEnvVar config("XDG_CONFIG_HOME", dir.filePath(".config"));
    const QString link = DesktopShortcutLink("Nightly");
    EXPECT_TRUE(link.endsWith("/Nightly.lnk")) << link.toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));

    const QString arguments = "Daily \"Big group\" /force /logmode:1 /end:shutdown";
    EXPECT_EQ(CreateDesktopShortcut(link, "Nightly", arguments), "");
    const QString entry = ShellLinkFileName(link);
    EXPECT_TRUE(QFileInfo(entry).isExecutable()) << entry.toStdString();
    QString target, args, workDir, description;
    ASSERT_TRUE(ReadShellLink(link, target, args, workDir, description));
    EXPECT_EQ(target, ProgramExePath());
    // The group name's own quotes must survive writing and reading, or "Big group" would come back
    // as two words.
    EXPECT_EQ(args, arguments);
    EXPECT_EQ(workDir, ProgramDir());
    EXPECT_EQ(description, "Nightly");
    TShellLinkData data;
    ASSERT_EQ(ReadDesktopEntry(link, data), 0);
    EXPECT_TRUE(data.IconFile.endsWith("/QvStarter.svg")) << data.IconFile.toStdString();

    // A plain file stands where a folder is needed, so creation fails whatever rights the test
    // runs with.
    WriteText(dir.filePath("file"), "x");
    EXPECT_TRUE(CreateDesktopShortcut(dir.filePath("file/Nightly.lnk"), "Nightly", arguments)
                    .startsWith("Error creating desktop shortcut!\r\n"));
}

} // namespace
