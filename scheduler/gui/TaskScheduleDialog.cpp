/*
 * Runs the wizard that creates or edits one scheduled task. Setup opens or creates the task as a
 * working copy and fills the controls from it, Next and Back move through program page, schedule
 * page and user page, and Finish writes the controls into the copy and registers it in the folder;
 * Execute chains the three. ShowOptions and CollectOptions carry the command line settings,
 * ShowSchedule and CollectSchedule the trigger settings. Results are Wizard codes, where 0 from a
 * setup step means "go on". The remaining methods act on the folder's tasks without showing the
 * wizard.
 */
#include "scheduler/gui/TaskScheduleDialog.h"

#include "dialogs/CheckBoxes.h"
#include "dialogs/InputStringDialog.h"
#include "dialogs/MemoDialog.h"
#include "dialogs/ShellDirDlg.h"
#include "foundation/Clock.h"
#include "foundation/CommandLine.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinApiUtils.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/FormKeys.h"
#include "foundation/gui/QvIntegration.h"
#include "scheduler/TaskTime.h"
#include "scheduler/WinTaskScheduler.h"
#include "scheduler/gui/AdvancedScheduleDialog.h"
#include "scheduler/gui/ErrorActionDialog.h"
#include "scheduler/gui/SelectSchedTaskDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString LB = QStringLiteral("\r\n");

// The order is a contract: CollectDelay casts the index of the chosen text to TDelayUnit, and
// ShowDelay sets the index from the unit. A text moved here without moving the enumerator would
// store minutes as seconds or the like.
QStringList UnitTexts()
{
    return {Tr("hour(s)"), Tr("minute(s)"), Tr("second(s)")};
}

void ShowDelay(const TDelayValue& Delay, QSpinBox* Edit, QComboBox* Unit)
{
    // The unit is set silently, so that no handler of the combo box sees a unit that does not yet
    // fit the value beside it.
    const QSignalBlocker block(Unit);
    Unit->setCurrentIndex(Delay.Unit);
    // The maximum must come before the value, because a spin box cuts a value to the range it has
    // at that moment. With the range of the previous unit still in place, a larger loaded value
    // would be shortened without notice.
    Edit->setMaximum(DelayUnitMaximum(Delay.Unit));
    Edit->setValue(Delay.Value);
    Edit->setToolTip(Tr("Number of ") + Unit->currentText());
}

TDelayValue CollectDelay(const QSpinBox* Edit, const QComboBox* Unit)
{
    // An empty combo box has index -1, which is raised to 0 so that the cast gives the first unit.
    return {static_cast<TDelayUnit>(std::max(Unit->currentIndex(), 0)), Edit->value()};
}

// A value and unit pair whose unit choice resets the value as the unit's first value.
void ConnectUnit(QSpinBox* Edit, QComboBox* Unit)
{
    // The signal "activated" comes from a choice by the user and not from setCurrentIndex, so a
    // loaded delay keeps its value when ShowSchedule fills the pair. Choosing seconds gives 30
    // with steps of 10, choosing hours gives 1 with steps of 1. The spin box is the context
    // object, so the connection ends with it.
    QObject::connect(Unit, &QComboBox::activated, Edit, [Edit, Unit](int Index) {
        const auto unit = static_cast<TDelayUnit>(Index);
        ShowDelay({unit, unit == duSeconds ? 30 : 1}, Edit, Unit);
        Edit->setSingleStep(unit == duHours ? 1 : 10);
    });
}

} // namespace

// The one code that stands for "no scheduler here" gets a text of its own, since a system message
// for it would not help the user. Other codes are shown with the system's message.
QString TaskSchedulerErrorText(qint32 Code)
{
    if (Code == SchedNotAvailable)
        return Tr("The scheduled tasks of this system are not available");
    return SafeFormat(Tr("Error on connecting to the scheduled tasks of this system:\r\n%s"), SystemErrorMsg(Code));
}

TTaskScheduleDialog::TTaskScheduleDialog(QWidget* Parent) : QDialog(Parent), wut(DefaultWakeQuery())
{
    setObjectName(QStringLiteral("TaskScheduleDialog"));
    // The questions the wizard asks are held in replaceable function members, so that a caller can
    // put its own in place of these dialogs. They have to be set before Setup runs, as SetupNew
    // calls AskName and PickTask calls SelectTask from there.
    AskName = [this](const QString& Title, const QString& Prompt, QString& Name) {
        return InputLine(mapToGlobal(rect().center()), Title, Prompt, Name);
    };
    EditAdvancedSettings = ::EditAdvancedSettings;
    EditErrorActions = [this](const QString& Caption, qint64& Mask) {
        // The dialog keeps the bits it has boxes for; the mask changes only on OK.
        int mask = static_cast<int>(Mask);
        if (!::EditErrorActions(bbErrorAction->mapToGlobal(QPoint(bbErrorAction->width(), bbErrorAction->height())),
                                Caption, mask))
            return false;
        Mask = mask;
        return true;
    };
    SelectTask = [this](const QString& ActionText, int& TaskNr, int& TriggerIndex) {
        // The list gives a task's position in the folder, from 0; the wizard's task numbers count from 1.
        int index = -1;
        int trigger = -1;
        // The list is limited to tasks that run this file name, without its folder. With
        // ProgramFile empty the running program is used, the same fallback that ExecProgram has
        // for actions not run by the main program.
        const QString filter = QFileInfo(ProgramFile.isEmpty() ? ProgramExePath() : ProgramFile).fileName();
        switch (SelectSchedTask(ActionText, *TaskSchedule, filter, index, trigger)) {
        case mrOK:
            // A task at folder position 2 becomes task number 3, which SetupExisting later turns
            // back into 2. The trigger index is passed on as it is, counted from 0, with -1 for a
            // task without triggers.
            TaskNr = index + 1;
            TriggerIndex = trigger;
            return WizardRegistered;
        case mrCancel:
            // On cancel the folder position is handed over unconverted, because PickTask puts it
            // into FTaskIndex, which counts from 0.
            TaskNr = index;
            return WizardCancelled;
        case mrNo:
            return WizardNoStarterTask;
        default:
            return WizardNothingToEdit;
        }
    };
    auto* main = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    edJobName = new QLineEdit(this);
    edJobName->setReadOnly(true);
    top->addRow(Tr("Name of scheduled task:"), edJobName);
    main->addLayout(top);
    // Shown from the first page on where tasks do not run, before any work is put into the task.
    laNoManager = new QLabel(this);
    laNoManager->setObjectName(QStringLiteral("laNoManager"));
    laNoManager->setWordWrap(true);
    laNoManager->setFrameShape(QFrame::StyledPanel);
    laNoManager->setMargin(4);
    laNoManager->hide();
    main->addWidget(laNoManager);
    pcMain = new QStackedWidget(this);
    tsProgram = new QWidget(pcMain);
    tsSchedule = new QWidget(pcMain);
    pcMain->addWidget(tsProgram);
    pcMain->addWidget(tsSchedule);
    main->addWidget(pcMain, 1);
    // Both pages must exist before the loop at the end of the constructor, which switches off the
    // auto-default of the buttons it finds below the dialog. A button created later would keep it
    // and could take the Enter key from "Next".
    BuildSettingsPage();
    BuildSchedulePage();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnBack = Button(QStringLiteral("btnBack"), Tr("Back"), QString(), this);
    btnNext = Button(QStringLiteral("btnNext"), Tr("Next"), QString(), this);
    btnNext->setDefault(true);
    btnCancel = Button(QStringLiteral("btnCancel"), Tr("Cancel"), QString(), this);
    bottom->addWidget(btnBack);
    bottom->addWidget(btnNext);
    bottom->addWidget(btnCancel);
    main->addLayout(bottom);
    connect(btnBack, &QPushButton::clicked, this, &TTaskScheduleDialog::Back);
    connect(btnNext, &QPushButton::clicked, this, &TTaskScheduleDialog::Next);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter goes to "Next" alone, wherever the focus stands.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    setWindowTitle(Tr("Scheduled Task Wizard"));
}

TTaskScheduleDialog::~TTaskScheduleDialog() = default;

