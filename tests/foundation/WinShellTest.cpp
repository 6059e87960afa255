/*
 * Checks three groups of shell helpers against real files in temporary folders: the lookup of
 * program folders, the writing and reading of link files, and delete, move and copy operations.
 * The link tests write with CreateShellLink and read the result back, so both directions have to
 * agree. The file operation tests share a fixture that points XDG_DATA_HOME into the test folder,
 * which makes the trash a folder they can look into. Two kinds of result appear: HResult values,
 * and plain error codes where 0 means success.
 */
#include "foundation/WinShell.h"

#include "platform/KnownFolders.h"
#include "platform/WinErrors.h"
#include "tests/fakes/ScopedEnv.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(WinShellTest, ProgramFilesKindsUseTheirVariablesThenTheFallbacks)
{
    // Taken before the overrides below, as the expected value for the kinds that fall back.
    const QString prefix = GetSpecialFolderPath(Csidl::ProgramFiles);
    // An empty prefix would let the fallback cases pass by comparing nothing with nothing.
    ASSERT_FALSE(prefix.isEmpty());
    // Kind 2 gets an empty value and kind 3 no value at all; both have to end at the same folder
    // as kinds 0 and 1.
    TScopedEnvVar x86("ProgramFiles(x86)", QString());
    TScopedEnvVar commonX86("CommonProgramFiles(x86)", std::nullopt);
    TScopedEnvVar w6432("ProgramW6432", QStringLiteral("/opt/native"));
    TScopedEnvVar commonW6432("CommonProgramW6432", QStringLiteral("/opt/native-common"));
    struct Case
    {
        int kind;
        QString expected;
    };
    // 0x84 masked with 0x7F leaves 4, so it must give the same folder as kind 4. Kind 6 matches no
    // variable and ends at the plain prefix.
    const Case cases[] = {
        {0, prefix},
        {1, GetSpecialFolderPath(Csidl::ProgramFilesCommon)},
        {2, prefix}, // set but empty
        {3, GetSpecialFolderPath(Csidl::ProgramFilesCommon)},
        {4, QStringLiteral("/opt/native")},
        {5, QStringLiteral("/opt/native-common")},
        {0x84, QStringLiteral("/opt/native")}, // only the low 7 bits count
        {6, prefix},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetProgramFilesPath(c.kind), c.expected) << c.kind;
}

TEST(WinShellTest, LinkRoundTripKeepsBlanksQuotesAndPercentSigns)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("Backup tasks.lnk"));
    // Unescaped this holds a quoted path with blanks, doubled quotes inside a quoted argument, a
    // pair of percent signs and a single one at the end. Quotes and percent signs have a meaning
    // of their own in the Exec line of a desktop entry, so the writer must escape them and the
    // reader must undo exactly that.
    const QString args = QStringLiteral("\"/home/u/my tasks/Mail %date%.buj\" /f \"/prompt:say \"\"hi\"\"\" /x:100%");
    ASSERT_EQ(CreateShellLink(link, QStringLiteral("/opt/qv/bin/qv starter"), args, QStringLiteral("/home/u/my tasks"),
                              QString(), true),
              HResult::Ok);
    // Callers keep using the .lnk name for writing and reading; ShellLinkFileName tells which file
    // is really on disk.
    EXPECT_EQ(ShellLinkFileName(link), dir.filePath(QStringLiteral("Backup tasks.desktop")));
    // An empty description must leave the key out, not write it with an empty value.
    EXPECT_FALSE(ReadBytes(ShellLinkFileName(link)).contains("Comment="));

    QString target, arguments, workDir, description;
    // Starts as the opposite of the stored flag, so the check below proves that the flag was read.
    bool runAs = false;
    ASSERT_EQ(ReadShellLinkEx(link, target, arguments, workDir, description, runAs), HResult::Ok);
    EXPECT_EQ(target, QStringLiteral("/opt/qv/bin/qv starter"));
    EXPECT_EQ(arguments, args);
    EXPECT_EQ(workDir, QStringLiteral("/home/u/my tasks"));
    EXPECT_TRUE(description.isEmpty());
    EXPECT_TRUE(runAs);
}

