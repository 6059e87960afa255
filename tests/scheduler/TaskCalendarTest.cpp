/*
 * Checks the scheduler's computed run times against an independent source, the systemd-analyze
 * tool. One path steps NextRunTime from a base time, the other hands the trigger's calendar
 * expressions to the tool and reads the elapses from its output; the two lists must be equal. Both
 * sides work in local time, so each test sets its zone before it builds a date. The two comparing
 * tests are skipped where the tool is not installed, while the last one checks repetitions,
 * disabling and expiry against fixed times.
 */
#include "scheduler/TaskCalendar.h"

#include "tests/scheduler/SchedulerTestUtils.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Enough to get past a clock change: daily from 28 March at noon gives 29 March to 5 April, with
// Berlin's change on the 31st in between.
constexpr int Iterations = 8;

// The next elapses of Expressions after Base as systemd computes them, merged and sorted; nullopt when
// systemd-analyze is not there.
std::optional<QList<QDateTime>> SystemdElapses(const QStringList& Expressions, const QDateTime& Base, int Count)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    // The base goes over as seconds since the epoch, so the tool's reading of it does not depend
    // on a zone. The tool counts iterations for each expression on its own.
    p.start(tool, QStringList{QStringLiteral("calendar"), QStringLiteral("--iterations=%1").arg(Count),
                              QStringLiteral("--base-time=@%1").arg(Base.toSecsSinceEpoch())} +
                      Expressions);
    p.waitForFinished(20000);
    QList<QDateTime> times;
    // "    Next elapse: Mon 2024-04-01 02:30:00 CEST" and "       Iter. #2: Tue 2024-04-02 ...".
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.startsWith(QStringLiteral("Next elapse:")) && !t.startsWith(QStringLiteral("Iter. #")))
            continue;
        // Words are the weekday, date, time and zone name. The zone name is dropped and the rest
        // read as local time, which fits only while this process and the tool use the same zone. A
        // line without a date gives empty words, hence an invalid time that is passed over.
        const QStringList words = t.mid(t.indexOf(u':') + 1).split(u' ', Qt::SkipEmptyParts);
        const QDateTime local =
            QDateTime::fromString(words.value(1) + u' ' + words.value(2), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Two expressions can name the same moment, which is one start and not two.
        if (local.isValid() && !times.contains(local))
            times << local;
    }
    std::sort(times.begin(), times.end());
    // Each expression brought up to Count elapses of its own, so the first Count of the merged
    // list are the earliest overall; those after them could have gaps.
    return times.mid(0, Count);
}

// Feeds each run back in as the new starting point, so it relies on NextRunTime answering with a
// strictly later time. A trigger that runs out gives a shorter list.
QList<QDateTime> OurRuns(const TTaskData& Task, QDateTime After, int Count)
{
    QList<QDateTime> times;
    while (times.size() < Count) {
        const QDateTime next = NextRunTime(Task, After);
        if (!next.isValid())
            break;
        times << next;
        After = next;
    }
    return times;
}

struct TCalendarCase
{
    const char* Name;
    const char* Zone;
    const char* Base;
    std::shared_ptr<TTriggerData> Trigger;
    const char* FirstExpression; // the first OnCalendar= expression, as the timer gets it
};