// Creates the program page and connects its signals last. The handler UpdateOptions reads nearly
// all controls of the page through CollectOptions, so a signal that fired while the page was half
// built would reach pointers not yet set.
void TTaskScheduleDialog::BuildSettingsPage()
{
    auto* grid = new QGridLayout(tsProgram);
    laTasks = new QLabel(tsProgram);
    edTasks = new QLineEdit(tsProgram);
    btnTask = Button(QStringLiteral("btnTask"), QStringLiteral("..."), QString(), tsProgram);
    btnTask->setToolTip(Tr("Add backup task"));
    grid->addWidget(laTasks, 0, 0, 1, 4);
    grid->addWidget(edTasks, 1, 0, 1, 3);
    grid->addWidget(btnTask, 1, 3);
    grid->addWidget(new QLabel(Tr("Ini file:"), tsProgram), 2, 0);
    edIniFile = new QLineEdit(tsProgram);
    grid->addWidget(edIniFile, 2, 1, 1, 3);
    grid->addWidget(new QLabel(Tr("Start in (optional):"), tsProgram), 3, 0);
    edWorkDir = new QLineEdit(tsProgram);
    btWorkDir = Button(QStringLiteral("btWorkDir"), QStringLiteral("..."), QString(), tsProgram);
    btWorkDir->setToolTip(Tr("Select backup directory"));
    grid->addWidget(edWorkDir, 3, 1, 1, 2);
    grid->addWidget(btWorkDir, 3, 3);
    cbHide = new QCheckBox(Tr("No splash screen"), tsProgram);
    cbParallel = new QCheckBox(Tr("Parallel processing of tasks"), tsProgram);
    grid->addWidget(cbHide, 4, 0, 1, 2);
    grid->addWidget(cbParallel, 4, 2, 1, 2);
    grid->addWidget(new QLabel(Tr("Status window:"), tsProgram), 5, 0);
    cbxPrompt = new QComboBox(tsProgram);
    // The positions are stored as numbers in TTaskOptions::Prompt, and UpdateOptions relies on
    // them: 1 and 3 are the entries with a waiting time. New entries can therefore not be inserted
    // in between without changing both. The lists for priority and log are stored by position in
    // the same way.
    cbxPrompt->addItems({Tr("Wait for prompt"), Tr("Close automatically"), Tr("Not visible"), Tr("Wait only on errors"),
                         Tr("Not visible except on errors")});
    grid->addWidget(cbxPrompt, 5, 1);
    auto* wait = new QHBoxLayout;
    wait->addWidget(new QLabel(Tr("Close after:"), tsProgram));
    reWait = new QSpinBox(tsProgram);
    reWait->setRange(1, 99);
    wait->addWidget(reWait);
    wait->addWidget(new QLabel(Tr("seconds"), tsProgram));
    wait->addStretch(1);
    grid->addLayout(wait, 5, 2, 1, 2);
    grid->addWidget(new QLabel(Tr("Priority:"), tsProgram), 6, 0);
    cbxPriority = new QComboBox(tsProgram);
    cbxPriority->addItems({Tr("Normal"), Tr("Low"), Tr("High")});
    grid->addWidget(cbxPriority, 6, 1);
    grid->addWidget(new QLabel(Tr("Log:"), tsProgram), 7, 0);
    cbLog = new QComboBox(tsProgram);
    cbLog->addItems({Tr("As in task"), Tr("Short"), Tr("Long"), Tr("Verbose")});
    grid->addWidget(cbLog, 7, 1);
    rgEnd = new QGroupBox(Tr("After the run:"), tsProgram);
    FEndGroup = new QButtonGroup(rgEnd);
    auto* ends = new QGridLayout(rgEnd);
    const QStringList endTexts = {Tr("None"),    Tr("Sleep"),    Tr("Hibernate"),
                                  Tr("Log out"), Tr("Shutdown"), Tr("Restart")};
    // The button id is the value kept in TTaskOptions::End, with 0 for "None". The grid is filled
    // column by column: id 4, "Shutdown", goes to row 4 % 3 = 1 and column 4 / 3 = 1.
    for (int i = 0; i < endTexts.size(); ++i) {
        auto* rb = new QRadioButton(endTexts[i], rgEnd);
        FEndGroup->addButton(rb, i);
        ends->addWidget(rb, i % 3, i / 3);
    }
    bbErrorAction = Button(QStringLiteral("bbErrorAction"), Tr("Error handling"), QString(), rgEnd);
    ends->addWidget(bbErrorAction, 3, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(rgEnd, 6, 2, 3, 2);
    grid->addWidget(new QLabel(Tr("Command line parameters:"), tsProgram), 9, 0, 1, 4);
    edOptions = new QLineEdit(tsProgram);
    edOptions->setReadOnly(true);
    grid->addWidget(edOptions, 10, 0, 1, 4);
    edUserOptions = new QLineEdit(tsProgram);
    edUserOptions->setToolTip(Tr("User defined parameters"));
    edUserOptions->setPlaceholderText(Tr("User defined parameters"));
    grid->addWidget(edUserOptions, 11, 0, 1, 4);
    grid->setRowStretch(12, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // One handler serves all these controls, since the parameter line is built anew from the whole
    // page each time. It ignores the arguments of the signals, which differ in type.
    const auto update = [this] { UpdateOptions(); };
    connect(cbHide, &QCheckBox::toggled, this, update);
    connect(cbParallel, &QCheckBox::toggled, this, update);
    connect(cbxPrompt, &QComboBox::currentIndexChanged, this, update);
    connect(reWait, &QSpinBox::valueChanged, this, update);
    connect(cbxPriority, &QComboBox::currentIndexChanged, this, update);
    connect(cbLog, &QComboBox::currentIndexChanged, this, update);
    connect(FEndGroup, &QButtonGroup::idToggled, this, update);
    connect(btnTask, &QPushButton::clicked, this, &TTaskScheduleDialog::ChooseTasks);
    connect(btWorkDir, &QPushButton::clicked, this, &TTaskScheduleDialog::ChooseWorkDir);
    connect(bbErrorAction, &QPushButton::clicked, this, &TTaskScheduleDialog::ChooseErrorActions);
}

// Creates the schedule page: the cycle choice on the left, and on the right the start time above a
// stack with one page per kind of cycle. The page numbers in the stack follow from the order of
// the addWidget calls and are used as plain numbers in ShowCyclePage, CurrentPage and Next.
void TTaskScheduleDialog::BuildSchedulePage()
{
    auto* layout = new QVBoxLayout(tsSchedule);
    auto* head = new QHBoxLayout;
    laTrigger = new QLabel(tsSchedule);
    cbEnabled = new QCheckBox(Tr("Schedule enabled"), tsSchedule);
    head->addWidget(laTrigger, 1);
    head->addWidget(cbEnabled);
    layout->addLayout(head);
    auto* body = new QHBoxLayout;
    rgCycle = new QGroupBox(Tr("Perform this task:"), tsSchedule);
    FCycleGroup = new QButtonGroup(rgCycle);
    auto* cycles = new QVBoxLayout(rgCycle);
    const QStringList cycleTexts = {Tr("Daily"),         Tr("Weekly"),    Tr("Monthly"),
                                    Tr("One time only"), Tr("On log in"), Tr("On waking up the computer")};
    // The button id is the TWizardCycle value, so the order of the texts must match the
    // enumeration. A cycle that cannot run on this system is marked in its text here; whether the
    // wake-up button can be clicked is decided later in ShowSchedule, from the loaded trigger.
    for (int i = 0; i < cycleTexts.size(); ++i) {
        auto* rb = new QRadioButton(cycleTexts[i], rgCycle);
        if (!CycleCanRunHere(static_cast<TWizardCycle>(i))) {
            rb->setText(MarkCannotRunHere(cycleTexts[i]));
            rb->setToolTip(Tr("Scheduled tasks of this system cannot start on waking up the computer."));
        }
        FCycleGroup->addButton(rb, i);
        cycles->addWidget(rb);
    }
    cycles->addStretch(1);
    body->addWidget(rgCycle);

    auto* right = new QVBoxLayout;
    auto* start = new QHBoxLayout;
    cbActivate = new QCheckBox(Tr("Activate:"), tsSchedule);
    auto* startLabel = new QLabel(Tr("Start:"), tsSchedule);
    dpStart = new QDateEdit(tsSchedule);
    dpStart->setCalendarPopup(true);
    dpStart->setDisplayFormat(QvGlobals().DateTimePatterns[dtpPickerDate]);
    tpStart = new QTimeEdit(tsSchedule);
    tpStart->setDisplayFormat(QStringLiteral("HH:mm"));
    start->addWidget(startLabel);
    start->addWidget(cbActivate);
    start->addWidget(dpStart);
    start->addWidget(tpStart);
    start->addStretch(1);
    right->addLayout(start);
    laStart = startLabel;
    // The check box matters for the log-on and wake-up cycles, where a start time is optional. For
    // the other cycles ShowCyclePage enables both fields whatever the box says, and so it must run
    // after each change made from code, as ShowSchedule does.
    connect(cbActivate, &QCheckBox::toggled, this, [this](bool On) {
        dpStart->setEnabled(On);
        tpStart->setEnabled(On);
    });

    pcSteps = new QStackedWidget(tsSchedule);
    // Daily.
    auto* daily = new QWidget(pcSteps);
    auto* dl = new QGridLayout(daily);
    rbEveryDay = new QRadioButton(Tr("Every day"), daily);
    rbEveryDays = new QRadioButton(Tr("Every"), daily);
    reDays = new QSpinBox(daily);
    // The range starts at 2 because an interval of one day is the choice "Every day" above.
    reDays->setRange(2, 99);
    dl->addWidget(rbEveryDay, 0, 0, 1, 3);
    dl->addWidget(rbEveryDays, 1, 0);
    dl->addWidget(reDays, 1, 1);
    dl->addWidget(new QLabel(Tr("days"), daily), 1, 2);
    dl->setColumnStretch(3, 1);
    dl->setRowStretch(2, 1);
    connect(rbEveryDays, &QRadioButton::toggled, reDays, &QSpinBox::setEnabled);
    pcSteps->addWidget(daily);
    // Weekly.
    auto* weekly = new QWidget(pcSteps);
    auto* wl = new QGridLayout(weekly);
    wl->addWidget(new QLabel(Tr("Every"), weekly), 0, 0);
    reWeeks = new QSpinBox(weekly);
    reWeeks->setRange(1, 99);
    wl->addWidget(reWeeks, 0, 1);
    wl->addWidget(new QLabel(Tr("weeks"), weekly), 0, 2);
    const QLocale locale;
    // Qt numbers the days from 1 for Monday, so box i stands for day i + 1 and for bit i of the
    // WeekDays mask. Monday is bit 0 and Sunday bit 6. Saturday, i = 5, lands in row 1 + 5 / 3 =
    // 2, column 5 % 3 = 2.
    for (int i = 0; i < 7; ++i) {
        cbWeekDays[i] = new QCheckBox(locale.dayName(i + 1), weekly);
        wl->addWidget(cbWeekDays[i], 1 + i / 3, i % 3);
        // Checking Monday from within the handler calls the handler again, this time with On true,
        // so it ends there. A user who unchecks Monday as the last day sees it checked again at
        // once.
        connect(cbWeekDays[i], &QCheckBox::toggled, this, [this](bool On) {
            // A week without a day runs on Mondays.
            if (!On &&
                std::none_of(std::begin(cbWeekDays), std::end(cbWeekDays), [](auto* c) { return c->isChecked(); }))
                cbWeekDays[0]->setChecked(true);
        });
    }
    wl->setColumnStretch(3, 1);
    wl->setRowStretch(4, 1);
    pcSteps->addWidget(weekly);
    // Monthly.
    auto* monthly = new QWidget(pcSteps);
    auto* ml = new QGridLayout(monthly);
    rbMonthDays = new QRadioButton(Tr("Days:"), monthly);
    ccMonthDays = new TCheckComboBox(monthly);
    // The entries 0 to 30 are the days 1 to 31 and entry 31 is "Last", which together fill the 32
    // bits of MonthDays. The 15th is bit 14, and the first and the last day together give
    // 0x80000001.
    for (int i = 1; i <= 31; ++i)
        ccMonthDays->AddChecked(QString::number(i), false);
    ccMonthDays->AddChecked(Tr("Last"), false);
    ccMonthDays->SetDefaultIndex(0);
    rbMonthOn = new QRadioButton(Tr("On:"), monthly);
    ccMonthStart = new TCheckComboBox(monthly);
    for (const QString& w : {Tr("First"), Tr("Second"), Tr("Third"), Tr("Fourth"), Tr("Last")})
        ccMonthStart->AddChecked(w, false);
    ccMonthStart->SetDefaultIndex(0);
    ccWeekdays = new TCheckComboBox(monthly);
    for (int i = 1; i <= 7; ++i)
        ccWeekdays->AddChecked(locale.dayName(i) + u'|' + locale.dayName(i, QLocale::ShortFormat), false);
    ccWeekdays->SetDefaultIndex(0);
    ml->addWidget(rbMonthDays, 0, 0);
    ml->addWidget(ccMonthDays, 0, 1, 1, 2);
    ml->addWidget(rbMonthOn, 1, 0);
    ml->addWidget(ccMonthStart, 1, 1);
    ml->addWidget(ccWeekdays, 1, 2);
    auto* months = new QGridLayout;
    // Box i is bit i of the Months mask, with January as bit 0. Months 5 thus means January and
    // March.
    for (int i = 0; i < 12; ++i) {
        cbMonths[i] = new QCheckBox(locale.monthName(i + 1, QLocale::ShortFormat), monthly);
        months->addWidget(cbMonths[i], i / 4, i % 4);
        connect(cbMonths[i], &QCheckBox::toggled, this, [this](bool On) {
            // A year without a month runs in January.
            if (!On && std::none_of(std::begin(cbMonths), std::end(cbMonths), [](auto* c) { return c->isChecked(); }))
                cbMonths[0]->setChecked(true);
        });
    }
    ml->addLayout(months, 2, 0, 1, 3);
    ml->setRowStretch(3, 1);
    ml->setColumnStretch(1, 1);
    ml->setColumnStretch(2, 1);
    // A single handler on one of the two radio buttons is enough, because the pair is exclusive:
    // whenever "On" is chosen, "Days" is toggled off. ShowSchedule sets the same states itself, as
    // no signal comes when the choice stays the same.
    connect(rbMonthDays, &QRadioButton::toggled, this, [this](bool On) {
        ccMonthDays->setEnabled(On);
        ccMonthStart->setEnabled(!On);
        ccWeekdays->setEnabled(!On);
    });
    pcSteps->addWidget(monthly);
    // One time.
    auto* once = new QWidget(pcSteps);
    auto* ol = new QGridLayout(once);
    cbRandomDelay = new QCheckBox(Tr("Delay task for up to (random delay):"), once);
    reRandomDelay = new QSpinBox(once);
    cbxRandomUnit = new QComboBox(once);
    cbxRandomUnit->addItems(UnitTexts());
    ol->addWidget(cbRandomDelay, 0, 0, 1, 3);
    ol->addWidget(reRandomDelay, 1, 0);
    ol->addWidget(cbxRandomUnit, 1, 1);
    ol->setColumnStretch(2, 1);
    ol->setRowStretch(2, 1);
    ConnectUnit(reRandomDelay, cbxRandomUnit);
    connect(cbRandomDelay, &QCheckBox::toggled, reRandomDelay, &QSpinBox::setEnabled);
    connect(cbRandomDelay, &QCheckBox::toggled, cbxRandomUnit, &QComboBox::setEnabled);
    pcSteps->addWidget(once);
    // Log-on and waking up.
    gbEvent = new QGroupBox(pcSteps);
    auto* el = new QGridLayout(gbEvent);
    cbEventDelay = new QCheckBox(Tr("Delay task for:"), gbEvent);
    reEventDelay = new QSpinBox(gbEvent);
    cbxEventUnit = new QComboBox(gbEvent);
    cbxEventUnit->addItems(UnitTexts());
    laUser = new QLabel(gbEvent);
    btnUserEvent = Button(QStringLiteral("btnUserEvent"), Tr("User defined event"), QString(), gbEvent);
    btnResetEvent = Button(QStringLiteral("btnResetEvent"), Tr("Reset to default event"), QString(), gbEvent);
    el->addWidget(laUser, 0, 0, 1, 3);
    el->addWidget(cbEventDelay, 1, 0, 1, 3);
    el->addWidget(reEventDelay, 2, 0);
    el->addWidget(cbxEventUnit, 2, 1);
    el->addWidget(btnUserEvent, 3, 0, 1, 2, Qt::AlignLeft);
    el->addWidget(btnResetEvent, 4, 0, 1, 2, Qt::AlignLeft);
    el->setColumnStretch(2, 1);
    el->setRowStretch(5, 1);
    ConnectUnit(reEventDelay, cbxEventUnit);
    connect(cbEventDelay, &QCheckBox::toggled, reEventDelay, &QSpinBox::setEnabled);
    connect(cbEventDelay, &QCheckBox::toggled, cbxEventUnit, &QComboBox::setEnabled);
    connect(btnUserEvent, &QPushButton::clicked, this, &TTaskScheduleDialog::EditEventQuery);
    // The default query is put back at once and without a question. It reaches the task when
    // CollectSchedule copies it, so cancelling the wizard drops the change.
    connect(btnResetEvent, &QPushButton::clicked, this, [this] { wut = DefaultWakeQuery(); });
    pcSteps->addWidget(gbEvent);
    // The user page is added last and so gets index 5, the number by which CurrentPage and Next
    // know it. A further cycle page has to be added with those numbers and the table in
    // ShowCyclePage changed along.
    pcSteps->addWidget(BuildUserPage());
    right->addWidget(pcSteps, 1);
    btnAdvanced = Button(QStringLiteral("btnAdvanced"), Tr("Advanced settings ..."), QString(), tsSchedule);
    connect(btnAdvanced, &QPushButton::clicked, this, &TTaskScheduleDialog::ChooseAdvanced);
    right->addWidget(btnAdvanced, 0, Qt::AlignLeft);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    // The signal for clicks is used, so filling the group from code does not switch pages;
    // ShowSchedule calls ShowCyclePage itself when all values are in place. A click made while the
    // user page is open leads back to the page of the cycle.
    connect(FCycleGroup, &QButtonGroup::idClicked, this, [this] { ShowCyclePage(); });
}

// Creates the last page, with description and account. The caller adds it to the stack. Since the
// password choice and the privilege box are disabled, their states come from the loaded task: a
// task set to another account shows the password field, and the user can change it to the
// logged-in user but not back.
QWidget* TTaskScheduleDialog::BuildUserPage()
{
    auto* page = new QWidget(pcSteps);
    auto* l = new QGridLayout(page);
    l->addWidget(new QLabel(Tr("Description:"), page), 0, 0);
    leDesc = new QLineEdit(page);
    l->addWidget(leDesc, 0, 1);
    auto* group = new QGroupBox(Tr("Start this task:"), page);
    auto* gl = new QVBoxLayout(group);
    rbLoggedOn = new QRadioButton(Tr("As the logged-in user"), group);
    // Another account needs its password checked and a process started under it, which this system's
    // scheduled tasks cannot do: the choice is shown but cannot be made.
    rbPassword = new QRadioButton(MarkCannotRunHere(Tr("As any user with password")), group);
    rbPassword->setEnabled(false);
    gl->addWidget(rbLoggedOn);
    gl->addWidget(rbPassword);
    l->addWidget(group, 1, 0, 1, 2);
    l->addWidget(new QLabel(Tr("User name:"), page), 2, 0);
    edUser = new QLineEdit(page);
    l->addWidget(edUser, 2, 1);
    laPwd = new QLabel(Tr("Password:"), page);
    l->addWidget(laPwd, 3, 0);
    edPwd = new QLineEdit(page);
    edPwd->setEchoMode(QLineEdit::Password);
    l->addWidget(edPwd, 3, 1);
    cbRunLevel = new QCheckBox(MarkCannotRunHere(Tr("Run with highest privileges")), page);
    cbRunLevel->setEnabled(false);
    l->addWidget(cbRunLevel, 4, 0, 1, 2);
    l->setRowStretch(5, 1);
    l->setColumnStretch(1, 1);
    // The two radio buttons exclude each other, so the toggle of this one covers both directions.
    connect(rbLoggedOn, &QRadioButton::toggled, this, [this] { UpdateUserControls(); });
    return page;
}

// A group with nothing checked gives id -1, which is read as 0, the daily cycle. The result is
// therefore a valid index for the page table in ShowCyclePage.
TWizardCycle TTaskScheduleDialog::Cycle() const
{
    return static_cast<TWizardCycle>(std::max(FCycleGroup->checkedId(), 0));
}

// Chooses the program by the current action. Actions the main program carries out use
// MainProgramFile, then the path found by GetMainProgramPath, and at last a file "Quorvane" in the
// program folder, which is returned without a test that it exists. Other actions use ProgramFile
// or the running program.
QString TTaskScheduleDialog::ExecProgram() const
{
    if (!RunsMainProgram(QvAction))
        return ProgramFile.isEmpty() ? ProgramExePath() : ProgramFile;
    if (!MainProgramFile.isEmpty())
        return MainProgramFile;
    const QString main = GetMainProgramPath();
    return main.isEmpty() ? ProgramDir() + QStringLiteral("Quorvane") : main;
}

// Fills the program page. The setters fire UpdateOptions on the way with a half-filled page, which
// does no harm because the call at the end builds the line again. That last call is needed: ActErr
// and the text fields send no update, and a setter that changes nothing sends no signal.
void TTaskScheduleDialog::ShowOptions(const TTaskOptions& Options)
{
    edTasks->setText(Options.Tasks);
    edIniFile->setText(Options.IniFile);
    cbHide->setChecked(Options.Hide);
    cbParallel->setChecked(Options.Parallel);
    cbxPrompt->setCurrentIndex(Options.Prompt);
    reWait->setValue(Options.Wait);
    cbxPriority->setCurrentIndex(Options.Priority);
    cbLog->setCurrentIndex(Options.LogMode);
    // The group returns null for an id it does not have, so the value is first brought into 0 to
    // 5. A value of 9 selects "Restart" and -1 selects "None".
    FEndGroup->button(std::clamp(Options.End, 0, 5))->setChecked(true);
    ActErr = Options.ErrActions;
    edUserOptions->setText(Options.UserOptions.trimmed());
    UpdateOptions();
}

// The counterpart of ShowOptions, used for the preview line in UpdateOptions and for the final
// arguments in Finish. ActErr comes from the member, because no control on the page shows it.
TTaskOptions TTaskScheduleDialog::CollectOptions() const
{
    TTaskOptions o;
    o.Action = QvAction;
    o.Tasks = edTasks->text().trimmed();
    o.IniFile = edIniFile->text().trimmed();
    o.Hide = cbHide->isChecked();
    o.Parallel = cbParallel->isChecked();
    o.Prompt = cbxPrompt->currentIndex();
    o.Wait = reWait->value();
    o.Priority = cbxPriority->currentIndex();
    o.LogMode = cbLog->currentIndex();
    o.End = std::max(FEndGroup->checkedId(), 0);
    o.ErrActions = ActErr;
    o.UserOptions = edUserOptions->text().trimmed();
    return o;
}

// Derives everything on the program page that depends on other fields: the waiting time counts for
// entries 1 and 3 of the status window list, and error handling needs an action after the run to
// switch off. Since "None" is id 0 and an empty group gives -1, the test for more than 0 covers
// both.
void TTaskScheduleDialog::UpdateOptions()
{
    const int prompt = cbxPrompt->currentIndex();
    reWait->setEnabled(prompt == 1 || prompt == 3);
    edOptions->setText(BuildTaskOptions(CollectOptions(), false).trimmed());
    const int end = FEndGroup->checkedId();
    bbErrorAction->setEnabled(end > 0 && EditErrorActions != nullptr);
    bbErrorAction->setToolTip(end > 0 ? SafeFormat(Tr("Disable %s on errors"), FEndGroup->button(end)->text())
                                      : QString());
}

// Fills the schedule and user pages from Values. The enabled states are set directly beside the
// check boxes, because a toggle signal comes only on a change: a box that already has the right
// state would leave its fields as an earlier task had them.
void TTaskScheduleDialog::ShowSchedule(const TWizardSchedule& Values)
{
    FCycleGroup->button(Values.Cycle)->setChecked(true);
    cbEnabled->setChecked(Values.Enabled);
    dpStart->setDate(Values.Start.date());
    tpStart->setTime(Values.Start.time());
    cbActivate->setChecked(Values.Activate);
    // Both buttons of a pair are set because Qt does not let the checked button of an exclusive
    // group be unchecked. With EveryDay false the first call may have no effect, and checking the
    // second button is what clears the first.
    rbEveryDay->setChecked(Values.EveryDay);
    rbEveryDays->setChecked(!Values.EveryDay);
    reDays->setValue(Values.Days);
    reDays->setEnabled(!Values.EveryDay);
    reWeeks->setValue(Values.Weeks);
    // Checked first, then unchecked, so that the "no day" rule never steps in on the way.
    for (int i = 0; i < 7; ++i)
        if (Values.WeekDays & (1 << i))
            cbWeekDays[i]->setChecked(true);
    // With the two loops swapped, going from Monday alone to mask 4, Wednesday, would fail:
    // unchecking Monday leaves no day, the handler checks Monday again, and adding Wednesday gives
    // 5 instead of 4. The months below need the same order.
    for (int i = 0; i < 7; ++i)
        if (!(Values.WeekDays & (1 << i)))
            cbWeekDays[i]->setChecked(false);
    rbMonthDays->setChecked(Values.ByDays);
    rbMonthOn->setChecked(!Values.ByDays);
    ccMonthDays->setEnabled(Values.ByDays);
    ccMonthStart->setEnabled(!Values.ByDays);
    ccWeekdays->setEnabled(!Values.ByDays);
    ccMonthDays->SetSelected(Values.MonthDays);
    ccMonthStart->SetSelected(static_cast<uint32_t>(Values.MonthWeeks));
    ccWeekdays->SetSelected(static_cast<uint32_t>(Values.MonthWeekDays));
    for (int i = 0; i < 12; ++i)
        if (Values.Months & (1 << i))
            cbMonths[i]->setChecked(true);
    for (int i = 0; i < 12; ++i)
        if (!(Values.Months & (1 << i)))
            cbMonths[i]->setChecked(false);
    cbRandomDelay->setChecked(Values.UseRandomDelay);
    ShowDelay(Values.RandomDelay, reRandomDelay, cbxRandomUnit);
    reRandomDelay->setEnabled(Values.UseRandomDelay);
    cbxRandomUnit->setEnabled(Values.UseRandomDelay);
    cbEventDelay->setChecked(Values.UseEventDelay);
    ShowDelay(Values.EventDelay, reEventDelay, cbxEventUnit);
    reEventDelay->setEnabled(Values.UseEventDelay);
    cbxEventUnit->setEnabled(Values.UseEventDelay);
    wut = Values.Query;
    FAdvanced = Values.Advanced;
    leDesc->setText(Values.Description);
    rbLoggedOn->setChecked(Values.LoggedOnUser);
    rbPassword->setChecked(!Values.LoggedOnUser);
    // The order counts here. Toggling the radio button may already have put the account name into
    // this field, so the loaded name is written after it. UpdateUserControls then replaces it
    // again if the task runs as the logged-in user, and FLogonUser falls back to the text that
    // results.
    edUser->setText(Values.User);
    cbRunLevel->setChecked(Values.HighestRunLevel);
    edPwd->clear();
    UpdateUserControls();
    FLogonUser = Values.LogonUser.isEmpty() ? edUser->text() : Values.LogonUser;
    laUser->setText(FLogonUser);
    // The cycle of a loaded trigger stays selectable even where it cannot run, so that it can be changed.
    FCycleGroup->button(wcWakeUp)->setEnabled(Values.Cycle == wcWakeUp);
    ShowCyclePage();
}

// Reads back what ShowSchedule fills in, including the values without a control of their own: the
// event query, the log-on user and the advanced settings. The password is left out; Finish takes
// it straight from its field for the registration.
TWizardSchedule TTaskScheduleDialog::CollectSchedule() const
{
    TWizardSchedule v;
    v.Cycle = Cycle();
    v.Enabled = cbEnabled->isChecked();
    v.Start = QDateTime(dpStart->date(), tpStart->time());
    v.Activate = cbActivate->isChecked();
    v.EveryDay = rbEveryDay->isChecked();
    v.Days = reDays->value();
    v.Weeks = reWeeks->value();
    v.WeekDays = 0;
    for (int i = 0; i < 7; ++i)
        if (cbWeekDays[i]->isChecked())
            v.WeekDays |= 1 << i;
    v.ByDays = rbMonthDays->isChecked();
    // The selection arrives as a bit set, and the masks keep the bits that have entries: 32 for
    // the month days, 5 for the weeks (31) and 7 for the weekdays (127). First and last week give
    // 1 + 16 = 17.
    v.MonthDays = ccMonthDays->SelectedIndexes().to_ulong() & 0xFFFFFFFFu;
    v.MonthWeeks = static_cast<int>(ccMonthStart->SelectedIndexes().to_ulong() & 31);
    v.MonthWeekDays = static_cast<int>(ccWeekdays->SelectedIndexes().to_ulong() & 127);
    v.Months = 0;
    for (int i = 0; i < 12; ++i)
        if (cbMonths[i]->isChecked())
            v.Months |= 1 << i;
    v.UseRandomDelay = cbRandomDelay->isChecked();
    v.RandomDelay = CollectDelay(reRandomDelay, cbxRandomUnit);
    v.UseEventDelay = cbEventDelay->isChecked();
    v.EventDelay = CollectDelay(reEventDelay, cbxEventUnit);
    v.Query = wut;
    v.LogonUser = FLogonUser;
    v.Advanced = FAdvanced;
    v.Description = leDesc->text();
    v.LoggedOnUser = rbLoggedOn->isChecked();
    v.User = edUser->text();
    v.HighestRunLevel = cbRunLevel->isChecked();
    return v;
}

// For the logged-in user the name is fixed to the current account and the password fields are
// hidden. On changing to another account the name stays in the field as a starting point and
// becomes editable.
void TTaskScheduleDialog::UpdateUserControls()
{
    const bool loggedOn = rbLoggedOn->isChecked();
    if (loggedOn)
        edUser->setText(GetAccountName());
    edUser->setEnabled(!loggedOn);
    edPwd->setVisible(!loggedOn);
    laPwd->setVisible(!loggedOn);
}

// Shows the stack page of the chosen cycle and sets each control that differs between cycles. It
// also undoes what Next changes for the user page, the hidden start row, the hidden button for
// advanced settings and the text "Done", so it is the one way back from there.
void TTaskScheduleDialog::ShowCyclePage()
{
    const TWizardCycle cycle = Cycle();
    // The index is the cycle and the value its stack page. The cycles 4 and 5, log-on and wake-up,
    // share page 4.
    static const int pages[] = {0, 1, 2, 3, 4, 4};
    pcSteps->setCurrentIndex(pages[cycle]);
    const bool event = cycle == wcLogon || cycle == wcWakeUp;
    gbEvent->setTitle(cycle == wcLogon ? Tr("On log in of:") : Tr("On waking up the computer:"));
    btnUserEvent->setVisible(cycle == wcWakeUp);
    btnResetEvent->setVisible(cycle == wcWakeUp);
    laUser->setVisible(cycle == wcLogon);
    cbActivate->setVisible(event);
    laStart->setVisible(!event);
    dpStart->setVisible(true);
    tpStart->setVisible(true);
    // For a cycle by the clock the start is needed and so can be edited at all times. For an event
    // it follows the check box.
    dpStart->setEnabled(!event || cbActivate->isChecked());
    tpStart->setEnabled(!event || cbActivate->isChecked());
    rgCycle->setEnabled(true);
    btnAdvanced->setVisible(true);
    btnAdvanced->setEnabled(EditAdvancedSettings != nullptr);
    btnNext->setText(Tr("Next"));
}

// Derives the wizard's page from the two stacks and keeps no counter: 0 is the program page, 1 a
// cycle page and 2 the user page. The outer stack is asked first, because the inner one keeps its
// index while it is hidden.
int TTaskScheduleDialog::CurrentPage() const
{
    if (pcMain->currentWidget() == tsProgram)
        return 0;
    return pcSteps->currentIndex() == 5 ? 2 : 1;
}

// Keeps the user on the program page until the task field holds something usable. For paSchedule
// and paQvMail any text that is not blank will do. For the other actions each entry is resolved
// against FPath and must be an existing file; the first one missing is reported and ends the
// check.
bool TTaskScheduleDialog::CheckTasks()
{
    const QString tasks = edTasks->text().trimmed();
    if (tasks.isEmpty()) {
        ErrorDialog(Tr("No tasks specified!"));
        return false;
    }
    if (QvAction == TQvAction::paSchedule || QvAction == TQvAction::paQvMail)
        return true;
    for (const QString& entry : TaskFileEntries(tasks)) {
        const QString file = MakeFileName(FPath, entry, QvActionExtension(QvAction).mid(1));
        if (!QFileInfo(file).isFile()) {
            ErrorDialog(Tr("File not found:") + LB + file);
            return false;
        }
    }
    return true;
}

// The task as it would be registered must be one this system can run; otherwise the user sees why and
// stays in the wizard with everything entered.
bool TTaskScheduleDialog::CheckTask()
{
    // The check runs on a second copy, so that a refused task leaves the wizard's own copy
    // untouched and the user can go on editing. Storing the schedule in FNewTask at each attempt
    // would let the changes pile up.
    TWinTask probe(CopyTaskData(FNewTask->Data()));
    probe.Refresh();
    // StoreWizardSchedule takes the index by reference and may change it. A local variable keeps
    // FTrigger valid for the real store in Finish.
    int trigger = FTrigger;
    StoreWizardSchedule(CollectSchedule(), probe, trigger);
    // A task without a program to start gets one in the copy, as Finish would add it, so that the
    // check sees the same kind of task that is registered later.
    if (probe.IndexOfNextExecAction(0) < 0)
        probe.NewAction(TWinTaskActionType::taExec)->SetPath(ExecProgram());
    QString message;
    const qint32 code = CheckTaskCanRun(probe.Data(), edUser->text(), message);
    if (code == 0)
        return true;
    ErrorDialog(Tr("Could not create or modify scheduled task!") + LB + SystemErrorMsg(code) + QStringLiteral(" - ") +
                message);
    return false;
}

// Moves on by one page, or accepts the dialog from the last one. The program page is left only
// after CheckTasks, and the dialog is accepted only after CheckTask, so Finish starts from a
// schedule that has passed.
void TTaskScheduleDialog::Next()
{
    if (CurrentPage() == 0) {
        if (!CheckTasks())
            return;
        btnBack->setEnabled(true);
        pcMain->setCurrentWidget(tsSchedule);
        ShowCyclePage();
    } else if (CurrentPage() == 2) {
        // The name must be taken over before CheckTask, since CollectSchedule reads the log-on
        // user from FLogonUser and not from the field. For other cycles the value loaded with the
        // task is kept.
        FLogonUser = Cycle() == wcLogon ? edUser->text() : FLogonUser;
        laUser->setText(FLogonUser);
        if (CheckTask())
            accept();
    } else {
        pcSteps->setCurrentIndex(5);
        // The start row lies outside the stack and would stay visible above the user page.
        // ShowCyclePage shows it again on the way back.
        for (QWidget* w : std::initializer_list<QWidget*>{laStart, cbActivate, dpStart, tpStart})
            w->setVisible(false);
        btnBack->setEnabled(true);
        btnAdvanced->setVisible(false);
        btnNext->setText(Tr("Done"));
        if (edPwd->isVisible())
            edPwd->setFocus();
    }
}

// From the user page it returns to the cycle page, and from there to the program page if there is
// one. The button is disabled on whichever page is the first: the program page, or the cycle page
// when ShowProgPage is false.
void TTaskScheduleDialog::Back()
{
    if (ShowProgPage && CurrentPage() == 1) {
        btnBack->setEnabled(false);
        pcMain->setCurrentWidget(tsProgram);
    } else {
        btnBack->setEnabled(ShowProgPage);
        ShowCyclePage();
    }
    btnNext->setText(Tr("Next"));
}

// Adds the chosen files to those already entered. The current text is kept as one piece, so its
// quoting and order survive, and the new entries are joined to it with commas. A cancelled file
// dialog returns an empty list and leaves the trimmed text.
void TTaskScheduleDialog::ChooseTasks()
{
    const QStringList entries = TaskFileEntries(edTasks->text());
    const QString first = entries.isEmpty() ? QString() : entries.first();
    // The dialog opens in the folder of the first entry if that has a full path, else in FPath,
    // against which CheckTasks resolves the entries as well.
    const QString dir = IsAbsolutePath(first) ? QFileInfo(first).absolutePath() : FPath;
    const QString kind = QvAction == TQvAction::paRestore   ? Tr("Restore tasks")
                         : QvAction == TQvAction::paCleanup ? Tr("Cleanup tasks")
                         : QvAction == TQvAction::paVerify  ? Tr("Verify tasks")
                                                            : Tr("Backup tasks");
    const QStringList files =
        QFileDialog::getOpenFileNames(this, Tr("Select tasks to be executed"), dir,
                                      kind + QStringLiteral(" (*") + QvActionExtension(QvAction) + u')');
    QStringList list = edTasks->text().trimmed().isEmpty() ? QStringList() : QStringList{edTasks->text().trimmed()};
    for (const QString& f : files)
        list << TaskFieldEntry(FPath, f);
    edTasks->setText(list.join(u','));
}

void TTaskScheduleDialog::ChooseWorkDir()
{
    QString dir = edWorkDir->text().trimmed();
    if (SelectDirectory(Tr("Select backup directory"), false, false, ProgramDir(), dir)) {
        edWorkDir->setText(dir);
        edWorkDir->setToolTip(dir);
    }
}

// Edits a copy of the mask and takes it over on OK. The caption is the text of the chosen action,
// as the mask says on which errors that action is left out. UpdateOptions must follow, because
// ActErr has no signal of its own.
void TTaskScheduleDialog::ChooseErrorActions()
{
    const int end = FEndGroup->checkedId();
    if (end <= 0 || !EditErrorActions)
        return;
    qint64 mask = ActErr;
    if (EditErrorActions(FEndGroup->button(end)->text(), mask)) {
        ActErr = mask;
        UpdateOptions();
    }
}

// The dialog changes FAdvanced directly. The values reach the task with the next CollectSchedule.
void TTaskScheduleDialog::ChooseAdvanced()
{
    if (EditAdvancedSettings)
        EditAdvancedSettings(FAdvanced);
}

void TTaskScheduleDialog::EditEventQuery()
{
    QString text = wut;
    // The query is kept on one line and is broken between adjoining tags for editing: <a><b> is
    // shown on two lines. After OK all line breaks are taken out again, also those the user typed,
    // and no space is left in their place.
    text.replace(QStringLiteral("><"), QStringLiteral(">\n<"));
    if (EditMemoText(btnAdvanced->mapToGlobal(QPoint(0, btnAdvanced->height())), gbEvent->title(),
                     Tr("Query string to select the event:"), text))
        wut = text.remove(u'\r').remove(u'\n');
}

// Finds a task by its free data text, made of the action word, a hyphen and UserId, regardless of
// case. The result is the task number counted from 1, so 0 can mean that none was found or that
// there is no folder. With several matches the first in the folder wins.
int TTaskScheduleDialog::GetUserTask(TQvAction AQvAction, const QString& UserId)
{
    TWinTaskFolder* folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder)
        return 0;
    const QString userData = QvActionWord(AQvAction) + u'-' + UserId;
    for (int i = 0; i < folder->TaskCount(); ++i)
        if (folder->GetTask(i)->Definition().UserData().compare(userData, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// AIndex counts from 1, as GetUserTask returns it, so its 0 for "not found" can be passed on and
// gives an empty text. The numbers hold until the folder changes.
QString TTaskScheduleDialog::GetStatus(int AIndex)
{
    TWinTaskFolder* folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    TWinRegisteredTask* task = folder && AIndex > 0 ? folder->GetTask(AIndex - 1) : nullptr;
    if (!task)
        return QString();
    return Tr("Status") + QStringLiteral(": ") + task->StatusAsString() + LB + Tr("Last run time") +
           QStringLiteral(": ") + task->LastRunTimeAsString() + LB + Tr("Next run time") + QStringLiteral(": ") +
           task->NextRunTimeAsString();
}

// Takes a task number from 1 and does nothing for 0 or less. Run reports success with 0; otherwise
// the task's own message is shown.
void TTaskScheduleDialog::RunTask(int AIndex)
{
    TWinTaskFolder* folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (TWinRegisteredTask* task = folder && AIndex > 0 ? folder->GetTask(AIndex - 1) : nullptr) {
        if (task->Run() != 0)
            ErrorDialog(task->ErrorMessage());
    }
}

// The number is turned into the task's name, by which the folder deletes. Deleting can move the
// tasks behind it, so numbers fetched earlier should be fetched again.
void TTaskScheduleDialog::DeleteTask(int AIndex)
{
    TWinTaskFolder* folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    TWinRegisteredTask* task = folder && AIndex > 0 ? folder->GetTask(AIndex - 1) : nullptr;
    if (task && !folder->DeleteTask(task->TaskName()))
        ErrorDialog(folder->ErrorMessage());
}

// The indexes put into AList count from 0, unlike the task numbers that RunTask, DeleteTask and
// DeleteTrigger expect: an entry with index 2 is task number 3 there. The list is cleared first,
// so it is empty when there is no folder.
int TTaskScheduleDialog::GetActiveTasks(const QString& AFilter, std::vector<TActiveTask>& AList)
{
    AList.clear();
    TWinTaskFolder* folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    if (!folder)
        return WizardCancelled;
    for (int i = 0; i < folder->TaskCount(); ++i) {
        TWinRegisteredTask* task = folder->GetTask(i);
        if (task->IndexOfApp(AFilter) >= 0)
            AList.push_back({task->TaskName(), i});
    }
    return 0;
}

// Removes one schedule of a task and registers the task again under its name. AIndex counts from 1
// but ATrgIndex from 0, hence the + 1 in the message. The user gets a message for each failure
// except a missing task.
int TTaskScheduleDialog::DeleteTrigger(int AIndex, int ATrgIndex)
{
    TWinTaskFolder* folder = TaskSchedule ? TaskSchedule->TaskFolder() : nullptr;
    TWinRegisteredTask* registered = folder && AIndex > 0 ? folder->GetTask(AIndex - 1) : nullptr;
    if (!registered)
        return WizardCancelled;
    // A copy, so that a failed registration leaves the folder's task as it is.
    TWinTask task(CopyTaskData(registered->Definition().Data()));
    task.Refresh();
    const QString name = registered->TaskName();
    if (!task.DeleteTrigger(ATrgIndex)) {
        ErrorDialog(SafeFormat(Tr("Error deleting schedule %u"), ATrgIndex + 1));
        return WizardCancelled;
    }
    // RegisterTask returns the folder index or a negative number. The task keeps its account and
    // no password is given, which is why a log-on error has a result of its own: the caller can
    // tell it from other failures.
    if (folder->RegisterTask(name, task, task.UserId(), QString()) >= 0)
        return WizardRegistered;
    const qint32 code = static_cast<qint32>(folder->ErrorCode());
    const bool logon = IsLogonError(folder->ErrorCode());
    if (logon)
        ErrorDialog(SystemErrorMsg(code) + LB + Tr("Could not create or modify scheduled task!") + LB +
                    folder->ErrorMessage());
    else
        ErrorDialog(SystemErrorMsg(code) + QStringLiteral(" - \"") + folder->ErrorMessage() + u'"');
    // The error code and message are used up before this call, since reading the folder again may
    // replace them.
    folder->Refresh();
    return logon ? WizardLogonError : WizardCancelled;
}

// A result other than 0 from Setup ends the call before the dialog is shown. Finish is called
// after a cancel too, because it releases the working copy.
int TTaskScheduleDialog::Execute(const TWizardRequest& Request)
{
    if (const int result = Setup(Request))
        return result;
    return Finish(exec() == QDialog::Accepted);
}

// Prepares the dialog for one request and returns 0 when it can be shown. The order matters: the
// members of the last call are cleared, the folder is read again, a task is picked if asked for,
// and only then is it opened or created. The dialog object can be used for several calls in a row.
int TTaskScheduleDialog::Setup(const TWizardRequest& Request)
{
    FTaskIndex = 0;
    if (!IsAvailable()) {
        ErrorDialog(Tr("Scheduled tasks are not available on this computer!"));
        return WizardCancelled;
    }
    FPath = Request.Path.isEmpty() ? QString() : AddPathDelimiter(Request.Path);
    QvAction = Request.Action;
    FTask = Request.Task;
    ActErr = 0;
    ShowProgPage = RunsMainProgram(Request.Action);
    // Nothing of an earlier call is carried into this one.
    FPrepared.clear();
    FOldName.clear();
    FNewTask.reset();
    // This is a first answer. PickTask sets it to true when the user wants a new task instead, and
    // SetupNew sets it to false when the name belongs to an existing task.
    FNew = Request.Mode == TWizardMode::NewTask || Request.Mode == TWizardMode::NewFromFile;
    setWindowTitle(Tr("Scheduled Task Wizard") + QStringLiteral(" (") + QvActionText(Request.Action) + u')');
    laTasks->setText(QvActionTaskLabel(Request.Action));
    bbErrorAction->setVisible(Request.Action == TQvAction::paBackup);
    // Files can be chosen only where the task field holds file names. Without a program page, or
    // for paSchedule, the button is hidden and the field cannot be edited.
    const bool noTaskButton = !ShowProgPage || Request.Action == TQvAction::paSchedule;
    btnTask->setVisible(!noTaskButton);
    edTasks->setReadOnly(noTaskButton);
    // The folder is read again so that the numbers the caller has refer to the tasks as they are now.
    TaskSchedule->Refresh();
    if (!TaskSchedule->TaskFolder())
        return WizardCancelled;
    int taskNr = Request.TaskNr;
    int triggerIndex = Request.TriggerIndex;
    if (Request.Mode == TWizardMode::PickTask) {
        if (const int result = PickTask(taskNr, triggerIndex))
            return result;
        // The pick list reads the folder again, which replaces the folder object.
        if (!TaskSchedule->TaskFolder())
            return WizardCancelled;
    }
    // A value of -1 means that no trigger is being edited and the schedule is added as a new one;
    // ShowTask then shows "New schedule".
    int trigger = -1;
    bool retry = Request.Retry;
    if (!FNew) {
        if (const int result = SetupExisting(taskNr, triggerIndex, trigger))
            return result;
    } else if (const int result = SetupNew(Request, trigger, retry)) {
        return result;
    }
    FTrigger = trigger;
    edJobName->setText(FTaskName);
    laNoManager->setText(NoRunNoticeText());
    laNoManager->setVisible(!TaskSchedule->IsRunning());
    // On a retry the controls keep what the user entered in the failed attempt, so ShowTask is
    // left out. FPrepared was cleared above and has to be fetched from the task here, or Finish
    // would register a task of this kind with empty arguments.
    if (!retry) {
        if (const int result = ShowTask(trigger))
            return result;
    } else if (!ShowProgPage) {
        const int action = FNewTask->IndexOfNextExecAction(0);
        FPrepared = action >= 0 ? FNewTask->GetAction(action)->GetArguments() : QString();
    }
    // Members count from 0 here, with -1 for a task that is not in the folder yet. Finish replaces
    // both values after a registration.
    FTaskIndex = FNew ? -1 : TaskSchedule->TaskFolder()->IndexOfTask(FTaskName);
    FTriggerIndex = triggerIndex;
    btnBack->setEnabled(false);
    btnNext->setText(Tr("Next"));
    pcMain->setCurrentWidget(ShowProgPage ? tsProgram : tsSchedule);
    // Needed on a second use of the dialog as well: the inner stack may still stand on the user
    // page, and CurrentPage would then report 2 at the start.
    ShowCyclePage();
    return 0;
}

// Lets the user choose the task and translates the answer: 0 with TaskNr and TriggerIndex filled,
// 0 with FNew set when a new task is wanted, or the code that ends Setup. Without a SelectTask
// function there is nothing to edit.
int TTaskScheduleDialog::PickTask(int& TaskNr, int& TriggerIndex)
{
    int nr = 0;
    int trg = 0;
    const int picked = SelectTask ? SelectTask(QvActionText(QvAction), nr, trg) : WizardNothingToEdit;
    if (picked == WizardNoStarterTask) {
        const QString program = WizardProgramName(QvAction);
        // A starter task is not offered for creation at this point; the user is told that there is
        // none. For other actions a yes sets FNew, and Setup goes on with SetupNew.
        if (QvAction == TQvAction::paStarter) {
            ErrorDialog(SafeFormat(Tr("No scheduled tasks using %s found!"), program));
            return WizardNoStarterTask;
        }
        if (!ConfirmDialog(SafeFormat(Tr("No scheduled tasks using %s found!\r\nCreate new task?"), program)))
            return WizardCancelled;
        FNew = true;
        return 0;
    }
    if (picked == WizardNothingToEdit)
        return WizardNothingToEdit;
    if (picked != WizardRegistered) {
        FTaskIndex = nr;
        FTriggerIndex = 0;
        return WizardCancelled;
    }
    TaskNr = nr;
    TriggerIndex = trg;
    return 0;
}

// Index counts from 0 and must be valid, which SetupExisting checks by range and SetupNew by
// looking up the name. The return value is the trigger to edit, as WizardTriggerIndex settles it
// for this task.
int TTaskScheduleDialog::OpenTask(int Index, int TriggerIndex)
{
    TWinRegisteredTask* t = TaskSchedule->TaskFolder()->GetTask(Index);
    FTaskName = t->TaskName();
    // The wizard works on a copy, so that a cancelled call leaves the folder's task as it is.
    FNewTask = std::make_unique<TWinTask>(CopyTaskData(t->Definition().Data()));
    FNewTask->Refresh();
    return WizardTriggerIndex(*FNewTask, TriggerIndex);
}

// TaskNr counts from 1 and is tested against the folder just read, so a number that no longer fits
// ends with WizardNothingToEdit. Starter tasks then pass through EditStarterArguments, if one is
// set, before the schedule is shown.
int TTaskScheduleDialog::SetupExisting(int TaskNr, int TriggerIndex, int& Trigger)
{
    if (TaskNr < 1 || TaskNr > TaskSchedule->TaskFolder()->TaskCount())
        return WizardNothingToEdit;
    Trigger = OpenTask(TaskNr - 1, TriggerIndex);
    if (QvAction != TQvAction::paStarter || !EditStarterArguments)
        return 0;
    const int action = FNewTask->IndexOfNextExecAction(0);
    if (action < 0)
        return 0;
    QString name = FTaskName;
    QString args = FNewTask->GetAction(action)->GetArguments();
    if (!EditStarterArguments(name, args)) {
        FTaskIndex = TaskNr - 1;
        FTriggerIndex = 0;
        FNewTask.reset();
        return WizardCancelled;
    }
    FNewTask->GetAction(action)->SetArguments(args);
    // A new name is only noted here. Finish registers the task under it first and deletes the one
    // in FOldName afterwards, so a failed registration leaves the old task in place.
    if (name != FTaskName) {
        FOldName = FTaskName;
        FTaskName = name;
    }
    return 0;
}

// Settles the name, then opens an existing task or builds a new one. Trigger keeps the caller's -1
// for a task built from a command, so its schedule counts as new; a definition file or an existing
// task brings its own.
int TTaskScheduleDialog::SetupNew(const TWizardRequest& Request, int& Trigger, bool& Retry)
{
    TWinTaskFolder* folder = TaskSchedule->TaskFolder();
    const TNewTaskCommand command = NewTaskCommand(QvAction, FPath, Request.Task, Request.Options);
    QString name = command.Name;
    int found = folder->IndexOfTask(name);
    // The name is asked for only if the suggested one is free and the action wants a name. In the
    // loop a "no" to editing an existing task asks for another name, while for a fixed name in the
    // branch below it has to cancel, as there is no other name to try.
    if (found < 0 && AsksTaskName(QvAction)) {
        for (;;) {
            if (!AskName(QvActionText(QvAction), Tr("Name of new scheduled task:"), name))
                return WizardCancelled;
            name = name.trimmed();
            if (!IsValidTaskName(name)) {
                ErrorDialog(Tr("Scheduled tasks") + LB +
                            SafeFormat(Tr("\"%s\" contains invalid characters (%s)!"), name,
                                       QStringLiteral("* ? < > : \" / \\ |")));
                continue;
            }
            // A typed name may be that of another task, which must not be replaced unasked.
            found = folder->IndexOfTask(name);
            if (found < 0 || ConfirmDialog(SafeFormat(Tr("Task \"%s\" already exists - edit?"), name)))
                break;
        }
    } else if (found >= 0 && !ConfirmDialog(SafeFormat(Tr("Task \"%s\" already exists - edit?"), name))) {
        return WizardCancelled;
    }
    // From here on it is an edit, so FNew is cleared and the first trigger, index 0, is opened.
    // Retry is left as it was, so a repeated attempt keeps the entries in the dialog.
    if (found >= 0) {
        FNew = false;
        Trigger = OpenTask(found, 0);
        return 0;
    }
    FTaskName = name;
    FNewTask = TaskSchedule->NewTask();
    // A task just created has not been shown yet. Clearing the flag makes Setup call ShowTask, so
    // the controls do not keep the values of another task.
    Retry = false;
    if (Request.Mode != TWizardMode::NewFromFile) {
        InitWizardTask(*FNewTask, ExecProgram(), command.Arguments, Clock::currentDateTime());
        return 0;
    }
    if (!ReadTaskDefinitionFile(Request.Task, *FNewTask)) {
        ErrorDialog(Tr("Error creating new scheduled task!") + LB + QStringLiteral("- ") + Request.Task);
        FNewTask.reset();
        return WizardCancelled;
    }
    Trigger = WizardTriggerIndex(*FNewTask, 0);
    return 0;
}

// Fills all controls from the working copy. The task is given an action first if it has none to
// start a program, since the arguments and the folder are read from it.
int TTaskScheduleDialog::ShowTask(int Trigger)
{
    int action = FNewTask->IndexOfNextExecAction(0);
    if (action < 0) {
        FNewTask->NewAction(TWinTaskActionType::taExec);
        action = FNewTask->IndexOfNextExecAction(0);
    }
    TWinTaskAction* exec = FNewTask->GetAction(action);
    TTaskOptions options;
    options.Action = QvAction;
    // With a program page the arguments are taken apart into the controls, and the action found in
    // them replaces the requested one, so that Finish builds the line for what the task really
    // does. Otherwise the line is kept whole in FPrepared and written back unchanged.
    if (ShowProgPage) {
        ParseTaskOptions(exec->GetArguments(), FPath, options);
        QvAction = options.Action;
    } else {
        FPrepared = exec->GetArguments();
    }
    ShowOptions(options);
    edWorkDir->setText(DequotePath(exec->GetWorkingDirectory()));
    edWorkDir->setToolTip(edWorkDir->text());
    const QDateTime now = Clock::currentDateTime();
    // The defaults come first and LoadWizardSchedule lays the trigger's values over them, so pages
    // of cycles the trigger does not use have sensible entries too. If it refuses the trigger, the
    // copy is dropped and the dialog is not shown.
    TWizardSchedule values = DefaultWizardSchedule(now, GetAccountName());
    QString kind;
    if (!LoadWizardSchedule(*FNewTask, Trigger, now, values, kind)) {
        ErrorDialog(SafeFormat(Tr("The trigger mode \"%s\" is not supported by Quorvane.\r\nPlease edit it in the "
                                  "scheduled tasks of this system!"),
                               kind));
        FNewTask.reset();
        return WizardCancelled;
    }
    laTrigger->setText(Trigger < 0 ? Tr("New schedule") : GetOrdinalText(Trigger + 1) + Tr("Schedule"));
    ShowSchedule(values);
    return 0;
}

// Writes the controls into the working copy and registers it. Each way out releases FNewTask, so a
// further attempt has to begin with Setup.
int TTaskScheduleDialog::Finish(bool Ok)
{
    if (!Ok || !FNewTask) {
        FNewTask.reset();
        return WizardCancelled;
    }
    TWinTask& task = *FNewTask;
    TWinTaskFolder* folder = TaskSchedule->TaskFolder();
    // A starter task edited without its name keeps the free data text it has.
    if (!(QvAction == TQvAction::paStarter && FTask.isEmpty() && !FNew))
        task.SetUserData(QvActionUserData(QvAction, FTask));
    int action = task.IndexOfNextExecAction(0);
    if (action < 0) {
        task.NewAction(TWinTaskActionType::taExec);
        action = task.IndexOfNextExecAction(0);
    }
    TWinTaskAction* exec = task.GetAction(action);
    const QString program = ExecProgram();
    const QString old = exec->GetPath();
    // A task that already names a program keeps the file name but moves to the folder of the
    // current program: with /opt/a/tool stored and /opt/b/main as program, the path becomes
    // /opt/b/tool. If the folders agree, the path is not touched.
    if (old.isEmpty())
        exec->SetPath(QuoteIfContains(program, QStringLiteral(" ")));
    else if (QFileInfo(old).absolutePath() != QFileInfo(program).absolutePath())
        exec->SetPath(
            QuoteIfContains(QFileInfo(program).absolutePath() + u'/' + QFileInfo(old).fileName(), QStringLiteral(" ")));
    // Kept unquoted: the run helper starts the program in this folder as it stands.
    exec->SetWorkingDirectory(edWorkDir->text().trimmed());
    exec->SetArguments(ShowProgPage ? BuildTaskArguments(CollectOptions(), FPath) : FPrepared);
    // The index is passed by reference, and what it holds after storing goes into FTriggerIndex.
    // That way the caller learns the position of a schedule that began as -1.
    int trigger = FTrigger;
    if (!StoreWizardSchedule(CollectSchedule(), task, trigger)) {
        ErrorDialog(SafeFormat(Tr("Could not delete trigger (%u)\r\nTask: "), FTrigger) + FTaskName);
        FNewTask.reset();
        return WizardCancelled;
    }
    const int index = folder->RegisterTask(FTaskName, task, edUser->text(), edPwd->text());
    // From this line on the references task and exec point to a released object. Whatever is still
    // needed comes from the folder or from members.
    FNewTask.reset();
    if (index < 0) {
        // The code is saved before the folder is read again, because the choice of the result
        // depends on it after the Refresh.
        const quint32 code = folder->ErrorCode();
        ErrorDialog(Tr("Could not create or modify scheduled task!") + LB + SystemErrorMsg(static_cast<qint32>(code)) +
                    QStringLiteral(" - ") + folder->ErrorMessage());
        folder->Refresh();
        return IsLogonError(code) ? WizardLogonError : WizardCancelled;
    }
    // A starter task renamed in the shortcut dialog replaces the task of the old name.
    if (!FOldName.isEmpty() && FOldName != FTaskName && !folder->DeleteTask(FOldName))
        ErrorDialog(folder->ErrorMessage());
    // The registration has succeeded, but nothing starts the task while the scheduler is not
    // running. The user is warned and the result stays WizardRegistered.
    if (!TaskSchedule->IsRunning())
        MessageDialog(TaskNotScheduledText(FTaskName), mdtWarning);
    // The position is looked up again instead of using the one from RegisterTask, as deleting the
    // task of the old name may have moved it.
    FTaskIndex = folder->IndexOfTask(FTaskName);
    FTriggerIndex = trigger;
    return WizardRegistered;
}

// The common form keys are tried first. What they do not handle goes to QDialog, which provides
// Escape for cancel and Enter for the default button.
void TTaskScheduleDialog::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleFormKeys(this, Event, [] { ShowHelp(QStringLiteral("qv-sched.html")); }))
        QDialog::keyPressEvent(Event);
}
