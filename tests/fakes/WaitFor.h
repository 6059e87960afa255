#pragma once

// Waiting in a test for what a worker thread, a child process or a timer brings about.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <functional>

// Runs the event loop until Done holds or 30 seconds pass, far longer than any wait of the tests takes, so that
// no verdict rests on the machine's speed. Returns Done's last answer.
inline bool WaitFor(const std::function<bool()>& Done)
{
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!Done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A wait on a file or another process has no event to run: it looks again shortly, without spinning.
        QThread::msleep(5);
    }
    return Done();
}
