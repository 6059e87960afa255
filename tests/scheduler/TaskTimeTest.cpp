/*
 * Checks the functions that turn task times and durations into text and back, and two helpers that
 * take numbers and quoted paths out of strings. Four of the tests walk a table of inputs with
 * expected results; the other two need a time zone or a string that changes from step to step. The
 * time zone, the default locale and the date patterns reach beyond a single test, so the tests
 * that change them confine the change to a block or undo it at their end.
 */
#include "scheduler/TaskTime.h"

#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "tests/scheduler/SchedulerTestUtils.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(TaskTimeTest, ParsesIsoDateTimesAndTheirZoneMark)
{
    struct Case
    {
        const char* Text;
        QDateTime Expected;
        bool HasZone;
    };
    const QDateTime morning(QDate(2024, 3, 5), QTime(8, 30));
    // The offset is reported but not applied: with +01:00, Z or -05:30 the value stays 08:30 as
    // written. An impossible date or hour, such as 30 February or 25:00, gives an invalid
    // QDateTime and no zone.
    const Case cases[] = {
        {"2024-03-05T08:30:00", morning, false},
        {"2024-03-05T08:30:00+01:00", morning, true},
        {"2024-03-05T08:30:00Z", morning, true},
        {"2024-03-05T08:30:00-05:30", morning, true},
        // Fractional seconds are no zone.
        {"2024-03-05T08:30:00.5", morning, false},
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), false},
        {"2024-02-30T00:00:00", QDateTime(), false},
        {"2024-03-05T25:00:00", QDateTime(), false},
        {"", QDateTime(), false},
        {"garbage", QDateTime(), false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a parser that leaves the flag unset
        // fails, on bad input too.
        bool hasZone = !c.HasZone;
        const QDateTime value = ParseIsoDateTime(QString::fromLatin1(c.Text), hasZone);
        EXPECT_EQ(value, c.Expected) << c.Text;
        EXPECT_EQ(hasZone, c.HasZone) << c.Text;
    }
}

TEST(TaskTimeTest, WritesTheZoneOffsetOfTheValuesOwnDate)
{
    const QDateTime winter(QDate(2024, 3, 5), QTime(8, 30));
    const QDateTime summer(QDate(2024, 7, 5), QTime(8, 30));
    {
        TScopedZone zone("Europe/Berlin");
        EXPECT_EQ(DateTimeToIso(true, winter), QStringLiteral("2024-03-05T08:30:00+01:00"));
        EXPECT_EQ(DateTimeToIso(true, summer), QStringLiteral("2024-07-05T08:30:00+02:00"));
        EXPECT_EQ(DateTimeToIso(false, summer), QStringLiteral("2024-07-05T08:30:00"));
    }
    {
        TScopedZone zone("UTC");
        EXPECT_EQ(DateTimeToIso(true, winter), QStringLiteral("2024-03-05T08:30:00Z"));
    }
    {
        TScopedZone zone("Asia/Kolkata");
        EXPECT_EQ(DateTimeToIso(true, winter), QStringLiteral("2024-03-05T08:30:00+05:30"));
    }
    EXPECT_EQ(DateTimeToIso(true, QDateTime()), QString());
    // A valid date can still count as no date: this one in 1899 is written as empty text, just
    // like an invalid QDateTime.
    EXPECT_EQ(DateTimeToIso(false, QDateTime(QDate(1899, 12, 30), QTime(12, 0))), QString());
}

