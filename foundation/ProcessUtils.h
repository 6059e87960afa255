#pragma once

// Starting a program as a child process and waiting for it in the main thread while the windows stay
// responsive.

#include "foundation/QvError.h"
#include "platform/ProcessLauncher.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Marks a wait result as the exit code of the process rather than an error code of the system.
constexpr uint32_t ExitCodeFlag = 0x20000000;

// Raised when a process cannot be started; the message is the system's text for the error.
class EProcessError : public EQvError
{
public:
    using EQvError::EQvError;
};

// Starts CommandLine, the program and its arguments in one text, split by SplitCommandLine (never by a
// shell). WorkDir becomes the process's current folder when it is not empty.
TProcessHandle StartProcess(const QString& CommandLine, const QString& WorkDir);

// Starts Program with Arguments as they are.
TProcessHandle StartProcess(const QString& Program, const QStringList& Arguments, const QString& WorkDir);

// Waits for the process of Handle and returns
//   0                          when it ended with exit code 0;
//   exit code | ExitCodeFlag   when it ended with another exit code (a death by signal S counts as 128 + S,
//                              so a crash never reads as success);
//   258 (WinError::WaitTimeout) when a bounded wait ran out: the handle stays open for another wait;
//   an error code without the flag when it could not be waited for: 6 for a closed handle, 170 (Busy)
//                              for an unbounded wait while another one runs the event loop further up;
//                              the handle stays open in both cases.
// Milliseconds 0 waits until the process ends, in steps of 100 ms with the pending events processed
// between them; the caller's handle is closed at once then, so an event handler that destroys it cannot
// pull the process from under the wait. A bounded wait processes no events. Once the process has ended or
// could not be waited for, the handle is closed.
// Always is kept for the callers that pass it: a process that still runs is reported as 258 with or
// without it, never as an exit code. TermSignal, when given, receives the signal that ended the process, 0
// when it exited (or has not ended), so that a caller can tell a death by signal from an exit code 128 + S.
uint32_t WaitForProcess(TProcessHandle& Handle, uint32_t Milliseconds, bool Always, int* TermSignal = nullptr);
