/*
 * Both constructors end in the one that stores the start as local time.
 */
#include "tests/fakes/FakeClock.h"

TFakeClock::TFakeClock(int Year, int Month, int Day, int Hour, int Minute, int Second)
    : TFakeClock(QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute, Second)))
{
}

TFakeClock::TFakeClock(const QDateTime& Local) : FNow(Local.toLocalTime()) {}
