/*
 * Checks functions that keep Windows names, arguments and error codes while they answer from Linux
 * sources: running processes, environment variables, extended file attributes and the logind
 * service. The tests make the things they look for, such as processes with unique names, temporary
 * files or a mocked logind, so the result does not depend on what else the machine runs. Version
 * information is different, since it is registered for a path beforehand and then looked up.
 * Output records are often filled with old values first, to show whether a failed call clears them
 * or leaves them alone.
 */
#include "foundation/WinApiUtils.h"
#include "foundation/SystemInfo.h"
#include "platform/WinErrors.h"
#include "tests/fakes/LogindMock.h"
#include "tests/fakes/NamedSleeper.h"
#include "tests/fakes/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

TEST(WinApiUtils, IsProcessRunningMatchesExeNamesAsWindowsCallersGiveThem)
{
    // Longer than the kernel's 15-character process name, which then holds only its first 15 characters.
    const QString name = QStringLiteral("QvProbe") + UniqueRunTag() + QStringLiteral("LongName");
    // The fixed parts of the name alone are 7 + 8 = 15 characters, so with the run tag it exceeds
    // the kernel's limit. The tag also keeps processes of other runs from matching.
    TNamedSleeper child(name);
    // The binary that a start script runs.
    const QString tool = QStringLiteral("QvTool") + UniqueRunTag();
    // The lower-case name with -bin at the end is meant to be found by asking for the tool with
    // .exe, as the table below does.
    TNamedSleeper binary(tool.toLower() + QStringLiteral("-bin"));
    QString error;
    ASSERT_TRUE(child.Start(error)) << error.toStdString();
    ASSERT_TRUE(binary.Start(error)) << error.toStdString();

    struct Case
    {
        QString Name;
        bool FullPath;
        bool Expected;
    };
    // Case is ignored and one .exe ending is dropped, but no other ending. The kind of name must
    // fit the flag: a path is no match for a plain name, nor the reverse. The -bin form is found
    // only if the caller wrote .exe, so the bare tool name finds nothing. An empty name never
    // matches.
    const Case cases[] = {
        {name.toUpper() + QStringLiteral(".EXE"), false, true},
        {name.toLower(), false, true},
        {name + QStringLiteral(".exe"), false, true},
        {name.left(15), false, false}, // the cut kernel name is no match
        {name.left(14), false, false},
        {name + QStringLiteral(".bin"), false, false},
        {name, true, false}, // a name is not a full path
        {child.Path(), true, true},
        {child.Path().toUpper() + QStringLiteral(".Exe"), true, true},
        {child.Path(), false, false},
        {tool + QStringLiteral(".exe"), false, true},
        {tool, false, false},
        {QString(), false, false},
        {QString(), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProcessRunning(c.Name, c.FullPath), c.Expected)
            << c.Name.toStdString() << (c.FullPath ? " (full path)" : "");
}

TEST(WinApiUtils, IsProcessRunningFindsAScriptByItsOwnName)
{
    // A script's executable is its interpreter; the kernel names the process after the script.
    QTemporaryDir dir(QStringLiteral(QV_TEST_BIN_DIR "/script-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // Short enough for the kernel's process name to hold it whole.
    const QString name = QStringLiteral("qvs-") + UniqueRunTag();
    const QString script = dir.filePath(name);
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // It waits on its input (kept open by QProcess) without starting a child that would carry its name for a
    // moment after it was killed.
    f.write("#!/bin/sh\nread line\n");
    // Closing writes the buffered text out. Linux also refuses to run a file that is still open
    // for writing.
    f.close();
    // A newly created file has no execute permission, and without it the script could not be
    // started directly.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    QProcess p;
    p.start(script, {});
    ASSERT_TRUE(p.waitForStarted(10000));

    EXPECT_TRUE(IsProcessRunning(name.toUpper() + QStringLiteral(".exe"), false));

    p.kill();
    // Waiting also collects the ended process. Until then it would remain in the process table
    // under its name and could still be found.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_FALSE(IsProcessRunning(name.toUpper() + QStringLiteral(".exe"), false));
}

TEST(WinApiUtils, VersionInfoComesFromTheRegistrationOfTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prog = dir.filePath(QStringLiteral("QvProg"));
    const QString link = dir.filePath(QStringLiteral("QvLink"));
    const QString other = dir.filePath(QStringLiteral("Other"));
    // Both files stay empty, so no version information can come from their content.
    for (const QString& name : {prog, other}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(prog, link));
    SetOwnVersionInfo(prog, {QStringLiteral("Maker \t"), QStringLiteral("Description"), QStringLiteral("6.3.1.20 "),
                             QStringLiteral("QvProg"), QStringLiteral("(c) Maker"), QStringLiteral("Comment")});

    TFileVersionInfo info;
    ASSERT_TRUE(ReadFileVersionInfo(link, info)); // the same file under another path
    EXPECT_EQ(info.Company, QStringLiteral("Maker"));
    EXPECT_EQ(info.Version, QStringLiteral("6.3.1.20"));
    EXPECT_EQ(info.InternalName, QStringLiteral("QvProg"));
    EXPECT_EQ(GetFileVersionShort(prog, QStringLiteral("0.0")), QStringLiteral("6.3.1"));

    // Any other file has no version information: the result is false and the record is cleared.
    EXPECT_FALSE(ReadFileVersionInfo(other, info));
    // The record still held the values of the first program, so empty fields show that the failed
    // call cleared it.
    EXPECT_TRUE(info.Company.isEmpty() && info.Version.isEmpty() && info.InternalName.isEmpty());
    EXPECT_EQ(GetFileVersionShort(other, QStringLiteral("0.0")), QStringLiteral("0.0"));
    EXPECT_EQ(GetFileVersionShort(QString(), QStringLiteral("none")), QStringLiteral("none"));

    // A version with fewer than three parts is returned as it is, not filled up with zeros.
    SetOwnVersionInfo(other, {QString(), QString(), QStringLiteral("7"), QString(), QString(), QString()});
    EXPECT_EQ(GetFileVersionShort(other, QStringLiteral("0.0")), QStringLiteral("7"));
    // Registering an empty record counts as having no version information, so the default is
    // returned again.
    SetOwnVersionInfo(other, {});
    EXPECT_EQ(GetFileVersionShort(other, QStringLiteral("0.0")), QStringLiteral("0.0"));
}

TEST(WinApiUtils, AccountNameIsThePlainUserName)
{
    QString name = QStringLiteral("unchanged");
    EXPECT_FALSE(GetExtendedUserName(2, name));
    // On failure the caller's string is left as it was, unlike the version record above, which is
    // cleared.
    EXPECT_EQ(name, QStringLiteral("unchanged"));
    EXPECT_EQ(GetAccountName(), GetCurrentUserName());
    EXPECT_FALSE(GetLocalComputerName().isEmpty());
}

TEST(WinApiUtils, FoldersNeverFallBackToTheRootFolder)
{
    // An empty result says that there is no such folder. A caller that adds a file name to it must
    // check for that first, or it gets a path below the root folder.
    EXPECT_TRUE(GetWindowsDir().isEmpty());

    struct Case
    {
        std::optional<QString> DataDirs;
        const char* Expected;
    };
    // The first absolute entry wins: share/relative is skipped, and /opt/qv/share/ loses its
    // closing slash. An empty variable is treated like an unset one.
    const Case cases[] = {{QStringLiteral("share/relative:/opt/qv/share/:/usr/share"), "/opt/qv/share"},
                          {QString(), "/usr/share"},
                          {std::nullopt, "/usr/share"}};
    for (const Case& c : cases) {
        TScopedEnvVar env("XDG_DATA_DIRS", c.DataDirs);
        EXPECT_EQ(GetAllUsersProfileDir(), QString::fromLatin1(c.Expected))
            << c.DataDirs.value_or(QStringLiteral("unset")).toStdString();
    }

    QTemporaryDir existing;
    ASSERT_TRUE(existing.isValid());
    {
        TScopedEnvVar tmp("TMPDIR", existing.path());
        // The result always ends in one slash: it is added here, and not doubled in the last
        // check, where the variable already has it.
        EXPECT_EQ(GetTempFolder(), existing.path() + QLatin1Char('/'));
    }
    // A temporary folder that does not exist stays the folder named, never the root folder.
    TScopedEnvVar tmp("TMPDIR", QStringLiteral("/nonexistent/qv-test/"));
    EXPECT_EQ(GetTempFolder(), QStringLiteral("/nonexistent/qv-test/"));
}

TEST(WinApiUtils, NoDisplayGivesNoApplicationWindows)
{
    TScopedEnvVar display("DISPLAY", std::nullopt);
    // The list starts with an old entry, so an empty list afterwards means the function cleared it
    // although it failed.
    QList<TAppWindow> list{{1, 1, QStringLiteral("stale")}};
    EXPECT_FALSE(GetAppWindowList(list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(IsAppWindow(1));
}

// Gives each test a small file on which extended attributes of the user namespace can be set.
// These attributes play the part of the named data streams that Windows keeps on a file.
class DataStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        File = Dir.filePath(QStringLiteral("data.txt"));
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
        f.close();
        // Setting a trial attribute is the direct way to learn whether the file system supports
        // them. Only the two errors that mean refusal skip the test; after any other error it goes
        // on and fails where it needs an attribute.
        if (!SetStream("user.probe", "") && (errno == ENOTSUP || errno == EPERM))
            GTEST_SKIP() << "the file system of " << Dir.path().toStdString() << " refuses user attributes";
        // The trial attribute must go, or it would be listed as a stream and spoil the expected
        // results.
        removexattr(QFile::encodeName(File).constData(), "user.probe");
    }

    bool SetStream(const char* Name, const QByteArray& Value)
    {
        // With flags 0 the attribute is created or replaced. An empty value is allowed and gives a
        // stream of size 0.
        return setxattr(QFile::encodeName(File).constData(), Name, Value.constData(), Value.size(), 0) == 0;
    }

    QTemporaryDir Dir{QStringLiteral(QV_TEST_BIN_DIR "/streams-XXXXXX")};
    QString File;
};

TEST_F(DataStreamTest, ListsUserAttributesAsNamedStreams)
{
    ASSERT_TRUE(SetStream("user.Zone.Identifier", "[ZoneTransfer]"));
    ASSERT_TRUE(SetStream("user.empty", ""));
    ASSERT_TRUE(SetStream("user.DOSATTRIB", "0x20")); // the file's attributes, not a stream

    TStreamSearchRec rec;
    ASSERT_EQ(FindFirstDataStream(File, rec), 0);
    ASSERT_NE(rec.Handle, -1);
    // The first call already delivers a stream, so it is recorded before the loop asks for the
    // next. A map is used because the order of the attributes is not fixed.
    QMap<QString, qint64> seen{{rec.StreamName, rec.StreamSize}};

    // A second search on the same file runs on its own.
    TStreamSearchRec second;
    ASSERT_EQ(FindFirstDataStream(File, second), 0);
    EXPECT_NE(second.Handle, rec.Handle);
    EXPECT_EQ(second.StreamName, rec.StreamName);

    int result;
    while ((result = FindNextDataStream(rec)) == 0)
        seen.insert(rec.StreamName, rec.StreamSize);
    EXPECT_EQ(result, WinError::HandleEof);
    // Asking again after the end gives the same answer and does not start over.
    EXPECT_EQ(FindNextDataStream(rec), WinError::HandleEof);
    // The user. prefix is dropped and the rest is put between a colon and :$DATA. The size is the
    // length of the value, and [ZoneTransfer] has 14 bytes.
    const QMap<QString, qint64> expected{{QStringLiteral(":Zone.Identifier:$DATA"), 14},
                                         {QStringLiteral(":empty:$DATA"), 0}};
    EXPECT_EQ(seen, expected);

    // The second search still stands at its first stream, although the other one has reached the
    // end, so each search keeps its own position.
    EXPECT_EQ(FindNextDataStream(second), 0);
    EXPECT_TRUE(FindCloseDataStream(second));

    EXPECT_TRUE(FindCloseDataStream(rec));
    // Closing resets the handle to -1. A further search or a second close is then rejected instead
    // of touching a search that may have been opened since.
    EXPECT_EQ(rec.Handle, -1);
    EXPECT_EQ(FindNextDataStream(rec), WinError::InvalidHandle);
    EXPECT_FALSE(FindCloseDataStream(rec));
}

TEST_F(DataStreamTest, FilesWithoutStreamsAndMissingFiles)
{
    struct Case
    {
        QString Path;
        int Expected;
    };
    // A file or folder without streams reports the end at once. A missing last part of the path
    // and a regular file used as a folder give different errors.
    const Case cases[] = {{File, WinError::HandleEof},
                          {Dir.path(), WinError::HandleEof},
                          {Dir.filePath(QStringLiteral("missing")), WinError::FileNotFound},
                          {File + QStringLiteral("/below"), WinError::PathNotFound}};
    for (const Case& c : cases) {
        TStreamSearchRec rec;
        // Old values are put in first, to show that a failed search clears the name and the size.
        // The handle is -1 in these cases, so there is nothing to close.
        rec.StreamName = QStringLiteral("old");
        rec.StreamSize = 9;
        EXPECT_EQ(FindFirstDataStream(c.Path, rec), c.Expected) << c.Path.toStdString();
        EXPECT_EQ(rec.Handle, -1);
        EXPECT_TRUE(rec.StreamName.isEmpty());
        EXPECT_EQ(rec.StreamSize, 0);
    }
}

TEST(WinApiUtils, SuspendSystemAsksLogindToSuspendOrHibernate)
{
    TLogindMock logind;
    StartLogindForTest(logind);
    // A skip or fatal failure inside the helper returns only from the helper. The test has to
    // check for it and leave by itself.
    if (IsSkipped() || HasFatalFailure())
        return;

    EXPECT_TRUE(SuspendSystem(true, true, true));
    EXPECT_TRUE(SuspendSystem(false, false, false));
    // All three arguments true ask for Hibernate and all three false for Suspend. The value passed
    // on to logind is False both times, so it does not follow the arguments.
    EXPECT_EQ(logind.Calls().join(QLatin1Char('|')).toStdString(), "Hibernate False|Suspend False");

    // From here on the mock answers Suspend with a D-Bus error in place of success. This comes
    // after the list of calls was compared.
    ASSERT_TRUE(logind.AddMethod(QStringLiteral("Suspend"), QStringLiteral("b"), QString(),
                                 QStringLiteral("raise dbus.exceptions.DBusException('Not allowed', "
                                                "name='org.freedesktop.DBus.Error.AccessDenied')")));
    TPowerResult result;
    EXPECT_FALSE(SuspendSystem(false, false, false, &result));
    // The D-Bus name AccessDenied is translated into the Windows error code, while the message
    // text is passed on unchanged.
    EXPECT_EQ(result.Error, WinError::PrivilegeNotHeld);
    EXPECT_EQ(result.Text, QStringLiteral("Not allowed"));
}

TEST(SystemInfo, VersionFlagsFollowTheWindowsVersion)
{
    struct Case
    {
        int Major, Minor;
        bool W2000, Vista, W7, W8, W10;
    };
    // The flags build on each other: 6.3 sets everything up to Win8Plus but not Win10Plus. The
    // major number counts first, so 10.0 sets Win7Plus although its minor number is lower than
    // that of 6.1.
    const Case cases[] = {{4, 0, false, false, false, false, false}, {5, 1, true, false, false, false, false},
                          {6, 0, true, true, false, false, false},   {6, 1, true, true, true, false, false},
                          {6, 3, true, true, true, true, false},     {10, 0, true, true, true, true, true}};
    for (const Case& c : cases) {
        const TWinVersionFlags f = WinVersionFlagsFor(c.Major, c.Minor);
        EXPECT_EQ(f.Win2000Plus, c.W2000) << c.Major << "." << c.Minor;
        EXPECT_EQ(f.VistaPlus, c.Vista) << c.Major << "." << c.Minor;
        EXPECT_EQ(f.Win7Plus, c.W7) << c.Major << "." << c.Minor;
        EXPECT_EQ(f.Win8Plus, c.W8) << c.Major << "." << c.Minor;
        EXPECT_EQ(f.Win10Plus, c.W10) << c.Major << "." << c.Minor;
    }
    // The programs behave as on Windows 10: no feature is switched off by version.
    EXPECT_TRUE(IsWinNT4Plus() && IsWin2000Plus() && IsVistaPlus() && WinVersionFlags().Win10Plus);
}

} // namespace
