// Starting a program as another account: the error texts, the account name and the wait's result.

#include "qvstarter/ProcessAsUser.h"

#include "foundation/ProcessUtils.h"
#include "foundation/QvError.h"
#include "platform/WinErrors.h"
#include "tests/fakes/FakeMainProgram.h"
#include "tests/fakes/FakeUserProcess.h"

#include <QSysInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The message and the code of a failed start.
std::pair<QString, int> StartError(const QString& CmdLine)
{
    // Only EUserProcessError is caught; an exception of another type leaves the function and fails
    // the calling test.
    try {
        StartProcessAsUser("u", "", "p", CmdLine, "");
    } catch (const EUserProcessError& e) {
        return {e.Message(), e.Code()};
    }
    // A start that throws nothing gives an empty text and code 0, which matches no case below, so
    // the comparison fails.
    return {};
}

TEST(ProcessAsUserTest, FailureGivesTheSystemTextAndTheCode)
{
    TFakeUserProcess fake;
    struct Case
    {
        int code;
        QString text;
    };
    // The last two texts show no number, so the code is compared as well: it must come back
    // unchanged in the exception.
    const Case cases[] = {
        {WinError::LogonFailure, "Authentication failure (0x0000052e)"},
        {WinError::FileNotFound, "No such file or directory (ENOENT)"},
        {WinError::AccountExpired, "User account has expired (0x00000701)"},
        {WinError::ProcNotFound, "\"su\" not found on this system!"},
        {WinError::Timeout, "The logon timed out: the account's login profile did not end in time."},
    };
    for (const Case& c : cases) {
        fake.Code = c.code;
        EXPECT_EQ(StartError("/bin/true"), std::make_pair(c.text, c.code));
    }
}

TEST(ProcessAsUserTest, CommandLineAndAccountReachTheStarter)
{
    TFakeUserProcess fake;
    // With a failing code each start below throws, so the loop gets no process handle to wait for.
    fake.Code = WinError::LogonFailure;
    const QString host = QSysInfo::machineHostName();
    struct Case
    {
        QString domain;
        QString user;
    };
    // An empty domain and this machine's own name, whatever its case, leave the plain user name.
    // Another domain is put in front with one backslash: OFFICE and backup give OFFICE\backup.
    for (const Case& c : {Case{"", "backup"}, Case{host.toUpper(), "backup"}, Case{"OFFICE", "OFFICE\\backup"}}) {
        EXPECT_THROW(StartProcessAsUser("backup", c.domain, "pw\xC3\xA4", "\"/opt/my app/run\" -x \"a b\"", "/srv"),
                     EProcessError);
        // Stops the test here if no call was recorded, because last() must not be used on an empty
        // list.
        ASSERT_FALSE(fake.Calls.isEmpty());
        EXPECT_EQ(fake.Calls.last().User, c.user) << c.domain.toStdString();
    }
    EXPECT_EQ(fake.Calls.last().Password, "pw\xC3\xA4");
    // Quotes keep the blanks inside an argument and are then dropped, so the command line splits
    // into three.
    EXPECT_EQ(fake.Calls.last().Args, QStringList({"/opt/my app/run", "-x", "a b"}));
    EXPECT_EQ(fake.Calls.last().WorkDir, "/srv");
}

// Through su with the test account of scripts/test.sh: the wait reports the program's exit code.
TEST(ProcessAsUserTest, WaitGivesTheExitCodeOfTheAccountsProgram)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "su asks root for no password; scripts/test.sh runs the suite as qvtester";
    if (!getpwnam(OtherTestUser))
        GTEST_SKIP() << "the test account is missing: scripts/test.sh creates it when it runs as root";
    // env sets the exit code within the command itself, so it does not depend on which variables
    // su passes on.
    TProcessHandle handle = StartProcessAsUser(OtherTestUser, "", OtherTestPassword,
                                               "/usr/bin/env QV_FAKE_EXIT=6 \"" + FakeMainProgramPath() + "\"", "");
    EXPECT_EQ(WaitForProcess(handle, 0, false), 6u | ExitCodeFlag);
}

} // namespace