TEST(TaskTimeTest, ConvertsDurationsBothWays)
{
    struct Case
    {
        const char* Text;
        quint32 Seconds;
    };
    // P1DT12H is 86400 + 43200 = 129600. Weeks and a text without the leading P read as 0, so 0
    // stands for unreadable input as well as for no time.
    const Case read[] = {
        {"PT1H30M", 5400},
        {"PT45S", 45},
        {"P2D", 172800},
        {"pt2h", 7200},
        {"P1W", 0},
        {"1H", 0},
        {"", 0},
        {"PT0S", 0},
        {"P1DT12H", 129600},
        // Numbers beyond 16 bits keep their value.
        {"PT90000S", 90000},
    };
    for (const Case& c : read)
        EXPECT_EQ(DurationToSeconds(QString::fromLatin1(c.Text)), c.Seconds) << c.Text;

    // Whole days move in front of the T: 90000 = 86400 + 3600 gives P1DT1H, while 86399 stays in
    // hours, minutes and seconds. Zero gives empty text, not PT0S.
    const Case write[] = {{"", 0},           {"PT1H", 3600},    {"PT23H59M59S", 86399}, {"P2D", 172800},
                          {"PT1H30M", 5400}, {"P1DT1H", 90000}, {"P3D", 259200},        {"PT45S", 45}};
    for (const Case& c : write) {
        EXPECT_EQ(SecondsToDuration(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
        // Every length of time reads back as it was written, a day and more included.
        EXPECT_EQ(DurationToSeconds(SecondsToDuration(c.Seconds)), c.Seconds);
    }
}

// Run times show the locale's date, not the date pickers' pattern, and the task list sorts them by their texts.
TEST(TaskTimeTest, DisplaysRunTimesInTheLocalesFormThatSortsBack)
{
    const QLocale saved;
    struct Case
    {
        QLocale Locale;
        bool Hour24;
        const char* Shown;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), false, "03/04/2024 08:30:05 AM"},
        {QLocale(QLocale::German, QLocale::Germany), true, "04.03.2024 08:30:05"},
    };
    const QDateTime run(QDate(2024, 3, 4), QTime(8, 30, 5));
    for (const Case& c : cases) {
        QLocale::setDefault(c.Locale);
        InitDateTimePatterns(c.Hour24, 1); // dd.MM.yyyy for the pickers
        EXPECT_EQ(DateTimeToDisplay(run), QString::fromLatin1(c.Shown));
        // Forty days later is 13 April, shown as 04/13/2024 in the American form. Read with the
        // pickers' day-first order it would have month 13, so the comparison has to follow the
        // locale.
        EXPECT_EQ(CompareDateTimeStrings(DateTimeToDisplay(run), DateTimeToDisplay(run.addDays(40))), -1) << c.Shown;
    }
    EXPECT_EQ(DateTimeToDisplay(QDateTime(QDate(1999, 12, 31), QTime(23, 0))), QString());
    // The loop uses EXPECT only, so these two resets are reached even after a failed check.
    ResetQvGlobals();
    QLocale::setDefault(saved);
}

TEST(TaskTimeTest, ExtractsNumbersOneAfterTheOther)
{
    // The string is passed by reference and shortened: everything up to the end of the number
    // found is cut off, which lets repeated calls walk through it. Without a digit it ends up
    // empty.
    QString s = QStringLiteral("ab12cd345");
    EXPECT_EQ(ExtractNextNumber(s), 12u);
    EXPECT_EQ(s, QStringLiteral("cd345"));
    EXPECT_EQ(ExtractNextNumber(s), 345u);
    EXPECT_TRUE(s.isEmpty());
    s = QStringLiteral("none");
    EXPECT_EQ(ExtractNextNumber(s), 0u);
    EXPECT_TRUE(s.isEmpty());
    // A number too large for 32 bits stops at the maximum instead of wrapping round.
    s = QStringLiteral("99999999999999999999");
    EXPECT_EQ(ExtractNextNumber(s), 0xFFFFFFFFu);
}

TEST(TaskTimeTest, DequotesPaths)
{
    // Quotes come off only as an outer pair, and a doubled quote inside then becomes one. An
    // opening quote without its partner leaves the text as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"\"/opt/Qv Mail/QvMail\"", "/opt/Qv Mail/QvMail"},
        {"/opt/QvMail", "/opt/QvMail"},
        {"\"a\"\"b\"", "a\"b"},
        {"\"\"/x\"", "\"/x"},
        {"\"open", "\"open"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DequotePath(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

} // namespace
