#pragma once

// Child processes: started from an argument list (never through a shell) and waited for through a handle
// that behaves like a process handle of the original platform.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <sys/types.h>
#include <thread>

// A child process of this program. The handle owns the child: it reaps it and keeps its exit code.
// Closing the handle of a child that still runs leaves the child running, as closing a process handle
// does on the original platform; a background thread then reaps it when it ends, so it never stays
// behind as a zombie.
class TProcessHandle
{
public:
    TProcessHandle() = default;
    // Takes over a child that was started elsewhere, for example under another account through a
    // pseudo-terminal. KeepFd, when not -1, belongs to the handle as well and is closed only once the
    // child has ended and the handle is closed, so a terminal the child runs on stays open meanwhile.
    // What the child writes there is read and dropped by a thread of the handle's from now until then, whoever
    // waits for the child or not: a child (su, and whatever runs in the session it holds) never blocks on a full
    // terminal, and so ends as soon as its program does.
    explicit TProcessHandle(pid_t Pid, int KeepFd = -1);
    TProcessHandle(TProcessHandle&& Other) noexcept;
    TProcessHandle& operator=(TProcessHandle&& Other) noexcept;
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;
    ~TProcessHandle() { Close(); }

    bool IsOpen() const { return FPid > 0; }
    pid_t ProcessId() const { return FPid; }

    // Waits up to Milliseconds (0: only looks) for the child to end. Returns 0 once it has ended,
    // WinError::WaitTimeout (258) while it still runs, WinError::InvalidHandle for a closed handle, or the
    // error code of a failed wait; the child is then lost (reaped by someone else, or not our child) and
    // every later wait gives that code again.
    int Wait(int64_t Milliseconds);

    // Ends the child: asks it with SIGTERM, and kills it with SIGKILL when it has not ended GraceMs later. Returns
    // as Wait does once the child has ended (0) or could not be waited for; WinError::WaitTimeout when even the
    // killed child has not gone within a few seconds (stuck in the kernel: closing the handle leaves it to the
    // background reaper). A child under another account through su is ended so as well: su passes the request on
    // to the program and ends the account's session.
    int End(int GraceMs);
    // End's first step alone (SIGTERM), so that several children end side by side; nothing for a closed handle or
    // a child that has ended.
    void AskToEnd();

    // After Wait returned 0: the exit status N of a normal exit, or 128 + S after a death by signal S.
    int ExitCode() const { return FExitCode; }
    // After Wait returned 0: the signal S that ended the child, 0 after a normal exit.
    int TermSignal() const { return FTermSignal; }

    void Close() noexcept;

private:
    pid_t FPid = 0;
    int FPidFd = -1;     // -1 where the kernel offers no process descriptors: Wait then polls
    int FKeepFd = -1;    // only where no thread could be started to read it; else the thread owns it
    std::thread FDrain;  // reads and drops what arrives on KeepFd, and closes it at its end
    int FDrainStop = -1; // closing this ends FDrain
    bool FEnded = false;
    int FExitCode = 0;
    int FTermSignal = 0;
    int FWaitError = 0;
};

// Starts the program Args[0] with the other entries as its arguments. A program name without "/" is
// looked up in PATH; a relative path counts from our current folder, not from WorkDir. The child gets
// our environment, WorkDir as its current folder when that is not empty, default signal handling and
// none of our descriptors beyond standard input, output and error.
// Returns 0 and the open Handle, or an error code: 2 program not found (also for an empty list),
// 5 access denied, 193 not an executable, 267 WorkDir is not a folder.
int LaunchProcess(const QStringList& Args, const QString& WorkDir, TProcessHandle& Handle);
