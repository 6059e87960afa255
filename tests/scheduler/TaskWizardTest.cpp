/*
 * Checks the logic under the task wizard without its pages. A TWizardSchedule is stored as a
 * trigger of a TWinTask and loaded back, and the result is compared with what went in. Further
 * tests cover the rounding and bit masks used on the way, the errors that make the wizard ask for
 * the log-on again, and how a new task gets its name, arguments and definition. The tasks live in
 * memory; the last test alone writes one to a file.
 */
#include "scheduler/TaskWizard.h"

#include "foundation/WinApiUtils.h"
#include "platform/WinErrors.h"
#include "scheduler/WinTaskScheduler.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace {

// The 45 seconds matter: a start taken from this moment is expected as 10:17, so seconds are
// dropped there, whereas rounding would give 10:18.
const QDateTime Now(QDate(2024, 3, 5), QTime(10, 17, 45));

// Writes Values into a new task, reads them back and returns what was read.
TWizardSchedule RoundTrip(const TWizardSchedule& Values, TWinTask& Task)
{
    // An index of -1 asks for a new trigger. The store call replaces it with the place of that
    // trigger, the last one in the task, and the load then reads from there.
    int index = -1;
    EXPECT_TRUE(StoreWizardSchedule(Values, Task, index));
    EXPECT_EQ(index, Task.TriggerCount() - 1);
    // These defaults belong to 5 March, while the schedule stored by the caller starts on 1 April,
    // so an April start can only have come out of the task.
    TWizardSchedule read = DefaultWizardSchedule(Now, QStringLiteral("u"));
    QString kind;
    EXPECT_TRUE(LoadWizardSchedule(Task, index, Now, read, kind));
    return read;
}

} // namespace

TEST(TaskWizardTest, DelayUnits)
{
    struct Case
    {
        quint32 Seconds;
        TDelayUnit Unit;
        int Value;
    };
    // The unit is chosen first and the value then cut to fit it. 615 is no whole number of
    // minutes, so it stays in seconds and is capped at 599. 1801 becomes 30 minutes and loses a
    // second, 45000 (12.5 hours) becomes 12 hours, and 200000 (over 55 hours) is capped at 24.
    const Case cases[] = {{90, duSeconds, 90},   {120, duMinutes, 2},  {7200, duHours, 2},    {615, duSeconds, 599},
                          {1801, duMinutes, 30}, {45000, duHours, 12}, {200000, duHours, 24}, {43199, duMinutes, 719}};
    for (const Case& c : cases) {
        const TDelayValue d = DelayValueOf(c.Seconds);
        EXPECT_EQ(d.Unit, c.Unit) << c.Seconds;
        EXPECT_EQ(d.Value, c.Value) << c.Seconds;
    }
    EXPECT_EQ(DelaySeconds({duHours, 2}), 7200u);
    // The cap also holds on the way back: 800 minutes count as 719, one short of 12 hours.
    EXPECT_EQ(DelaySeconds({duMinutes, 800}), 719u * 60);
}

TEST(TaskWizardTest, WeekdayBitsAndRounding)
{
    // Triggers keep Sunday in bit 0, the wizard keeps Monday there. Sunday therefore moves from 1
    // to 64, and the other days shift down by one bit.
    EXPECT_EQ(MondayFirstDays(1), 64); // Sunday
    EXPECT_EQ(MondayFirstDays(2), 1);  // Monday
    // Seven days give 128 masks, few enough to try them all, including the empty one.
    for (int m = 0; m < 128; ++m)
        EXPECT_EQ(MondayFirstDays(SundayFirstDays(m)), m);
    const QDate d(2024, 3, 5);
    EXPECT_EQ(RoundToMinute(QDateTime(d, QTime(8, 29, 40))), QDateTime(d, QTime(8, 30)));
    EXPECT_EQ(RoundToMinute(QDateTime(d, QTime(8, 29, 20))), QDateTime(d, QTime(8, 29)));
    // An exact half minute goes to the even minute: 8:29:30 rises to 8:30, and 8:30:30 in the next
    // check falls to 8:30 too.
    EXPECT_EQ(RoundToMinute(QDateTime(d, QTime(8, 29, 30))), QDateTime(d, QTime(8, 30)));
    EXPECT_EQ(RoundToMinute(QDateTime(d, QTime(8, 30, 30))), QDateTime(d, QTime(8, 30)));
    // Rounding up can carry into the next day, so the date has to move along with the time.
    EXPECT_EQ(RoundToMinute(QDateTime(d, QTime(23, 59, 50))), QDateTime(d.addDays(1), QTime(0, 0)));
}

