/*
 * Checks that the data of a shell link survives as a desktop entry on disk, in both directions.
 * The reader is given both .lnk and .desktop names, and either leads to the same .desktop file.
 * Written entries are compared with their whole expected text and read back into a second
 * TShellLinkData, while the reader alone is also fed handwritten text. Failures are told apart by
 * their WinError code. Every test that touches the disk has a temporary folder of its own, so no
 * entry carries over.
 */
#include "platform/DesktopEntry.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the last suffix is replaced, and its case does not matter: "Qv-Portable-my.phone.LNK" keeps
// the dot in "my.phone" and loses just ".LNK". A name that already ends in .desktop stays as it
// is, so mapping a name twice changes nothing.
TEST(DesktopEntryTest, LinkNamesMapToDesktopEntries)
{
    EXPECT_EQ(DesktopEntryFileName(QStringLiteral("/d/QvWatchdog.lnk")), QStringLiteral("/d/QvWatchdog.desktop"));
    EXPECT_EQ(DesktopEntryFileName(QStringLiteral("/d/Qv-Portable-my.phone.LNK")),
              QStringLiteral("/d/Qv-Portable-my.phone.desktop"));
    EXPECT_EQ(DesktopEntryFileName(QStringLiteral("/d/X.desktop")), QStringLiteral("/d/X.desktop"));
    EXPECT_EQ(DesktopEntryFileName(QStringLiteral("/d/X")), QStringLiteral("/d/X.desktop"));
}

// The file is checked against the Desktop Entry rules written out by hand: reserved characters force
// quotes, inside them " ` $ \ get a backslash, "%" is doubled, and then the string escapes double every
// backslash once more.
TEST(DesktopEntryTest, WritesTheEntryByTheDesktopEntryRules)
{
    QTemporaryDir dir;
    TShellLinkData link;
    link.Target = QStringLiteral("/opt/qv/bin/qvstarter");
    // Each argument exercises one rule: a space, plain text that stays unquoted, a percent sign,
    // quotes, a dollar sign, a backslash and an empty string, which needs "" or it would vanish
    // from the list. The single backslash in C:\x becomes two by the quoting and four by the
    // string escapes.
    link.Arguments = {QStringLiteral("/home/u/my tasks/a.buj"),
                      QStringLiteral("/f"),
                      QStringLiteral("50%"),
                      QStringLiteral("say \"hi\""),
                      QStringLiteral("$HOME"),
                      QStringLiteral("C:\\x"),
                      QString()};
    link.WorkDir = QStringLiteral("/home/u/my tasks");
    link.Description = QStringLiteral("Device backup: phone");
    link.IconFile = QStringLiteral("/opt/qv/share/qv.png");
    link.RunAs = true;
    ASSERT_EQ(WriteDesktopEntry(dir.filePath(QStringLiteral("Qv-Portable-phone.lnk")), link), WinError::Success);

    const QString fileName = dir.filePath(QStringLiteral("Qv-Portable-phone.desktop"));
    EXPECT_EQ(ReadText(fileName),
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Qv-Portable-phone\n"
                             "Exec=/opt/qv/bin/qvstarter \"/home/u/my tasks/a.buj\" /f 50%% \"say \\\\\"hi\\\\\"\" "
                             "\"\\\\$HOME\" \"C:\\\\\\\\x\" \"\"\n"
                             "Path=/home/u/my tasks\n"
                             "Icon=/opt/qv/share/qv.png\n"
                             "Comment=Device backup: phone\n"
                             "X-Quorvane-RunAs=true\n"));
    EXPECT_TRUE(QFileInfo(fileName).permissions() & QFileDevice::ExeOwner);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Qv-Portable-phone.lnk"))));

    // Starts empty, so each value compared below must have come from the file.
    TShellLinkData back;
    ASSERT_EQ(ReadDesktopEntry(dir.filePath(QStringLiteral("Qv-Portable-phone.lnk")), back), WinError::Success);
    EXPECT_EQ(back.Target, link.Target);
    EXPECT_EQ(back.Arguments, link.Arguments);
    EXPECT_EQ(back.WorkDir, link.WorkDir);
    EXPECT_EQ(back.Description, link.Description);
    EXPECT_EQ(back.IconFile, link.IconFile);
    EXPECT_TRUE(back.RunAs);
}

