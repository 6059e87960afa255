/*
 * Checks how triggers translate between raw records and typed values, which values their setters
 * refuse, and the English sentences that describe them. The fixture fixes locale, date pattern and
 * clock, because descriptions and default start times depend on them. Most tests add triggers to
 * one shared task and keep the returned pointers while adding more, so a new trigger must not
 * invalidate earlier ones. Others wrap a hand-made record to control exactly what is stored.
 */
#include "scheduler/WinTask.h"

#include "foundation/QvSettings.h"
#include "tests/fakes/FakeClock.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class WinTaskTriggersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected sentences contain English names and month-first dates such as 03/04/2024
        // for the 4th of March.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The pickers' pattern differs from the locale's form on purpose: descriptions show the locale's.
        InitDateTimePatterns(true, 1); // dd.MM.yyyy
    }
    void TearDown() override
    {
        // Both settings are process-wide, and tests that run later would inherit them.
        ResetQvGlobals();
        QLocale::setDefault(QLocale::c());
    }

    // Replaces the start time a new trigger takes from the clock. An invalid date is passed on as
    // well, which gives a trigger without a start.
    TWinTaskTrigger* Add(TWinTaskTriggerType Type, const QDateTime& Start)
    {
        TWinTaskTrigger* t = FTask.NewTrigger(Type);
        t->SetStartTime(Start);
        return t;
    }

    // Members are built in this order, so the fake clock is in place before the task exists and
    // outlives it. FStart is the same moment, which lets a test compare a default start with it.
    TFakeClock FClock{2024, 3, 4, 8, 30};
    TWinTask FTask;
    const QDateTime FStart{QDate(2024, 3, 4), QTime(8, 30)};
};

TEST_F(WinTaskTriggersTest, KindsReadFromTheirNumbers)
{
    struct Case
    {
        int Number;
        TWinTaskTriggerType Type;
        const char* Text;
    };
    // Both 10 and -1 read as a custom trigger, so an unknown number never fails. ttMonthlyDow has
    // the plain text "Monthly", without a hint of its weekdays.
    const Case cases[] = {
        {0, TWinTaskTriggerType::ttEvent, "On an event"},
        {1, TWinTaskTriggerType::ttTime, "One time"},
        {5, TWinTaskTriggerType::ttMonthlyDow, "Monthly"},
        {7, TWinTaskTriggerType::ttRegistration, "On task creation/modification"},
        {9, TWinTaskTriggerType::ttLogon, "At log in"},
        {10, TWinTaskTriggerType::ttCustom, "Custom trigger"},
        {11, TWinTaskTriggerType::ttSessionStateChange, "On session state change"},
        {-1, TWinTaskTriggerType::ttCustom, "Custom trigger"},
    };
    for (const Case& c : cases) {
        auto data = std::make_shared<TTriggerData>();
        data->Type = c.Number;
        const TWinTaskTrigger t(data);
        // The number is added to the message so that a failure names its row.
        EXPECT_EQ(t.TriggerType(), c.Type) << c.Number;
        EXPECT_EQ(t.TriggerTypeAsString(), QString::fromUtf8(c.Text)) << c.Number;
    }
}

