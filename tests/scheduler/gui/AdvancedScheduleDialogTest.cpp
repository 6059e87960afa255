/*
 * Drives the advanced schedule dialog through its own controls and compares the settings record
 * before and after. Setup loads a record into the controls, clicks or unit changes may follow, and
 * Collect writes the controls into another record; Execute does the same around a modal run. Most
 * tests build a fresh dialog for each case, since ranges and positions remain in the controls. The
 * main concern is that minutes shown in another unit come back as the same number.
 */
#include "scheduler/gui/AdvancedScheduleDialog.h"

#include "foundation/QvSettings.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using D = TAdvancedScheduleDialog;

// Every field set to something Setup and Collect must carry through.
TAdvancedSettings FullSettings()
{
    TAdvancedSettings s;
    s.UseEndDate = true;
    s.RepeatTask = true;
    s.StopEndDuration = true;
    s.UseLimit = true;
    s.ReRun = true;
    s.PowerOnly = true;
    s.StopBattery = true;
    s.WakeUp = true;
    s.NetworkOnly = true;
    // A full minute, because the dialog rounds seconds away.
    s.EndDate = QDateTime(QDate(2027, 3, 5), QTime(8, 30));
    // 1500 minutes are 25 hours, 90 minutes are no whole hours and 480 are 8 hours, so the three
    // numbers do not all show in the same unit.
    s.MinutesLimit = 1500;
    s.MinutesInterval = 90;
    s.MinutesDuration = 480;
    return s;
}

// Compares field by field so that a failure names the field. A field added to the record must be
// added here and in FullSettings, or the round trip will not notice its loss.
void ExpectSame(const TAdvancedSettings& A, const TAdvancedSettings& B)
{
    EXPECT_EQ(A.UseEndDate, B.UseEndDate);
    EXPECT_EQ(A.RepeatTask, B.RepeatTask);
    EXPECT_EQ(A.StopEndDuration, B.StopEndDuration);
    EXPECT_EQ(A.UseLimit, B.UseLimit);
    EXPECT_EQ(A.ReRun, B.ReRun);
    EXPECT_EQ(A.PowerOnly, B.PowerOnly);
    EXPECT_EQ(A.StopBattery, B.StopBattery);
    EXPECT_EQ(A.WakeUp, B.WakeUp);
    EXPECT_EQ(A.NetworkOnly, B.NetworkOnly);
    EXPECT_EQ(A.EndDate, B.EndDate);
    EXPECT_EQ(A.MinutesLimit, B.MinutesLimit);
    EXPECT_EQ(A.MinutesInterval, B.MinutesInterval);
    EXPECT_EQ(A.MinutesDuration, B.MinutesDuration);
}

} // namespace

TEST(AdvancedScheduleDialogTest, EveryFieldGoesThroughSetupAndCollectUnchanged)
{
    const TAdvancedSettings in = FullSettings();
    TAdvancedScheduleDialog dialog;
    dialog.Setup(in);
    // Starts from the defaults, not from a copy, so a value that differs from its default can only
    // come from Collect.
    TAdvancedSettings out;
    dialog.Collect(out);
    ExpectSame(out, in);
    // The flags in the record must also enable the controls that depend on them, without any
    // click.
    EXPECT_TRUE(dialog.paRepeat->isEnabled());
    EXPECT_TRUE(dialog.edLimit->isEnabled());
    EXPECT_TRUE(dialog.cbOnBatteries->isEnabled());
}

