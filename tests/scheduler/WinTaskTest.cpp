/*
 * Checks a task definition from two sides: the typed view a caller uses (enums, hours, minutes,
 * selected action) and the raw record returned by Data(), which holds numbers and duration texts.
 * Values go in through the setters and are compared in the record, or are placed in the record
 * first and read back through the getters. The last test sends a whole definition through its text
 * form and back.
 */
#include "scheduler/WinTask.h"

#include <gtest/gtest.h>

namespace {

TEST(WinTaskTest, NewDefinitionHasTheSchedulersDefaults)
{
    TWinTask task;
    EXPECT_EQ(task.LogonType(), TLogonType::ltToken);
    EXPECT_TRUE(task.Settings().DisallowOnBatteries());
    EXPECT_TRUE(task.Settings().StopOnBatteries());
    EXPECT_EQ(task.Settings().ExecutionTimeLimit(), 72u);
    EXPECT_EQ(task.Settings().MultipleInstances(), TMultipleInstances::miIgnoreNew);
    EXPECT_TRUE(task.Settings().AllowDemandStart());
    EXPECT_FALSE(task.Settings().RunIfMissed());
    EXPECT_FALSE(task.Settings().WakeToRun());
    EXPECT_EQ(task.Settings().DeleteExpiredTaskAfter(), -1);
    EXPECT_EQ(task.SelectedAction(), -1);
}

TEST(WinTaskTest, SettingsConvertHoursAndNumbers)
{
    TWinTask task;
    TWinTaskSettings& s = task.Settings();
    // 72 hours are exactly three days, so the text has a day part and no hours.
    s.SetExecutionTimeLimit(72);
    EXPECT_EQ(task.Data().ExecutionTimeLimit, QStringLiteral("P3D"));
    EXPECT_EQ(s.ExecutionTimeLimit(), 72u);
    // Hours beyond whole days are kept.
    s.SetExecutionTimeLimit(30);
    EXPECT_EQ(task.Data().ExecutionTimeLimit, QStringLiteral("P1DT6H"));
    EXPECT_EQ(s.ExecutionTimeLimit(), 30u);
    // Zero hours clears the text instead of writing a zero duration.
    s.SetExecutionTimeLimit(0);
    EXPECT_EQ(task.Data().ExecutionTimeLimit, QString());

    // Here zero is a real value: 0 is stored as a zero duration, and only -1 empties the text.
    // Treating 0 as unset would lose that difference.
    s.SetDeleteExpiredTaskAfter(0);
    EXPECT_EQ(task.Data().DeleteExpiredTaskAfter, QStringLiteral("PT0S"));
    EXPECT_EQ(s.DeleteExpiredTaskAfter(), 0);
    s.SetDeleteExpiredTaskAfter(-1);
    EXPECT_EQ(task.Data().DeleteExpiredTaskAfter, QString());
    EXPECT_EQ(s.DeleteExpiredTaskAfter(), -1);

    // This interval counts in minutes, unlike the execution limit above: 90 becomes one hour and
    // thirty minutes.
    s.SetRestartInterval(90);
    EXPECT_EQ(task.Data().RestartInterval, QStringLiteral("PT1H30M"));
    EXPECT_EQ(s.RestartInterval(), 90u);

    // Seven priorities share the range 0 to 10, so some numbers, such as 4, are never written by
    // the setter. The next test reads one of those.
    const std::pair<TThreadPriority, int> priorities[] = {
        {TThreadPriority::tpIdle, 10},       {TThreadPriority::tpLowest, 9}, {TThreadPriority::tpLower, 7},
        {TThreadPriority::tpNormal, 5},      {TThreadPriority::tpHigher, 3}, {TThreadPriority::tpHighest, 1},
        {TThreadPriority::tpTimeCritical, 0}};
    for (const auto& [priority, number] : priorities) {
        s.SetPriority(priority);
        EXPECT_EQ(task.Data().Priority, number);
        EXPECT_EQ(s.Priority(), priority);
    }
}

TEST(WinTaskTest, ForeignNumbersReadAsTheFallbackValues)
{
    TTaskData data;
    // Writing to the record directly bypasses the setters, the way to get numbers the enums have
    // no member for.
    data.LogonType = 9;
    data.Compatibility = 7;
    data.MultipleInstances = 5;
    data.Priority = 4;
    auto action = std::make_shared<TActionData>();
    action->Type = 3;
    data.Actions.push_back(action);
    TWinTask task(data);
    task.Refresh();
    EXPECT_EQ(task.LogonType(), TLogonType::ltNone);
    EXPECT_EQ(task.Settings().Compatibility(), TWinTaskCompatibility::tcWin10);
    EXPECT_EQ(task.CompatibilityAsString(), QStringLiteral("Windows 10"));
    EXPECT_EQ(task.Settings().MultipleInstances(), TMultipleInstances::miParallel);
    // 4 lies between tpHigher (3) and tpNormal (5) and must read as normal.
    EXPECT_EQ(task.Settings().Priority(), TThreadPriority::tpNormal);
    EXPECT_EQ(task.GetAction(0)->ActionType(), TWinTaskActionType::taExec);
    EXPECT_EQ(task.GetAction(0)->ActionTypeAsString(), QStringLiteral("Start a program"));
}

TEST(WinTaskTest, ActionsAreFoundSelectedAndDeleted)
{
    TWinTask task;
    task.NewAction(TWinTaskActionType::taMessage);
    TWinTaskAction* exec = task.NewAction(TWinTaskActionType::taExec);
    // A new action becomes the selected one, so after two additions the selection is index 1.
    EXPECT_EQ(task.SelectedAction(), 1);
    exec->SetPath(QStringLiteral("\"/opt/Programs/QvMail\""));
    exec->SetArguments(QStringLiteral("/force \"/ini:/home/u/My Settings/\""));
    // The quotes around the path are gone when it is read back.
    EXPECT_EQ(exec->GetPath(), QStringLiteral("/opt/Programs/QvMail"));

    // The search ignores case and directory: "qvmail" finds "/opt/Programs/QvMail". A miss also
    // resets the selection to -1, so the earlier selection does not survive a failed search.
    EXPECT_EQ(task.IndexOfApp(QStringLiteral("qvmail")), 1);
    EXPECT_EQ(task.SelectedAction(), 1);
    EXPECT_EQ(task.IndexOfApp(QStringLiteral("QvStarter")), -1);
    EXPECT_EQ(task.SelectedAction(), -1);
    EXPECT_EQ(task.IndexOfNextExecAction(0), 1);
    // A start index past the last action gives -1, not an error.
    EXPECT_EQ(task.IndexOfNextExecAction(2), -1);

    // The exec accessors refuse another kind of action.
    EXPECT_THROW(task.GetAction(0)->GetPath(), ETaskError);

    // An index out of range still returns true and removes nothing, so the result does not prove
    // that an action was deleted.
    EXPECT_TRUE(task.DeleteAction(5));
    EXPECT_EQ(task.ActionCount(), 2);
    EXPECT_TRUE(task.DeleteAction(0));
    // The wrappers and the record's own list must shrink together. The program action then moves
    // from index 1 to 0.
    ASSERT_EQ(task.ActionCount(), 1);
    ASSERT_EQ(task.Data().Actions.size(), 1u);
    EXPECT_EQ(task.GetAction(0)->GetPath(), QStringLiteral("/opt/Programs/QvMail"));
}

TEST(WinTaskTest, TextFormRoundTripsEveryField)
{
    TWinTask task;
    task.SetAuthor(QStringLiteral("tester"));
    task.SetDescription(QStringLiteral("two\nlines"));
    task.SetUserData(QStringLiteral("Qv-Mail-Profile 1"));
    task.SetDate(QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    task.NewAction(TWinTaskActionType::taExec)->SetArguments(QStringLiteral("\"a b\" %x% $y"));
    TWinTaskTrigger* t = task.NewTrigger(TWinTaskTriggerType::ttMonthly);
    // Bit 31 means the last day, bits 0 and 14 mean days 1 and 15. The value does not fit a signed
    // number, hence the cast here and the unsigned comparison below.
    t->SetDaysOfMonth(static_cast<qint32>(0x80004001u));
    t->SetMonthsOfYear(0x41);

    TWinTask copy;
    ASSERT_TRUE(copy.SetXmlText(task.XmlText()));
    // Equal texts alone would not reveal a field that is never written, so a few values are also
    // checked one by one.
    EXPECT_EQ(copy.XmlText(), task.XmlText());
    EXPECT_EQ(copy.Description(), QStringLiteral("two\nlines"));
    EXPECT_EQ(copy.Date(), QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    ASSERT_EQ(copy.TriggerCount(), 1);
    EXPECT_EQ(static_cast<quint32>(copy.GetTrigger(0)->DaysOfMonth()), 0x80004001u);

    // A text that is no definition changes nothing.
    EXPECT_FALSE(copy.SetXmlText(QStringLiteral("{\"logonType\": \"three\"}")));
    EXPECT_FALSE(copy.SetXmlText(QStringLiteral("<Task/>")));
    // The refused texts must leave the loaded definition complete, not half replaced.
    EXPECT_EQ(copy.XmlText(), task.XmlText());
}

} // namespace
