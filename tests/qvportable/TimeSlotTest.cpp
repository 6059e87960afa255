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

TEST(TimeSlot, DatesAndTimesSurviveTheirTextsUnderEveryLocale)
{
    // Short dates with two-digit years (en_US "M/d/yy", de_DE "dd.MM.yy", ko_KR "yy. M. d.") and four.
    const QLocale locales[] = {
        QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Korean, QLocale::SouthKorea), QLocale(QLocale::French, QLocale::France), QLocale::c()};
    const QDate dates[] = {QDate(2024, 3, 5), QDate(1999, 12, 31), QDate(2031, 1, 1)};
    const QTime times[] = {QTime(6, 0), QTime(0, 0), QTime(23, 59), QTime(12, 30)};
    for (const QLocale& locale : locales) {
        EXPECT_TRUE(TimeSlotDatePattern(locale).contains(QStringLiteral("yyyy"))) << locale.name().toStdString();
        for (const QDate& date : dates) {
            const QString text = TimeSlotDateText(date, locale);
            EXPECT_TRUE(text.contains(QString::number(date.year()))) << text.toStdString();
            QDate read;
            EXPECT_TRUE(ParseTimeSlotDate(text, read, locale)) << text.toStdString();
            EXPECT_EQ(read, date) << locale.name().toStdString() << " " << text.toStdString();
        }
        for (const QTime& time : times) {
            const QString text = TimeSlotTimeText(time, locale);
            QTime read;
            EXPECT_TRUE(ParseTimeSlotTime(text, read, locale)) << text.toStdString();
            EXPECT_EQ(read, time) << locale.name().toStdString() << " " << text.toStdString();
        }
    }
    EXPECT_EQ(TimeSlotDateText(QDate(2024, 3, 5), QLocale(QLocale::German, QLocale::Germany)), "05.03.2024");
    EXPECT_EQ(TimeSlotDateText(QDate(2024, 3, 5), QLocale(QLocale::English, QLocale::UnitedStates)), "3/5/2024");
}

TEST(TimeSlot, TextThatIsNoDateOrTimeIsAnError)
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
        {"5.3.2024", true, QDate(2024, 3, 5)},     // without leading zeros
        {" 2024-03-05 ", true, QDate(2024, 3, 5)}, // ISO in any locale
        {"05.03.24", false, kept},                 // a two-digit year is never read as 1924 or 0024
        {"3/5/2024", false, kept},                 // another locale's form
        {"31.02.2024", false, kept},
        {"", false, kept},
        {"heute", false, kept},
    };
    for (const Case& c : dates) {
        QDate date = kept;
        EXPECT_EQ(ParseTimeSlotDate(c.text, date, german), c.valid) << c.text;
        EXPECT_EQ(date, c.expected) << c.text;
    }

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTime time(1, 2);
    EXPECT_TRUE(ParseTimeSlotTime("18:45", time, us)); // 24-hour text in a 12-hour locale
    EXPECT_EQ(time, QTime(18, 45));
    for (const char* text : {"25:00", "6 o'clock", ""}) {
        time = QTime(1, 2);
        EXPECT_FALSE(ParseTimeSlotTime(text, time, german)) << text;
        EXPECT_EQ(time, QTime(1, 2)) << text;
    }
}

} // namespace
