/*
 * Runs backup groups under another account, either unattended or from a window. StartQvStarter
 * decides: with the Force option it runs the groups and returns no form; otherwise it builds
 * TMainForm, to which ConnectStarterDialogs gives the larger dialogs as callbacks. The form edits
 * one group at a time: ShowGroup fills the controls from FSettings.Groups and StoreGroup writes
 * them back, so StoreGroup has to come before a step that switches, saves or starts a group.
 * RunBusy waits for started programs while window events go on, which is why starting, closing and
 * terminating check Busy.
 */
#include "qvstarter/gui/StarterMain.h"

#include "dialogs/InputStringDialog.h"
#include "dialogs/NewPwdDialog.h"
#include "dialogs/PasswordDialog.h"
#include "dialogs/SelectDialog.h"
#include "dialogs/ShellDirDlg.h"
#include "dialogs/ShowMemo.h"
#include "dialogs/ViewerText.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProcessUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/FormKeys.h"
#include "foundation/gui/ProgramStartup.h"
#include "foundation/gui/QvIntegration.h"
#include "foundation/gui/ShowMsgDialog.h"
#include "foundation/gui/StyleUtils.h"
#include "foundation/gui/WinUtils.h"
#include "platform/SecretMemory.h"
#include "qvstarter/ProcessAsUser.h"
#include "qvstarter/StarterShortcut.h"
#include "qvstarter/gui/AppDialog.h"
#include "qvstarter/gui/ShortcutDialog.h"
#include "qvstarter/gui/StarterMailDialog.h"
#include "scheduler/TaskWizard.h"
#include "scheduler/WinTaskScheduler.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace QvStarter {