TEST_F(WinTaskTriggersTest, SettersKeepToTheirKindsAndRanges)
{
    TWinTaskTrigger* weekly = Add(TWinTaskTriggerType::ttWeekly, FStart);
    // 34 is 2 + 32, Monday and Friday. An empty set (0) and the bit after Saturday (128) are both
    // ignored, so 34 stays.
    weekly->SetDaysOfWeek(34);
    weekly->SetDaysOfWeek(0);
    weekly->SetDaysOfWeek(128);
    EXPECT_EQ(weekly->DaysOfWeek(), 34);
    weekly->SetWeeksInterval(0);
    EXPECT_EQ(weekly->WeeksInterval(), 1);
    // A weekly trigger has no days of the month: the setter does nothing and the getter answers 0.
    weekly->SetDaysOfMonth(3);
    EXPECT_EQ(weekly->DaysOfMonth(), 0);

    TWinTaskTrigger* logon = Add(TWinTaskTriggerType::ttLogon, FStart);
    logon->SetRandomDelay(60);
    EXPECT_EQ(logon->RandomDelay(), 0u);
    // The record is checked too, to show that the value was not stored and merely hidden by the
    // getter. A logon trigger takes the plain delay instead.
    EXPECT_TRUE(logon->TaskTrigger()->RandomDelay.isEmpty());
    logon->SetDelay(30);
    EXPECT_EQ(logon->Delay(), 30u);

    TWinTaskTrigger* monthly = Add(TWinTaskTriggerType::ttMonthly, FStart);
    // 4096 is bit 12, one past December, and is refused like 0. The largest accepted value is
    // 4095, all twelve months.
    monthly->SetMonthsOfYear(4096);
    monthly->SetMonthsOfYear(0);
    EXPECT_EQ(monthly->MonthsOfYear(), 0);
    monthly->SetMonthsOfYear(4095);
    EXPECT_EQ(monthly->MonthsOfYear(), 4095);

    // "Last" chosen with the days keeps the days and sets the last-day flag, and reads back as chosen.
    monthly->SetDaysOfMonth(static_cast<qint32>(0x80004001u));
    EXPECT_EQ(monthly->TaskTrigger()->DaysOfMonth, 0x4001);
    EXPECT_TRUE(monthly->RunOnLastDayOfMonth());
    EXPECT_EQ(static_cast<quint32>(monthly->DaysOfMonth()), 0x80004001u);

    TWinTaskTrigger* byWeekday = Add(TWinTaskTriggerType::ttMonthlyDow, FStart);
    // 17 is 16 + 1, the last and the first week. The 16 goes into a flag of its own and only 1
    // stays in the record's number; the getter joins them again. 32 is one bit too high and
    // changes nothing.
    byWeekday->SetWeeksOfMonth(17);
    EXPECT_EQ(byWeekday->TaskTrigger()->WeeksOfMonth, 1);
    EXPECT_TRUE(byWeekday->RunOnLastWeekOfMonth());
    EXPECT_EQ(byWeekday->WeeksOfMonth(), 17);
    byWeekday->SetWeeksOfMonth(32);
    EXPECT_EQ(byWeekday->WeeksOfMonth(), 17);
}

TEST_F(WinTaskTriggersTest, BoundariesKeepTheWayTheyWereWritten)
{
    auto zoned = std::make_shared<TTriggerData>();
    // The trailing Z marks a start with a time zone. An end time set later follows the form of the
    // start.
    zoned->StartBoundary = QStringLiteral("2024-03-04T08:30:00Z");
    TWinTaskTrigger a(zoned);
    EXPECT_TRUE(a.UseTimeZone());
    a.SetEndTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59)));
    EXPECT_TRUE(zoned->EndBoundary.startsWith(QStringLiteral("2024-12-31T23:59:00")));
    // A date and time without a zone takes 19 characters, so anything longer carries a zone
    // suffix. Its exact form is left open.
    EXPECT_GT(zoned->EndBoundary.size(), 19);

    auto plain = std::make_shared<TTriggerData>();
    plain->StartBoundary = QStringLiteral("2024-03-04T08:30:00");
    TWinTaskTrigger b(plain);
    EXPECT_FALSE(b.UseTimeZone());
    b.SetEndTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59)));
    EXPECT_EQ(plain->EndBoundary, QStringLiteral("2024-12-31T23:59:00"));
    // An invalid date removes the end boundary.
    b.SetEndTime(QDateTime());
    EXPECT_EQ(plain->EndBoundary, QString());

    // A new trigger starts now.
    EXPECT_EQ(FTask.NewTrigger(TWinTaskTriggerType::ttDaily)->StartTime(), FStart);
}

