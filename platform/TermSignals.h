#pragma once

// SIGTERM and SIGINT as a Qt signal of the main thread. A program that keeps state in memory (pending work, settings)
// must save it when the session manager, systemd or the user at the terminal ends it. Nothing but a write to a pipe
// happens inside the signal handler; a socket notifier on the pipe's other end emits Terminated in the event loop,
// where the program may do anything.
//
// One watch at a time: a second one takes the signals over until it goes. The former dispositions come back when
// the watch is destroyed.

#include <QObject>

class QSocketNotifier;

class TTermSignalWatch : public QObject
{
    Q_OBJECT

public:
    explicit TTermSignalWatch(QObject* Parent = nullptr);
    ~TTermSignalWatch() override;
    TTermSignalWatch(const TTermSignalWatch&) = delete;
    TTermSignalWatch& operator=(const TTermSignalWatch&) = delete;

Q_SIGNALS:
    // SIGTERM or SIGINT arrived; once for each signal delivered.
    void Terminated(int Signal);

private:
    void ReadPipe();

    int FPipe[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
};
