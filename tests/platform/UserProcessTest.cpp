// Starting programs under another account through su, with the real local test accounts of scripts/test.sh.

#include "platform/UserProcess.h"

#include "platform/WinErrors.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/FakeUserProcess.h"
#include "tests/fakes/LogCapture.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

uid_t UidOf(const char* User)
{
    const passwd* entry = getpwnam(User);
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

// A su of the test's own in Dir, standing in for root's, which asks nothing: it runs Before (shell text, with $d its
// folder) and then, where RunsScript, the logon's script as su would, with the arguments after the user's name.
QString WriteStandInSu(const QTemporaryDir& Dir, const char* Before, bool RunsScript)
{
    const QString su = Dir.filePath("su");
    const QString takeScript =
        "while [ \"$1\" != -- ]; do [ \"$1\" = --command ] && { shift; script=$1; }; shift; done\nshift 2\n";
    const QString runScript = "exec /bin/sh -c \"$script\" \"$@\"\n";
    WriteScript(su, "#!/bin/sh\nd=${0%/*}\n" + (RunsScript ? takeScript : QString()) + QString::fromUtf8(Before) +
                        (RunsScript ? runScript : QString()));
    return su;
}

// A folder the other account may write its record into.
class UserProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() == 0)
            GTEST_SKIP() << "su asks root for no password; scripts/test.sh runs the suite as qvtester";
        if (UidOf(OtherTestUser) == static_cast<uid_t>(-1))
            GTEST_SKIP() << "the test accounts are missing: scripts/test.sh creates them when it runs as root";
        ASSERT_TRUE(Dir.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
        Record = Dir.filePath("record.txt");
    }

    // Starts the fake main program through env, which hands it the settings the account's own environment
    // does not carry.
    int StartFake(const QString& User, const QByteArray& Password, const QStringList& Settings, const QStringList& Args,
                  TProcessHandle& Handle, const QString& WorkDir = QString())
    {
        const QStringList command = QStringList{"/usr/bin/env", "QV_FAKE_RECORD=" + Record} + Settings +
                                    QStringList{FakeMainProgramPath()} + Args;
        return TSuProcessStarter().Start(User, Password, command, WorkDir, Handle, {});
    }

    QTemporaryDir Dir;
    QString Record;
};

TEST_F(UserProcessTest, ProgramRunsAsTheAccountWithItsArgumentsUntouched)
{
    const QStringList args{"a b", "$HOME", ";id", "-c", "`id`", "\"q\"", "'s'", ""};
    TProcessHandle handle;
    ASSERT_EQ(StartFake(OtherTestUser, OtherTestPassword, {"QV_FAKE_SLEEP_MS=1500"}, args, handle), 0);

    // While it runs, no process shows the password, ours and su's included.
    QDirIterator procs("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (procs.hasNext()) {
        const QString dir = procs.next();
        for (const char* file : {"/cmdline", "/environ"})
            EXPECT_FALSE(ReadBytes(dir + file).contains(OtherTestPassword)) << (dir + file).toStdString();
    }

    ASSERT_EQ(handle.Wait(20000), 0);
    EXPECT_EQ(handle.ExitCode(), 0);
    const auto record = ReadFakeMainProgramRecord(Record);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Args, args);
    EXPECT_EQ(QFileInfo(Record).ownerId(), UidOf(OtherTestUser)) << "the fake wrote its record as the account";
}

