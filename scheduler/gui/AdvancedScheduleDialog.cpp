/*
 * Shows the advanced settings of a schedule in a modal dialog and writes the user's choices back
 * on OK. EditAdvancedSettings creates the dialog and Execute runs the round: Setup fills the
 * controls, exec waits for the user, and Collect reads the controls, so a cancelled dialog leaves
 * the caller's settings as they were. The settings count lengths in minutes, while the controls
 * show a number with a unit; loading therefore picks a unit that divides the value evenly, and
 * collecting multiplies it back. A unit changed by the user resets its number to a default, so
 * loading blocks the signals of the unit lists while it sets them.
 */
#include "scheduler/gui/AdvancedScheduleDialog.h"

#include "dialogs/FormHint.h"
#include "foundation/Clock.h"
#include "foundation/QvSettings.h"
#include "foundation/Translate.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/ScreenReader.h"
#include "foundation/gui/WinUtils.h"
#include "scheduler/TaskWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int MinutesPerHour = 60;
constexpr int MinutesPerDay = 1440;
// The usual largest numbers of the units; a stored value beyond them widens the range instead of being cut.
constexpr int MaxDays = 3650;
// One hour less than seven days; the limit below is likewise one minute less than a day.
constexpr int MaxHours = 167;
constexpr int MaxMinutes = 1439;
// The indent of the controls that belong to the check box above them.
constexpr int Indent = 20;

// The suite's picker time pattern writes the AM/PM designator "tt"; the time edit calls it "AP".
QString TimeEditFormat(QString Pattern)
{
    // Pattern is a copy, so the stored pattern stays unchanged: "hh:mm tt" becomes "hh:mm AP" for
    // the time edit alone.
    return Pattern.replace(QStringLiteral("tt"), QStringLiteral("AP"));
}

QString UnitHint(const QComboBox* Unit)
{
    return Tr("Number of ") + Unit->currentText();
}

void SetSpin(QSpinBox* Edit, int Maximum, int Position, int Step)
{
    // The maximum has to come before the value, because a spin box cuts a value to its current
    // range: with the initial maximum of 24, a loaded 90 would become 24. A position below the
    // minimum is raised to it, so 0 shows as 1 in a field that starts at 1.
    Edit->setMaximum(std::max(Maximum, Edit->minimum()));
    Edit->setValue(Position);
    Edit->setSingleStep(Step);
}

// Shows Minutes of a repetition in minutes when they are no whole hours, else in hours.
void LoadRepetition(int Minutes, QSpinBox* Edit, QComboBox* Unit)
{
    // Without the block, a changed unit would first run RepUnitChange and set its default number
    // before the loaded one. The blocked handler would also have set the tool tip, so that is done
    // at the end here.
    QSignalBlocker block(Unit);
    // 90 leaves a remainder of 30 and shows as 90 minutes; 120 shows as 2 hours, and 0 as 0 hours.
    // 1530 minutes exceed the usual maximum and raise it to 1530.
    if (Minutes % MinutesPerHour != 0) {
        Unit->setCurrentIndex(TAdvancedScheduleDialog::ruMinutes);
        SetSpin(Edit, std::max(MaxMinutes, Minutes), Minutes, 10);
    } else {
        Unit->setCurrentIndex(TAdvancedScheduleDialog::ruHours);
        SetSpin(Edit, std::max(MaxHours, Minutes / MinutesPerHour), Minutes / MinutesPerHour, 1);
    }
    Edit->setToolTip(UnitHint(Unit));
}

int RepetitionMinutes(const QSpinBox* Edit, const QComboBox* Unit)
{
    // The inverse of LoadRepetition: 2 with hours chosen gives 120. Any index other than hours
    // counts as minutes.
    return Unit->currentIndex() == TAdvancedScheduleDialog::ruHours ? Edit->value() * MinutesPerHour : Edit->value();
}

QComboBox* UnitCombo(QWidget* Parent, const char* Name, const QStringList& Items)
{
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(QString::fromLatin1(Name));
    combo->addItems(Items);
    return combo;
}

