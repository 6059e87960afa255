#pragma once

#include "foundation/Clock.h"
#include "tests/fakes/ScopedInstall.h"

// A clock that stands still at a given local date and time while it lives, and moves only when the test says.
class TFakeClock : public Clock
{
public:
    TFakeClock(int Year, int Month, int Day, int Hour = 12, int Minute = 0, int Second = 0);
    explicit TFakeClock(const QDateTime& Local);

    // Not while another thread asks the clock.
    void Advance(qint64 Seconds) { FNow = FNow.addSecs(Seconds); }

protected:
    QDateTime currentDateTimeImpl() const override { return FNow; }
    QDateTime currentDateTimeUtcImpl() const override { return FNow.toUTC(); }

private:
    QDateTime FNow;
    // Last, so that the clock is installed only once it is complete and removed before it goes.
    TScopedInstall<Clock> FInstall{this};
};
