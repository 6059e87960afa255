#include "foundation/ProcessUtils.h"

#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "platform/WinErrors.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace {

// Set while an unbounded wait of this thread runs the event loop.
thread_local bool GWaitingInEventLoop = false;

constexpr int WaitStepMs = 100;

} // namespace

TProcessHandle StartProcess(const QString& CommandLine, const QString& WorkDir)
{
    TProcessHandle handle;
    const int err = LaunchProcess(SplitCommandLine(CommandLine), WorkDir, handle);
    if (err != WinError::Success)
        throw EProcessError(SystemErrorMsg(err));
    return handle;
}

TProcessHandle StartProcess(const QString& Program, const QStringList& Arguments, const QString& WorkDir)
{
    TProcessHandle handle;
    const int err = LaunchProcess(QStringList{Program} + Arguments, WorkDir, handle);
    if (err != WinError::Success)
        throw EProcessError(SystemErrorMsg(err));
    return handle;
}

uint32_t WaitForProcess(TProcessHandle& Handle, uint32_t Milliseconds, [[maybe_unused]] bool Always, int* TermSignal)
{
    if (TermSignal)
        *TermSignal = 0;
    if (!Handle.IsOpen())
        return WinError::InvalidHandle;

    TProcessHandle process;
    int waited = 0;
    if (Milliseconds != 0) {
        waited = Handle.Wait(Milliseconds);
        if (waited == WinError::WaitTimeout)
            return WinError::WaitTimeout;
        process = std::move(Handle);
    } else {
        // A second unbounded wait from an event handler would hold the first one until it returns, and the
        // first one's process could end unnoticed meanwhile: refuse it.
        if (GWaitingInEventLoop)
            return WinError::Busy;
        process = std::move(Handle);
        const QScopedValueRollback<bool> busy(GWaitingInEventLoop, true);
        while ((waited = process.Wait(WaitStepMs)) == WinError::WaitTimeout)
            QCoreApplication::processEvents();
    }
    if (waited != 0)
        return static_cast<uint32_t>(waited);
    if (TermSignal)
        *TermSignal = process.TermSignal();
    const auto exitCode = static_cast<uint32_t>(process.ExitCode());
    return exitCode == 0 ? 0 : exitCode | ExitCodeFlag;
}
