#pragma once

// Tells whether the thread's events were handled while it lived. A routine that waits (for a timer, a process, a
// box) runs an event loop or processEvents() meanwhile; one that returns at once does not. So a test proves
// "it did not wait" from what happened, not from how long it took, which a busy machine cannot disturb.

#include <QObject>
#include <QTimer>

class TEventLoopProbe
{
public:
    TEventLoopProbe()
    {
        QTimer::singleShot(0, &FContext, [this] { FRan = true; });
    }
    bool EventsRan() const { return FRan; }

private:
    bool FRan = false;
    QObject FContext; // the pending call goes with the probe
};
