#include "platform/ProcessLauncher.h"

#include "platform/WinErrors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& Path, const QByteArray& Data, QFile::Permissions Permissions)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Data);
    file.close();
    ASSERT_TRUE(file.setPermissions(Permissions));
}

constexpr QFile::Permissions ReadWrite = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions Executable = ReadWrite | QFile::ExeOwner;

} // namespace

TEST(ProcessLauncher, StartFailuresGiveTheMappedErrorCodes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath("plain.txt"), "text\n", ReadWrite);
    WriteFile(dir.filePath("noshebang"), "echo hi\n", Executable);

    struct Case
    {
        QStringList args;
        QString workDir;
        int expected;
    };
    const Case cases[] = {
        {{}, {}, WinError::FileNotFound},
        {{dir.filePath("missing")}, {}, WinError::FileNotFound},
        {{"qv-no-such-program-in-path"}, {}, WinError::FileNotFound},
        {{dir.filePath("plain.txt")}, {}, WinError::AccessDenied},
        {{dir.path()}, {}, WinError::AccessDenied},
        // A text without "#!" is not run through a shell.
        {{dir.filePath("noshebang")}, {}, WinError::BadExeFormat},
        {{"true"}, dir.filePath("missing"), WinError::Directory},
        {{"true"}, dir.filePath("plain.txt"), WinError::Directory},
    };
    for (const Case& c : cases) {
        TProcessHandle handle;
        EXPECT_EQ(LaunchProcess(c.args, c.workDir, handle), c.expected) << c.args.value(0).toStdString();
        EXPECT_FALSE(handle.IsOpen());
    }
}

TEST(ProcessLauncher, RelativeProgramCountsFromOurFolderAndRunsInWorkDir)
{
    QTemporaryDir ours, work;
    ASSERT_TRUE(ours.isValid() && work.isValid());
    WriteFile(ours.filePath("tool"), "#!/bin/sh\npwd > out.txt\nexit 7\n", Executable);
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ours.path()));

    TProcessHandle handle;
    const int err = LaunchProcess({"./tool"}, work.path(), handle);
    QDir::setCurrent(saved);
    ASSERT_EQ(err, 0);
    EXPECT_GT(handle.ProcessId(), 0);
    ASSERT_EQ(handle.Wait(5000), 0);
    EXPECT_EQ(handle.ExitCode(), 7);
    QFile out(work.filePath("out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QDir(QString::fromUtf8(out.readAll().trimmed())).canonicalPath(), QDir(work.path()).canonicalPath());
}

TEST(ProcessLauncher, SignalDeathCountsAs128PlusSignal)
{
    TProcessHandle handle;
    ASSERT_EQ(LaunchProcess({"/bin/sh", "-c", "kill -TERM $$"}, {}, handle), 0);
    ASSERT_EQ(handle.Wait(5000), 0);
    EXPECT_EQ(handle.ExitCode(), 128 + SIGTERM);
}

TEST(ProcessLauncher, ClosingTheHandleOfARunningChildLeavesNoZombie)
{
    TProcessHandle handle;
    ASSERT_EQ(LaunchProcess({"sleep", "0.05"}, {}, handle), 0);
    const pid_t pid = handle.ProcessId();
    EXPECT_EQ(handle.Wait(0), WinError::WaitTimeout);
    handle.Close();
    EXPECT_EQ(handle.Wait(0), WinError::InvalidHandle);

    // A zombie still answers signal 0; a reaped child does not.
    const QDeadlineTimer deadline(30000);
    while (kill(pid, 0) == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessLauncher, AdoptedChildIsWaitedForAndItsDescriptorClosedWithTheHandle)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(3);
    ASSERT_GT(pid, 0);

    TProcessHandle handle(pid, fds[0]);
    ASSERT_EQ(handle.Wait(5000), 0);
    EXPECT_EQ(handle.ExitCode(), 3);
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    handle.Close();
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
}
