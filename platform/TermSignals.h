#pragma once

// SIGTERM, SIGINT and SIGHUP as a Qt signal of the main thread. A program that keeps state in memory (pending work,
// settings) or runs work of its own (a backup it started) must save it or end it when the session manager, systemd,
// a task's time limit, the user at the terminal or the terminal's hang-up ends it. SIGHUP that was ignored when the
// watch began (nohup) stays ignored. Nothing but a write to a pipe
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

    // Whether a signal arrived that Terminated has not reported yet: for long work before the event loop runs,
    // which asks now and then and stops early. It only looks, so Terminated still follows in the event loop.
    // Safe from any thread.
    bool Pending() const;

Q_SIGNALS:
    // SIGTERM, SIGINT or SIGHUP arrived; once for each signal delivered.
    void Terminated(int Signal);

public:
    // Gives Signal the answer it had before the watch began (mostly: the program ends by it), for a program that
    // has no orderly end at that moment; returns only when that answer lets the program go on.
    static void RaiseAsBefore(int Signal);

private:
    void ReadPipe();

    int FPipe[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
};