TEST(WinShellTest, MissingLinkIsAFailureWithEmptyOutputs)
{
    QTemporaryDir dir;
    // The outputs start with stale values, and runAs with true, so the checks below fail if the
    // reader returns early without clearing them.
    QString target = QStringLiteral("t"), arguments = QStringLiteral("a"), workDir = QStringLiteral("w");
    QString description = QStringLiteral("d");
    bool runAs = true;
    const int32_t result =
        ReadShellLinkEx(dir.filePath(QStringLiteral("none.lnk")), target, arguments, workDir, description, runAs);
    EXPECT_EQ(result, HResult::FromWin32(WinError::FileNotFound));
    EXPECT_TRUE(HResult::Failed(result));
    EXPECT_TRUE(target.isEmpty() && arguments.isEmpty() && workDir.isEmpty() && description.isEmpty());
    EXPECT_FALSE(runAs);
    EXPECT_FALSE(ReadShellLink(dir.filePath(QStringLiteral("none.lnk")), target, arguments, workDir, description));
}

TEST(WinShellTest, AFailedSaveIsReportedAndKeepsTheOldLink)
{
    QTemporaryDir dir;
    // A plain file stands where the link's folder would have to be, so the folder can neither be
    // found nor created.
    WriteBytes(dir.filePath(QStringLiteral("plain")), "x");
    EXPECT_TRUE(HResult::Failed(CreateShellLink(dir.filePath(QStringLiteral("plain/X.lnk")),
                                                QStringLiteral("/bin/true"), QString(), QString(), QString(), false)));

    // Permission bits do not stop root, so the read-only part could not fail as expected. The
    // check above has already run by then.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    const QString link = desktop + QStringLiteral("/X.lnk");
    // Desktop does not exist yet, so this call also has to create the folder.
    ASSERT_EQ(CreateShellLink(link, QStringLiteral("/bin/old"), QString(), QString(), QString(), false), HResult::Ok);
    // Without write permission on the folder its files can still be opened, but none can be
    // created or replaced there.
    QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const int32_t result = CreateShellLink(link, QStringLiteral("/bin/new"), QString(), QString(), QString(), false);
    // Restored before the checks, because the ASSERT below may leave the test early and the
    // temporary folder could then not be removed.
    QFile::setPermissions(desktop, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result, HResult::FromWin32(WinError::AccessDenied));
    QString target, arguments, workDir, description;
    ASSERT_TRUE(ReadShellLink(link, target, arguments, workDir, description));
    EXPECT_EQ(target, QStringLiteral("/bin/old"));
}

// Trash and move work on the test's own folders: the data folder (and with it the trash) is a temporary one.
class WinShellFilesTest : public ::testing::Test
{
protected:
    // Must stay declared before DataHome, whose initializer calls Dir. Destruction runs in
    // reverse, so the folder outlives the variable that points into it.
    QTemporaryDir Dir;
    TScopedEnvVar DataHome{"XDG_DATA_HOME", Dir.filePath(QStringLiteral("data"))};

    QString Path(const char* Name) const { return Dir.filePath(QString::fromUtf8(Name)); }
};

TEST_F(WinShellFilesTest, RecycleMovesToTheTrashAndDeleteRemoves)
{
    WriteBytes(Path("old mail/Inbox"), "mail");
    WriteBytes(Path("note.txt"), "note");
    WriteBytes(Path("gone.txt"), "gone");

    // The first flag after the texts chooses the trash when true. With false, as for gone.txt, the
    // file must appear neither in its old place nor in the trash.
    EXPECT_EQ(ShellDeleteItem(Path("old mail"), true, true), HResult::Ok);
    EXPECT_EQ(ShellDeleteFiles(Path("note.txt"), QStringLiteral("Deleting"), true, false), 0);
    EXPECT_EQ(ShellDeleteFiles(Path("gone.txt"), QString(), false, true), 0);

    EXPECT_FALSE(QFileInfo::exists(Path("old mail")));
    // A folder goes to the trash as a whole tree, and its record lies beside it in the info folder
    // under the same name plus .trashinfo.
    EXPECT_EQ(ReadBytes(Path("data/Trash/files/old mail/Inbox")), "mail");
    EXPECT_EQ(ReadBytes(Path("data/Trash/files/note.txt")), "note");
    EXPECT_TRUE(QFileInfo::exists(Path("data/Trash/info/old mail.trashinfo")));
    EXPECT_FALSE(QFileInfo::exists(Path("gone.txt")));
    EXPECT_FALSE(QFileInfo::exists(Path("data/Trash/files/gone.txt")));

    EXPECT_EQ(ShellDeleteItem(Path("old mail"), true, true), HResult::FromWin32(WinError::FileNotFound));
}

