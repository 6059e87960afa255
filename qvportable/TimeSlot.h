#pragma once

// The time slot of QvPortable's copy run: which files, by their last-write time, a run takes; and the text
// forms of its dates and time of day that the settings file and the task files keep.
//
// Callers: the main window edits a TTimePeriod through its slot controls and hands it to the copy run
// (qvportable/DeviceCopyRun.h), which asks InTimeSlot for each file; the settings and task-file code writes
// the slot with the *Text functions and reads it back with the Parse* functions.
//
// Times are local: a file's time is its last-write time as the device's local date-time, the slot's dates and
// time of day are local calendar values, and "today" is the local date when a folder's copy begins.
//
// Files keep the dates and the time of day in one form whatever the language: "2024-03-05" and "06:00". Files
// written elsewhere hold the forms of the locale they were written under (the user's short date, a time of day
// with or without seconds, in 24 hours or with AM/PM): those read under every locale, the reader's own forms
// first. A text that is no date (or time) of these forms is an error for the caller to handle, never another
// value. Windows and logs show dates with foundation/LocaleDates.h.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <cstdint>

namespace QvPortable {

// The slot rules; the item index of the window's slot list is the value: 0 "All", 1 "All since", 2 "All before",
// 3 "Time period", 4 "Today from", 5 "Not older than", 6 "Older than". The values from tmUpdate on are kept
// for files that other programs of the suite write; QvPortable uses none of them.
enum TTimeMode : uint8_t {
    tmAll,
    tmNewer,
    tmOlder,
    tmSpan,
    tmToday,
    tmLastDays,
    tmPrevDays,
    tmUpdate,
    tmOff,
    tmError,
    tmPrompt
};

// The number of slot rules that QvPortable offers (tmAll .. tmPrevDays).
constexpr int TimeModeCount = 7;
// The most days that "Not older than" and "Older than" take.
constexpr int32_t MaxSlotDays = 9999;

// Which file time a slot means; QvPortable keeps trModify.
enum TTimeRef : uint8_t { trModify, trCreate, trBoth };

struct TTimePeriod
{
    TTimeMode Mode = tmAll;
    TTimeRef TmRef = trModify;
    int32_t Days = 7;            // for "Not older than" and "Older than"
    QTime DayTime = QTime(6, 0); // for "Today from"
    QDate Dat1;                  // "from"
    QDate Dat2;                  // "to"
};

// The defaults of a new window and of "Reset": every file, 7 days, 06:00, from Today minus 12 months to Today.
TTimePeriod DefaultTimePeriod(const QDate& Today);

// Whether a file whose last-write time is T (local) lies in Period's slot, Today being the local date of the
// run:
//   tmAll always; tmNewer T >= Dat1; tmOlder T < Dat2; tmSpan Dat1 <= T < Dat2 + 1 day (the whole "to" day);
//   tmToday T >= Today + DayTime; tmLastDays date of T >= Today - Days; tmPrevDays date of T < Today - Days;
//   any other mode never.
bool InTimeSlot(const TTimePeriod& Period, const QDateTime& T, const QDate& Today);

// The stored forms: "yyyy-MM-dd" and "HH:mm".
QString TimeSlotDateText(const QDate& Date);
QString TimeSlotTimeText(const QTime& Time);

// Text as a stored date, in the first of these forms that reads it: ISO ("2024-03-05"), Locale's short date
// with a four-digit year, "12/31/2024" (month first), "31/12/2024", "31.12.2024", "31-12-2024", "2024/12/31" and
// the C locale's short date ("31 Dec 2024"); days and months with or without leading zeros. A two-digit year
// never reads. False, with Date left alone, for anything else.
bool ParseTimeSlotDate(const QString& Text, QDate& Date, const QLocale& Locale = QLocale());
// Text as a stored time, in the first of these forms that reads it: "6:00" or "6:00:00" (24 hours), "6:00 AM" or
// "6:00:00 AM", Locale's short and long time. False, with Time left alone, for anything else.
bool ParseTimeSlotTime(const QString& Text, QTime& Time, const QLocale& Locale = QLocale());

} // namespace QvPortable