TEST(AdvancedScheduleDialogTest, RepetitionShowsWholeHoursInHoursAndTheRestInMinutes)
{
    struct Case
    {
        int Minutes;
        int Unit;
        int Interval; // the interval's position (minimum 1)
        int Duration; // the duration's position (minimum 0)
        int Back;     // what OK writes for the interval
    };
    // A multiple of 60 shows in hours, anything else in minutes. Zero counts as hours, where the
    // interval's minimum of 1 turns it into 60 minutes on return while the duration stays 0. 10080
    // (168 hours) and 1470 minutes lie above the usual maximums of 167 and 1439, so Setup must
    // widen the range before setting the position, or the number would be cut.
    const Case cases[] = {
        {90, D::ruMinutes, 90, 90, 90}, {120, D::ruHours, 2, 2, 120},         {0, D::ruHours, 1, 0, 60},
        {45, D::ruMinutes, 45, 45, 45}, {10080, D::ruHours, 168, 168, 10080}, {1470, D::ruMinutes, 1470, 1470, 1470},
    };
    // A range widened for one row would hide a missing one in the next if the dialog were reused.
    for (const Case& c : cases) {
        TAdvancedSettings in;
        in.MinutesInterval = c.Minutes;
        in.MinutesDuration = c.Minutes;
        TAdvancedScheduleDialog dialog;
        dialog.Setup(in);
        EXPECT_EQ(dialog.cbRepUnit->currentIndex(), c.Unit) << c.Minutes;
        EXPECT_EQ(dialog.cbDurUnit->currentIndex(), c.Unit) << c.Minutes;
        EXPECT_EQ(dialog.edInterval->value(), c.Interval) << c.Minutes;
        EXPECT_EQ(dialog.edDuration->value(), c.Duration) << c.Minutes;
        TAdvancedSettings out;
        dialog.Collect(out);
        EXPECT_EQ(out.MinutesInterval, c.Back) << c.Minutes;
        EXPECT_EQ(out.MinutesDuration, c.Minutes) << c.Minutes;
    }
}

TEST(AdvancedScheduleDialogTest, LimitShowsDaysHoursOrMinutesAndWritesTheSameMinutesBack)
{
    struct Case
    {
        int Minutes;
        int Unit;
        int Position;
        int Back;
    };
    // The largest unit that divides the minutes exactly is chosen: 2880 is 2 days, while 1500 is
    // no multiple of 1440 but is 25 hours. Zero divides evenly into days and is raised to the
    // minimum of 1, so it comes back as 1440.
    const Case cases[] = {
        {10080, D::luDays, 7, 10080},
        {2880, D::luDays, 2, 2880},
        {1500, D::luHours, 25, 1500},
        {45, D::luMinutes, 45, 45},
        {0, D::luDays, 1, 1440},
        {60, D::luHours, 1, 60},
        // Not whole days: never rounded to days, and not cut at the unit's usual maximum.
        {10100, D::luMinutes, 10100, 10100},
        {10140, D::luHours, 169, 10140},
        {5256000, D::luDays, 3650, 5256000},
        {5257440, D::luDays, 3651, 5257440},
    };
    for (const Case& c : cases) {
        TAdvancedSettings in;
        in.MinutesLimit = c.Minutes;
        in.UseLimit = true;
        TAdvancedScheduleDialog dialog;
        dialog.Setup(in);
        EXPECT_EQ(dialog.cbLimitUnit->currentIndex(), c.Unit) << c.Minutes;
        EXPECT_EQ(dialog.edLimit->value(), c.Position) << c.Minutes;
        TAdvancedSettings out;
        dialog.Collect(out);
        EXPECT_EQ(out.MinutesLimit, c.Back) << c.Minutes;
    }
}

