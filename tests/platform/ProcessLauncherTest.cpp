#include "platform/ProcessLauncher.h"

#include "platform/WinErrors.h"
#include "tests/fakes/WaitFor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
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

namespace {

volatile sig_atomic_t TermArrived = 0;

// In a forked child: writes Flood bytes to Fd, then exits with Code (2 where a write fails).
[[noreturn]] void FloodAndExit(int Fd, size_t Flood, int Code)
{
    static char block[4096];
    for (size_t done = 0; done < Flood;) {
        const ssize_t n = write(Fd, block, sizeof block);
        if (n <= 0)
            _exit(2);
        done += static_cast<size_t>(n);
    }
    _exit(Code);
}

extern "C" void NoteTerm(int)
{
    TermArrived = 1;
}

// A child that holds the write end of a pipe as its terminal and says on it that it is ready. On SIGTERM it writes
// Flood bytes there, then exits with 7; with IgnoreTerm it never ends by itself.
pid_t StartEndingChild(int& ReadFd, size_t Flood, bool IgnoreTerm)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        struct sigaction action = {};
        action.sa_handler = IgnoreTerm ? SIG_IGN : NoteTerm;
        sigaction(SIGTERM, &action, nullptr);
        // SIGTERM waits, blocked, until sigsuspend lets it in: it cannot slip in between the look and the wait.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_SETMASK, &term, nullptr);
        if (write(fds[1], "r", 1) != 1)
            _exit(1);
        sigset_t none;
        sigemptyset(&none);
        while (IgnoreTerm || TermArrived == 0)
            sigsuspend(&none);
        FloodAndExit(fds[1], Flood, 7);
    }
    close(fds[1]);
    char ready = 0;
    if (pid < 0 || read(fds[0], &ready, 1) != 1) {
        close(fds[0]);
        return -1;
    }
    ReadFd = fds[0];
    return pid;
}

} // namespace

// A child asked to end ends as it chooses, even when it writes far more on its terminal than the terminal holds
// before it does; one that ignores the request is killed after the grace.
TEST(ProcessLauncher, EndAsksThenKillsAndReadsTheTerminalMeanwhile)
{
    int fd = -1;
    const pid_t flooding = StartEndingChild(fd, 1 << 20, false);
    ASSERT_GT(flooding, 0);
    TProcessHandle asked(flooding, fd);
    // Far longer than it takes: a child blocked on its full terminal would be killed only at its end.
    ASSERT_EQ(asked.End(60000), 0);
    EXPECT_EQ(asked.TermSignal(), 0);
    EXPECT_EQ(asked.ExitCode(), 7);

    const pid_t deaf = StartEndingChild(fd, 0, true);
    ASSERT_GT(deaf, 0);
    TProcessHandle killed(deaf, fd);
    ASSERT_EQ(killed.End(100), 0);
    EXPECT_EQ(killed.TermSignal(), SIGKILL);
    EXPECT_EQ(kill(deaf, 0), -1) << "reaped";

    TProcessHandle plain;
    ASSERT_EQ(LaunchProcess({"sleep", "60"}, {}, plain), 0);
    ASSERT_EQ(plain.End(60000), 0);
    EXPECT_EQ(plain.TermSignal(), SIGTERM);
    EXPECT_EQ(plain.End(100), 0) << "an ended child stays ended";
}

namespace {

// A child that writes Flood bytes on its terminal (a pipe whose read end the handle keeps), then exits with 5.
pid_t StartChattyChild(int& ReadFd, size_t Flood)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        FloodAndExit(fds[1], Flood, 5);
    }
    close(fds[1]);
    ReadFd = fds[0];
    return pid;
}

} // namespace

// What a child writes on the terminal its handle keeps never holds its end, whether someone waits for it or its
// handle was closed: far more than the terminal holds is read and dropped meanwhile.
TEST(ProcessLauncher, TerminalIsReadWhileTheChildRuns)
{
    for (const bool closed : {false, true}) {
        int fd = -1;
        const pid_t pid = StartChattyChild(fd, 4 << 20);
        ASSERT_GT(pid, 0);
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        ASSERT_GE(ended, 0);
        TProcessHandle handle(pid, fd);
        if (!closed) {
            // Far longer than it takes: a child blocked on its full terminal would still run then.
            ASSERT_EQ(handle.Wait(60000), 0);
            EXPECT_EQ(handle.ExitCode(), 5);
        } else {
            handle.Close();
            pollfd done{ended, POLLIN, 0};
            EXPECT_EQ(poll(&done, 1, 60000), 1) << "the child ended after its handle was closed";
            EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) != 0; })) << "and was reaped";
        }
        close(ended);
    }
}
