/*
 * Carries termination signals from the handler to the event loop as single bytes, each holding a
 * signal number. The constructor opens a pipe and installs the handler; the notifier then calls
 * ReadPipe, which turns the bytes into Terminated. A handler receives no object, so the write end
 * and the saved dispositions are shared by the whole file. The watch whose write end stands in
 * WriteFd is the one that restores them.
 */
#include "platform/TermSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The write end of the watch's pipe, read by the handler.
volatile sig_atomic_t WriteFd = -1;

struct sigaction OldTerm;
struct sigaction OldInt;
struct sigaction OldHup;

extern "C" void OnTermSignal(int Signal)
{
    // The signal may interrupt code that is about to check errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(Signal);
    if (WriteFd >= 0) [[maybe_unused]]
        const ssize_t n = write(WriteFd, &byte, 1);
    errno = saved;
}

} // namespace

TTermSignalWatch::TTermSignalWatch(QObject* Parent) : QObject(Parent)
{
    if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        FPipe[0] = FPipe[1] = -1;
        return;
    }
    // Set before the handler is installed, so that the first signal already finds the pipe.
    WriteFd = FPipe[1];
    FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTermSignalWatch::ReadPipe);
    struct sigaction action = {};
    action.sa_handler = OnTermSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A watch that takes over from an earlier one keeps the dispositions from before the first.
    struct sigaction old = {};
    sigaction(SIGTERM, &action, &old);
    if (old.sa_handler != OnTermSignal)
        OldTerm = old;
    sigaction(SIGINT, &action, &old);
    if (old.sa_handler != OnTermSignal)
        OldInt = old;
    // A program started with SIGHUP ignored (nohup) was asked to outlive its terminal.
    sigaction(SIGHUP, nullptr, &old);
    if (old.sa_handler == SIG_IGN)
        return;
    sigaction(SIGHUP, &action, &old);
    if (old.sa_handler != OnTermSignal)
        OldHup = old;
}

TTermSignalWatch::~TTermSignalWatch()
{
    if (FPipe[0] < 0)
        return;
    // A watch that was taken over leaves the handler to its successor. Otherwise the dispositions
    // return before the pipe closes.
    if (WriteFd == FPipe[1]) {
        sigaction(SIGTERM, &OldTerm, nullptr);
        sigaction(SIGINT, &OldInt, nullptr);
        struct sigaction current = {};
        sigaction(SIGHUP, nullptr, &current);
        // With SIGHUP left ignored, OldHup was not filled by this watch, so it is put back only
        // over our handler.
        if (current.sa_handler == OnTermSignal)
            sigaction(SIGHUP, &OldHup, nullptr);
        WriteFd = -1;
    }
    delete FNotifier;
    close(FPipe[0]);
    close(FPipe[1]);
}

void TTermSignalWatch::RaiseAsBefore(int Signal)
{
    const struct sigaction* before = Signal == SIGTERM  ? &OldTerm
                                     : Signal == SIGINT ? &OldInt
                                     : Signal == SIGHUP ? &OldHup
                                                        : nullptr;
    if (before == nullptr)
        return;
    struct sigaction watching = {};
    sigaction(Signal, before, &watching);
    // Delivered to this thread before raise returns.
    raise(Signal);
    sigaction(Signal, &watching, nullptr);
}

bool TTermSignalWatch::Pending() const
{
    if (FPipe[0] < 0)
        return false;
    pollfd ready = {FPipe[0], POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

void TTermSignalWatch::ReadPipe()
{
    unsigned char bytes[16];
    ssize_t n;
    // The pipe does not block, so the loop ends once it is empty. SIGTERM and then SIGINT waiting
    // give 15 and 2, two emissions.
    while ((n = read(FPipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT Terminated(bytes[i]);
}