TEST_F(UserProcessTest, ProgramGetsTheAccountsEnvironmentAndFolder)
{
    const passwd* entry = getpwnam(OtherTestUser);
    ASSERT_TRUE(entry);
    const QString home = QFile::decodeName(entry->pw_dir);
    const QString out = Dir.filePath("env.txt");
    struct Case
    {
        QString workDir;
        QString expectedDir;
    };
    for (const Case& c : {Case{"", home}, Case{Dir.path(), Dir.path()}}) {
        TProcessHandle handle;
        ASSERT_EQ(TSuProcessStarter().Start(
                      OtherTestUser, OtherTestPassword,
                      {"/bin/sh", "-c",
                       "printf '%s\\n' \"$HOME\" \"$USER\" \"$LOGNAME\" \"$PWD\" \"${QV_FAKE_RECORD-}\" "
                       "\"$PATH\" > \"$1\"",
                       "sh", out},
                      c.workDir, handle, {}),
                  0);
        ASSERT_EQ(handle.Wait(20000), 0);
        const QStringList lines = ReadText(out).split(u'\n');
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines.mid(0, 5), QStringList({home, OtherTestUser, OtherTestUser, c.expectedDir, ""}))
            << "none of our environment reaches the program";
        EXPECT_TRUE(lines[5].contains("/usr/bin")) << lines[5].toStdString();
    }
}

TEST_F(UserProcessTest, ExitCodeAndSignalComeBack)
{
    struct Case
    {
        const char* setting;
        int exitCode;
    };
    for (const Case& c : {Case{"QV_FAKE_EXIT=3", 3}, Case{"QV_FAKE_SIGNAL=15", 128 + 15}}) {
        TProcessHandle handle;
        ASSERT_EQ(StartFake(OtherTestUser, OtherTestPassword, {c.setting}, {}, handle), 0) << c.setting;
        ASSERT_EQ(handle.Wait(20000), 0);
        EXPECT_EQ(handle.ExitCode(), c.exitCode) << c.setting;
    }
}

TEST_F(UserProcessTest, FailedLogonsStartNothing)
{
    struct Case
    {
        const char* user;
        QByteArray password;
        int code;
    };
    const Case cases[] = {
        {OtherTestUser, "wrong", WinError::LogonFailure},
        {OtherTestUser, "", WinError::LogonFailure},
        {"qv-no-such-user", OtherTestPassword, WinError::NoSuchUser},
        {NoPasswordTestUser, "", WinError::LogonNotGranted},
        {ExpiredTestUser, ExpiredTestPassword, WinError::AccountExpired},
    };
    for (const Case& c : cases) {
        if (UidOf(c.user) == static_cast<uid_t>(-1) && c.code != WinError::NoSuchUser) {
            ADD_FAILURE() << c.user << " is missing although " << OtherTestUser << " exists";
            continue;
        }
        TProcessHandle handle;
        EXPECT_EQ(StartFake(c.user, c.password, {}, {}, handle), c.code) << c.user;
        EXPECT_FALSE(handle.IsOpen()) << c.user;
        EXPECT_FALSE(QFileInfo::exists(Record)) << c.user << ": the program must not run";
    }
}

TEST_F(UserProcessTest, MissingProgramOrFolderIsReported)
{
    TProcessHandle handle;
    EXPECT_EQ(TSuProcessStarter().Start(OtherTestUser, OtherTestPassword, {Dir.filePath("none")}, {}, handle, {}),
              WinError::FileNotFound);
    EXPECT_EQ(
        TSuProcessStarter().Start(OtherTestUser, OtherTestPassword, {"/bin/true"}, Dir.filePath("none"), handle, {}),
        WinError::Directory);
    EXPECT_FALSE(handle.IsOpen());
}

// A login profile that prints without end or waits for ever: the logon ends at its time-out, or as soon as the
// caller gives it up (a run stopped by a signal), reads what su writes meanwhile so that su can end, keeps the
// window's events going, and leaves no process of the account's session behind, although they run under the other
// account.
TEST_F(UserProcessTest, UnendingProfileEndsWithTheLogonTimeOut)
{
    ASSERT_TRUE(TUnendingProfile::Installed()) << "scripts/test.sh writes the test account's profile";
    struct Case
    {
        TUnendingProfile::TKind Kind;
        int IdleCallsWanted; // the caller gives up after so many calls; 0: never
        int Code;
    };
    const Case cases[] = {{TUnendingProfile::upFloods, 0, WinError::Timeout},
                          {TUnendingProfile::upHangs, 0, WinError::Timeout},
                          {TUnendingProfile::upHangs, 3, WinError::Cancelled}};
    for (const Case& c : cases) {
        const TUnendingProfile profile(c.Kind, Dir.path());
        int idle = 0;
        const auto goOn = [&] { return ++idle != c.IdleCallsWanted; };
        TProcessHandle handle;
        // A caller that gives up is answered long before the time-out.
        EXPECT_EQ(TSuProcessStarter(QString(), c.IdleCallsWanted == 0 ? 3000 : 60000)
                      .Start(OtherTestUser, OtherTestPassword, {profile.Program}, {}, handle, goOn),
                  c.Code)
            << profile.Program.toStdString();
        EXPECT_FALSE(handle.IsOpen());
        EXPECT_GT(idle, 0);
        EXPECT_EQ(profile.ProcessesLeft().join(u'\n').toStdString(), "") << profile.Program.toStdString();
    }
}