// Unlike Setup, which keeps the stored number, a choice of unit puts the number back to a start
// value for that unit.
TEST(AdvancedScheduleDialogTest, ChoosingAUnitSetsItsRangeStartAndHint)
{
    TAdvancedScheduleDialog dialog;
    dialog.Setup(FullSettings());
    struct Case
    {
        QComboBox* Unit;
        QSpinBox* Edit;
        int Index;
        int Maximum;
        int Position;
        int Step;
        const char* Hint;
    };
    // The rows share one dialog and their order matters: each must pick a unit other than the
    // current one, because setting a combo box to its present index signals no change. The limit
    // starts in hours (1500 minutes), so its rows go to days, then minutes, then back to hours.
    const Case cases[] = {
        {dialog.cbRepUnit, dialog.edInterval, D::ruHours, 167, 1, 1, "Number of hour(s)"},
        {dialog.cbRepUnit, dialog.edInterval, D::ruMinutes, 1439, 30, 10, "Number of minute(s)"},
        {dialog.cbDurUnit, dialog.edDuration, D::ruMinutes, 1439, 30, 10, "Number of minute(s)"},
        {dialog.cbLimitUnit, dialog.edLimit, D::luDays, 3650, 3, 1, "Number of day(s)"},
        {dialog.cbLimitUnit, dialog.edLimit, D::luMinutes, 1439, 30, 10, "Number of minute(s)"},
        {dialog.cbLimitUnit, dialog.edLimit, D::luHours, 167, 6, 1, "Number of hour(s)"},
    };
    for (const Case& c : cases) {
        c.Unit->setCurrentIndex(c.Index);
        EXPECT_EQ(c.Edit->maximum(), c.Maximum) << c.Hint;
        EXPECT_EQ(c.Edit->value(), c.Position) << c.Hint;
        EXPECT_EQ(c.Edit->singleStep(), c.Step) << c.Hint;
        EXPECT_EQ(c.Edit->toolTip(), c.Hint);
    }
}

// Choosing a unit resets the number, so closing the list without a choice must not count as
// choosing. Otherwise the stored 8 hours would be replaced by the unit's start value.
TEST(AdvancedScheduleDialogTest, OpeningAndClosingAUnitListKeepsTheNumber)
{
    TAdvancedSettings in;
    in.RepeatTask = true;
    in.MinutesDuration = 480;
    TAdvancedScheduleDialog dialog;
    dialog.Setup(in);
    dialog.show();
    dialog.cbDurUnit->showPopup();
    dialog.cbDurUnit->hidePopup();
    TAdvancedSettings out;
    dialog.Collect(out);
    EXPECT_EQ(out.MinutesDuration, 480);
}

TEST(AdvancedScheduleDialogTest, WithoutExpiryAYearFromTodayAtNoonIsProposedAndTheEndDateKept)
{
    struct Case
    {
        QDate Today;
        QDate Proposed;
    };
    // A calendar year is added, not 365 days: the third row spans the 29th of February 2024 and
    // still lands on the same date. From a 29th of February the proposal falls back to the 28th.
    const Case cases[] = {
        {QDate(2026, 6, 1), QDate(2027, 6, 1)},
        {QDate(2024, 12, 10), QDate(2025, 12, 10)},
        {QDate(2023, 6, 1), QDate(2024, 6, 1)},
        {QDate(2024, 2, 29), QDate(2025, 2, 28)},
    };
    for (const Case& c : cases) {
        // The clock must be set before Setup reads today's date. A quarter past nine shows that
        // the proposed noon does not come from the current time.
        TFakeClock clock(QDateTime(c.Today, QTime(9, 15)));
        TAdvancedSettings in = FullSettings();
        in.UseEndDate = false;
        TAdvancedScheduleDialog dialog;
        dialog.Setup(in);
        EXPECT_EQ(dialog.dpExpire->date(), c.Proposed) << c.Today.toString().toStdString();
        EXPECT_EQ(dialog.dtExpire->time(), QTime(12, 0));
        EXPECT_FALSE(dialog.dpExpire->isEnabled());
        EXPECT_FALSE(dialog.dtExpire->isEnabled());
        // Starts as a copy of the input, so a proposed date written by mistake would replace the
        // stored end date and show up here.
        TAdvancedSettings out = in;
        dialog.Collect(out);
        EXPECT_FALSE(out.UseEndDate);
        EXPECT_EQ(out.EndDate, in.EndDate);
    }
}