TEST_F(WinShellFilesTest, RecycleWithoutATrashFailsAndDeletesNothing)
{
    WriteBytes(Path("plain"), "x");
    WriteBytes(Path("old mail/Inbox"), "mail");
    // Overrides the fixture's value with a path below a plain file, where no trash folder can be
    // made. The helpers must then report failure and must not fall back to deleting for good.
    TScopedEnvVar dataHome("XDG_DATA_HOME", Path("plain/data"));
    EXPECT_TRUE(HResult::Failed(ShellDeleteItem(Path("old mail"), true, true)));
    EXPECT_NE(ShellDeleteFiles(Path("old mail"), QString(), true, true), 0);
    EXPECT_EQ(ReadBytes(Path("old mail/Inbox")), "mail");
}

TEST_F(WinShellFilesTest, MoveMergesIntoTheFolderMadeForIt)
{
    WriteBytes(Path("Profiles/abc.default/prefs.js"), "prefs");
    WriteBytes(Path("Profiles/abc.default/Mail/Inbox"), "mail");
    // The target already exists, so the contents must land directly in it and not in a second
    // abc.default below it.
    QDir().mkpath(Path("Mail/abc.default"));
    EXPECT_EQ(ShellMoveItem(Path("Profiles/abc.default"), Path("Mail/abc.default"), true), HResult::Ok);
    EXPECT_EQ(ReadBytes(Path("Mail/abc.default/prefs.js")), "prefs");
    EXPECT_EQ(ReadBytes(Path("Mail/abc.default/Mail/Inbox")), "mail");
    EXPECT_FALSE(QFileInfo::exists(Path("Profiles/abc.default")));

    // Both folders now hold a prefs.js. The moved one replaces "xyz prefs" with "prefs", while
    // extra, which has no counterpart, is simply added.
    WriteBytes(Path("Profiles/xyz/prefs.js"), "xyz prefs");
    WriteBytes(Path("Mail/abc.default/extra"), "extra");
    EXPECT_EQ(ShellMoveFiles(Path("Mail/abc.default"), Path("Profiles/xyz"), QStringLiteral("Moving"), true), 0);
    EXPECT_EQ(ReadBytes(Path("Profiles/xyz/prefs.js")), "prefs");
    EXPECT_EQ(ReadBytes(Path("Profiles/xyz/extra")), "extra");
    EXPECT_FALSE(QFileInfo::exists(Path("Mail/abc.default")));
}

TEST_F(WinShellFilesTest, CopyAndUnknownOperations)
{
    WriteBytes(Path("a.txt"), "a");
    WriteBytes(Path("plain"), "x");
    // Neither b nor b/c exists, so the copy has to create the folders on the way.
    EXPECT_EQ(ShellItemOperation(Path("a.txt"), Path("b/c/a.txt"), ShellOp::Copy, ShellFlag::FilesOnly), HResult::Ok);
    EXPECT_EQ(ReadBytes(Path("b/c/a.txt")), "a");
    EXPECT_EQ(ShellFileOperation(Path("a.txt"), Path("plain/a.txt"), QString(), ShellOp::Copy, 0),
              WinError::PathNotFound);
    EXPECT_EQ(ReadBytes(Path("a.txt")), "a");
    // Operation 4 must be refused, not run as one of the known operations.
    EXPECT_EQ(ShellFileOperation(Path("a.txt"), Path("c.txt"), QString(), 4, 0), WinError::InvalidParameter);
}

} // namespace
