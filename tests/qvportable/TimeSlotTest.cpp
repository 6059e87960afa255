#include "qvportable/TimeSlot.h"

#include <gtest/gtest.h>
#include <limits>
#include <utility>

using namespace QvPortable;

namespace {

TEST(TimeSlot, DefaultsReachTwelveMonthsBack)
{
    const TTimePeriod period = DefaultTimePeriod(QDate(2024, 2, 29));
    EXPECT_EQ(period.Mode, tmAll);
    EXPECT_EQ(period.TmRef, trModify);
    EXPECT_EQ(period.Days, 7);
    EXPECT_EQ(period.DayTime, QTime(6, 0));
    EXPECT_EQ(period.Dat1, QDate(2023, 2, 28));
    EXPECT_EQ(period.Dat2, QDate(2024, 2, 29));
}

TEST(TimeSlot, EachModeTakesItsFiles)
{
    const QDate today(2024, 3, 5);
    TTimePeriod period = DefaultTimePeriod(today);
    period.Dat1 = QDate(2024, 3, 1);
    period.Dat2 = QDate(2024, 3, 1);
    period.Days = 1;
    struct Case
    {
        TTimeMode mode;
        QDateTime time;
        bool expected;
    };
    const auto at = [](int Day, int Hour, int Minute = 0) {
        return QDateTime(QDate(2024, 3, Day), QTime(Hour, Minute));
    };
    const Case cases[] = {
        {tmAll, at(1, 0), true},
        {tmNewer, at(1, 0), true}, // from the start of the "from" day
        {tmNewer, at(1, 0).addSecs(-1), false},
        {tmOlder, at(1, 0), false}, // before the "to" day only
        {tmOlder, at(1, 0).addSecs(-1), true},
        {tmSpan, at(1, 0), true}, // equal dates: that whole day
        {tmSpan, at(1, 23, 59), true},
        {tmSpan, at(2, 0), false},
        {tmSpan, at(1, 0).addSecs(-1), false},
        {tmToday, at(5, 6), true}, // today from 06:00
        {tmToday, at(5, 5, 59), false},
        {tmToday, at(9, 1), true},    // a date in the future too
        {tmLastDays, at(4, 0), true}, // 1 day: yesterday and today
        {tmLastDays, at(3, 23, 59), false},
        {tmPrevDays, at(3, 23, 59), true}, // before yesterday
        {tmPrevDays, at(4, 0), false},
        {tmUpdate, at(5, 12), false}, // modes QvPortable does not offer take nothing
        {tmOff, at(5, 12), false},
    };
    for (const Case& c : cases) {
        period.Mode = c.mode;
        EXPECT_EQ(InTimeSlot(period, c.time, today), c.expected)
            << "mode " << c.mode << " at " << c.time.toString(Qt::ISODate).toStdString();
    }
    // A UTC time is compared as the local time it stands for.
    period.Mode = tmToday;
    EXPECT_TRUE(InTimeSlot(period, at(5, 6).toUTC(), today));
    EXPECT_FALSE(InTimeSlot(period, at(5, 5, 59).toUTC(), today));
    // A task file may give any number of days: counted back (or, below 0, forward) without overflow.
    const std::pair<int, bool> extremes[] = {
        {std::numeric_limits<int>::max(), true}, {-1, false}, {std::numeric_limits<int>::min(), false}};
    period.Mode = tmLastDays;
    for (const auto& [days, taken] : extremes) {
        period.Days = days;
        EXPECT_EQ(InTimeSlot(period, at(5, 12), today), taken) << days;
    }
}

// A file written under one language reads the same under every other: the stored forms do not follow the
// locale, whose short dates have two-digit years (en_US "M/d/yy", de_DE "dd.MM.yy") or month names (C "d MMM yyyy").
TEST(TimeSlot, StoredDatesAndTimesReadTheSameUnderEveryLocale)
{
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Korean, QLocale::SouthKorea), QLocale(QLocale::French, QLocale::France), QLocale::c()};
    const QDate dates[] = {QDate(2024, 3, 5), QDate(1999, 12, 31), QDate(2031, 1, 1)};
    const QTime times[] = {QTime(6, 0), QTime(0, 0), QTime(23, 59), QTime(12, 30)};
    EXPECT_EQ(TimeSlotDateText(QDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(TimeSlotTimeText(QTime(6, 0)), "06:00");
    for (const QLocale& locale : locales) {
        for (const QDate& date : dates) {
            QDate read;
            EXPECT_TRUE(ParseTimeSlotDate(TimeSlotDateText(date), read, locale)) << locale.name().toStdString();
            EXPECT_EQ(read, date) << locale.name().toStdString();
        }
        for (const QTime& time : times) {
            QTime read;
            EXPECT_TRUE(ParseTimeSlotTime(TimeSlotTimeText(time), read, locale)) << locale.name().toStdString();
            EXPECT_EQ(read, time) << locale.name().toStdString();
        }
    }
}

// Task and settings files hold the dates and times of the locale they were written under: a US locale's
// "12/31/2023" and "6:00:00 AM", a German "31.12.2023" and "06:00:00", ISO. Each reads under every locale, the
// reader's own form first where a text reads in two; anything else is an error that leaves the value alone, never
// another date.
TEST(TimeSlot, EveryLocalesFormsReadUnderEveryLocale)
{
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom),
                               QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    const QDate kept(2020, 1, 1);
    struct DateCase
    {
        const char* text;
        QDate expected; // null: no date
    };
    const DateCase dates[] = {
        {"12/31/2023", QDate(2023, 12, 31)}, // a US locale
        {"31/12/2023", QDate(2023, 12, 31)}, // a British or French locale
        {"31.12.2023", QDate(2023, 12, 31)},
        {"5.3.2024", QDate(2024, 3, 5)},
        {"31-12-2023", QDate(2023, 12, 31)},
        {" 2023-12-31 ", QDate(2023, 12, 31)},
        {"2023/12/31", QDate(2023, 12, 31)},
        {"14 Dec 2025", QDate(2025, 12, 14)}, // the C locale
        {"05.03.24", QDate()},                // a two-digit year is never read as 1924 or 0024
        {"12/31/23", QDate()},
        {"13/13/2024", QDate()},
        {"31.02.2024", QDate()},
        {"2024-02-30", QDate()},
        {"", QDate()},
        {"heute", QDate()},
    };
    struct TimeCase
    {
        const char* text;
        QTime expected; // null: no time
    };
    const TimeCase times[] = {
        {"6:00:00 AM", QTime(6, 0)},
        {"6:00 AM", QTime(6, 0)},
        {"6:00\u202fAM", QTime(6, 0)}, // with the narrow blank of newer locale data
        {"6:30:15 PM", QTime(18, 30, 15)},
        {"12:00:00 AM", QTime(0, 0)},
        {"12:05 PM", QTime(12, 5)},
        {"06:00:00", QTime(6, 0)},
        {"6:00", QTime(6, 0)},
        {"18:45", QTime(18, 45)},
        {"25:00", QTime()},
        {"13:00 PM", QTime()},
        {"6 o'clock", QTime()},
        {"", QTime()},
    };
    for (const QLocale& locale : locales) {
        const std::string name = locale.name().toStdString();
        for (const DateCase& c : dates) {
            QDate date = kept;
            EXPECT_EQ(ParseTimeSlotDate(QString::fromUtf8(c.text), date, locale), c.expected.isValid())
                << c.text << " " << name;
            EXPECT_EQ(date, c.expected.isValid() ? c.expected : kept) << c.text << " " << name;
        }
        for (const TimeCase& c : times) {
            QTime time(1, 2);
            EXPECT_EQ(ParseTimeSlotTime(QString::fromUtf8(c.text), time, locale), c.expected.isValid())
                << c.text << " " << name;
            EXPECT_EQ(time, c.expected.isValid() ? c.expected : QTime(1, 2)) << c.text << " " << name;
        }
        // A date of two readings takes the reader's own order, else the US one.
        QDate date;
        ASSERT_TRUE(ParseTimeSlotDate("1/5/2024", date, locale)) << name;
        EXPECT_EQ(date, locale.territory() == QLocale::UnitedKingdom ? QDate(2024, 5, 1) : QDate(2024, 1, 5)) << name;
    }
}

} // namespace