QSpinBox* NumberEdit(QWidget* Parent, const char* Name, int Minimum)
{
    auto* edit = new QSpinBox(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setAlignment(Qt::AlignRight);
    // The upper bound is provisional, as SetSpin replaces it when a value is loaded or a unit
    // changes; the minimum given here stays.
    edit->setRange(Minimum, 24);
    edit->setValue(1);
    return edit;
}

} // namespace

TAdvancedScheduleDialog::TAdvancedScheduleDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(Tr("Advanced Schedule Options"));
    // The order of the entries must follow the ru constants, since the code compares the list's
    // current index with them. The entries of cbLimitUnit depend on the lu constants in the same
    // way.
    const QStringList repUnits = {Tr("hour(s)"), Tr("minute(s)")};

    cbExpire = CheckBox(QStringLiteral("cbExpire"), Tr("Expire:"), QString(), this);
    dpExpire = new QDateEdit(this);
    dpExpire->setObjectName(QStringLiteral("dpExpire"));
    dpExpire->setCalendarPopup(true);
    dpExpire->setToolTip(Tr("Select date"));
    dpExpire->setDisplayFormat(QvGlobals().DateTimePatterns[dtpPickerDate]);
    dtExpire = new QTimeEdit(this);
    dtExpire->setObjectName(QStringLiteral("dtExpire"));
    dtExpire->setToolTip(Tr("Select time"));
    dtExpire->setDisplayFormat(TimeEditFormat(QvGlobals().DateTimePatterns[dtpPickerTime]));
    // Starting values only; Setup sets the date and the time again before the dialog is shown by
    // Execute.
    dpExpire->setDate(Clock::currentDateTime().date());
    dtExpire->setTime(QTime(12, 0));
    dpExpire->setEnabled(false);

    cbRepeat = CheckBox(QStringLiteral("cbRepeat"), Tr("Repeat task:"), QString(), this);
    // The repetition controls are children of this panel, so RepeatClick can enable or disable
    // them together through it; Qt disables children along with their parent.
    paRepeat = new QWidget(this);
    paRepeat->setObjectName(QStringLiteral("paRepeat"));
    laEvery = new QLabel(Tr("Every:"), paRepeat);
    edInterval = NumberEdit(paRepeat, "edInterval", 1);
    cbRepUnit = UnitCombo(paRepeat, "cbRepUnit", repUnits);
    laDuration = new QLabel(Tr("for a duration of:"), paRepeat);
    // The duration may be 0, unlike the interval, whose minimum is 1.
    edDuration = NumberEdit(paRepeat, "edDuration", 0);
    cbDurUnit = UnitCombo(paRepeat, "cbDurUnit", repUnits);
    cbStopAtEnd = CheckBox(QStringLiteral("cbStopAtEnd"), Tr("Stop all running tasks at end of repetition duration"),
                           QString(), paRepeat);
    laEvery->setBuddy(edInterval);
    laDuration->setBuddy(edDuration);

    paLimit = new QWidget(this);
    paLimit->setObjectName(QStringLiteral("paLimit"));
    cbLimit = CheckBox(QStringLiteral("cbLimit"), Tr("Stop task if it runs longer than:"), QString(), paLimit);
    edLimit = NumberEdit(paLimit, "edLimit", 1);
    cbLimitUnit = UnitCombo(paLimit, "cbLimitUnit", {Tr("day(s)"), Tr("hour(s)"), Tr("minute(s)")});

    cbReRun = CheckBox(QStringLiteral("cbReRun"), Tr("Run task as soon as possible after a scheduled start is missed"),
                       QString(), this);
    cbPower =
        CheckBox(QStringLiteral("cbPower"), Tr("Start the task only if the computer is on AC power"), QString(), this);
    cbOnBatteries = CheckBox(QStringLiteral("cbOnBatteries"), Tr("Stop if the computer switches to battery power"),
                             QString(), this);
    // The system's timers cannot wake the computer: the choice is marked, and can only be turned off where a stored
    // task has it.
    cbWakeUp = CheckBox(QStringLiteral("cbWakeUp"), MarkCannotRunHere(Tr("Wake the computer to run this task")),
                        QString(), this);
    cbWakeUp->setToolTip(Tr("Scheduled tasks of this system cannot wake the computer to run."));
    cbNetwork = CheckBox(QStringLiteral("cbNetwork"), Tr("Start the task only if a network connection is available"),
                         QString(), this);

    OKBtn = new QPushButton(Tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // Left half: expiry, repetition and limit.
    auto* expiry = new QHBoxLayout;
    expiry->addWidget(cbExpire);
    expiry->addWidget(dpExpire);
    expiry->addWidget(dtExpire);
    expiry->addStretch();
    auto* repeat = new QGridLayout(paRepeat);
    repeat->setContentsMargins(Indent, 0, 0, 0);
    repeat->addWidget(laEvery, 0, 0);
    repeat->addWidget(edInterval, 0, 1);
    repeat->addWidget(cbRepUnit, 0, 2);
    repeat->addWidget(laDuration, 1, 0);
    repeat->addWidget(edDuration, 1, 1);
    repeat->addWidget(cbDurUnit, 1, 2);
    repeat->addWidget(cbStopAtEnd, 2, 0, 1, 4);
    // Column 3 holds nothing but the end of the check box that spans all four columns. It takes
    // the spare width, so the number fields stay beside their labels.
    repeat->setColumnStretch(3, 1);
    auto* limit = new QHBoxLayout(paLimit);
    limit->setContentsMargins(0, 0, 0, 0);
    limit->addWidget(cbLimit);
    limit->addWidget(edLimit);
    limit->addWidget(cbLimitUnit);
    limit->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(expiry);
    left->addWidget(cbRepeat);
    left->addWidget(paRepeat);
    left->addWidget(paLimit);
    left->addStretch();

    // Right half: the conditions.
    auto* onBatteries = new QHBoxLayout;
    onBatteries->addSpacing(Indent);
    onBatteries->addWidget(cbOnBatteries);
    auto* right = new QVBoxLayout;
    right->addWidget(cbReRun);
    right->addWidget(cbPower);
    right->addLayout(onBatteries);
    right->addWidget(cbWakeUp);
    right->addWidget(cbNetwork);
    right->addStretch();

    auto* halves = new QHBoxLayout;
    halves->addLayout(left);
    halves->addSpacing(Indent);
    halves->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* main = new QVBoxLayout(this);
    main->addLayout(halves);
    main->addLayout(buttons);
    // The window keeps the size its contents need and cannot be resized by the user.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Both fields start at 1 hour and get their hour range here. The handlers are not connected
    // yet, so nothing reacts to these changes; edLimit gets its range later, in Setup.
    LoadRepetition(60, edInterval, cbRepUnit);
    LoadRepetition(60, edDuration, cbDurUnit);
    {
        QSignalBlocker block(cbLimitUnit);
        cbLimitUnit->setCurrentIndex(luHours);
    }

    connect(cbExpire, &QCheckBox::toggled, this, &TAdvancedScheduleDialog::ExpireClick);
    connect(cbRepeat, &QCheckBox::toggled, this, &TAdvancedScheduleDialog::RepeatClick);
    connect(cbLimit, &QCheckBox::toggled, this, &TAdvancedScheduleDialog::LimitClick);
    // Unlike toggled, clicked is not emitted by setChecked. Setup can therefore tick cbPower
    // without running PowerClick, which would tick the battery choice as well.
    connect(cbPower, &QCheckBox::clicked, this, &TAdvancedScheduleDialog::PowerClick);
    // A unit takes effect when the choice changes; opening and closing a list without a new choice keeps the
    // number the user set.
    connect(cbRepUnit, &QComboBox::currentIndexChanged, this, [this] { RepUnitChange(edInterval, cbRepUnit); });
    connect(cbDurUnit, &QComboBox::currentIndexChanged, this, [this] { RepUnitChange(edDuration, cbDurUnit); });
    connect(cbLimitUnit, &QComboBox::currentIndexChanged, this, &TAdvancedScheduleDialog::LimitUnitChange);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    SetStaticTabStops(this, IsScreenReaderActive());
}

