#pragma once

#include <QDateTime>

#include <atomic>

// "Now" for every routine that names files and folders by the date or writes times into logs. Production
// code asks the static facade; a test installs a clock of its own (tests/fakes/FakeClock.h) for its
// duration, so that its expectations do not depend on the day it runs.
class Clock
{
public:
    virtual ~Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // The local date and time.
    static QDateTime currentDateTime() { return instance().currentDateTimeImpl(); }
    static QDateTime currentDateTimeUtc() { return instance().currentDateTimeUtcImpl(); }

    // Clk answers in place of the system clock until the returned clock is installed again; nullptr stands for
    // the system clock. The caller keeps ownership.
    static const Clock* Install(const Clock* Clk) { return s_instance.exchange(Clk); }

protected:
    Clock() = default;

    virtual QDateTime currentDateTimeImpl() const { return QDateTime::currentDateTime(); }
    virtual QDateTime currentDateTimeUtcImpl() const { return QDateTime::currentDateTimeUtc(); }

private:
    static const Clock& instance()
    {
        static const Clock systemClock;
        const Clock* installed = s_instance.load();
        return installed != nullptr ? *installed : systemClock;
    }

    // Copy threads ask the clock too.
    static inline std::atomic<const Clock*> s_instance{nullptr};
};