TEST(AdvancedScheduleDialogTest, ExpiryTimeCountsInWholeMinutes)
{
    struct Case
    {
        QDateTime End;
        QDateTime Back;
    };
    // Thirty seconds or more round up, fewer round down. 23:59:59 becomes midnight of the next
    // day, so the rounding has to be done on date and time together, before they are split over
    // two pickers.
    const Case cases[] = {
        {QDateTime(QDate(2027, 3, 5), QTime(8, 29, 50)), QDateTime(QDate(2027, 3, 5), QTime(8, 30))},
        {QDateTime(QDate(2027, 3, 5), QTime(8, 29, 29)), QDateTime(QDate(2027, 3, 5), QTime(8, 29))},
        {QDateTime(QDate(2027, 3, 5), QTime(23, 59, 59)), QDateTime(QDate(2027, 3, 6), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        TAdvancedSettings in;
        in.UseEndDate = true;
        in.EndDate = c.End;
        TAdvancedScheduleDialog dialog;
        dialog.Setup(in);
        EXPECT_TRUE(dialog.dtExpire->isEnabled());
        TAdvancedSettings out;
        dialog.Collect(out);
        EXPECT_EQ(out.EndDate, c.Back) << c.End.toString().toStdString();
    }
}

TEST(AdvancedScheduleDialogTest, CheckBoxesEnableTheirControls)
{
    TAdvancedScheduleDialog dialog;
    dialog.Setup(TAdvancedSettings());
    EXPECT_FALSE(dialog.paRepeat->isEnabled());
    EXPECT_FALSE(dialog.edLimit->isEnabled());
    EXPECT_FALSE(dialog.cbLimitUnit->isEnabled());
    // The check box itself must stay usable, or the limit could never be turned on.
    EXPECT_TRUE(dialog.cbLimit->isEnabled());
    EXPECT_FALSE(dialog.cbOnBatteries->isEnabled());

    // click() toggles the box and sends the same signals as a user's click, so the dialog's own
    // handlers run.
    dialog.cbRepeat->click();
    dialog.cbLimit->click();
    dialog.cbExpire->click();
    EXPECT_TRUE(dialog.paRepeat->isEnabled());
    EXPECT_TRUE(dialog.edLimit->isEnabled());
    EXPECT_TRUE(dialog.cbLimitUnit->isEnabled());
    EXPECT_TRUE(dialog.dpExpire->isEnabled());

    // AC power checks "stop on batteries" with it; unchecking it unchecks and disables that box.
    dialog.cbPower->click();
    EXPECT_TRUE(dialog.cbOnBatteries->isEnabled());
    EXPECT_TRUE(dialog.cbOnBatteries->isChecked());
    dialog.cbPower->click();
    EXPECT_FALSE(dialog.cbOnBatteries->isEnabled());
    TAdvancedSettings out;
    dialog.Collect(out);
    EXPECT_FALSE(out.PowerOnly);
    // This box was checked by the first click on AC power and never clicked itself; the second
    // click must clear its value as well as disable it.
    EXPECT_FALSE(out.StopBattery);
    EXPECT_TRUE(out.RepeatTask);
    EXPECT_TRUE(out.UseLimit);
}

// The system's timers cannot wake the computer: the choice is marked as the wizard's page marks its wake-up
// schedule, cannot be made, and a stored task that has it can turn it off.
TEST(AdvancedScheduleDialogTest, WakingTheComputerIsMarkedAndCanOnlyBeTurnedOff)
{
    TAdvancedScheduleDialog dialog;
    dialog.Setup(TAdvancedSettings());
    EXPECT_EQ(dialog.cbWakeUp->text(), "Wake the computer to run this task (cannot run on this system)");
    EXPECT_FALSE(dialog.cbWakeUp->isEnabled());
    EXPECT_FALSE(dialog.cbWakeUp->toolTip().isEmpty());

    TAdvancedSettings stored;
    stored.WakeUp = true;
    // The second Setup on the same dialog must undo the disabled state left by the first.
    dialog.Setup(stored);
    // A click on a disabled box does nothing, so the test stops here instead of failing later for
    // a less obvious reason.
    ASSERT_TRUE(dialog.cbWakeUp->isEnabled());
    EXPECT_TRUE(dialog.cbWakeUp->isChecked());
    dialog.cbWakeUp->click();
    TAdvancedSettings out;
    dialog.Collect(out);
    EXPECT_FALSE(out.WakeUp);
}

TEST(AdvancedScheduleDialogTest, CancelLeavesTheRecordAndOkWritesIt)
{
    for (const bool ok : {false, true}) {
        TAdvancedSettings set = FullSettings();
        TAdvancedScheduleDialog dialog;
        // Execute does not return until the dialog closes, so the clicks are queued beforehand and
        // run inside its event loop.
        QTimer::singleShot(0, &dialog, [&] {
            // Network is on in the record, so this click turns it off. After Cancel it must still
            // be on, after OK it must be off.
            dialog.cbNetwork->click();
            (ok ? dialog.OKBtn : dialog.CancelBtn)->click();
        });
        EXPECT_EQ(dialog.Execute(set), ok);
        EXPECT_EQ(set.NetworkOnly, !ok);
        // Unchanged either way: Cancel writes nothing, and OK turns the 25 hours shown back into
        // 1500 minutes.
        EXPECT_EQ(set.MinutesLimit, 1500);
    }
}

TEST(AdvancedScheduleDialogTest, PickersFollowTheUsersDateAndTimePatterns)
{
    struct Case
    {
        bool Hour24;
        int DateOrder;
        const char* Shown;
    };
    // Date order 0 puts the month first, 1 the day and 2 the year. Half past eight in the evening
    // is used because it looks different on a 12-hour and a 24-hour clock.
    const Case cases[] = {
        {true, 2, "2027-03-05 20:30"}, {false, 0, "03/05/2027 08:30 PM"}, {true, 1, "05.03.2027 20:30"}};
    for (const Case& c : cases) {
        // The patterns are set before the dialog is built.
        InitDateTimePatterns(c.Hour24, c.DateOrder);
        TAdvancedScheduleDialog dialog;
        TAdvancedSettings in;
        in.UseEndDate = true;
        in.EndDate = QDateTime(QDate(2027, 3, 5), QTime(20, 30));
        dialog.Setup(in);
        EXPECT_EQ(dialog.dpExpire->text() + u' ' + dialog.dtExpire->text(), c.Shown);
    }
    // The patterns are global and would otherwise reach the tests that follow.
    ResetQvGlobals();
}

TEST(AdvancedScheduleDialogTest, F11ShowsTheHintOfTheFocusedControl)
{
    TAdvancedScheduleDialog dialog;
    dialog.Setup(FullSettings());
    dialog.show();
    dialog.dpExpire->setFocus();
    MessageBoxScript script;
    // The key goes to the dialog, not to the picker, so the dialog has to find the focused control
    // itself.
    QTest::keyClick(&dialog, Qt::Key_F11);
    dialog.edLimit->setFocus();
    QTest::keyClick(&dialog, Qt::Key_F11);
    // The second hint speaks of hours because 1500 minutes are shown in hours; it follows the
    // chosen unit.
    EXPECT_EQ(script.Texts(), QStringList({"Select date", "Number of hour(s)"}));
}

TEST(AdvancedScheduleDialogTest, EveryButtonAnswersAndNothingIsCutOff)
{
    TAdvancedScheduleDialog dialog;
    dialog.Setup(FullSettings());
    dialog.show();
    // The names are joined into one text and compared with an empty one, so a failure lists the
    // controls concerned.
    EXPECT_EQ(UnconnectedControls(dialog).join(u' ').toStdString(), "");
    EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
    // A picture is saved only when the environment variable names a directory; a normal run writes
    // no file.
    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(dir + "/advanced-schedule.png");
}