// A profile that prints the script's request to start and reads the answer meant for the script neither starts
// in the program's place nor holds the logon: the program still starts, runs, and its end ends the logon.
TEST_F(UserProcessTest, ProfileThatPassesForTheScriptCannotTakeTheStart)
{
    ASSERT_TRUE(TUnendingProfile::Installed()) << "scripts/test.sh writes the test account's profile";
    const TUnendingProfile profile(TUnendingProfile::upFakes, Dir.path());
    WriteText(profile.Program, "#!/bin/sh\nid -un > \"$0.ran\"\n");
    ASSERT_EQ(chmod(QFile::encodeName(profile.Program).constData(), 0755), 0);
    TProcessHandle handle;
    ASSERT_EQ(
        TSuProcessStarter(QString(), 20000).Start(OtherTestUser, OtherTestPassword, {profile.Program}, {}, handle, {}),
        0);
    ASSERT_EQ(handle.Wait(20000), 0) << "the program, not a read of the script, ends the logon";
    EXPECT_EQ(handle.ExitCode(), 0);
    EXPECT_EQ(ReadText(profile.Program + ".ran"), QString(OtherTestUser) + "\n");
    EXPECT_EQ(profile.ProcessesLeft().join(u'\n').toStdString(), "");
}

// A job that the login profile leaves in the background, writing far more on the terminal than it holds while the
// program runs, holds neither the program's end nor its exit code. The job starts writing when the program has
// started, and the program ends only once the job has written all of it.
TEST_F(UserProcessTest, ChattyProfileDoesNotHoldTheProgramsEnd)
{
    ASSERT_TRUE(HasProfileHook(OtherTestUser, "qv-profile-chatty")) << "scripts/test.sh writes the account's profile";
    const QString program = HookedProgram(Dir.path(), "qv-profile-chatty");
    ASSERT_TRUE(WriteScript(
        program, "#!/bin/sh\n: > \"$0.started\"\nuntil [ -e \"$0.written\" ]; do sleep 0.1; done\nexit 3\n"));
    TProcessHandle handle;
    ASSERT_EQ(TSuProcessStarter(QString(), 20000).Start(OtherTestUser, OtherTestPassword, {program}, {}, handle, {}),
              0);
    // Far longer than it takes: su blocked on its full terminal would still wait then.
    ASSERT_EQ(handle.Wait(60000), 0);
    EXPECT_EQ(handle.ExitCode(), 3);
    EXPECT_TRUE(QFileInfo::exists(program + ".written"));
}