void TAdvancedScheduleDialog::Setup(const TAdvancedSettings& AdvSet)
{
    cbExpire->setChecked(AdvSet.UseEndDate);
    if (AdvSet.UseEndDate) {
        dpExpire->setDate(AdvSet.EndDate.date());
        dtExpire->setTime(AdvSet.EndDate.time());
    } else {
        // Only a suggestion, a year from today at noon. It reaches the settings if the user ticks
        // the expiry and accepts.
        dpExpire->setDate(Clock::currentDateTime().date().addYears(1));
        dtExpire->setTime(QTime(12, 0));
    }
    // Called directly because setChecked emits toggled only when the state changes; an unticked
    // box that stays unticked would leave the time field enabled. RepeatClick and LimitClick are
    // called below for the same reason.
    ExpireClick();

    cbRepeat->setChecked(AdvSet.RepeatTask);
    // The numbers are loaded even when the repetition is off, so they are shown disabled and are
    // there when the box is ticked.
    LoadRepetition(AdvSet.MinutesInterval, edInterval, cbRepUnit);
    LoadRepetition(AdvSet.MinutesDuration, edDuration, cbDurUnit);
    cbStopAtEnd->setChecked(AdvSet.StopEndDuration);
    RepeatClick();

    cbLimit->setChecked(AdvSet.UseLimit);
    cbReRun->setChecked(AdvSet.ReRun);
    cbPower->setChecked(AdvSet.PowerOnly);
    cbOnBatteries->setEnabled(AdvSet.PowerOnly);
    // A battery choice stored without the AC condition shows unticked, and accepting then writes
    // it back as off.
    cbOnBatteries->setChecked(AdvSet.PowerOnly && AdvSet.StopBattery);
    cbWakeUp->setChecked(AdvSet.WakeUp);
    cbWakeUp->setEnabled(AdvSet.WakeUp);
    cbNetwork->setChecked(AdvSet.NetworkOnly);
    LimitClick();

    // The limit in days when it is whole days, else in minutes when it is no whole hours, else in hours.
    const int limit = AdvSet.MinutesLimit;
    QSignalBlocker block(cbLimitUnit);
    // Days are tested first because whole days are whole hours too: 4320 shows as 3 days, not 72
    // hours. 360 shows as 6 hours and 90 as 90 minutes. A limit of 0 also lands here and shows as
    // 1 day, the field's minimum being 1.
    if (limit % MinutesPerDay == 0) {
        cbLimitUnit->setCurrentIndex(luDays);
        SetSpin(edLimit, std::max(MaxDays, limit / MinutesPerDay), limit / MinutesPerDay, 1);
    } else if (limit % MinutesPerHour != 0) {
        cbLimitUnit->setCurrentIndex(luMinutes);
        SetSpin(edLimit, std::max(MaxMinutes, limit), limit, 10);
    } else {
        cbLimitUnit->setCurrentIndex(luHours);
        SetSpin(edLimit, std::max(MaxHours, limit / MinutesPerHour), limit / MinutesPerHour, 1);
    }
    edLimit->setToolTip(UnitHint(cbLimitUnit));
}

