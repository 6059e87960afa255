#include "qvportable/TimeSlot.h"

#include <gtest/gtest.h>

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

// Files of earlier versions hold the short date and time of the locale they were written under, with a four-digit
// year; the reader's own locale, the C locale and dotted dates are read, anything else is an error that leaves the
// value alone, never another date.
TEST(TimeSlot, DatesOfEarlierFilesReadAndOthersAreErrors)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDate kept(2020, 1, 1);
    struct Case
    {
        const char* text;
        bool valid;
        QDate expected;
    };
    const Case dates[] = {
        {"05.03.2024", true, QDate(2024, 3, 5)},
        {"5.3.2024", true, QDate(2024, 3, 5)},      // without leading zeros
        {" 2024-03-05 ", true, QDate(2024, 3, 5)},  // ISO in any locale
        {"14 Dec 2025", true, QDate(2025, 12, 14)}, // written under the C locale
        {"05.03.24", false, kept},                  // a two-digit year is never read as 1924 or 0024
        {"3/5/2024", false, kept},                  // another locale's form
        {"31.02.2024", false, kept},
        {"2024-02-30", false, kept},
        {"", false, kept},
        {"heute", false, kept},
    };
    for (const Case& c : dates) {
        QDate date = kept;
        EXPECT_EQ(ParseTimeSlotDate(c.text, date, german), c.valid) << c.text;
        EXPECT_EQ(date, c.expected) << c.text;
    }
    // A dotted date reads under a locale of another form too.
    QDate date;
    EXPECT_TRUE(ParseTimeSlotDate("01.02.2024", date, QLocale::c()));
    EXPECT_EQ(date, QDate(2024, 2, 1));

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTime time(1, 2);
    EXPECT_TRUE(ParseTimeSlotTime("6:30 PM", time, us)); // the 12-hour form of an earlier file
    EXPECT_EQ(time, QTime(18, 30));
    EXPECT_TRUE(ParseTimeSlotTime("18:45", time, us));
    EXPECT_EQ(time, QTime(18, 45));
    for (const char* text : {"25:00", "6 o'clock", ""}) {
        time = QTime(1, 2);
        EXPECT_FALSE(ParseTimeSlotTime(text, time, german)) << text;
        EXPECT_EQ(time, QTime(1, 2)) << text;
    }
}

} // namespace