// An account without a password is refused (1327), and the password reaches nobody: su asks for none, and a
// prompt of the account's login profile ("Password: " with echo off, which it writes for a program named
// .../qv-profile-prompts-N after it noted "asked") gets nothing. Its shell, which /etc/shells does not list, is no
// reason to refuse it: su logs it on, and that shell runs the logon's script and profile.
TEST_F(UserProcessTest, AccountWithoutPasswordGetsNoPassword)
{
    if (UidOf(BlankPasswordTestUser) == static_cast<uid_t>(-1))
        FAIL() << BlankPasswordTestUser << " is missing although " << OtherTestUser << " exists";
    ASSERT_TRUE(HasProfileHook(BlankPasswordTestUser, "qv-profile-prompts"))
        << "scripts/test.sh writes the account's profile";
    for (const bool prompts : {false, true}) {
        const QString program = HookedProgram(Dir.path(), prompts ? "qv-profile-prompts" : "qv-profile-quiet");
        ASSERT_TRUE(WriteScript(program, "#!/bin/sh\n: > \"$0.ran\"\n"));
        TProcessHandle handle;
        EXPECT_EQ(TSuProcessStarter(QString(), 20000)
                      .Start(BlankPasswordTestUser, OtherTestPassword, {program}, {}, handle, {}),
                  WinError::AccountRestriction)
            << prompts;
        EXPECT_FALSE(handle.IsOpen()) << prompts;
        EXPECT_FALSE(QFileInfo::exists(program + ".ran")) << prompts << ": the program must not run";
        if (prompts) {
            EXPECT_EQ(ReadBytes(program + ".typed"), "asked") << "the profile prompted, and got nothing";
        }
    }
}

// This process ending during a logon (killed, ended, crashed) ends the logon too: neither su nor the account's
// shell nor what its profile started stays behind.
TEST_F(UserProcessTest, LogonEndsWithThisProcess)
{
    ASSERT_TRUE(TUnendingProfile::Installed()) << "scripts/test.sh writes the test account's profile";
    for (const int sig : {SIGKILL, SIGTERM, SIGSEGV}) {
        const TUnendingProfile profile(TUnendingProfile::upHangs, Dir.path());
        const pid_t child = fork();
        if (child == 0) {
            // A crash ends this child as the system ends a program, without the sanitizer's report or a core.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGSEGV, SIG_DFL);
            TProcessHandle handle;
            TSuProcessStarter(QString(), 120000)
                .Start(OtherTestUser, OtherTestPassword, {profile.Program}, {}, handle, {});
            _exit(0);
        }
        ASSERT_GT(child, 0);
        EXPECT_TRUE(WaitFor([&] { return profile.Processes().filter("sleep 1000.").size() == 1; }))
            << "the profile runs: " << sig;
        ASSERT_EQ(kill(child, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0) << sig;
        EXPECT_EQ(profile.ProcessesLeft().join(u'\n').toStdString(), "") << sig;
    }
}

// Run as root, su asks for no password: a prompt with echo off is then the profile's, and gets nothing. An
// account without a login shell or unknown is refused before su runs (root's su would start our script in the
// login shell's place). A su of the test's own stands in for root's: it asks nothing, and the "profile" it runs
// before our script prompts with echo off and notes what it reads within two seconds.
TEST(UserProcess, RootRunTypesNothingAndRefusesAccountsWithoutLoginShell)
{
    if (UidOf(OtherTestUser) == static_cast<uid_t>(-1))
        GTEST_SKIP() << "the test accounts are missing: scripts/test.sh creates them when it runs as root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString su = WriteStandInSu(dir,
                                      ": > \"$d/su-ran\"\n"
                                      "stty -echo -icanon min 0 time 20; printf 'Password: '; IFS= read -r typed\n"
                                      "printf '%s' \"$typed\" > \"$d/typed\"; stty echo icanon\n",
                                      true);
    const QString out = dir.filePath("out");
    struct Case
    {
        const char* user;
        int code;
    };
    for (const Case& c : {Case{OtherTestUser, 0}, Case{NoPasswordTestUser, WinError::LogonNotGranted},
                          Case{"qv-no-such-user", WinError::NoSuchUser}}) {
        QFile::remove(dir.filePath("su-ran"));
        TProcessHandle handle;
        EXPECT_EQ(TSuProcessStarter(su, 20000, false)
                      .Start(c.user, OtherTestPassword, {"/bin/sh", "-c", ": > \"$1\"", "sh", out}, {}, handle, {}),
                  c.code)
            << c.user;
        EXPECT_EQ(QFileInfo::exists(dir.filePath("su-ran")), c.code == 0) << c.user;
        if (c.code != 0)
            continue;
        ASSERT_EQ(handle.Wait(20000), 0);
        EXPECT_EQ(handle.ExitCode(), 0);
        EXPECT_TRUE(QFileInfo::exists(out)) << "the program ran";
        EXPECT_EQ(ReadBytes(dir.filePath("typed")), "") << "nothing typed at the profile's prompt";
    }
}