void TAdvancedScheduleDialog::Collect(TAdvancedSettings& AdvSet) const
{
    AdvSet.UseEndDate = cbExpire->isChecked();
    // With the expiry off, the EndDate of the caller keeps its old value, so UseEndDate must be
    // checked before it is used.
    if (AdvSet.UseEndDate) {
        // The time counts in whole minutes, rounded.
        const int minutes = (dtExpire->time().msecsSinceStartOfDay() / 1000 + 30) / 60;
        AdvSet.EndDate = QDateTime(dpExpire->date(), QTime(0, 0)).addSecs(qint64{minutes} * 60);
    }
    // The interval and duration are stored whether or not the repetition is on, and so is the
    // limit below.
    AdvSet.MinutesInterval = RepetitionMinutes(edInterval, cbRepUnit);
    AdvSet.RepeatTask = cbRepeat->isChecked();
    AdvSet.MinutesDuration = RepetitionMinutes(edDuration, cbDurUnit);
    AdvSet.StopEndDuration = cbStopAtEnd->isChecked();
    switch (cbLimitUnit->currentIndex()) {
    case luDays:
        AdvSet.MinutesLimit = edLimit->value() * MinutesPerDay;
        break;
    case luHours:
        AdvSet.MinutesLimit = edLimit->value() * MinutesPerHour;
        break;
    default:
        AdvSet.MinutesLimit = edLimit->value();
        break;
    }
    AdvSet.UseLimit = cbLimit->isChecked();
    AdvSet.ReRun = cbReRun->isChecked();
    AdvSet.PowerOnly = cbPower->isChecked();
    // This is never on without PowerOnly: Setup and PowerClick both untick the box when the AC
    // condition is off, and it is disabled then.
    AdvSet.StopBattery = cbOnBatteries->isChecked();
    AdvSet.WakeUp = cbWakeUp->isChecked();
    AdvSet.NetworkOnly = cbNetwork->isChecked();
}