namespace {

// Marked for translation here and translated by Tr at the point of use, so the constants do not
// depend on a language being loaded.
const char* const NewGroupName = QV_TR_NOOP("New group");
const char* const NoTasksText = QV_TR_NOOP("No backup tasks specified!");
// Colours as blue, green, red.
constexpr TColor SelectedTaskColor = 0xF0CAA6;
// In blue, green, red order 0x800000 is blue 0x80 with no green or red. Read as red first it would
// be dark red, so it must go through TColorToQColor.
constexpr TColor SelectedTaskTextColor = 0x800000; // navy

// The label gets no parent here; the layout that takes it supplies one. The buddy lets a keyboard
// shortcut in the caption move the focus to Edit.
QLabel* EditLabel(const QString& Caption, QWidget* Edit)
{
    auto* label = new QLabel(Caption);
    label->setBuddy(Edit);
    return label;
}

// Whether a display can show a window to somebody: not on the platforms that stand in for a missing one.
bool HaveDisplay()
{
    // Qt's offscreen and minimal platforms accept windows but put them on no screen.
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

// Runs Dialog (which shows a modal window) and closes that window, as cancelled, when nobody answers it in
// time: an unattended run never waits for nobody.
template <typename F> auto WithTimeout(F Dialog)
{
    // The timer fires inside the event loop that the modal dialog runs. When the dialog is
    // answered first, leaving this function destroys the timer, so it cannot close a later window.
    QTimer timer;
    timer.setSingleShot(true);
    // The dialog object is not known here, so whichever modal window is active at that moment is
    // closed.
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    // Has to start before Dialog, which does not return until its window is closed. The delay is
    // in seconds and the timer counts milliseconds: 30 would give 30000.
    timer.start(StarterBoxDelay * 1000);
    return Dialog();
}

} // namespace

// Creates the mail and shortcut dialogs once, as children of Form, and hands them over as
// callbacks that hold plain pointers. The pointers stay good because the form owns the dialogs.
// The task scheduler may be unavailable; then ScheduleTask stays unset and SchedulerError carries
// the reason.
void ConnectStarterDialogs(TMainForm& Form)
{
    TStarterDialogs dialogs;
    auto* mailDialog = new TMailDialog(&Form);
    // The histories must be loaded before the first showing, and they come from the main program's
    // settings file, not the starter's own.
    mailDialog->LoadFromIni(Form.Settings().MainIniName);
    dialogs.EditMail = [mailDialog](const QString& Prompt, bool ShowPwd, TMailData& Data) {
        return mailDialog->Execute(Prompt, ShowPwd, Data);
    };
    auto* shortcutDialog = new TShortcutDialog(&Form);
    dialogs.EditShortcut = [shortcutDialog](const QString& Title, const QString& Caption, bool ShowLock,
                                            const QStringList& Groups, QString& Name, QString& CmdLine,
                                            const QString& OkCaption) {
        return shortcutDialog->Execute(Title, Caption, ShowLock, Groups, Name, CmdLine, OkCaption);
    };
    // Shared ownership lets the callback below be copied and keeps the scheduler alive for as long
    // as the callback is held.
    std::shared_ptr<TWinTaskScheduler> scheduler;
    {
        // The creating function fills a unique_ptr, so the result is moved into the shared one
        // afterwards; a null result means that creation failed.
        std::unique_ptr<TWinTaskScheduler> created;
        const qint32 status = CreateTaskScheduler(created);
        scheduler = std::move(created);
        if (scheduler == nullptr)
            dialogs.SchedulerError = TaskSchedulerErrorText(status);
    }
    if (scheduler != nullptr) {
        TMainForm* form = &Form;
        dialogs.ScheduleTask = [form, scheduler, shortcutDialog](TWizardMode Mode, const QString& Name,
                                                                 const QString& Options) {
            // A new wizard is made for each call, so nothing entered in an earlier one is carried
            // over.
            TTaskScheduleDialog wizard(form);
            wizard.InitTaskScheduler(scheduler.get());
            // The group names are read at the time of the call, so groups added or renamed since
            // the window opened are offered too.
            QStringList groups;
            for (const TTaskProperties& group : form->Settings().Groups)
                groups << group.Desc;
            // Lets the wizard reopen the shortcut form for a task's name and arguments. The false
            // argument leaves out the lock screen box, as bbNewWinTaskClick does for a new task.
            wizard.EditStarterArguments = [shortcutDialog, groups](QString& TaskName, QString& Arguments) {
                return shortcutDialog->Execute(Tr("Edit Scheduled Task"), Tr("Name of task:"), false, groups, TaskName,
                                               Arguments, Tr("Next"));
            };
            TWizardRequest request;
            request.Mode = Mode;
            request.Action = TQvAction::paStarter;
            request.Path = form->Settings().JobDir;
            request.Task = Name;
            // The meaning depends on Mode: bbNewWinTaskClick passes a starter command line,
            // bbEditWinTaskClick the group names joined by commas.
            request.Options = Options;
            return wizard.Execute(request);
        };
    }
    Form.ConnectDialogs(std::move(dialogs));
}

// Chooses between the two ways of running. An unattended run is finished when this returns: the
// result is null and ExitStatus, if given, has been set. Otherwise the caller receives a form that
// is not yet shown and still needs ConnectStarterDialogs for its mail, shortcut and scheduler
// buttons. ExitStatus is left untouched in that case.
std::unique_ptr<TMainForm> StartQvStarter(const QStringList& Args, int* ExitStatus, TTermSignalWatch* Signals)
{
    const TStarterOptions options = ParseStarterArguments(Args);
    TStarterSettings settings;
    if (options.Force) {
        // Set before the settings are read, so that the delay is already in force for a message
        // box raised from here on.
        MessageBox::SetUnattendedDelay(StarterBoxDelay);
        ApplyStartupStyle(options.Dark);
        settings.Locate(options.IniPath);
        // The command line may name no group; value(0) then gives an empty string instead of
        // reading outside the list.
        settings.Load(options.Groups.value(0));
        TGroupRun run(settings);
        run.Options = options;
        // Without a usable display the two callbacks stay unset, so the run is given no means of
        // asking for a password or an action.
        if (HaveDisplay()) {
            run.AskPassword = [](const QString& Title, const QString& Text, QString& Password) {
                return WithTimeout([&] { return InputPassword(QPoint(-1, -1), Title, Text, Password); });
            };
            run.AskAction = [](const QString& Text) {
                const QStringList answers = {Tr("Only backup"),      Tr("Backup + Sleep"),   Tr("Backup + Hibernate"),
                                             Tr("Backup + Log out"), Tr("Backup + Restart"), Tr("Backup + Shutdown")};
                return WithTimeout([&] {
                    return ShowSelectDialog(QStringLiteral("Quorvane"), Text, mtConfirmation, TFontStyles(fsBold),
                                            answers, Tr("Terminate all running programs before starting backups"), 200,
                                            -1);
                });
            };
        }
        // Keeps the handle of the connection so that it can be cut below. When Signals is null it
        // stays empty, and disconnecting it does nothing.
        QMetaObject::Connection stop;
        if (Signals)
            stop = QObject::connect(Signals, &TTermSignalWatch::Terminated, [&run](int Signal) {
                // The stop is recorded first, so that the run already knows of it when a box
                // closed by the next line returns.
                run.Stop(Signal);
                CloseOpenBoxes();
            });
        // The unattended run ends here, without a window and without writing the settings.
        const int status = run.CheckForce().value_or(ssDone);
        // The handler refers to the local run, while Signals belongs to the caller and can outlive
        // it. A signal after this point must not reach the handler.
        QObject::disconnect(stop);
        if (ExitStatus)
            *ExitStatus = status;
        return nullptr;
    }
    ApplyStartupStyle(options.Dark);
    settings.Locate(options.IniPath);
    settings.Load(options.Groups.value(0));
    // The settings are moved into the form and must not be used here afterwards; the form's own
    // copy counts from now on.
    auto form = std::make_unique<TMainForm>(std::move(settings), options);
    if (Signals)
        QObject::connect(Signals, &TTermSignalWatch::Terminated, form.get(),
                         [f = form.get()](int Signal) { f->Terminate(Signal); });
    // Reports a missing main program once; without /force nothing runs.
    form->Run().CheckForce();
    return form;
}

// Prepares the form without showing a group; that is left to FormShow. FRun is built on FSettings,
// so FSettings has to be declared first in the class: members are initialised in the order of
// declaration, whatever this list says.
TMainForm::TMainForm(TStarterSettings Settings, const TStarterOptions& Options, QWidget* Parent)
    : QWidget(Parent), FSettings(std::move(Settings)), FRun(FSettings)
{
    FRun.Options = Options;
    // While the window is hidden there is no useful place beside it, so no position is given.
    FRun.DialogPosition = [this]() -> std::optional<QPoint> {
        if (!isVisible())
            return std::nullopt;
        return DialogPos();
    };
    FAppDialog = new TAppDialog(this);
    BuildControls();

    // The form reaches its small dialogs through these callbacks and not directly, so one can be
    // exchanged without touching the click handlers.
    FormDialogs.InputText = [](const QPoint& Pos, const QString& Title, const QString& Prompt, QString& Text) {
        return InputLine(Pos, Title, Prompt, Text);
    };
    FormDialogs.EditGroups = [](const QPoint& Pos, const QString& Title, const QString& Desc, THistEntries& Entries,
                                int& Index) { return EditHistList(Pos, Title, Desc, Entries, true, true, Index); };
    FormDialogs.OpenFiles = [this](const QString& Title, const QString& Dir, const QString& Filter, bool Multi) {
        const QString filter = FileDialogFilter(Filter);
        if (Multi)
            return QFileDialog::getOpenFileNames(this, Title, Dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
        const QString file =
            QFileDialog::getOpenFileName(this, Title, Dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
        // Cancelling gives an empty file name. It becomes an empty list and not a list with one
        // empty entry, because callers test the list with isEmpty.
        return file.isEmpty() ? QStringList() : QStringList{file};
    };
    FormDialogs.SelectFolder = [](const QString& Title, const QString& HomeDir, QString& Dir) {
        return SelectDirectory(Title, false, false, HomeDir, Dir);
    };
    FormDialogs.NewPassword = [](const QPoint& Pos, const QString& Title, QString& Pwd, int MinLen) {
        TNewPwdDialog dialog;
        return dialog.Execute(Pos, Title, Pwd, true, false, MinLen);
    };
    FormDialogs.AskPassword = [](const QString& Title, const QString& Text, QString& Pwd) {
        return InputPassword(QPoint(-1, -1), Title, Text, Pwd);
    };
    FormDialogs.ChooseApplication = [this](QString& User, QString& Pwd, QString& App) {
        return FAppDialog->Execute(User, Pwd, App);
    };
    // Looks up FormDialogs.AskPassword at the time of the call, so replacing that callback later
    // changes what the group run uses as well.
    FRun.AskPassword = [this](const QString& Title, const QString& Text, QString& Pwd) {
        return FormDialogs.AskPassword(Title, Text, Pwd);
    };

    InitPrinterSettings(FPrtSettings);
    LoadPrinterSettings(FSettings.MainIniName, QStringLiteral("Printer"), FPrtSettings);
    // Both coordinates must be stored. What is tested is whether they are present, so a window
    // saved at position 0 is still restored.
    if (FSettings.Left && FSettings.Top)
        RestoreFormPos(this, QPoint(*FSettings.Left, *FSettings.Top));
    else
        KeepFormInWorkAreaWhenShown(this);
    cbMail->setChecked(FSettings.MailData.Enabled);
    laVersion->setText(GetProgramNameText(3));
    // Starts with no callbacks, which disables the buttons that need them until the real ones are
    // connected.
    ConnectDialogs({});
}

TMainForm::~TMainForm() = default;

// Creates the controls, arranges them and connects their signals. Most controls are made without a
// parent and receive one when their layout is attached to the window. Nothing is read from the
// settings here, so the values set are defaults until ShowGroup replaces them.
void TMainForm::BuildControls()
{
    setWindowTitle(Tr("Start Quorvane under different user account"));
    auto* main = new QVBoxLayout(this);

    // The group and its account.
    auto* groupRow = new QHBoxLayout;
    cbTasks = new QComboBox;
    cbTasks->setObjectName(QStringLiteral("cbTasks"));
    cbTasks->setToolTip(Tr("Group name"));
    cbTasks->setMaxVisibleItems(15);
    cbTasks->setMinimumContentsLength(20);
    laTasks = EditLabel(Tr("Group name:"), cbTasks);
    bbNewGroup = Button(QStringLiteral("bbNewGroup"), QStringLiteral("+"), Tr("Add new group"));
    bbEditGroups = Button(QStringLiteral("bbEditGroups"), QStringLiteral("..."), Tr("Edit group list"));
    groupRow->addWidget(laTasks);
    groupRow->addWidget(cbTasks, 1);
    groupRow->addWidget(bbNewGroup);
    groupRow->addWidget(bbEditGroups);
    main->addLayout(groupRow);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* accountRow = new QHBoxLayout;
    edAccount = new QLineEdit;
    edAccount->setObjectName(QStringLiteral("edAccount"));
    btnUserPwd =
        Button(QStringLiteral("btnUserPwd"), QStringLiteral("..."), Tr("Enter fixed password for user account"));
    accountRow->addWidget(edAccount, 1);
    accountRow->addWidget(btnUserPwd);
    left->addWidget(EditLabel(Tr("User account:"), edAccount));
    left->addLayout(accountRow);
    gbPassword = new QGroupBox(Tr("Password"));
    gbPassword->setObjectName(QStringLiteral("gbPassword"));
    // The two choices side by side, and below the task buttons in two columns, keep the window low enough for a
    // small screen at a large scale.
    auto* pwdLayout = new QHBoxLayout(gbPassword);
    rbPwdPrompt = new QRadioButton(Tr("Prompt for password"));
    rbPwdPrompt->setObjectName(QStringLiteral("rbPwdPrompt"));
    rbPwdFixed = new QRadioButton(Tr("Use fixed password"));
    rbPwdFixed->setObjectName(QStringLiteral("rbPwdFixed"));
    // One of the two choices has to be on from the start; ShowGroup and the password handlers then
    // move it.
    rbPwdPrompt->setChecked(true);
    pwdLayout->addWidget(rbPwdPrompt);
    pwdLayout->addWidget(rbPwdFixed);
    pwdLayout->addStretch();
    left->addWidget(gbPassword);
    // Programs run with the user's rights here: the box shows the group's stored choice, which is kept, but
    // cannot be changed.
    cbRunAs = CheckBox(QStringLiteral("cbRunAs"), MarkCannotRunHere(Tr("Run as administrator")));
    cbRunAs->setEnabled(false);
    left->addWidget(cbRunAs);
    cbSplash = CheckBox(QStringLiteral("cbSplash"), Tr("No splash screen"));
    cbSound = CheckBox(QStringLiteral("cbSound"), Tr("Play sound"));
    cbParallel = CheckBox(QStringLiteral("cbParallel"), Tr("Parallel processing of tasks"));
    left->addWidget(cbSplash);
    left->addWidget(cbSound);
    left->addWidget(cbParallel);
    auto* delayRow = new QHBoxLayout;
    cbDelay = CheckBox(QStringLiteral("cbDelay"), Tr("Delay between tasks"));
    reDelay = new QSpinBox;
    reDelay->setObjectName(QStringLiteral("reDelay"));
    // Zero is allowed and means no delay: UpdateDelayControls shows it as an unticked box.
    reDelay->setRange(0, 3600);
    reDelay->setSingleStep(5);
    reDelay->setValue(10);
    reDelay->setSuffix(QStringLiteral(" s"));
    delayRow->addWidget(cbDelay);
    delayRow->addWidget(reDelay);
    delayRow->addStretch();
    left->addLayout(delayRow);
    left->addStretch();
    columns->addLayout(left);

    rgStatus = new QGroupBox(Tr("Status window"));
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    auto* statusLayout = new QVBoxLayout(rgStatus);
    // The position of a button in rbStatus is the number stored as the group's Status, and
    // StatusClick tests positions 1 and 3. Reordering these texts would change the meaning of
    // saved settings.
    for (const char* text :
         {QV_TR_NOOP("None"), QV_TR_NOOP("Close automatically"), QV_TR_NOOP("Always wait for prompt"),
          QV_TR_NOOP("Wait for prompt only on errors"), QV_TR_NOOP("Show only on errors")}) {
        auto* rb = new QRadioButton(Tr(text));
        // The size is read before the button is appended, so the first one is named rbStatus0.
        rb->setObjectName(QStringLiteral("rbStatus%1").arg(rbStatus.size()));
        rbStatus << rb;
        statusLayout->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, [this] { StatusClick(); });
    }
    rbStatus.at(1)->setChecked(true);
    paStat = new QWidget;
    paStat->setObjectName(QStringLiteral("paStat"));
    auto* statLayout = new QHBoxLayout(paStat);
    statLayout->setContentsMargins(0, 0, 0, 0);
    reWait = new QSpinBox;
    reWait->setObjectName(QStringLiteral("reWait"));
    reWait->setRange(1, 99);
    reWait->setValue(2);
    reWait->setSuffix(QStringLiteral(" s"));
    statLayout->addWidget(EditLabel(Tr("Status display time:"), reWait));
    statLayout->addWidget(reWait);
    statLayout->addStretch();
    statusLayout->addWidget(paStat);
    statusLayout->addStretch();
    columns->addWidget(rgStatus);
    main->addLayout(columns);

    // The group's task files.
    auto* tasksRow = new QHBoxLayout;
    lbTasks = new QListWidget;
    lbTasks->setObjectName(QStringLiteral("lbTasks"));
    lbTasks->setToolTip(Tr("Selected backup tasks"));
    // The plain style marks the selected task file light blue with navy text; another style keeps its own colours.
    if (IsPlainStyleActive()) {
        // A copy of the list's own palette is changed, so colours other than the two of the
        // selection stay as the style set them.
        QPalette colours = lbTasks->palette();
        colours.setColor(QPalette::Highlight, TColorToQColor(SelectedTaskColor));
        colours.setColor(QPalette::HighlightedText, TColorToQColor(SelectedTaskTextColor));
        lbTasks->setPalette(colours);
    }
    tasksRow->addWidget(lbTasks, 1);
    auto* taskButtons = new QGridLayout;
    bbAddTask = Button(QStringLiteral("bbAddTask"), Tr("Add"), Tr("Add backup task to list"));
    bbRemTask = Button(QStringLiteral("bbRemTask"), Tr("Remove"), Tr("Remove backup task from list"));
    UpBtn = Button(QStringLiteral("UpBtn"), Tr("Up"), Tr("Move backup task one up"));
    DownBtn = Button(QStringLiteral("DownBtn"), Tr("Down"), Tr("Move backup task one down"));
    bbEdit = Button(QStringLiteral("bbEdit"), Tr("Edit"), Tr("Edit backup task"));
    bbShowQvLog = Button(QStringLiteral("bbShowQvLog"), Tr("Log"), Tr("Show backup log file"));
    int place = 0;
    for (QPushButton* b : {bbAddTask, bbRemTask, UpBtn, DownBtn, bbEdit, bbShowQvLog}) {
        // Fills two columns row by row: UpBtn is at place 2 and goes to row 1, column 0, while
        // bbShowQvLog at place 5 goes to row 2, column 1.
        taskButtons->addWidget(b, place / 2, place % 2);
        ++place;
    }
    // Row 3 holds no button; it takes the spare height so that the three rows above stay together
    // at the top.
    taskButtons->setRowStretch(3, 1);
    tasksRow->addLayout(taskButtons);
    main->addLayout(tasksRow);

    auto* logRow = new QHBoxLayout;
    edLogDir = new QLineEdit;
    edLogDir->setObjectName(QStringLiteral("edLogDir"));
    bbLogDir = Button(QStringLiteral("bbLogDir"), QStringLiteral("..."), Tr("Select log directory"));
    logRow->addWidget(EditLabel(Tr("Directory for log files:"), edLogDir));
    logRow->addWidget(edLogDir, 1);
    logRow->addWidget(bbLogDir);

    // The mail on errors beside the log folder.
    cbMail = CheckBox(QStringLiteral("cbMail"), Tr("Send mail on errors"));
    MailBtn = Button(QStringLiteral("MailBtn"), QStringLiteral("..."),
                     Tr("Settings for automatic E-Mail delivery after backup"));
    logRow->addSpacing(12);
    logRow->addWidget(cbMail);
    logRow->addWidget(MailBtn);
    main->addLayout(logRow);

    auto* actions = new QHBoxLayout;
    bbNewWinTask = Button(QStringLiteral("bbNewWinTask"), Tr("New task"), Tr("Create Scheduled Task"));
    bbEditWinTask = Button(QStringLiteral("bbEditWinTask"), Tr("Edit task"), Tr("Edit scheduled task"));
    bbDesktop = Button(QStringLiteral("bbDesktop"), Tr("Shortcut"), Tr("Create Desktop shortcut to start backups"));
    bbStartApp = Button(QStringLiteral("bbStartApp"), Tr("Application"),
                        Tr("Start an application under different user account"));
    bbStart = Button(QStringLiteral("bbStart"), Tr("Start backup"), Tr("Start backup"));
    for (QPushButton* b : {bbNewWinTask, bbEditWinTask, bbDesktop, bbStartApp})
        actions->addWidget(b);
    actions->addStretch();
    actions->addWidget(bbStart);
    main->addLayout(actions);

    auto* bottom = new QHBoxLayout;
    laVersion = new QLabel;
    laVersion->setObjectName(QStringLiteral("laVersion"));
    bbShowLog = Button(QStringLiteral("bbShowLog"), Tr("Show log"), Tr("Show QvStarter log file"));
    bbHelp = Button(QStringLiteral("bbHelp"), Tr("Help"), Tr("Program help"));
    bbInfo = Button(QStringLiteral("bbInfo"), Tr("Info"), Tr("Info about the program"));
    bbQuit = Button(QStringLiteral("bbQuit"), Tr("Quit"), Tr("Quit program and save settings"));
    bottom->addWidget(laVersion, 1);
    for (QPushButton* b : {bbShowLog, bbHelp, bbInfo, bbQuit})
        bottom->addWidget(b);
    main->addLayout(bottom);

    // activated is raised by the user's choice and not by setCurrentIndex. ShowGroup can therefore
    // set the combo box without starting another store and show.
    connect(cbTasks, &QComboBox::activated, this, [this](int Index) { cbTasksCloseUp(Index); });
    connect(bbNewGroup, &QPushButton::clicked, this, [this] { bbNewGroupClick(); });
    connect(bbEditGroups, &QPushButton::clicked, this, [this] { bbEditGroupsClick(); });
    connect(btnUserPwd, &QPushButton::clicked, this, [this] { btnUserPwdClick(); });
    // clicked is used here instead of toggled, so that ShowGroup can check a password button
    // without opening the password dialog or clearing the password.
    connect(rbPwdFixed, &QRadioButton::clicked, this, [this] { rbPwdFixedClick(); });
    connect(rbPwdPrompt, &QRadioButton::clicked, this, [this] { rbPwdPromptClick(); });
    connect(cbParallel, &QCheckBox::clicked, this, [this] { UpdateDelayControls(); });
    connect(cbDelay, &QCheckBox::clicked, this, [this] { cbDelayClick(); });
    connect(bbAddTask, &QPushButton::clicked, this, [this] { bbAddTaskClick(); });
    connect(bbRemTask, &QPushButton::clicked, this, [this] { bbRemTaskClick(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    connect(bbEdit, &QPushButton::clicked, this, [this] { bbEditClick(); });
    connect(lbTasks, &QListWidget::itemDoubleClicked, this, [this] { bbEditClick(); });
    connect(bbShowQvLog, &QPushButton::clicked, this, [this] { bbShowQvLogClick(); });
    connect(bbLogDir, &QPushButton::clicked, this, [this] { bbLogDirClick(); });
    connect(cbMail, &QCheckBox::clicked, this, [this] { cbMailClick(); });
    connect(MailBtn, &QPushButton::clicked, this, [this] { MailBtnClick(); });
    connect(bbNewWinTask, &QPushButton::clicked, this, [this] { bbNewWinTaskClick(); });
    connect(bbEditWinTask, &QPushButton::clicked, this, [this] { bbEditWinTaskClick(); });
    connect(bbDesktop, &QPushButton::clicked, this, [this] { bbDesktopClick(); });
    connect(bbStartApp, &QPushButton::clicked, this, [this] { bbStartAppClick(); });
    connect(bbStart, &QPushButton::clicked, this, [this] { bbStartClick(); });
    connect(bbShowLog, &QPushButton::clicked, this, [this] { bbShowLogClick(); });
    connect(bbHelp, &QPushButton::clicked, this, [this] { bbHelpClick(); });
    connect(bbInfo, &QPushButton::clicked, this, [this] { bbInfoClick(); });
    // Quitting goes through closeEvent, so it is refused during a wait and saves the settings like
    // closing the window does.
    connect(bbQuit, &QPushButton::clicked, this, [this] { close(); });
}

// Replaces the whole set of callbacks and enables just the buttons whose callbacks are there. The
// click handlers call EditMail and EditShortcut without testing them, so this enabling is what
// protects them.
void TMainForm::ConnectDialogs(TStarterDialogs Dialogs)
{
    FDialogs = std::move(Dialogs);
    const bool mail = static_cast<bool>(FDialogs.EditMail);
    const bool shortcut = static_cast<bool>(FDialogs.EditShortcut);
    // A scheduler that could not be created still counts as available here: the button stays
    // enabled, and clicking it reports the reason.
    const bool wizard = static_cast<bool>(FDialogs.ScheduleTask) || !FDialogs.SchedulerError.isEmpty();
    cbMail->setEnabled(mail);
    MailBtn->setEnabled(mail);
    bbDesktop->setEnabled(shortcut);
    // A new task begins in the shortcut form, so it needs both callbacks; editing one goes
    // straight to the wizard.
    bbNewWinTask->setEnabled(shortcut && wizard);
    bbEditWinTask->setEnabled(wizard);
}

QPoint TMainForm::DialogPos() const
{
    return mapToGlobal(QPoint(20, 40));
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (!FShownOnce)
        FormShow();
}

// Does the loading that waits for the first showing. The flag keeps later show events, such as
// after hiding the window, from refilling the list and throwing away unsaved edits.
void TMainForm::FormShow()
{
    if (FShownOnce)
        return;
    FShownOnce = true;
    FAppDialog->LoadFromIni(FSettings.IniName, QStringLiteral("Applications"));
    // The combo box gets the groups in list order, because its index is used directly as the index
    // into FSettings.Groups.
    cbTasks->clear();
    for (const TTaskProperties& group : FSettings.Groups)
        cbTasks->addItem(group.Desc);
    // A negative index means that no group is selected, so one is created to give the controls
    // something to edit.
    if (FSettings.TaskIndex < 0)
        FSettings.TaskIndex = AddGroup(Tr(NewGroupName));
    UpdateDelayControls();
    ShowGroup(FSettings.TaskIndex);
    // A damaged or unreadable settings file is said once; it is not replaced unseen.
    QStringList problems = FSettings.Damage;
    // A read error is put in front of the list of damaged parts, so the general reason comes
    // first.
    if (!FSettings.ReadError.isEmpty())
        problems.prepend(FSettings.ReadError);
    // The zero timer holds the message back until the event loop is reached again, so the box does
    // not open in the middle of the show event.
    if (!problems.isEmpty())
        QTimer::singleShot(0, this, [this, problems] { FRun.ReportError(problems.join(QStringLiteral("\r\n"))); });
}

// Appends to the settings and to the combo box together, since the two must keep the same order.
// The size before appending is the new index: with two groups present the new one gets 2. The
// group is not shown by this.
int TMainForm::AddGroup(const QString& Name)
{
    TTaskProperties group(Name);
    group.Index = static_cast<int>(FSettings.Groups.size());
    FSettings.Groups.append(group);
    cbTasks->addItem(Name);
    return group.Index;
}

// Makes Index the current group and copies it into the controls. It overwrites what they hold, so
// edits must have gone through StoreGroup first. An index outside the list changes nothing.
void TMainForm::ShowGroup(int Index)
{
    if (Index < 0 || Index >= FSettings.Groups.size())
        return;
    // StoreGroup writes to the group named by this index, so it must change together with the
    // controls.
    FSettings.TaskIndex = Index;
    TTaskProperties& group = FSettings.Groups[Index];
    FSettings.LastTask = group.Desc;
    cbTasks->setCurrentIndex(Index);
    edLogDir->setText(group.AltLogDir);
    edAccount->setText(group.User);
    // The previous group's password is wiped before it is replaced.
    WipeSecret(FUserPwd);
    FUserPwd = group.Password();
    // Without a stored password the fixed choice cannot work, so the group is switched to
    // prompting.
    if (!group.HasPassword())
        group.PwdPrompt = true;
    (group.PwdPrompt ? rbPwdPrompt : rbPwdFixed)->setChecked(true);
    // A stored number with no matching button leaves the previous choice standing.
    if (group.Status >= 0 && group.Status < rbStatus.size())
        rbStatus.at(group.Status)->setChecked(true);
    cbSplash->setChecked(group.NoSplash);
    cbSound->setChecked(group.PlaySound);
    cbParallel->setChecked(group.ParProc);
    cbRunAs->setChecked(group.RunAs);
    reDelay->setValue(group.StartDelay);
    reWait->setValue(group.Delay);
    lbTasks->clear();
    for (const TTaskFile& task : group.Tasks) {
        auto* item = new QListWidgetItem(task.FileName, lbTasks);
        // The check box of an entry is the task's Enabled state; StoreGroup reads it back from
        // there.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(task.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    if (lbTasks->count() > 0)
        lbTasks->setCurrentRow(0);
    // Setting buttons from code does not raise clicked, so the controls that depend on them are
    // updated by hand. This must come after the values are set, because the delay box is derived
    // from reDelay.
    StatusClick();
    UpdateDelayControls();
}

// Copies the controls into the current group in memory; the file is written by SaveSettings. Call
// it before TaskIndex changes, or the values would land in the wrong group.
void TMainForm::StoreGroup()
{
    const int index = FSettings.TaskIndex;
    if (index < 0 || index >= FSettings.Groups.size())
        return;
    TTaskProperties& group = FSettings.Groups[index];
    FSettings.LastTask = group.Desc;
    group.AltLogDir = edLogDir->text();
    group.User = edAccount->text();
    // An unreadable stored password reads as none: it stays until another one is set.
    QString stored = group.Password();
    if (FUserPwd != stored)
        group.SetPassword(FUserPwd);
    // The copy made for the comparison is a readable password, so it is wiped as soon as it has
    // served.
    WipeSecret(stored);
    // Must follow the password step above: a group with no password to use is stored as prompting,
    // even if the fixed choice was on.
    group.PwdPrompt = rbPwdPrompt->isChecked() || !group.HasPassword();
    for (int i = 0; i < rbStatus.size(); ++i)
        if (rbStatus.at(i)->isChecked())
            group.Status = i;
    group.NoSplash = cbSplash->isChecked();
    group.PlaySound = cbSound->isChecked();
    group.ParProc = cbParallel->isChecked();
    group.RunAs = cbRunAs->isChecked();
    group.StartDelay = reDelay->value();
    group.Delay = reWait->value();
    // The task list is rebuilt from the list box, which carries over additions, removals, the
    // order set with Up and Down, and the ticks.
    group.ClearTasks();
    for (int i = 0; i < lbTasks->count(); ++i)
        group.AddTask(lbTasks->item(i)->text(), lbTasks->item(i)->checkState() == Qt::Checked);
}

// The tick of cbDelay is not stored anywhere: it is derived from the number of seconds. Delays
// make sense only between tasks that run in parallel, so both controls are disabled otherwise,
// with their values kept.
void TMainForm::UpdateDelayControls()
{
    const bool parallel = cbParallel->isChecked();
    cbDelay->setEnabled(parallel);
    reDelay->setEnabled(parallel);
    cbDelay->setChecked(reDelay->value() > 0);
}

// Translates the tick into seconds, since only reDelay is stored. Ticking with 0 puts in 20,
// ticking with 15 keeps 15, and unticking sets 0.
void TMainForm::cbDelayClick()
{
    if (cbDelay->isChecked() && reDelay->value() == 0)
        reDelay->setValue(20);
    else if (!cbDelay->isChecked())
        reDelay->setValue(0);
}

// The display time belongs to the choices at positions 1 and 3, closing automatically and waiting
// only on errors; for the others its row is hidden.
void TMainForm::StatusClick()
{
    paStat->setVisible(rbStatus.at(1)->isChecked() || rbStatus.at(3)->isChecked());
}

// TaskIndex still names the old group when this is called, so storing first saves its edits before
// the controls are overwritten.
void TMainForm::cbTasksCloseUp(int Index)
{
    StoreGroup();
    ShowGroup(Index);
}

// Returns the message for an unusable name, or an empty string when it is fine. A name such as
// "Daily,Weekly" would be read back as two groups, and "-old" would look like an option.
QString TMainForm::GroupNameError(const QString& Name)
{
    // The unattended run reads group names from its command line, separated by commas.
    if (Name.trimmed().isEmpty() || Name.contains(u',') || Name.contains(u'"') || Name.startsWith(u'/') ||
        Name.startsWith(u'-'))
        return SafeFormat(Tr("\"%s\" cannot be used as a group name: it must not be empty, contain \",\" or \"\"\", "
                             "or begin with \"/\" or \"-\"!"),
                          Name);
    return QString();
}

// Adds a group or, if the name is taken, offers the existing one. Nothing is stored or switched
// when the name dialog is cancelled or the name is refused.
void TMainForm::bbNewGroupClick()
{
    QString name;
    if (!FormDialogs.InputText(bbNewGroup->mapToGlobal(QPoint(bbNewGroup->width(), 0)), Tr("Add new group"),
                               Tr("Name:"), name))
        return;
    // Trimmed before the check and the search, so that blanks around a name cannot make a second
    // group that looks the same.
    name = name.trimmed();
    if (const QString error = GroupNameError(name); !error.isEmpty()) {
        FRun.ReportError(error);
        return;
    }
    // The controls belong to the group shown so far: they are kept before another one is shown.
    StoreGroup();
    const int existing = FSettings.IndexOfGroup(name);
    // No duplicate is created: agreeing shows the existing group, and declining leaves the current
    // one on screen.
    if (existing >= 0) {
        if (ConfirmDialogAt(DialogPos(), SafeFormat(Tr("Group \"%s\" already exists - Edit?"), name)))
            ShowGroup(existing);
        return;
    }
    ShowGroup(AddGroup(name));
}

// Lets the user edit the group names as a plain list and rebuilds the groups from it. Each entry
// carries the group's old index, so its settings follow when entries are renamed, moved or
// removed. With A, B and C, removing A and renaming C to D gives entries 1 and 2, which pick up
// the old B and C.
void TMainForm::bbEditGroupsClick()
{
    StoreGroup();
    THistEntries entries;
    for (int i = 0; i < FSettings.Groups.size(); ++i)
        entries.append({FSettings.Groups.at(i).Desc, i});
    int index = FSettings.TaskIndex;
    if (!FormDialogs.EditGroups(bbEditGroups->mapToGlobal(QPoint(bbEditGroups->width(), 0)), Tr("Edit group list"),
                                Tr("Backup groups"), entries, index))
        return;
    QList<TTaskProperties> groups;
    QStringList refused;
    for (const THistEntry& entry : entries) {
        // A copy of the old group including its account, options and tasks; only the name may
        // change below.
        TTaskProperties group = FSettings.Groups.at(entry.Object.toInt());
        // A refused name keeps the old one and is reported later. A name that was already unusable
        // but has not been edited causes no message.
        if (GroupNameError(entry.Text).isEmpty())
            group.Desc = entry.Text;
        else if (entry.Text != group.Desc)
            refused << GroupNameError(entry.Text);
        groups.append(group);
    }
    FSettings.Groups = groups;
    // The combo box is refilled from the new list, because its positions have to match the indices
    // in FSettings.Groups.
    cbTasks->clear();
    for (const TTaskProperties& group : FSettings.Groups)
        cbTasks->addItem(group.Desc);
    // The last group may have been removed; one is then created, so there is still a group to
    // edit. An index that fell outside the shorter list goes back to the first group.
    if (FSettings.Groups.isEmpty())
        index = AddGroup(Tr(NewGroupName));
    else if (index < 0 || index >= FSettings.Groups.size())
        index = 0;
    FSettings.TaskIndex = index;
    // No StoreGroup in between: the controls still show the group from before the edit, and
    // storing them now would write it over the group at the new index.
    ShowGroup(index);
    if (!refused.isEmpty())
        FRun.ReportError(refused.join(QStringLiteral("\r\n")));
}

void TMainForm::bbAddTaskClick()
{
    // Starts where files were last picked, or in the job folder the first time.
    const QString dir = FSettings.LastDir.isEmpty() ? FSettings.JobDir : FSettings.LastDir;
    const QStringList files = FormDialogs.OpenFiles(
        Tr("Select backup task"), dir, SafeFormat(Tr("Backup tasks|*.%s|all|*.*"), QStringLiteral("buj")), true);
    for (const QString& file : files) {
        auto* item = new QListWidgetItem(file, lbTasks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // With several files chosen the last one ends up selected.
        lbTasks->setCurrentItem(item);
    }
    if (!files.isEmpty())
        FSettings.LastDir = AddPathDelimiter(QFileInfo(files.last()).path());
}

void TMainForm::bbRemTaskClick()
{
    const int row = lbTasks->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete lbTasks->takeItem(row);
    // Selects the entry that moved up, or the new last one: removing row 2 of three leaves two
    // entries, so row 1 becomes current.
    if (lbTasks->count() > 0)
        lbTasks->setCurrentRow(std::min(row, lbTasks->count() - 1));
}

// Moves the item itself, so its tick goes with it. A row of 0 or -1, the first entry or none at
// all, has nowhere to go.
void TMainForm::UpBtnClick()
{
    const int row = lbTasks->currentRow();
    if (row <= 0)
        return;
    QListWidgetItem* item = lbTasks->takeItem(row);
    lbTasks->insertItem(row - 1, item);
    // Taking the item out made another one current; the moved entry is selected again so that the
    // button can be pressed repeatedly.
    lbTasks->setCurrentRow(row - 1);
}

// The entries below close up when the item is taken out, so inserting at row + 1 puts it after
// exactly one of them: from row 1 the old row 2 moves up to 1 and the item lands at 2.
void TMainForm::DownBtnClick()
{
    const int row = lbTasks->currentRow();
    if (row < 0 || row >= lbTasks->count() - 1)
        return;
    QListWidgetItem* item = lbTasks->takeItem(row);
    lbTasks->insertItem(row + 1, item);
    lbTasks->setCurrentRow(row + 1);
}

// Runs Work, which may wait for a program, with the three start buttons disabled. A call that
// comes while something is already running is dropped, not queued.
void TMainForm::RunBusy(const std::function<void()>& Work)
{
    // The waits let the window's events run: a second start meanwhile would run a task twice.
    if (Busy())
        return;
    FBusy = true;
    for (QPushButton* b : {bbStart, bbEdit, bbStartApp})
        b->setEnabled(false);
    // Work has to deal with its own exceptions, as StartApplication does, because the lines after
    // it enable the buttons again and reset FBusy.
    Work();
    for (QPushButton* b : {bbStart, bbEdit, bbStartApp})
        b->setEnabled(true);
    FBusy = false;
    // A signal that arrived during the wait ends the program now that the wait is over.
    if (FRun.StopSignal() != 0)
        QCoreApplication::exit(ssStopped + FRun.StopSignal());
}

// Ends the program on a signal, with an exit code of ssStopped plus the signal number: signal 15
// gives ssStopped + 15. The stop is recorded first, since RunBusy looks it up when its wait is
// over.
void TMainForm::Terminate(int Signal)
{
    FRun.Stop(Signal);
    // A wait under way ends the program once its main program has ended (RunBusy).
    if (Busy()) {
        // Open boxes are closed so that the wait is not held up by an unanswered question; the
        // exit itself is left to RunBusy.
        CloseOpenBoxes();
        return;
    }
    // Otherwise the window closes as its Close does, without asking anything.
    StopShowingBoxes();
    // Saving can raise a question or an error box, so this has to come after boxes have been
    // turned off.
    FormClose();
    QCoreApplication::exit(ssStopped + Signal);
}

// Opens the selected task in the main program under the group's account and waits for it. The
// group is stored first, so the account, password choice and task list used are those on screen.
void TMainForm::bbEditClick()
{
    if (Busy() || FSettings.TaskIndex < 0)
        return;
    StoreGroup();
    if (lbTasks->count() == 0) {
        FRun.ReportError(Tr(NoTasksText));
        return;
    }
    // With tasks present but none selected the first is taken, so currentItem below is not null.
    if (lbTasks->currentRow() < 0)
        lbTasks->setCurrentRow(0);
    const TTaskProperties& group = FSettings.Groups.at(FSettings.TaskIndex);
    const QString task = lbTasks->currentItem()->text();
    const QString cmd = FRun.EditCommandLine(FSettings.TaskIndex, task);
    TSecretText pwd;
    // A password kept with a group that is set to prompt is not used.
    if (!group.PwdPrompt)
        pwd.Text = group.Password();
    // Asked for only when an account is given and no fixed password is at hand; cancelling starts
    // nothing.
    if (!group.User.isEmpty() && pwd.Text.isEmpty()) {
        const QString text = SafeFormat(Tr("Enter the password for user \"%s\"\r\nto start the backup task \"%s\""),
                                        group.User, QFileInfo(task).fileName());
        if (!FormDialogs.AskPassword(windowTitle(), text, pwd.Text))
            return;
    }
    // group refers into the settings list. The wait lets window events run, and they may change
    // that list, so the start uses its own copy of the name.
    const QString user = group.User;
    RunBusy([&] {
        QString error;
        if (FRun.StartAndWait(user, pwd, error, cmd) != 0)
            FRun.ReportError(error);
    });
}

// Shows the main program's log for the selected task, not the starter's own log, which
// bbShowLogClick opens.
void TMainForm::bbShowQvLogClick()
{
    if (lbTasks->currentRow() < 0) {
        ErrorDialogAt(bbShowQvLog->mapToGlobal(QPoint(bbShowQvLog->width(), 0)), Tr("Log not available"));
        return;
    }
    // Uses the log folder as it is in the field now, even if the group has not been stored since
    // it was edited.
    QString logFile = GetGroupTaskLog(lbTasks->currentItem()->text(), edLogDir->text());
    if (logFile.isEmpty()) {
        ErrorDialogAt(bbShowQvLog->mapToGlobal(QPoint(bbShowQvLog->width(), 0)), Tr("Log not available"));
        return;
    }
    const QString filter = SafeFormat(Tr("Log files|*.%s|all|*.*"), QStringLiteral("log"));
    // When the expected file is missing the user may pick another. The search starts in its folder
    // if that exists, otherwise in the program folder.
    if (!QFileInfo(logFile).isFile()) {
        const QString folder = QFileInfo(logFile).path();
        const QStringList files = FormDialogs.OpenFiles(
            Tr("Select log file"), QFileInfo(folder).isDir() ? folder : FSettings.AppPath, filter, false);
        if (files.isEmpty())
            return;
        logFile = files.first();
    }
    ShowTextFile(
        GetProgramNameText(0), logFile, Tr("Previous section"), Tr("Next section"), QStringLiteral("Quorvane -"),
        Tr("Previous error"), Tr("Next error"), QStringLiteral("  *** "), filter, DialogPos(), 0, stModal,
        TShowDlgButtons(sbOpen | sbPrint | sbSearch | sbSection | sbError | sbFont | sbCodepage), FPrtSettings);
}

void TMainForm::bbShowLogClick()
{
    const QString logName = FRun.LogName();
    if (!QFileInfo(logName).isFile()) {
        // No failure: only unattended runs that ask for it write this log, and none has yet.
        InfoDialogAt(
            DialogPos(),
            SafeFormat(Tr("There is no QvStarter log yet. It is written to\r\n\"%s\"\r\nby runs with the option "
                          "/logmode:1, as the desktop shortcuts and scheduled tasks made here start them; "
                          "runs started from this window are not logged."),
                       logName));
        return;
    }
    ShowTextFile(windowTitle(), logName, Tr("Previous section"), Tr("Next section"), QStringLiteral("QvStarter"),
                 Tr("Previous error"), Tr("Next error"), QStringLiteral("  *** "),
                 SafeFormat(Tr("Log files|*.%s|all|*.*"), QStringLiteral("log")), DialogPos(), 0, stShow,
                 TShowDlgButtons(sbOpen | sbPrint | sbSearch | sbSection | sbError | sbCodepage), FPrtSettings);
}

QString TMainForm::UserPwdTitle() const
{
    // Without an account the box would be titled with a name that is not there.
    const QString account = edAccount->text();
    return account.trimmed().isEmpty() ? Tr("Fixed password for the user account") : Tr("User name: ") + account;
}

// Sets, replaces or removes the fixed password and moves the radio choice to match. The new
// password reaches the group at the next StoreGroup.
void TMainForm::btnUserPwdClick()
{
    // The dialog works on a copy, so cancelling leaves FUserPwd as it was.
    QString pwd = FUserPwd;
    if (!FormDialogs.NewPassword(btnUserPwd->mapToGlobal(QPoint(btnUserPwd->width(), 0)), UserPwdTitle(), pwd, 2))
        return;
    FUserPwd = pwd;
    (pwd.isEmpty() ? rbPwdPrompt : rbPwdFixed)->setChecked(true);
}

// A fixed password that is already there is kept without asking. Otherwise one must be entered
// now; cancelling or leaving it empty moves the choice back to prompting.
void TMainForm::rbPwdFixedClick()
{
    if (!FUserPwd.isEmpty())
        return;
    QString pwd;
    if (FormDialogs.NewPassword(btnUserPwd->mapToGlobal(QPoint(btnUserPwd->width(), 0)), UserPwdTitle(), pwd, 2) &&
        !pwd.isEmpty())
        FUserPwd = pwd;
    else
        rbPwdPrompt->setChecked(true);
}

// Choosing to be prompted drops the fixed password. The next StoreGroup sees the difference from
// the stored one and replaces it, and choosing the fixed option again asks for a new one.
void TMainForm::rbPwdPromptClick()
{
    FUserPwd.clear();
}

void TMainForm::bbLogDirClick()
{
    // Prepares a starting folder from the current field; the field itself changes only when the
    // user accepts the dialog.
    QString dir = GetExistingDir(edLogDir->text(), FSettings.SettingsDir);
    if (FormDialogs.SelectFolder(Tr("Select log directory"), FSettings.SettingsDir, dir))
        edLogDir->setText(dir);
}

// Switching the mail on opens its settings, so that it is not enabled without the user seeing
// them. Switching it off takes effect at once.
void TMainForm::cbMailClick()
{
    TMailData& mail = FSettings.MailData;
    if (cbMail->isChecked() && !mail.Enabled) {
        // Set before the dialog opens, because its enable box is filled from this field and should
        // appear ticked. Cancelling takes it back.
        mail.Enabled = true;
        if (!FDialogs.EditMail(Tr("Send mail on errors"), false, mail))
            mail.Enabled = false;
        // The user can also untick the enable box and accept, so the form's box follows the record
        // and not the click.
        cbMail->setChecked(mail.Enabled);
        return;
    }
    mail.Enabled = cbMail->isChecked();
}

void TMainForm::MailBtnClick()
{
    // After cancelling there is nothing to update, since the dialog writes to the record only when
    // it is accepted.
    if (FDialogs.EditMail(Tr("Send mail on errors"), false, FSettings.MailData))
        cbMail->setChecked(FSettings.MailData.Enabled);
}

// Writes the settings in memory to the file, together with the window's place and size. False
// means that the user declined or that writing failed. It does not read the group controls, so
// callers run StoreGroup first.
bool TMainForm::SaveSettings()
{
    // Groups and task files that a damaged count left out would be erased by this save: only when the user says so.
    if (FSettings.LeftOut > 0) {
        if (!ConfirmDialogAt(DialogPos(),
                             SafeFormat(Tr("The settings file \"%s\" is damaged: %d groups or task files in it could "
                                           "not be read, and saving the settings erases them.\r\nSave anyway?"),
                                        FSettings.IniName, FSettings.LeftOut),
                             mbNo))
            return false;
        // The question is answered for this session: later saves do not ask again.
        FSettings.LeftOut = 0;
    }
    const QPoint pos = SavedFormPos(this);
    FSettings.Top = pos.y();
    FSettings.Left = pos.x();
    FSettings.Height = height();
    FSettings.Width = width();
    QString error;
    if (FSettings.Save(error))
        return true;
    // The failure has been reported by the time false is returned, so callers just stop without a
    // message of their own.
    FRun.ReportError(error);
    return false;
}

// Stores and saves before the run, so both memory and file hold what the window shows. Unlike
// bbDesktopClick, it does not make the start depend on the result of the save.
void TMainForm::bbStartClick()
{
    if (Busy())
        return;
    StoreGroup();
    SaveSettings();
    RunBusy([this] { FRun.RunGroup(FSettings.TaskIndex, true); });
}

void TMainForm::bbStartAppClick()
{
    if (Busy() || FSettings.TaskIndex < 0)
        return;
    StoreGroup();
    const TTaskProperties& group = FSettings.Groups.at(FSettings.TaskIndex);
    // The account and password are copies: what the user changes in the application dialog applies
    // to this start and is not written to the group.
    QString user = group.User;
    TSecretText pwd;
    if (!group.PwdPrompt)
        pwd.Text = group.Password();
    QString app;
    if (FormDialogs.ChooseApplication(user, pwd.Text, app))
        StartApplication(user, pwd.Text, app);
}

// Starts App and returns without waiting for it to end. RunBusy still wraps the start, so it
// cannot overlap another one. Failures of either way of starting arrive as EProcessError and are
// reported here.
void TMainForm::StartApplication(const QString& User, const QString& Pwd, const QString& App)
{
    RunBusy([&] {
        try {
            // The program runs on by itself: its handle is let go without waiting.
            if (User.isEmpty()) {
                // With no account given, the program runs as the current user and no password is
                // involved.
                StartProcess(App, QString());
            } else {
                QString user;
                QString domain;
                // Takes the account text apart, because the start needs user and domain
                // separately.
                SplitAccount(User, user, domain);
                StartProcessAsUser(user, domain, Pwd, App, QString());
            }
        } catch (const EProcessError& e) {
            FRun.ReportError(SafeFormat(Tr("Error starting application: %s"), e.Message()));
        }
    });
}

// The steps are ordered so that the link comes last: the form is accepted, the settings are saved
// and an overwrite is confirmed before it is created. Stopping at one of them leaves an existing
// link as it was.
void TMainForm::bbDesktopClick()
{
    StoreGroup();
    // The form opens with a command line made from the current settings, so the group must have
    // been stored just before.
    QString cmd = ShortcutSeed(FSettings);
    QString name;
    QStringList groups;
    for (const TTaskProperties& group : FSettings.Groups)
        groups << group.Desc;
    if (!FDialogs.EditShortcut(Tr("Create Desktop shortcut"), Tr("Name of shortcut:"), true, groups, name, cmd,
                               Tr("OK")))
        return;
    // The shortcut's run reads the groups from the settings file, as "Start" does.
    if (!SaveSettings())
        return;
    const QString link = DesktopShortcutLink(name);
    // Asks only if a link of that name exists; declining ends here, with the settings already
    // saved.
    if (QFileInfo::exists(ShellLinkFileName(link)) &&
        !ConfirmDialogAt(DialogPos(), SafeFormat(Tr("Replace existing desktop shortcut \"%s\"?"), name)))
        return;
    // The result is an error text, and an empty one means success.
    const QString error = CreateDesktopShortcut(link, name, cmd);
    if (!error.isEmpty())
        FRun.ReportError(error);
}

// Has two stages: the shortcut form supplies a name and a command line, then the wizard turns them
// into a scheduled task. If no scheduler could be created, this reports why and goes no further.
void TMainForm::bbNewWinTaskClick()
{
    if (!FDialogs.SchedulerError.isEmpty()) {
        FRun.ReportError(FDialogs.SchedulerError);
        return;
    }
    StoreGroup();
    QString cmd = ShortcutSeed(FSettings);
    QString name;
    QStringList groups;
    for (const TTaskProperties& group : FSettings.Groups)
        groups << group.Desc;
    // The save is tried only after the form is accepted, so cancelling leaves the settings file
    // alone.
    if (!FDialogs.EditShortcut(Tr("Create Scheduled Task"), Tr("Name of task:"), false, groups, name, cmd,
                               Tr("Next")) ||
        !SaveSettings())
        return;
    // A logon error opens the wizard again with the same name and command line, so these need not
    // be entered again. Another result ends the loop.
    while (FDialogs.ScheduleTask(TWizardMode::NewTask, name, cmd) == WizardLogonError) {
    }
}

// Picks an existing scheduled task for editing. The settings are saved first, and a failed or
// declined save ends the attempt.
void TMainForm::bbEditWinTaskClick()
{
    if (!FDialogs.SchedulerError.isEmpty()) {
        FRun.ReportError(FDialogs.SchedulerError);
        return;
    }
    StoreGroup();
    if (!SaveSettings())
        return;
    QStringList groups;
    for (const TTaskProperties& group : FSettings.Groups)
        groups << group.Desc;
    int result;
    // In this mode the last argument is the list of group names joined by commas, which works
    // because GroupNameError refuses commas in names. A logon error repeats the wizard here as
    // well.
    while ((result = FDialogs.ScheduleTask(TWizardMode::PickTask, QString(), groups.join(u','))) == WizardLogonError) {
    }
    // Finding no task is not treated as a failure; the user is offered the way to a new one, which
    // stores and saves again by itself.
    if (result == WizardNoStarterTask &&
        ConfirmDialogAt(DialogPos(), SafeFormat(Tr("No scheduled tasks using %s found!\r\nCreate new task?"),
                                                QStringLiteral("QvStarter"))))
        bbNewWinTaskClick();
}

void TMainForm::bbHelpClick()
{
    ShowHelp(QStringLiteral("qv-starter.html"));
}

void TMainForm::bbInfoClick()
{
    InfoDialogAt(bbInfo->mapToGlobal(QPoint(30, 0)), GetAboutText(FSettings.QvPath, FSettings.ProgVersDate, 3));
}

// A key that HandleFormKeys does not take goes on to the normal handling, which would otherwise be
// cut off by this override.
void TMainForm::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleFormKeys(this, Event, [this] { bbHelpClick(); }))
        QWidget::keyPressEvent(Event);
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // The wait for a started program runs this window's events: it must not go away under the wait.
    if (Busy()) {
        Event->ignore();
        return;
    }
    // The settings are written while the controls still exist, before the base class carries on
    // with the close.
    FormClose();
    QWidget::closeEvent(Event);
}

// Shared by closeEvent and Terminate. If the main save fails or is declined, the application list
// is not written either; the window still closes, since no result is passed back.
void TMainForm::FormClose()
{
    StoreGroup();
    if (!SaveSettings())
        return;
    // After the window's own settings, into the file just written.
    const QString error = FAppDialog->SaveToIni();
    if (!error.isEmpty())
        FRun.ReportError(error);
}

} // namespace QvStarter