// In the masks bit 0 is Sunday, day 1, January or the first week. So 0x22 is Monday and Friday, 1
// << 14 is the 15th, and a week mask of 2 is the second week, days 8 to 14.
std::vector<TCalendarCase> CalendarCases()
{
    auto daily = MakeTrigger(2, "2024-01-01T02:30:00");
    auto weekly = MakeTrigger(3, "2024-01-01T08:30:15");
    weekly->DaysOfWeek = 0x22 | 0x01; // Sunday, Monday, Friday
    auto monthlyDays = MakeTrigger(4, "2024-01-01T06:00:00");
    monthlyDays->DaysOfMonth = 1 | (1 << 14) | (1 << 30); // 1, 15, 31
    monthlyDays->MonthsOfYear = 0xFFF;
    auto lastDay = MakeTrigger(4, "2024-01-01T23:00:00");
    // Starting from December 2023 this has to find 31 January and then 29 February, as 2024 is a
    // leap year.
    lastDay->RunOnLastDayOfMonth = true;
    lastDay->MonthsOfYear = 0x3; // January, February
    auto secondTuesday = MakeTrigger(5, "2024-01-01T09:00:00");
    secondTuesday->DaysOfWeek = 1 << 2;
    secondTuesday->WeeksOfMonth = 2;
    secondTuesday->MonthsOfYear = 0xFFF;
    auto lastFriday = MakeTrigger(5, "2024-01-01T18:45:00");
    lastFriday->DaysOfWeek = 1 << 5;
    // Together with the first week set below, this needs more than one expression. Only the first
    // is compared as text; the last Friday is covered by comparing the elapses.
    lastFriday->RunOnLastWeekOfMonth = true;
    lastFriday->WeeksOfMonth = 1;
    lastFriday->MonthsOfYear = 0x41; // January, July
    auto once = MakeTrigger(1, "2024-06-30T12:00:00");
    return {
        {"daily across the spring change", "Europe/Berlin", "2024-03-28T12:00:00", daily, "*-*-* 02:30:00"},
        {"daily across the autumn change", "Europe/Berlin", "2024-10-25T12:00:00", daily, "*-*-* 02:30:00"},
        {"daily in New York across its change", "America/New_York", "2024-03-08T00:00:00", daily, "*-*-* 02:30:00"},
        {"weekly on several days", "UTC", "2024-02-27T08:30:15", weekly, "Sun,Mon,Fri *-*-* 08:30:15"},
        {"monthly by date", "Europe/Berlin", "2024-01-20T00:00:00", monthlyDays, "*-*-01,15,31 06:00:00"},
        {"last day of the month", "UTC", "2023-12-01T00:00:00", lastDay, "*-01,02~01 23:00:00"},
        {"second Tuesday", "Europe/Berlin", "2024-01-01T00:00:00", secondTuesday, "Tue *-*-08..14 09:00:00"},
        {"first and last Friday", "UTC", "2024-01-01T00:00:00", lastFriday, "Fri *-01,07-01..07 18:45:00"},
        {"once", "UTC", "2024-01-01T00:00:00", once, "2024-06-30 12:00:00"},
    };
}

TEST(TaskCalendarTest, NextRunsAgreeWithTheSystemsTimers)
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed: no independent calendar to compare with";
    for (const TCalendarCase& c : CalendarCases()) {
        // Must come before the base is parsed: the base has no offset and is taken as local time
        // in this zone.
        TScopedZone zone(c.Zone);
        TTaskData task;
        task.Triggers.push_back(c.Trigger);
        const QStringList expressions = CalendarExpressions(*c.Trigger);
        // Ends the test here because first() on an empty list is not allowed.
        ASSERT_FALSE(expressions.isEmpty()) << c.Name;
        EXPECT_EQ(expressions.first().toStdString(), c.FirstExpression) << c.Name;
        const QDateTime base = QDateTime::fromString(QString::fromLatin1(c.Base), Qt::ISODate);
        const auto systemd = SystemdElapses(expressions, base, Iterations);
        ASSERT_TRUE(systemd.has_value());
        const QList<QDateTime> ours = OurRuns(task, base, Iterations);
        ASSERT_FALSE(ours.isEmpty()) << c.Name;
        EXPECT_EQ(ours, *systemd) << c.Name << ": ours " << ours.first().toString().toStdString() << " ... systemd "
                                  << (systemd->isEmpty() ? "none" : systemd->first().toString().toStdString());
    }
}

