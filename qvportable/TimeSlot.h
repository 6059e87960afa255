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
// Text forms follow the user's locale (its short date and time formats) with the year always written with four
// digits, so that a file written under a locale whose short date has a two-digit year reads back as the same
// date and never as one a century earlier. A text that is no date (or time) of that form is an error for the
// caller to report; it never silently becomes another value.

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

// The date pattern of Locale: its short date format with a four-digit year ("dd.MM.yyyy", "M/d/yyyy").
QString TimeSlotDatePattern(const QLocale& Locale = QLocale());
// Date in the form of TimeSlotDatePattern.
QString TimeSlotDateText(const QDate& Date, const QLocale& Locale = QLocale());
// Time in Locale's short time format ("06:00", "6:00 AM").
QString TimeSlotTimeText(const QTime& Time, const QLocale& Locale = QLocale());

// Text as a date of TimeSlotDatePattern (days and months with or without leading zeros), or in ISO form
// ("2024-03-05"); the year must have four digits. False, with Date left alone, for anything else.
bool ParseTimeSlotDate(const QString& Text, QDate& Date, const QLocale& Locale = QLocale());
// Text as a time of Locale's short time format, or as "HH:mm" or "HH:mm:ss". False, with Time left alone, for
// anything else.
bool ParseTimeSlotTime(const QString& Text, QTime& Time, const QLocale& Locale = QLocale());

} // namespace QvPortable