TEST(TaskWizardTest, EveryKindRoundTrips)
{
    // The start of 8:29:40 is off the minute on purpose; it has to come back as 8:30.
    TWizardSchedule v = DefaultWizardSchedule(QDateTime(QDate(2024, 4, 1), QTime(8, 29, 40)), QStringLiteral("u"));
    v.Description = QStringLiteral("Nightly");
    v.Advanced.RepeatTask = true;
    v.Advanced.MinutesInterval = 30;
    v.Advanced.MinutesDuration = 240;
    v.Advanced.UseEndDate = true;
    v.Advanced.EndDate = QDateTime(QDate(2025, 1, 1), QTime(23, 59, 59));
    struct Case
    {
        const char* Name;
        // Plain function pointers are enough because none of the lambdas below captures anything.
        // Set changes a copy of the common schedule, and Check looks at the fields that matter to
        // that kind.
        void (*Set)(TWizardSchedule&);
        void (*Check)(const TWizardSchedule&);
    };
    const Case cases[] = {
        {"every 3 days", [](TWizardSchedule& s) { s.Cycle = wcDaily, s.EveryDay = false, s.Days = 3; },
         [](const TWizardSchedule& s) {
             EXPECT_FALSE(s.EveryDay);
             EXPECT_EQ(s.Days, 3);
         }},
        {"weekly", [](TWizardSchedule& s) { s.Cycle = wcWeekly, s.Weeks = 2, s.WeekDays = 1 | 64; },
         [](const TWizardSchedule& s) {
             EXPECT_EQ(s.Weeks, 2);
             // 1 | 64 is Monday and Sunday in the Monday-first mask, so this also fails if the two
             // bit orders are mixed up.
             EXPECT_EQ(s.WeekDays, 65);
         }},
        {"weekly without days runs on Mondays", [](TWizardSchedule& s) { s.Cycle = wcWeekly, s.WeekDays = 0; },
         [](const TWizardSchedule& s) { EXPECT_EQ(s.WeekDays, 1); }},
        {"monthly days with the last",
         [](TWizardSchedule& s) { s.Cycle = wcMonthly, s.MonthDays = 0x80000004u, s.Months = 0x801; },
         [](const TWizardSchedule& s) {
             EXPECT_TRUE(s.ByDays);
             // Bit 0 stands for day 1, so 0x80000004 is day 3 plus the top bit, which means the
             // last day of the month. The months 0x801 are January and December.
             EXPECT_EQ(s.MonthDays, 0x80000004u);
             EXPECT_EQ(s.Months, 0x801);
         }},
        {"monthly without days runs on day 1", [](TWizardSchedule& s) { s.Cycle = wcMonthly, s.MonthDays = 0; },
         [](const TWizardSchedule& s) { EXPECT_EQ(s.MonthDays, 1u); }},
        {"last week on Sundays",
         [](TWizardSchedule& s) { s.Cycle = wcMonthly, s.ByDays = false, s.MonthWeeks = 16 | 1, s.MonthWeekDays = 64; },
         [](const TWizardSchedule& s) {
             EXPECT_FALSE(s.ByDays);
             // 16 is the last week and 1 the first, so both have to survive together as 17.
             EXPECT_EQ(s.MonthWeeks, 17);
             EXPECT_EQ(s.MonthWeekDays, 64);
         }},
        {"one time with a delay",
         [](TWizardSchedule& s) {
             s.Cycle = wcOneTime, s.UseRandomDelay = true, s.RandomDelay = TDelayValue{duMinutes, 2};
         },
         [](const TWizardSchedule& s) {
             EXPECT_TRUE(s.UseRandomDelay);
             EXPECT_EQ(s.RandomDelay.Unit, duMinutes);
             EXPECT_EQ(s.RandomDelay.Value, 2);
         }},
        {"logon without start",
         [](TWizardSchedule& s) { s.Cycle = wcLogon, s.Activate = false, s.LogonUser = GetAccountName(); },
         [](const TWizardSchedule& s) {
             EXPECT_FALSE(s.Activate);
             EXPECT_EQ(s.LogonUser, GetAccountName());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from a fresh copy, so settings of one kind cannot leak into the next.
        TWizardSchedule s = v;
        c.Set(s);
        TWinTask task;
        // Storing a schedule adds only a trigger. The action is supplied here so that
        // CheckTaskCanRun at the end judges a task with a program to start.
        task.NewAction(TWinTaskActionType::taExec)->SetPath(QStringLiteral("/bin/true"));
        const TWizardSchedule read = RoundTrip(s, task);
        EXPECT_EQ(read.Cycle, s.Cycle);
        c.Check(read);
        EXPECT_EQ(read.Description, "Nightly");
        EXPECT_TRUE(read.Advanced.RepeatTask);
        EXPECT_EQ(read.Advanced.MinutesInterval, 30);
        EXPECT_EQ(read.Advanced.MinutesDuration, 240);
        EXPECT_EQ(read.Advanced.EndDate, v.Advanced.EndDate);
        // Without a start of its own the trigger has none to give back, and the wizard proposes
        // the present minute instead.
        if (read.Activate)
            EXPECT_EQ(read.Start, QDateTime(QDate(2024, 4, 1), QTime(8, 30)));
        else
            EXPECT_EQ(read.Start, QDateTime(Now.date(), QTime(10, 17)));
        QString message;
        EXPECT_EQ(CheckTaskCanRun(task.Data(), QString(), message), 0) << message.toStdString();
    }
}

TEST(TaskWizardTest, SavingKeepsAPassedEndAndChangingTheKindReplacesTheTrigger)
{
    TWinTask task;
    TWinTaskTrigger* old = task.NewTrigger(TWinTaskTriggerType::ttDaily);
    old->SetStartTime(QDateTime(QDate(2023, 1, 1), QTime(8, 0)));
    // This end lies months before Now. Saving the schedule again must neither drop it nor move it,
    // time of day included.
    old->SetEndTime(QDateTime(QDate(2023, 6, 1), QTime(12, 0)));
    task.NewTrigger(TWinTaskTriggerType::ttTime)->SetStartTime(QDateTime(QDate(2023, 1, 1), QTime(9, 0)));
    TWizardSchedule v = DefaultWizardSchedule(Now, QString());
    QString kind;
    ASSERT_TRUE(LoadWizardSchedule(task, 0, Now, v, kind));
    EXPECT_TRUE(v.Advanced.UseEndDate);
    v.Cycle = wcWeekly;
    // Goes in as the place of the daily trigger and comes out as the place of its replacement. The
    // daily one is removed and the weekly one appended, so the one-time trigger slides from 1 to 0
    // and the index becomes 1.
    int index = 0;
    ASSERT_TRUE(StoreWizardSchedule(v, task, index));
    ASSERT_EQ(task.TriggerCount(), 2);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(task.GetTrigger(0)->TriggerType(), TWinTaskTriggerType::ttTime);
    EXPECT_EQ(task.GetTrigger(1)->TriggerType(), TWinTaskTriggerType::ttWeekly);
    EXPECT_EQ(task.GetTrigger(1)->EndTime(), QDateTime(QDate(2023, 6, 1), QTime(12, 0)));
}

TEST(TaskWizardTest, UnsupportedTriggersAndWhatCannotRunHere)
{
    TWinTask task;
    task.NewTrigger(TWinTaskTriggerType::ttIdle);
    task.NewTrigger(TWinTaskTriggerType::ttLogon); // for any user
    TWizardSchedule v;
    QString kind;
    EXPECT_FALSE(LoadWizardSchedule(task, 0, Now, v, kind));
    // On refusal the last argument carries the name of the trigger's type, which a caller can show
    // in place of a schedule.
    EXPECT_EQ(kind, TriggerTypeText(TWinTaskTriggerType::ttIdle));
    // A log-on trigger is supported only for a named user: the round trip above sets LogonUser,
    // this trigger does not.
    EXPECT_FALSE(LoadWizardSchedule(task, 1, Now, v, kind));
    EXPECT_FALSE(CycleCanRunHere(wcWakeUp));
    for (TWizardCycle c : {wcDaily, wcWeekly, wcMonthly, wcOneTime, wcLogon})
        EXPECT_TRUE(CycleCanRunHere(c));
}

// A refused account or an invalid value, as a system error or wrapped in a result code, makes the wizard ask
// again; other failures do not.
TEST(TaskWizardTest, LogonErrors)
{
    struct Case
    {
        int Error;
        bool Logon;
    };
    // The codes are picked one by one and not as a range: 1330 and 1332 count, while 1325 and 1333
    // close by do not. Success must not count either, plain or wrapped.
    const Case cases[] = {{WinError::LogonFailure, true},
                          {WinError::AccountRestriction, true},
                          {1330, true},
                          {1332, true},
                          {1325, false},
                          {1333, false},
                          {WinError::InvalidParameter, true},
                          {WinError::AccessDenied, false},
                          {0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLogonError(static_cast<quint32>(c.Error)), c.Logon) << c.Error;
        EXPECT_EQ(IsLogonError(static_cast<quint32>(HResult::FromWin32(c.Error))), c.Logon) << c.Error;
    }
}

// A new task's proposed name and arguments for each kind of task.
TEST(TaskWizardTest, NewTasksAreNamedAfterTheirProgramAndTask)
{
    // The blank in this path forces quotes around the arguments built from it.
    const QString dir = QStringLiteral("/srv/My Tasks/");
    struct Case
    {
        TQvAction Action;
        QString Task, Options;
        QString Name, Arguments;
    };
    // A backup passes on all its files: Daily.buj is resolved against the directory, and the
    // absolute path stays as it is, with the comma inside its quotes not taken for a separator. A
    // restore passes on only the first file. The name uses the first file without its extension,
    // or nothing after the hyphen when there is none. For the starter and the mail program the
    // task goes into the name only, and the arguments are just the options.
    const Case cases[] = {
        {TQvAction::paBackup, "Daily.buj, \"/abs/Week, end.buj\"", "/hide", "Backup-Daily",
         "\"/srv/My Tasks/Daily.buj\" \"/abs/Week, end.buj\" /hide"},
        {TQvAction::paRestore, "Docs.rsj,Other.rsj", "", "Restore-Docs", "\"/srv/My Tasks/Docs.rsj\""},
        {TQvAction::paVerify, "", " /force ", "Verify-", "/force"},
        {TQvAction::paSchedule, "Work week", "/force", "Schedule-Work week", "\"Work week\" /force"},
        {TQvAction::paSchedule, "Plain", "", "Schedule-Plain", "Plain"},
        {TQvAction::paStarter, "Nightly", "\"New group\" /force", "Starter-Nightly", "\"New group\" /force"},
        {TQvAction::paQvMail, "My Profile", "/profile:x", "QvMail-My Profile", "/profile:x"},
    };
    for (const Case& c : cases) {
        const TNewTaskCommand command = NewTaskCommand(c.Action, dir, c.Task, c.Options);
        // Converted to std::string so that a failure prints readable text.
        EXPECT_EQ(command.Name.toStdString(), c.Name.toStdString()) << c.Task.toStdString();
        EXPECT_EQ(command.Arguments.toStdString(), c.Arguments.toStdString()) << c.Task.toStdString();
        // The starter's and the schedule's tasks keep the name of their group or schedule.
        EXPECT_EQ(AsksTaskName(c.Action), c.Action != TQvAction::paStarter && c.Action != TQvAction::paSchedule);
    }

    struct NameCase
    {
        QString Name;
        bool Valid;
    };
    // An empty name and names with a slash, colon, question mark or bar are refused; blanks and
    // hyphens are fine.
    const NameCase names[] = {{"Nightly backup", true}, {"", false},    {"a/b", false},        {"a:b", false},
                              {"what?", false},         {"x|y", false}, {"Backup-Daily", true}};
    for (const NameCase& n : names)
        EXPECT_EQ(IsValidTaskName(n.Name), n.Valid) << n.Name.toStdString();
}

// A new task runs the program as the logged-on user; a definition file gives the task it holds, or nothing.
TEST(TaskWizardTest, NewTaskDefinitions)
{
    TWinTask task;
    InitWizardTask(task, QStringLiteral("/opt/qv dir/QvMail"), QStringLiteral("/profile:x"), Now);
    EXPECT_EQ(task.UserId(), GetAccountName());
    EXPECT_EQ(task.Author(), GetCurrentUserName());
    EXPECT_EQ(task.Date(), Now);
    // Has to stop the test on failure, because the next lines use action 0 through its pointer.
    ASSERT_EQ(task.IndexOfNextExecAction(0), 0);
    EXPECT_EQ(task.GetAction(0)->GetPath().toStdString(), "/opt/qv dir/QvMail");
    EXPECT_EQ(task.GetAction(0)->GetArguments(), QStringLiteral("/profile:x"));
    EXPECT_EQ(WizardTriggerIndex(task, 3), -1) << "a task without triggers gets a new one";

    task.NewTrigger(TWinTaskTriggerType::ttDaily);
    task.NewTrigger(TWinTaskTriggerType::ttWeekly);
    // A request outside the list is moved to the nearest trigger: with two triggers, -1 becomes 0
    // and 5 becomes 1.
    const std::pair<int, int> triggers[] = {{-1, 0}, {0, 0}, {1, 1}, {5, 1}};
    for (const auto& [requested, index] : triggers)
        EXPECT_EQ(WizardTriggerIndex(task, requested), index) << requested;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("task.xml"));
    // The failed read gets the same task that is written out below, and its two triggers are still
    // expected there, so a failure must leave the task untouched.
    EXPECT_FALSE(ReadTaskDefinitionFile(file, task)) << "missing";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(task.XmlText().toUtf8());
    // QFile buffers what is written; without closing, the reader could find an empty or partial
    // file.
    out.close();
    TWinTask read;
    ASSERT_TRUE(ReadTaskDefinitionFile(file, read));
    EXPECT_EQ(read.TriggerCount(), 2);
    EXPECT_EQ(read.GetAction(0)->GetArguments(), QStringLiteral("/profile:x"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Not well-formed XML, since the attribute has no value. The read has to fail although the
    // file exists.
    out.write("<no task/>");
    out.close();
    EXPECT_FALSE(ReadTaskDefinitionFile(file, read));
}