TEST(DesktopEntryTest, OptionalKeysStayOutAndProgramsNameThemeIcons)
{
    QTemporaryDir dir;
    TShellLinkData link;
    link.Target = QStringLiteral("/usr/bin/qvmail");
    // An icon file equal to the target is written as the program's base name, here "qvmail", for
    // the icon theme to look up. An image file, as in the test above, keeps its full path.
    link.IconFile = link.Target;
    ASSERT_EQ(WriteDesktopEntry(dir.filePath(QStringLiteral("X.lnk")), link), WinError::Success);
    // The whole text is compared, so an empty Path or Comment line, or a run-as key set to false,
    // would fail here.
    EXPECT_EQ(ReadText(dir.filePath(QStringLiteral("X.desktop"))),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/qvmail\nIcon=qvmail\n"));
}

TEST(DesktopEntryTest, ReadsFieldCodesAndEscapesOfOtherWriters)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("other.desktop"));
    // The text mixes what a tolerant reader has to cope with: a comment line, spaces around "=", a
    // translated Comment[de] that must not replace the plain one, and a second group whose Exec
    // must not override the first.
    WriteText(fileName, QStringLiteral("# written elsewhere\n[Desktop Entry]\nName=Other\nComment[de]=Anders\n"
                                       "Comment = \\sspaced\\tout\nExec = \"/opt/my app/run\" %U --level=100%%\n"
                                       "[Desktop Action x]\nExec=/bin/false\n"));
    TShellLinkData link;
    ASSERT_EQ(ReadDesktopEntry(fileName, link), WinError::Success);
    EXPECT_EQ(link.Target, QStringLiteral("/opt/my app/run"));
    // %U is a placeholder for a launcher to fill in, so it disappears as an argument instead of
    // being kept as text, while "100%%" turns back into "100%".
    EXPECT_EQ(link.Arguments, QStringList{QStringLiteral("--level=100%")});
    EXPECT_EQ(link.Description, QStringLiteral(" spaced\tout"));
}

TEST(DesktopEntryTest, MissingBrokenAndUnwritableEntriesFail)
{
    QTemporaryDir dir;
    TShellLinkData link;
    // A failed read must clear the structure, so that a caller who overlooks the code does not go
    // on with an old target.
    link.Target = QStringLiteral("stale");
    EXPECT_EQ(ReadDesktopEntry(dir.filePath(QStringLiteral("none.lnk")), link), WinError::FileNotFound);
    EXPECT_TRUE(link.Target.isEmpty());

    // An entry without Exec has nothing to start and counts as invalid data, not as an empty link.
    WriteText(dir.filePath(QStringLiteral("noexec.desktop")), QStringLiteral("[Desktop Entry]\nName=N\n"));
    EXPECT_EQ(ReadDesktopEntry(dir.filePath(QStringLiteral("noexec.desktop")), link), WinError::InvalidData);

    // A file where the link's folder should be: fails for every user, root included.
    WriteText(dir.filePath(QStringLiteral("plain")), QStringLiteral("x"));
    // With a valid target, only the path can make the next write fail.
    link.Target = QStringLiteral("/bin/true");
    EXPECT_EQ(WriteDesktopEntry(dir.filePath(QStringLiteral("plain/sub/X.lnk")), link), WinError::PathNotFound);
    // The folder is writable here, so the refusal comes from the empty target alone.
    EXPECT_EQ(WriteDesktopEntry(dir.filePath(QStringLiteral("Y.lnk")), TShellLinkData()), WinError::InvalidParameter);

    // A FIFO in place of the entry is refused at once; should the read wait all the same, the test writes to it.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo.desktop")));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    // The read runs on a thread of its own because opening a FIFO without a writer can block
    // forever, which would hang the whole test run instead of failing one test.
    auto read = std::async(std::launch::async, [&dir] {
        TShellLinkData entry;
        return ReadDesktopEntry(dir.filePath(QStringLiteral("fifo.lnk")), entry);
    });
    const bool blocked = read.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    // Skipped unless the read is stuck. Opening and closing the write end lets a waiting open go
    // on and then see the end of the data; O_NONBLOCK keeps this open from blocking in turn when
    // no reader is there.
    for (int i = 0; blocked && i < 2 && read.wait_for(std::chrono::seconds(1)) == std::future_status::timeout; ++i) {
        if (const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
            close(fd);
    }
    EXPECT_FALSE(blocked);
    // get() waits without a limit, so it has to come after the loop that frees a stuck reader.
    EXPECT_EQ(read.get(), WinError::BadFileType);
}

TEST(DesktopEntryTest, MissingFoldersAreMadeAndAnEntryIsReplacedWhole)
{
    QTemporaryDir dir;
    const QString linkFile = dir.filePath(QStringLiteral("config/autostart/QvWatchdog.lnk"));
    TShellLinkData link;
    link.Target = QStringLiteral("/usr/bin/qvwatchdog");
    link.Arguments = {QStringLiteral("/long-argument-that-makes-the-first-file-longer")};
    ASSERT_EQ(WriteDesktopEntry(linkFile, link), WinError::Success);
    // The second entry is shorter than the first, so writing over the old file without cutting it
    // would leave a tail behind.
    link.Arguments.clear();
    ASSERT_EQ(WriteDesktopEntry(linkFile, link), WinError::Success);

    TShellLinkData back;
    ASSERT_EQ(ReadDesktopEntry(linkFile, back), WinError::Success);
    EXPECT_TRUE(back.Arguments.isEmpty());
    // Hidden files are listed too, so a temporary file left by either write would show up beside
    // the entry.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("config/autostart"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("QvWatchdog.desktop")});
}

} // namespace
