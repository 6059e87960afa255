/*
 * Checks that a task's shortcut is a desktop entry which starts the program with the task file and
 * the switches "/force" and "/close". HOME and XDG_CONFIG_HOME are turned to a temporary folder
 * before any path is asked for, because the place of the link depends on them. The shortcut is
 * then read back twice: parsed, and as the raw text of its Exec line.
 */
#include "qvportable/TaskShortcut.h"

#include "foundation/WinShell.h"
#include "platform/DesktopEntry.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QvPortable;

namespace {

TEST(TaskShortcut, DesktopEntryRunsTheTaskUnattended)
{
    QTemporaryDir temp;
    TScopedEnvVar home("HOME", temp.path());
    TScopedEnvVar config("XDG_CONFIG_HOME", temp.filePath("config"));
    // The link is expected in "My Desktop" below, so the desktop folder has to come from this
    // file, with $HOME replaced.
    WriteText(temp.filePath("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/My Desktop\"\n");
    const QString taskFile = temp.filePath("My Tasks/Photos 100%.pvj");

    EXPECT_EQ(TaskShortcutName(taskFile), "Qv-Portable-Photos 100%");
    const QString link = TaskShortcutLink(taskFile);
    EXPECT_EQ(link, temp.filePath("My Desktop/Qv-Portable-Photos 100%.lnk"));
    ASSERT_EQ(CreateTaskShortcut(taskFile, "/opt/qv/QvPortable", temp.filePath("jobs")), 0);

    // The link's ".lnk" name need not be the file on disk, so the file is asked for.
    const QString entryFile = ShellLinkFileName(link);
    EXPECT_TRUE(QFileInfo(entryFile).isExecutable());
    TShellLinkData entry;
    ASSERT_EQ(ReadDesktopEntry(link, entry), 0);
    EXPECT_EQ(entry.Target, "/opt/qv/QvPortable");
    EXPECT_EQ(entry.Arguments, (QStringList{taskFile, "/force", "/close"}));
    EXPECT_EQ(entry.WorkDir, temp.filePath("jobs"));
    EXPECT_EQ(entry.Description, "Device backup: Photos 100%");
    EXPECT_TRUE(entry.IconFile.endsWith("/QvPortable.svg")) << entry.IconFile.toStdString();
    // The Exec value as the Desktop Entry rules quote it: the path in double quotes, "%" doubled.
    const QString text = ReadText(entryFile);
    EXPECT_TRUE(
        text.contains("Exec=/opt/qv/QvPortable \"" + temp.filePath("My Tasks/Photos 100%%.pvj") + "\" /force /close\n"))
        << text.toStdString();
}

} // namespace