TEST_F(WinTaskTriggersTest, DescribesEveryKind)
{
    TWinTaskTrigger* once = Add(TWinTaskTriggerType::ttTime, FStart);
    TWinTaskTrigger* daily = Add(TWinTaskTriggerType::ttDaily, FStart);
    // A repetition without a duration is left out of the sentence, as the expected text for this
    // trigger shows.
    daily->SetInterval(1800);
    TWinTaskTrigger* everyThird = Add(TWinTaskTriggerType::ttDaily, FStart);
    everyThird->SetDaysInterval(3);
    // 5400 seconds are one and a half hours; the sentence names the whole hour only. The duration
    // of 86400 seconds reads as 1 day.
    everyThird->SetInterval(5400);
    everyThird->SetDuration(86400);
    TWinTaskTrigger* weekly = Add(TWinTaskTriggerType::ttWeekly, FStart);
    weekly->SetDaysOfWeek(0x22); // Monday, Friday
    TWinTaskTrigger* biweekly = Add(TWinTaskTriggerType::ttWeekly, FStart);
    biweekly->SetDaysOfWeek(0x41); // Sunday, Saturday
    biweekly->SetWeeksInterval(2);
    TWinTaskTrigger* monthly = Add(TWinTaskTriggerType::ttMonthly, FStart);
    // Gives "1, 15, Last" for the days; months 0x41 are bits 0 and 6, January and July.
    monthly->SetDaysOfMonth(static_cast<qint32>(0x80004001u));
    monthly->SetMonthsOfYear(0x41);
    TWinTaskTrigger* byWeekday = Add(TWinTaskTriggerType::ttMonthlyDow, FStart);
    byWeekday->SetWeeksOfMonth(1);
    // Setting the flag directly gives the same "First, Last" that the combined value 17 stands
    // for.
    byWeekday->SetRunOnLastWeekOfMonth(true);
    byWeekday->SetDaysOfWeek(2);
    byWeekday->SetMonthsOfYear(0xFFF);
    // Without a start the sentence has no "starting at" part, and without a user it says "any
    // user".
    TWinTaskTrigger* logonAny = Add(TWinTaskTriggerType::ttLogon, QDateTime());
    TWinTaskTrigger* logonUser = Add(TWinTaskTriggerType::ttLogon, FStart);
    logonUser->SetLogonUserId(QStringLiteral("tester"));
    TWinTaskTrigger* boot = Add(TWinTaskTriggerType::ttBoot, FStart);
    // The start is set here but does not appear in the text for an idle trigger.
    TWinTaskTrigger* idle = Add(TWinTaskTriggerType::ttIdle, FStart);
    // This kind has a type name but no sentence, so its description is "Unknown".
    TWinTaskTrigger* session = Add(TWinTaskTriggerType::ttSessionStateChange, FStart);

    const std::pair<TWinTaskTrigger*, const char*> cases[] = {
        {once, "At 08:30 on 03/04/2024"},
        {daily, "At 08:30 every day"},
        {everyThird, "At 08:30 every 3 days - After triggered, repeat every 1 hour for a duration of 1 day"},
        {weekly, "At 08:30 every Monday, Friday of every week, starting 03/04/2024"},
        {biweekly, "At 08:30 every Sunday, Saturday of every 2 weeks, starting 03/04/2024"},
        {monthly, "At 08:30 on 1, 15, Last of January, July, starting 03/04/2024"},
        {byWeekday, "Runs on the First, Last Monday, each January, February, March, April, May, June, July, "
                    "August, September, October, November, December starting 03/04/2024"},
        {logonAny, "At log in of any user"},
        {logonUser, "At log in of tester, starting at 08:30 on 03/04/2024"},
        {boot, "At system startup, starting at 08:30 on 03/04/2024"},
        {idle, "When computer is idle"},
        {session, "Unknown"},
    };
    for (const auto& [trigger, text] : cases)
        EXPECT_EQ(trigger->TriggerString(), QString::fromUtf8(text)) << text;
}

TEST_F(WinTaskTriggersTest, RepetitionTellsTheLargestUnit)
{
    // The largest unit that fits is used and the remainder dropped: 5400 seconds is "every hour",
    // not 90 minutes. A count of one drops the number.
    const std::pair<quint32, const char*> cases[] = {
        {5400, "every hour"}, {7200, "every 2 hours"},  {60, "every minute"}, {1800, "every 30 minutes"},
        {1, "every second"},  {45, "every 45 seconds"}, {86400, "every day"}, {259200, "every 3 days"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RepetitionText(seconds), QString::fromUtf8(text)) << seconds;
}

} // namespace