bool TAdvancedScheduleDialog::Execute(TAdvancedSettings& AdvSet)
{
    Setup(AdvSet);
    // Closing the window from its title bar counts as a rejection, just like Cancel.
    if (exec() != QDialog::Accepted)
        return false;
    Collect(AdvSet);
    return true;
}

void TAdvancedScheduleDialog::keyPressEvent(QKeyEvent* Event)
{
    // Keys that the hint handler does not take go on to QDialog, which gives Enter and Esc their
    // usual effect.
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

void TAdvancedScheduleDialog::ExpireClick()
{
    dpExpire->setEnabled(cbExpire->isChecked());
    dtExpire->setEnabled(cbExpire->isChecked());
}

void TAdvancedScheduleDialog::RepeatClick()
{
    paRepeat->setEnabled(cbRepeat->isChecked());
}

void TAdvancedScheduleDialog::LimitClick()
{
    // The two fields are switched one by one because cbLimit sits in the same panel; disabling
    // paLimit would lock the check box itself.
    edLimit->setEnabled(cbLimit->isChecked());
    cbLimitUnit->setEnabled(cbLimit->isChecked());
}

void TAdvancedScheduleDialog::PowerClick()
{
    cbOnBatteries->setEnabled(cbPower->isChecked());
    // Ticking the AC condition also ticks the battery choice, which the user may then untick;
    // unticking the condition clears it.
    cbOnBatteries->setChecked(cbPower->isChecked());
}

// The number is not converted to the new unit: 2 hours become 30 minutes, and any number of
// minutes becomes 1 hour. A range widened by a large stored value goes back to the usual maximum.
// The interval and the duration share this method.
void TAdvancedScheduleDialog::RepUnitChange(QSpinBox* Edit, QComboBox* Unit)
{
    if (Unit->currentIndex() == ruMinutes)
        SetSpin(Edit, MaxMinutes, 30, 10);
    else
        SetSpin(Edit, MaxHours, 1, 1);
    Edit->setToolTip(UnitHint(Unit));
}

void TAdvancedScheduleDialog::LimitUnitChange()
{
    // Each unit brings its own default of 3 days, 6 hours or 30 minutes in place of the previous
    // number. Setup blocks this signal, so loaded limits are not replaced.
    switch (cbLimitUnit->currentIndex()) {
    case luDays:
        SetSpin(edLimit, MaxDays, 3, 1);
        break;
    case luHours:
        SetSpin(edLimit, MaxHours, 6, 1);
        break;
    default:
        SetSpin(edLimit, MaxMinutes, 30, 10);
        break;
    }
    edLimit->setToolTip(UnitHint(cbLimitUnit));
}

bool EditAdvancedSettings(TAdvancedSettings& AdvSet)
{
    // A new dialog for each call, so no state carries over between edits except through AdvSet.
    // The result is true only when the user accepted.
    TAdvancedScheduleDialog dialog;
    return dialog.Execute(AdvSet);
}