// Each request to start is answered once, however long the logon waits after it, and a script that got no answer
// in its time is a logon that timed out (1460). A su of the test's own stands in for root's: it asks nothing,
// prints the request, reads one answer, notes whatever else arrives until half a second passes without any, and
// ends as our script does when no answer reached it.
TEST(UserProcess, EachRequestIsAnsweredOnceAndNoAnswerIsATimeOut)
{
    if (UidOf(OtherTestUser) == static_cast<uid_t>(-1))
        GTEST_SKIP() << "the test accounts are missing: scripts/test.sh creates them when it runs as root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString su =
        WriteStandInSu(dir,
                       "stty -echo\n"
                       "printf '\\001QV-START\\n'; IFS= read -r go; printf '%s' \"$go\" > \"$d/answer\"\n"
                       "stty -icanon min 0 time 5; cat > \"$d/more\"\n"
                       "printf '\\001QV-NOANSWER\\n'\n",
                       false);
    TProcessHandle handle;
    EXPECT_EQ(TSuProcessStarter(su, 20000, false).Start(OtherTestUser, "", {"/bin/true"}, {}, handle, {}),
              WinError::Timeout);
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_TRUE(ReadBytes(dir.filePath("answer")).startsWith("go ")) << "the request was answered";
    EXPECT_EQ(ReadBytes(dir.filePath("more")), "") << "and only once";
}

// What su wrote goes into the debug log on one line that no terminal takes for a command: its escape sequences and
// direction marks are written visibly, its letters as they are.
TEST(UserProcess, WhatSuWroteIsLoggedVisibly)
{
    if (UidOf(OtherTestUser) == static_cast<uid_t>(-1))
        GTEST_SKIP() << "the test accounts are missing: scripts/test.sh creates them when it runs as root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString su = WriteStandInSu(
        dir, "printf '\\033]0;owned\\007\\033[2J\\342\\200\\256fdp.exe \\330\\252\\342\\200\\214\\330\\247\\n'\n",
        true);
    const TScopedLogRules rules(QStringLiteral("qv.platform.su.debug=true"));
    const TLogCapture log;
    TProcessHandle handle;
    ASSERT_EQ(
        TSuProcessStarter(su, 20000, false).Start(OtherTestUser, OtherTestPassword, {"/bin/true"}, {}, handle, {}), 0);
    ASSERT_EQ(handle.Wait(20000), 0);
    const QStringList lines = TLogCapture::Texts(QtDebugMsg, "qv.platform.su");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringView(u"\\x1B]0;owned\\x07\\x1B[2J\\u202Efdp.exe \u062A\u200C\u0627")))
        << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QChar(0x1B)) || lines[0].contains(QChar(0x202E))) << lines[0].toStdString();
}

TEST(UserProcess, MissingSuIsReportedBeforeAnything)
{
    QTemporaryDir dir;
    TProcessHandle handle;
    EXPECT_EQ(
        TSuProcessStarter(dir.filePath("su")).Start(OtherTestUser, OtherTestPassword, {"/bin/true"}, {}, handle, {}),
        WinError::ProcNotFound);
    EXPECT_FALSE(handle.IsOpen());
}

TEST(UserProcess, FacadeUsesTheInstalledStarter)
{
    TFakeUserProcess fake;
    fake.Code = WinError::LogonFailure;
    TProcessHandle handle;
    EXPECT_EQ(UserProcess::Start("u", "p", {"/bin/true"}, "/tmp", handle), WinError::LogonFailure);
    ASSERT_EQ(fake.Calls.size(), 1);
    EXPECT_EQ(fake.Calls[0].User, "u");
    EXPECT_EQ(fake.Calls[0].WorkDir, "/tmp");
}

} // namespace
