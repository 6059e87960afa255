#include "platform/ProcessLauncher.h"

#include "platform/WinErrors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// Reads and drops what arrives on Fd until Stop is closed at its other end, then closes both. Once Fd has no writer
// left (EIO on a terminal, end of file on a pipe) it only waits for Stop.
void DrainUntilStopped(int Fd, int Stop)
{
    bool reading = true;
    for (;;) {
        pollfd ready[2] = {{reading ? Fd : -1, POLLIN, 0}, {Stop, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready[1].revents != 0)
            break;
        if (ready[0].revents != 0) {
            char buffer[4096];
            const ssize_t n = read(Fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                reading = false;
        }
    }
    close(Fd);
    close(Stop);
}

// Ends a thread of DrainUntilStopped and waits for it: its descriptor is closed once this returns.
void StopDrain(std::thread& Drain, int Stop)
{
    close(Stop);
    Drain.join();
}

} // namespace

// Called through syscall: the C library's own declaration of pidfd_open lacks C linkage for C++.
TProcessHandle::TProcessHandle(pid_t Pid, int KeepFd)
    : FPid(Pid), FPidFd(static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)))
{
    if (KeepFd < 0)
        return;
    int stop[2];
    if (pipe2(stop, O_CLOEXEC) == 0) {
        try {
            FDrain = std::thread(DrainUntilStopped, KeepFd, stop[0]);
            FDrainStop = stop[1];
            return;
        } catch (const std::system_error&) {
            close(stop[0]);
            close(stop[1]);
        }
    }
    // No thread to spare: the descriptor is only kept open, and what the child writes there waits for its end.
    FKeepFd = KeepFd;
}

TProcessHandle::TProcessHandle(TProcessHandle&& Other) noexcept
    : FPid(std::exchange(Other.FPid, 0)), FPidFd(std::exchange(Other.FPidFd, -1)),
      FKeepFd(std::exchange(Other.FKeepFd, -1)), FDrain(std::move(Other.FDrain)),
      FDrainStop(std::exchange(Other.FDrainStop, -1)), FEnded(std::exchange(Other.FEnded, false)),
      FExitCode(std::exchange(Other.FExitCode, 0)), FTermSignal(std::exchange(Other.FTermSignal, 0)),
      FWaitError(std::exchange(Other.FWaitError, 0))
{
}

TProcessHandle& TProcessHandle::operator=(TProcessHandle&& Other) noexcept
{
    if (this != &Other) {
        Close();
        FPid = std::exchange(Other.FPid, 0);
        FPidFd = std::exchange(Other.FPidFd, -1);
        FKeepFd = std::exchange(Other.FKeepFd, -1);
        FDrain = std::move(Other.FDrain);
        FDrainStop = std::exchange(Other.FDrainStop, -1);
        FEnded = std::exchange(Other.FEnded, false);
        FExitCode = std::exchange(Other.FExitCode, 0);
        FTermSignal = std::exchange(Other.FTermSignal, 0);
        FWaitError = std::exchange(Other.FWaitError, 0);
    }
    return *this;
}

int TProcessHandle::Wait(int64_t Milliseconds)
{
    if (!IsOpen())
        return WinError::InvalidHandle;
    if (FWaitError != 0)
        return FWaitError;
    const QDeadlineTimer deadline(Milliseconds, Qt::PreciseTimer);
    while (!FEnded) {
        int status = 0;
        const pid_t reaped = waitpid(FPid, &status, WNOHANG);
        if (reaped == FPid) {
            FEnded = true;
            FTermSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            FExitCode = FTermSignal != 0 ? 128 + FTermSignal : WEXITSTATUS(status);
            break;
        }
        if (reaped < 0) {
            if (errno == EINTR)
                continue;
            // The child is not ours to wait for (any more); its number may soon name another process.
            FWaitError = LastWinError();
            return FWaitError;
        }
        const int64_t left = deadline.remainingTime();
        if (left <= 0)
            return WinError::WaitTimeout;
        if (FPidFd >= 0) {
            pollfd ended{FPidFd, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        } else {
            usleep(static_cast<useconds_t>(std::min<int64_t>(left, 5)) * 1000);
        }
    }
    return 0;
}

int TProcessHandle::End(int GraceMs)
{
    // A killed child is normally reaped at once; this bounds the wait for one stuck in the kernel.
    constexpr int KilledWaitMs = 5000;
    if (!IsOpen())
        return WinError::InvalidHandle;
    if (FEnded || FWaitError != 0)
        return FWaitError;
    AskToEnd();
    const int rc = Wait(GraceMs);
    if (rc != WinError::WaitTimeout)
        return rc;
    kill(FPid, SIGKILL);
    return Wait(KilledWaitMs);
}

void TProcessHandle::AskToEnd()
{
    if (IsOpen() && !FEnded && FWaitError == 0)
        kill(FPid, SIGTERM);
}

void TProcessHandle::Close() noexcept
{
    if (!IsOpen())
        return;
    if (FPidFd >= 0)
        close(FPidFd);
    int keepFd = FKeepFd;
    // The thread that reads the child's terminal goes on until the child is reaped, whoever reaps it.
    auto drain = FDrain.joinable() ? std::make_shared<std::thread>(std::move(FDrain)) : nullptr;
    int drainStop = FDrainStop;
    if (!FEnded && FWaitError == 0) {
        try {
            std::thread([pid = FPid, keepFd, drain, drainStop] {
                int status = 0;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                if (drain)
                    StopDrain(*drain, drainStop);
                if (keepFd >= 0)
                    close(keepFd);
            }).detach();
            keepFd = -1;
            drain.reset();
        } catch (...) {
            // No thread to spare: the child stays a zombie once it ends, which costs only its table entry.
        }
    }
    if (drain)
        StopDrain(*drain, drainStop);
    if (keepFd >= 0)
        close(keepFd);
    FPid = 0;
    FPidFd = -1;
    FKeepFd = -1;
    FDrainStop = -1;
    FEnded = false;
    FExitCode = 0;
    FTermSignal = 0;
    FWaitError = 0;
}

int LaunchProcess(const QStringList& Args, const QString& WorkDir, TProcessHandle& Handle)
{
    Handle.Close();
    if (Args.isEmpty())
        return WinError::FileNotFound;
    if (!WorkDir.isEmpty() && !QFileInfo(WorkDir).isDir())
        return WinError::Directory;

    // The child changes to WorkDir before it loads the program, so a relative path is fixed here first.
    const QString& program = Args.first();
    // A bare name is looked up in PATH here rather than by the spawn call, which reports "access denied" when
    // some folder of PATH cannot be searched, although the program is simply not there.
    QString resolved = program;
    if (!program.contains(u'/')) {
        resolved = QStandardPaths::findExecutable(program);
        if (resolved.isEmpty())
            return WinError::FileNotFound;
    }
    const QByteArray path = QFile::encodeName(QFileInfo(resolved).absoluteFilePath());
    QList<QByteArray> encoded;
    encoded.reserve(Args.size());
    for (const QString& arg : Args)
        encoded.append(QFile::encodeName(arg));
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& arg : encoded)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray workDir = QFile::encodeName(WorkDir);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!WorkDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.constData());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attr, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int err = posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return WinErrorFromErrno(err);
    Handle = TProcessHandle(pid);
    return WinError::Success;
}