// What a timer's calendar cannot say (a days or weeks interval, a start boundary in the future, an end) the
// run helper filters: the starts we compute are exactly the systemd elapses that the filter accepts.
TEST(TaskCalendarTest, FilteredElapsesAreOurStarts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed: no independent calendar to compare with";
    TScopedZone zone("Europe/Berlin");
    auto everyThirdDay = MakeTrigger(2, "2024-03-20T07:00:00");
    everyThirdDay->DaysInterval = 3;
    auto everyOtherWeek = MakeTrigger(3, "2024-03-06T20:00:00"); // a Wednesday
    everyOtherWeek->DaysOfWeek = 0x0A;                           // Monday, Wednesday
    everyOtherWeek->WeeksInterval = 2;
    everyOtherWeek->EndBoundary = QStringLiteral("2024-05-01T00:00:00");
    // Earlier than both start boundaries, so the timer also elapses on days that the filter has to
    // turn down.
    const QDateTime base(QDate(2024, 3, 1), QTime(0, 0));
    for (const auto& trigger : {everyThirdDay, everyOtherWeek}) {
        TTaskData task;
        task.Triggers.push_back(trigger);
        const auto systemd = SystemdElapses(CalendarExpressions(*trigger), base, 60);
        ASSERT_TRUE(systemd.has_value());
        QList<QDateTime> accepted;
        for (const QDateTime& t : *systemd)
            if (AcceptsElapse(task, t.addSecs(90), TElapseSource::Calendar) && accepted.size() < 10)
                accepted << t;
        // Without a minimum, a filter that refuses everything would pass: two empty lists are
        // equal.
        ASSERT_GE(accepted.size(), 5);
        EXPECT_EQ(OurRuns(task, base, static_cast<int>(accepted.size())), accepted);
    }
    // Every third day from the 20th; the first Monday/Wednesday pair of every other week from the 6th.
    EXPECT_EQ(NextRunTime(MakeTask({}, {}, everyThirdDay), base), QDateTime(QDate(2024, 3, 20), QTime(7, 0)));
    // Asked at the very moment of a run, it gives the next one, not the same one again.
    EXPECT_EQ(NextRunTime(MakeTask({}, {}, everyThirdDay), QDateTime(QDate(2024, 3, 20), QTime(7, 0))),
              QDateTime(QDate(2024, 3, 23), QTime(7, 0)));
    // After Wednesday the 6th that week is used up and the week of the 11th is left out, so Monday
    // the 18th follows.
    EXPECT_EQ(NextRunTime(MakeTask({}, {}, everyOtherWeek), QDateTime(QDate(2024, 3, 6), QTime(21, 0))),
              QDateTime(QDate(2024, 3, 18), QTime(20, 0)));
    // The next Wednesday start would be 1 May at 20:00, past the end at midnight that day.
    EXPECT_FALSE(NextRunTime(MakeTask({}, {}, everyOtherWeek), QDateTime(QDate(2024, 4, 30), QTime(0, 0))).isValid());
}

TEST(TaskCalendarTest, RepetitionsAndDisabledTriggers)
{
    TScopedZone zone("UTC");
    auto t = MakeTrigger(2, "2024-03-04T08:00:00");
    t->RepetitionInterval = QStringLiteral("PT15M");
    t->RepetitionDuration = QStringLiteral("PT1H");
    TTaskData task = MakeTask({}, {}, t);
    const QDate day(2024, 3, 5);
    // The day's starts are 8:00, 8:15, 8:30 and 8:45. The boundary is the day before, so the
    // repetition applies to each day's start, not just the first.
    EXPECT_EQ(NextRunTime(task, QDateTime(day, QTime(8, 20))), QDateTime(day, QTime(8, 30)));
    // 9:00 is a full hour after the start and no longer counts, so the next start is tomorrow's.
    EXPECT_EQ(NextRunTime(task, QDateTime(day, QTime(8, 45))), QDateTime(day.addDays(1), QTime(8, 0)));
    // The task holds this same trigger object, so changes made through t reach it without building
    // the task again.
    t->Enabled = false;
    EXPECT_FALSE(NextRunTime(task, QDateTime(day, QTime(8, 20))).isValid());

    // Expiry: every enabled trigger ended.
    t->Enabled = true;
    t->EndBoundary = QStringLiteral("2024-03-10T00:00:00");
    EXPECT_FALSE(IsExpired(task, QDateTime(QDate(2024, 3, 9), QTime(0, 0))));
    EXPECT_TRUE(IsExpired(task, QDateTime(QDate(2024, 3, 11), QTime(0, 0))));
}

} // namespace
