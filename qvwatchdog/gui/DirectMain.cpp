/*
 * Builds the main window, starts it on a locked settings folder, and connects its controls to
 * FController, which holds the monitored folders, the configuration and the log. StartQvWatchdog
 * takes the lock before FormCreate loads anything. A row of the folder list and a monitor of the
 * controller share one index, and RefreshMonitorList restores that match after a change. FBlocked
 * is above 0 while RunBlocked works: adding, removing and editing are then refused and a quit is
 * put off. FinishQuit ends the program, saving both before and after the monitoring is stopped.
 */
#include "qvwatchdog/gui/DirectMain.h"

#include "dialogs/ListSelectDlg.h"
#include "dialogs/PrinterSettings.h"
#include "dialogs/ShowMemo.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/ProcessUtils.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramPaths.h"
#include "foundation/QvError.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinShell.h"
#include "foundation/gui/FormControls.h"
#include "foundation/gui/ProgramStartup.h"
#include "foundation/gui/QvIntegration.h"
#include "foundation/gui/ShowMsgDialog.h"
#include "foundation/gui/WinShellTray.h"
#include "foundation/gui/WinUtils.h"
#include "platform/InstanceCall.h"
#include "platform/KnownFolders.h"
#include "platform/TermSignals.h"
#include "platform/WinErrors.h"
#include "qvwatchdog/BackupTaskFile.h"
#include "qvwatchdog/WatchdogCommandLine.h"
#include "qvwatchdog/WatchdogSettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

namespace QvWatchdog {

namespace {

const QString ProgName = QStringLiteral("QvWatchdog");

// Pads the numbers of the folder list: 3 gives "03" and 12 stays "12", while 100 keeps its three
// digits.
QString TwoDigits(int N)
{
    return QStringLiteral("%1").arg(N, 2, 10, QChar(u'0'));
}

QLineEdit* ReadOnlyEdit(const QString& Name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(Name);
    edit->setReadOnly(true);
    return edit;
}

QToolButton* ToolButton(const QString& Name, QStyle::StandardPixmap Icon, const QString& Hint)
{
    auto* button = new QToolButton;
    button->setObjectName(Name);
    button->setIcon(QApplication::style()->standardIcon(Icon));
    button->setToolTip(Hint);
    return button;
}

// Used for FWindows.OpenFile when the caller gave none. It returns an empty string when the user
// cancels, which btnAddClick and bbShowLogClick take as no choice.
QString OpenFileDialog(const QString& Title, const QString& Dir, const QString& FileName, const QString& Filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), Title, AddPath(Dir, FileName), Filter);
}

} // namespace

// ---- Creation ---------------------------------------------------------------------------------------------------

TMainForm::TMainForm(const TWatchdogWindows& Windows, QWidget* Parent) : QWidget(Parent), FWindows(Windows)
{
    // Only OpenFile gets a fallback. ShowHint, CreateClock, CloseSplash, SelectItem and ShowFilter
    // may stay empty and are tested where they are called.
    if (!FWindows.OpenFile)
        FWindows.OpenFile = OpenFileDialog;
    // The callback writes to meLog, which BuildControls creates further down, so nothing may be
    // logged through the controller before that has run.
    FController.OnLog = [this](const QString& Line) {
        meLog->appendPlainText(Line);
        if (EchoToStdErr)
            std::fprintf(stderr, "%s\n", Line.toLocal8Bit().constData());
    };
    // A hint goes to one place only: to standard error with its line ends made plain newlines, or
    // else to ShowHint under the window's title.
    FController.OnHint = [this](const QString& Text) {
        if (EchoToStdErr)
            std::fprintf(stderr, "%s\n",
                         QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toLocal8Bit().constData());
        else if (FWindows.ShowHint)
            FWindows.ShowHint(windowTitle(), Text);
    };
    BuildControls();
    BuildMenus();
}

// Removes the icon also when the window is destroyed without FinishQuit, for instance after a load
// that was stopped.
TMainForm::~TMainForm()
{
    DeleteTrayIcon(this, TrayId);
}

// Creates the controls, then the timers, then the connections. The signals are connected last, so
// that the ranges and items set on the way call no handler. None of the timers is started here.
void TMainForm::BuildControls()
{
    setObjectName(QStringLiteral("MainForm"));
    auto* main = new QVBoxLayout(this);

    // The monitored folders and the settings of the selected one.
    auto* top = new QHBoxLayout;
    auto* dirs = new QGroupBox(Tr("Directories to be monitored"));
    dirs->setObjectName(QStringLiteral("laMonDirs"));
    auto* dirsLayout = new QVBoxLayout(dirs);
    lbDirs = new QListWidget;
    lbDirs->setObjectName(QStringLiteral("lbDirs"));
    lbDirs->setMinimumWidth(260);
    dirsLayout->addWidget(lbDirs);
    auto* dirButtons = new QHBoxLayout;
    btnAdd = Button(QStringLiteral("btnAdd"), Tr("Add directory"));
    btnRemove = Button(QStringLiteral("btnRemove"), Tr("Remove directory"));
    dirButtons->addWidget(btnAdd);
    dirButtons->addWidget(btnRemove);
    dirButtons->addStretch();
    dirsLayout->addLayout(dirButtons);
    top->addWidget(dirs, 1);

    auto* task = new QGroupBox(Tr("Backup task"));
    task->setObjectName(QStringLiteral("gbTask"));
    auto* taskLayout = new QGridLayout(task);
    edTask = ReadOnlyEdit(QStringLiteral("edTask"));
    bbEdit = ToolButton(QStringLiteral("bbEdit"), QStyle::SP_FileDialogDetailedView, Tr("Edit backup task"));
    bbFilter = ToolButton(QStringLiteral("bbFilter"), QStyle::SP_FileDialogContentsView, Tr("Show filter settings"));
    edBuDest = ReadOnlyEdit(QStringLiteral("edBuDest"));
    laBuMethod = new QLabel;
    laBuMethod->setObjectName(QStringLiteral("laBuMethod"));
    laCompress = new QLabel;
    laCompress->setObjectName(QStringLiteral("laCompress"));
    laRetainBak = new QLabel(Tr("Number of older versions to keep:"));
    laRetainBak->setObjectName(QStringLiteral("laRetainBak"));
    edBakCount = new QSpinBox;
    edBakCount->setObjectName(QStringLiteral("edBakCount"));
    edBakCount->setRange(0, 3);
    auto* laTask = new QLabel(Tr("Backup task:"));
    auto* laDest = new QLabel(Tr("Destination:"));
    laTask->setBuddy(edTask);
    laDest->setBuddy(edBuDest);
    // Each label beside its field keeps the window low enough for a small screen at a large scale.
    taskLayout->addWidget(laTask, 0, 0);
    taskLayout->addWidget(edTask, 0, 1);
    taskLayout->addWidget(bbEdit, 0, 2);
    taskLayout->addWidget(bbFilter, 0, 3);
    taskLayout->addWidget(laDest, 1, 0);
    taskLayout->addWidget(edBuDest, 1, 1, 1, 3);
    taskLayout->addWidget(laBuMethod, 2, 0, 1, 4);
    taskLayout->addWidget(laCompress, 3, 0, 1, 4);
    auto* bak = new QHBoxLayout;
    bak->addWidget(laRetainBak);
    bak->addWidget(edBakCount);
    bak->addStretch();
    taskLayout->addLayout(bak, 4, 0, 1, 4);
    taskLayout->setColumnStretch(1, 1);
    taskLayout->setRowStretch(5, 1);
    top->addWidget(task, 1);
    main->addLayout(top, 1);

    // Interval, background, countdown and the monitoring buttons.
    auto* middle = new QHBoxLayout;
    gbInterval = new QGroupBox(Tr("Backup interval"));
    gbInterval->setObjectName(QStringLiteral("gbInterval"));
    auto* intLayout = new QGridLayout(gbInterval);
    cbPeriodic = new QCheckBox(Tr("Periodic backups"));
    cbPeriodic->setObjectName(QStringLiteral("cbPeriodic"));
    cbPeriodic->setToolTip(Tr("Enable periodic backups"));
    reInterval = new QSpinBox;
    reInterval->setObjectName(QStringLiteral("reInterval"));
    cbIntUnit = new QComboBox;
    cbIntUnit->setObjectName(QStringLiteral("cbIntUnit"));
    // The entries stand in the order of TIntervalUnit, so that index 0, 1 and 2 agree with
    // iuSeconds, iuMinutes and iuHours. A new unit has to take the same place in both.
    cbIntUnit->addItems({Tr("seconds"), Tr("minute(s)"), Tr("hour(s)")});
    cbSysTray = new QCheckBox(Tr("Keep running in background"));
    cbSysTray->setObjectName(QStringLiteral("cbSysTray"));
    intLayout->addWidget(cbPeriodic, 0, 0, 1, 2);
    intLayout->addWidget(reInterval, 1, 0);
    intLayout->addWidget(cbIntUnit, 1, 1);
    intLayout->addWidget(cbSysTray, 2, 0, 1, 2);
    middle->addWidget(gbInterval);

    gbNext = new QGroupBox(Tr("Next backup"));
    gbNext->setObjectName(QStringLiteral("gbNext"));
    auto* nextLayout = new QGridLayout(gbNext);
    // Without CreateClock a plain widget takes the clock's place, so that the code that names,
    // sizes and hides cpWait needs no null test.
    cpWait = FWindows.CreateClock ? FWindows.CreateClock(gbNext) : new QWidget(gbNext);
    cpWait->setObjectName(QStringLiteral("cpWait"));
    cpWait->setFixedSize(31, 31);
    laCount = new QLabel;
    laCount->setObjectName(QStringLiteral("laCount"));
    laFiles = new QLabel;
    laFiles->setObjectName(QStringLiteral("laFiles"));
    laNoSched = new QLabel(Tr("Not scheduled"));
    laNoSched->setObjectName(QStringLiteral("laNoSched"));
    sbViewFiles = ToolButton(QStringLiteral("sbViewFiles"), QStyle::SP_FileDialogListView, Tr("Show files"));
    nextLayout->addWidget(cpWait, 0, 0, 2, 1);
    nextLayout->addWidget(laCount, 0, 1);
    // Shares its grid cell with laCount: the two lie on top of each other, so only one of them
    // should be visible at a time.
    nextLayout->addWidget(laNoSched, 0, 1);
    nextLayout->addWidget(laFiles, 1, 1);
    nextLayout->addWidget(sbViewFiles, 1, 2);
    nextLayout->setColumnStretch(1, 1);
    nextLayout->setColumnMinimumWidth(1, 120);
    middle->addWidget(gbNext, 1);

    auto* buttons = new QVBoxLayout;
    bbStart = Button(QStringLiteral("bbStart"), Tr("Start"));
    bbStop = Button(QStringLiteral("bbStop"), Tr("Stop"));
    bbMenu = Button(QStringLiteral("bbMenu"), Tr("Settings"));
    bbQuit = Button(QStringLiteral("bbQuit"), Tr("Quit"));
    auto* row1 = new QHBoxLayout;
    row1->addWidget(bbStart);
    row1->addWidget(bbStop);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(bbMenu);
    row2->addWidget(bbQuit);
    buttons->addLayout(row1);
    buttons->addLayout(row2);
    buttons->addStretch();
    middle->addLayout(buttons);
    main->addLayout(middle);

    // The log pane.
    auto* log = new QGroupBox(Tr("Log"));
    log->setObjectName(QStringLiteral("gbLog"));
    auto* logLayout = new QVBoxLayout(log);
    meLog = new QPlainTextEdit;
    meLog->setObjectName(QStringLiteral("meLog"));
    meLog->setReadOnly(true);
    // A long run logs a line per copy; the pane keeps the latest, the day's log keeps them all.
    meLog->setMaximumBlockCount(5000);
    meLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    meLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logLayout->addWidget(meLog, 1);
    auto* logButtons = new QHBoxLayout;
    bbCopy = ToolButton(QStringLiteral("bbCopy"), QStyle::SP_DialogSaveButton, Tr("Copy log to clipboard"));
    bbClear = ToolButton(QStringLiteral("bbClear"), QStyle::SP_DialogResetButton, Tr("Clear log"));
    bbShowLog = ToolButton(QStringLiteral("bbShowLog"), QStyle::SP_FileDialogStart, Tr("Show log file"));
    cbWriteLog = new QCheckBox(Tr("Write log to file"));
    cbWriteLog->setObjectName(QStringLiteral("cbWriteLog"));
    logButtons->addWidget(bbCopy);
    logButtons->addWidget(bbClear);
    logButtons->addWidget(bbShowLog);
    logButtons->addStretch();
    logButtons->addWidget(cbWriteLog);
    logLayout->addLayout(logButtons);
    main->addWidget(log, 1);

    tmBackup = new QTimer(this);
    tmBackup->setInterval(1000);
    // Fires once, three seconds after it is started, to close the splash window. tmTrayRetry below
    // repeats every two seconds until the tray icon could be added.
    tmStart = new QTimer(this);
    tmStart->setInterval(3000);
    tmStart->setSingleShot(true);
    tmTrayRetry = new QTimer(this);
    tmTrayRetry->setInterval(2000);

    connect(btnAdd, &QPushButton::clicked, this, &TMainForm::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TMainForm::btnRemoveClick);
    connect(bbEdit, &QToolButton::clicked, this, &TMainForm::bbEditClick);
    connect(bbFilter, &QToolButton::clicked, this, &TMainForm::bbFilterClick);
    connect(bbStart, &QPushButton::clicked, this, &TMainForm::bbStartClick);
    connect(bbStop, &QPushButton::clicked, this, &TMainForm::bbStopClick);
    connect(bbQuit, &QPushButton::clicked, this, &TMainForm::bbQuitClick);
    // pmSettings is read at the click, not now, so this may be connected before BuildMenus has
    // created the menu.
    connect(bbMenu, &QPushButton::clicked, this, [this] { pmSettings->popup(QCursor::pos()); });
    connect(bbCopy, &QToolButton::clicked, this, &TMainForm::bbCopyClick);
    connect(bbClear, &QToolButton::clicked, meLog, &QPlainTextEdit::clear);
    connect(bbShowLog, &QToolButton::clicked, this, &TMainForm::bbShowLogClick);
    connect(sbViewFiles, &QToolButton::clicked, this, &TMainForm::sbViewFilesClick);
    // toggled is sent for setChecked too, so the quit button also follows the box when FormCreate
    // sets it from the settings or the command line.
    connect(cbSysTray, &QCheckBox::toggled, this, &TMainForm::UpdateQuitButton);
    connect(cbPeriodic, &QCheckBox::toggled, this, &TMainForm::cbPeriodicClick);
    // activated is sent for a choice by the user only; setting the unit from code does not run
    // cbIntUnitChanged.
    connect(cbIntUnit, &QComboBox::activated, this, &TMainForm::cbIntUnitChanged);
    connect(cbWriteLog, &QCheckBox::toggled, this, [this](bool On) { FController.Config.WriteLog = On; });
    connect(lbDirs, &QListWidget::currentRowChanged, this, &TMainForm::ShowTaskDetails);
    connect(lbDirs, &QListWidget::itemChanged, this, &TMainForm::ListItemChanged);
    // A double click edits the task only while nothing runs for the folder. bbEditClick works on
    // the current row, which the first press of the double click has already moved to this item.
    connect(lbDirs, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
        const int index = lbDirs->row(Item);
        ShowTaskDetails(index);
        if (index >= 0 && FController.Monitors().Task(index).RunStatus() == rsOff)
            bbEditClick();
    });
    // What the user enters goes straight into the selected task. Code that only displays a count
    // has to block this signal first, as ShowTaskDetails and ClearTaskDisplay do.
    connect(edBakCount, &QSpinBox::valueChanged, this, [this](int Value) {
        const int index = SelectedIndex();
        if (index >= 0)
            FController.Monitors().Task(index).RetainBak = Value;
    });
    connect(tmBackup, &QTimer::timeout, this, &TMainForm::tmBackupTimer);
    connect(tmStart, &QTimer::timeout, this, [this] {
        if (FWindows.CloseSplash)
            FWindows.CloseSplash();
    });
    // The window is hidden only once the icon is there, because the icon's menu is then the user's
    // way back to it. Until that time each timeout is one more try.
    connect(tmTrayRetry, &QTimer::timeout, this, [this] {
        if (AddTray()) {
            tmTrayRetry->stop();
            hide();
        }
    });

    // One dialog serves for the whole life of the window; sbViewFilesClick clears and refills it.
    // It is left unsorted, so the files appear in the order in which they are handed over.
    FChangedFiles = new TListSelectDialog(this);
    FChangedFiles->SetSorted(false);
    FChangedFiles->SetBakColor(palette().color(QPalette::ToolTipBase));
}

void TMainForm::BuildMenus()
{
    pmSettings = new QMenu(this);
    pmSettings->setObjectName(QStringLiteral("pmSettings"));
    pmiStartup = pmSettings->addAction(Tr("Start on log in"));
    pmiStartup->setCheckable(true);
    pmiDefaultSize = pmSettings->addAction(Tr("Reset window to default size"));
    pmiHelp = pmSettings->addAction(Tr("Help"));
    pmiHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // A shortcut in a closed popup menu is not heard. Adding the action to the window as well
    // makes F1 work without opening the menu.
    addAction(pmiHelp);
    pmiInfo = pmSettings->addAction(Tr("Version info"));
    pmSettings->addSeparator();
    QAction* cancel = pmSettings->addAction(Tr("Cancel"));
    // triggered is sent for the user's choice but not for setChecked, so FormCreate and a failed
    // pmiStartupClick can set the tick without creating or removing the link.
    connect(pmiStartup, &QAction::triggered, this, &TMainForm::pmiStartupClick);
    // Returns to the size FormCreate worked out from the layout, not to the size that was last
    // saved.
    connect(pmiDefaultSize, &QAction::triggered, this, [this] {
        resize(FDesignSize);
        KeepFormInWorkArea(this);
    });
    connect(pmiHelp, &QAction::triggered, this, [] { ShowHelp(QStringLiteral("qv-watchdog.html")); });
    connect(pmiInfo, &QAction::triggered, this,
            [this] { InfoDialogAt(DialogPos(bbMenu) + QPoint(30, 0), GetAboutText(QvPath, ProgVersDate, 3)); });
    connect(cancel, &QAction::triggered, pmSettings, &QMenu::close);

    pmTaskbar = new QMenu(this);
    pmTaskbar->setObjectName(QStringLiteral("pmTaskbar"));
    pmiQuorvane = pmTaskbar->addAction(StatusIcon(tbsWait), QStringLiteral("Quorvane"));
    QFont bold = pmiQuorvane->font();
    bold.setBold(true);
    pmiQuorvane->setFont(bold);
    pmTaskbar->addSeparator();
    pmiStartImm = pmTaskbar->addAction(Tr("Start immediate backup"));
    pmTaskbar->addSeparator();
    pmiStartStop = pmTaskbar->addAction(Tr("Start monitoring"));
    pmiProg = pmTaskbar->addAction(Tr("Edit monitoring"));
    pmiQuit = pmTaskbar->addAction(Tr("Quit monitoring"));
    pmTaskbar->addSeparator();
    QAction* trayCancel = pmTaskbar->addAction(Tr("Cancel"));
    connect(pmiQuorvane, &QAction::triggered, this, &TMainForm::pmiQuorvaneClick);
    connect(pmiStartImm, &QAction::triggered, this, [this] { FController.RequestBackup(); });
    connect(pmiStartStop, &QAction::triggered, this, [this] {
        if (Monitoring())
            StopMonitoring();
        else
            StartMonitoring();
        SetTrayStatus(FTbStatus);
    });
    connect(pmiProg, &QAction::triggered, this, &TMainForm::ShowWindowFront);
    // Quits even with the background box ticked, unlike the window's quit button, which then only
    // sends the window away.
    connect(pmiQuit, &QAction::triggered, this, [this] { QuitProgram(true); });
    connect(trayCancel, &QAction::triggered, pmTaskbar, &QMenu::close);
}

// Loads the settings and fills the controls from them; the settings lock must be held by then.
// When the load does not finish, FQuitting is set and the remaining steps are skipped, so the
// caller has to test Quitting() before it uses the window.
void TMainForm::FormCreate(const QString& SettingsDir, const QStringList& Args, const std::function<bool()>& Stop)
{
    const TProgramTitle title = InitProgramInfo(ProgName, QStringLiteral(" - Vers. 1.0"), QString(), 3);
    ProgVersName = title.Title;
    ProgVersDate = title.DateText;
    setWindowTitle(Tr("File change monitoring with direct backup") + QStringLiteral(" (") +
                   ProgramVersionInfo().InternalName + GetBitnessText() + u' ' +
                   GetVersionText(3, QStringLiteral("0.0.0.0")) + u')');
    setWindowIcon(StatusIcon(tbsWait));
    QvPath = GetMainProgramPath();
    // Without the main program's path its menu entry stays grey; ShowTaskDetails turns the edit
    // button off for the same reason.
    pmiQuorvane->setEnabled(!QvPath.isEmpty());

    if (!FController.LoadSettings(SettingsDir, Stop)) {
        FQuitting = true;
        return;
    }
    const TWatchdogConfig& config = FController.Config;
    // The default size is what the layout asks for, but at least 760 by 560. A saved width may be
    // smaller than that, a saved height may not: with a default height of 560, a saved 400 becomes
    // 560, while a saved width of 700 stays if the layout's minimum allows it.
    FDesignSize = sizeHint().expandedTo(QSize(760, 560));
    const QSize size(config.Width < 0 ? FDesignSize.width() : config.Width,
                     std::max(config.Height < 0 ? FDesignSize.height() : config.Height, FDesignSize.height()));
    resize(size.expandedTo(minimumSizeHint()));
    // FPlaced tells SaveSettings that the position is worth storing. It is true from the start
    // with a stored position, otherwise from the first showEvent on.
    FPlaced = config.HasPosition;
    if (FPlaced)
        RestoreFormPos(this, QPoint(config.Left, config.Top));
    else
        KeepFormInWorkAreaWhenShown(this);
    cbSysTray->setChecked(config.SysTray);
    cbWriteLog->setChecked(config.WriteLog);

    // The command line is read after the stored settings, so that /hide wins over a stored box
    // that is not ticked. The tick it sets is an ordinary one, and the next save stores it.
    FOptions = ReadWatchdogCommandLine(Args);
    if (FOptions.Hide)
        cbSysTray->setChecked(true);
    // Nobody may be at the screen in such a run, so the message boxes are not left to wait for an
    // answer without end.
    if (FOptions.Force || FOptions.Hide)
        MessageBox::SetUnattendedDelay(60);

    // The main program's printer settings for the log viewer.
    const QString mainIni = AddPathDelimiter(SettingsDir) + QStringLiteral("Quorvane.ini");
    // The defaults are set first, so that FPrtSettings is usable even when the main program has no
    // settings file yet.
    InitPrinterSettings(FPrtSettings);
    if (QFileInfo::exists(mainIni))
        LoadPrinterSettings(mainIni, QStringLiteral("Printer"), FPrtSettings);

    pmiStartup->setChecked(StartupLinkExists());
    laFiles->clear();
    laCount->clear();
    sbViewFiles->hide();
    // A stored 1800 appears as 30 minutes here. What the conversion cuts or clamps for display is
    // what the next save works from.
    SetIntervalSetting(IntervalFromSeconds(FController.Config.Interval));
    cpWait->hide();
    UpdateQuitButton();
    SetMonitoringControls(false);
    // The list has to be filled before a row can be chosen. Choosing row 0 sends
    // currentRowChanged, and that shows the first task's details.
    RefreshMonitorList();
    if (lbDirs->count() > 0)
        lbDirs->setCurrentRow(0);
    else
        ClearTaskDisplay();
}

// Gives null when the settings could not be locked, after telling the user why; a window whose
// Quitting() is true when the load was stopped; and otherwise a filled window, which is not shown
// here.
std::unique_ptr<TMainForm> StartQvWatchdog(const QStringList& Args, const TWatchdogWindows& Windows,
                                           const std::function<bool()>& StopLoading)
{
    const QString settingsDir = LocateWatchdogSettings();
    // The lock belongs to the controller and the controller to the window, so the window is built
    // first and thrown away again when the lock fails.
    auto form = std::make_unique<TMainForm>(Windows);
    // Without a display the log pane and the hints go to standard error, where a service's journal keeps them.
    form->EchoToStdErr = QGuiApplication::platformName() == QLatin1String("offscreen");
    // One QvWatchdog per settings file: the second start says so and ends before it reads or watches anything. A
    // lock that cannot be taken at all (its file a folder, a link, not the user's to open) ends the start the same
    // way with its reason: a second instance could not be kept out, and two would save over each other's files.
    const int locked = form->Controller().LockSettings(settingsDir);
    const QString lockFile = form->Controller().LockFile();
    const QString iniName = VisibleName(AddPath(settingsDir, QString::fromLatin1(WatchdogIniFileName)));
    if (locked != WinError::Success) {
        QString text = locked == WinError::LockViolation
                           ? SafeFormat(Tr("QvWatchdog is already running with the settings \"%s\"."), iniName)
                           : SafeFormat(Tr("The settings \"%s\" cannot be locked against a second QvWatchdog: %s"),
                                        iniName, SystemErrorMsg(locked));
        const TWatchdogOptions options = ReadWatchdogCommandLine(Args);
        // The user who starts it again looks for the running one; a start at logon (/hide) leaves it where it is.
        if (locked == WinError::LockViolation && !options.Hide && !CallRunningInstance(lockFile))
            text += u' ' + Tr("It could not be brought forward.");
        // A hidden start or one without a display must not open a box that nobody sees, so the
        // text goes to standard error.
        if (options.Hide || form->EchoToStdErr)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        else
            BoxEndedBySignals(locked == WinError::LockViolation ? InfoDialog : ErrorDialog, text,
                              options.Force ? 60 : 0); // a run with /force waits for nobody
        return nullptr;
    }
    form->FormCreate(settingsDir, Args, StopLoading);
    if (form->Quitting())
        return form;
    // Calls are taken only after a complete load, so that a second start cannot bring a
    // half-filled window to the front.
    form->ListenForCalls(lockFile);
    ApplyStartupStyle(form->Options().Dark);
    return form;
}

// Shows Box and lets a termination signal close it. The watch is a local object, so the takeover
// ends when the box returns; the caller gets the box's result either way.
TModalResult BoxEndedBySignals(TModalResult (*Box)(const QString&, int), const QString& Text, int Delay)
{
    // Takes the signals over from the program's own watch while the box is open: nothing else would answer them.
    TTermSignalWatch watch;
    QObject::connect(&watch, &TTermSignalWatch::Terminated, &CloseOpenBoxes);
    return Box(Text, Delay);
}

void TMainForm::ListenForCalls(const QString& LockFile)
{
    auto* calls = new TInstanceCallListener(this);
    connect(calls, &TInstanceCallListener::Called, this, [this] {
        // A call that arrives while the program quits or the window is blocked is dropped, not
        // kept for later.
        if (!FQuitting && FBlocked == 0)
            ShowWindowFront();
    });
    calls->Listen(LockFile);
}

// ---- Settings ---------------------------------------------------------------------------------------------------

bool TMainForm::SaveSettings(bool Interactive)
{
    // What a damaged count left out of the settings file would be erased by this save: only when the user says so.
    // Unasked, the file stays as it is.
    if (FController.LeftOut > 0) {
        if (!Interactive ||
            !ConfirmDialogAt(DialogPos(bbQuit),
                             SafeFormat(Tr("The settings file \"%s\" is damaged: %d monitored folders or waiting "
                                           "files in it could not be read, and saving the settings erases them."
                                           "\r\nSave anyway?"),
                                        VisibleName(FController.IniName), FController.LeftOut),
                             mbNo))
            return false;
        // Once the user has agreed, later saves no longer ask, and the silent ones go through as
        // well.
        FController.LeftOut = 0;
    }
    // Collects what the controls show into the configuration before the controller writes it.
    // JobDir has no control in this window and is therefore not set here.
    TWatchdogConfig& config = FController.Config;
    config.Interval = IntervalSeconds(IntervalSetting());
    config.WriteLog = cbWriteLog->isChecked();
    const QPoint pos = SavedFormPos(this);
    // The coordinates are stored in any case, but WriteWatchdogConfig writes them only when this
    // flag is set.
    config.HasPosition = FPlaced;
    config.Left = pos.x();
    config.Top = pos.y();
    config.Width = width();
    config.Height = height();
    config.SysTray = cbSysTray->isChecked();
    QString error;
    const bool ok = FController.SaveSettings(error);
    // A box would hold up an unattended save, so its error goes to the log and to standard error
    // instead.
    if (!ok) {
        if (Interactive) {
            ErrorDialog(error);
        } else {
            AddToLog(error);
            std::fprintf(stderr, "%s\n", qPrintable(error));
        }
    }
    return ok;
}

// Saves without asking, as a session that ends does not wait for an answer, and without quitting,
// as the end of a session can still be called off.
void TMainForm::SessionEnding()
{
    SaveSettings(false);
}

// ---- The folder list --------------------------------------------------------------------------------------------

int TMainForm::SelectedIndex() const
{
    // The row is checked against the controller's count because callers use it as an index for
    // Task(). They have to test for -1 first.
    const int row = lbDirs->currentRow();
    return row >= 0 && row < FController.Monitors().Count() ? row : -1;
}

// Brings the list in line with the controller's monitors. Rows are reused, not rebuilt, which
// keeps the user's selection: with three rows and two monitors the last row goes and the other two
// get new texts. Row i shows monitor i, so a row number can serve as a monitor index.
void TMainForm::RefreshMonitorList()
{
    // Setting the text, tick and icon of an item sends itemChanged. The flag makes ListItemChanged
    // ignore these signals; without it a refresh would call SetEnabled and start further refreshes
    // from within itself.
    FUpdatingList = true;
    const TMonitorList& monitors = FController.Monitors();
    while (lbDirs->count() > monitors.Count())
        delete lbDirs->takeItem(lbDirs->count() - 1);
    while (lbDirs->count() < monitors.Count())
        lbDirs->addItem(new QListWidgetItem);
    QStyle* style = QApplication::style();
    for (int i = 0; i < monitors.Count(); ++i) {
        const TMonTask& task = monitors.Task(i);
        QListWidgetItem* item = lbDirs->item(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(TwoDigits(i + 1) + QStringLiteral(": ") + task.Dir);
        item->setCheckState(task.MonStatus == mtEnabled ? Qt::Checked : Qt::Unchecked);
        QIcon icon;
        switch (task.RunStatus()) {
        case rsWatch:
            icon = style->standardIcon(QStyle::SP_MediaPlay);
            break;
        case rsBackup:
            icon = style->standardIcon(QStyle::SP_BrowserReload);
            break;
        default:
            // The warning sign is for a folder that neither watches nor copies and whose task is
            // invalid. Other idle folders get the empty icon, which also wipes one left from an
            // earlier run.
            if (task.MonStatus == mtInvalid)
                icon = style->standardIcon(QStyle::SP_MessageBoxWarning);
            break;
        }
        item->setIcon(icon);
    }
    FUpdatingList = false;
}

// Passes a tick set by the user on to the controller, which may refuse it.
void TMainForm::ListItemChanged(QListWidgetItem* Item)
{
    if (FUpdatingList)
        return;
    const int index = lbDirs->row(Item);
    if (index < 0)
        return;
    // While monitoring runs the tick cannot change: the click is undone.
    if (!FController.SetEnabled(index, Item->checkState() == Qt::Checked)) {
        RefreshMonitorList();
        return;
    }
    // Redrawn after a success as well, since tick and icon are both taken from the task's
    // MonStatus and not from the click.
    RefreshMonitorList();
}

// Displays a task without changing it. An index outside the list, such as the -1 that
// currentRowChanged sends when the last row is gone, clears the display.
void TMainForm::ShowTaskDetails(int Index)
{
    if (Index < 0 || Index >= FController.Monitors().Count()) {
        ClearTaskDisplay();
        return;
    }
    const TMonTask& task = FController.Monitors().Task(Index);
    edTask->setText(task.BuTask);
    // Editing needs an idle folder, since the task file is read again afterwards, and it needs the
    // main program, which does the editing.
    bbEdit->setEnabled(task.RunStatus() == rsOff && !QvPath.isEmpty());
    bbFilter->setEnabled(true);
    edBuDest->setText(task.DestDir);
    laBuMethod->setText(Tr("Method: ") + u' ' + DestModeText(task.DestMode));
    if (task.Compress == CompressNone)
        laCompress->setText(Tr("No compression"));
    else
        laCompress->setText(Tr("Compress files") + u' ' + (task.Compress == CompressZip ? Tr("as zip") : Tr("as gz")));
    // With the signal on, the handler would write the displayed number into whichever task is
    // selected. The box holds 0 to 3, so a larger count shows as 3 and stays as it is in the task.
    edBakCount->blockSignals(true);
    edBakCount->setValue(task.RetainBak);
    edBakCount->blockSignals(false);
}

void TMainForm::ClearTaskDisplay()
{
    // The interval belongs to the whole program, not to the task: it stays as it is.
    edTask->clear();
    edBuDest->clear();
    laBuMethod->clear();
    laCompress->clear();
    bbEdit->setEnabled(false);
    bbFilter->setEnabled(false);
    edBakCount->blockSignals(true);
    edBakCount->setValue(0);
    edBakCount->blockSignals(false);
}

void TMainForm::ShowSelectedTask()
{
    RefreshMonitorList();
    if (lbDirs->count() == 0) {
        ClearTaskDisplay();
        return;
    }
    // A filled list without a current row gets its first row selected, so that the details never
    // stay empty beside it.
    if (lbDirs->currentRow() < 0)
        lbDirs->setCurrentRow(0);
    // Called directly because setCurrentRow sends its signal only when the row changes, while the
    // task behind an unchanged row may have new settings.
    ShowTaskDetails(lbDirs->currentRow());
}

// The check can change the state of the tasks, so the list and the details are drawn again after
// it.
void TMainForm::CheckTasks()
{
    FController.CheckTasks();
    ShowSelectedTask();
}

// The screen position of the control's lower left corner: a dialog placed there opens beneath the
// button and leaves it visible.
QPoint TMainForm::DialogPos(const QWidget* Control) const
{
    return Control->mapToGlobal(QPoint(0, Control->height()));
}

// Adds one folder in steps that can each end it: choose a task file, check it, choose one of its
// source folders, refuse a duplicate or a full list, and read the task's settings. The task joins
// the list only when ReadTaskSettings returns 0.
void TMainForm::btnAddClick()
{
    if (FBlocked > 0)
        return;
    // The dialog opens in the folder of the task now displayed, or in JobDir when none is.
    const QString dir = edTask->text().isEmpty() ? FController.Config.JobDir : QFileInfo(edTask->text()).absolutePath();
    const QString file = FWindows.OpenFile(Tr("Select a backup task with the settings to be used"), dir, QString(),
                                           SafeFormat(Tr("Backup tasks (*.%s);;all (*)"), QStringLiteral("buj")));
    if (file.isEmpty())
        return;
    QList<TTaskSource> sources;
    const TTaskCheck check = CheckTaskFile(file, &sources);
    if (check != tcAccepted) {
        ErrorDialogAt(DialogPos(btnAdd), TaskCheckText(check, file));
        return;
    }
    // Stays -1 when the task names several folders and there is no SelectItem to ask with. An
    // index outside the sources adds nothing.
    int chosen = -1;
    if (sources.size() == 1) {
        chosen = 0;
    } else if (FWindows.SelectItem) {
        QStringList items;
        for (const TTaskSource& source : sources)
            items << source.Dir;
        chosen = FWindows.SelectItem(
            DialogPos(btnAdd), Tr("Select directory to be monitored"),
            SafeFormat(Tr("Source directories found in the backup task \"%s\""), QFileInfo(file).fileName()), items);
    }
    TMonitorList& monitors = FController.Monitors();
    if (chosen >= 0 && chosen < sources.size()) {
        const QString& source = sources[chosen].Dir;
        // The same folder of the same task twice would give two watchers and two threads on the same copies.
        for (int i = 0; i < monitors.Count(); ++i) {
            // File and folder must both match, so one task file can be added again for another of
            // its source folders. A duplicate is not an error: its row is selected instead.
            if (monitors.Task(i).BuTask == file && monitors.Task(i).Dir == source) {
                lbDirs->setCurrentRow(i);
                return;
            }
        }
        // Entries beyond those the settings file keeps would be lost without a word at the next save.
        if (monitors.Count() >= MaxMonitors) {
            ErrorDialogAt(DialogPos(btnAdd),
                          SafeFormat(Tr("No more than %d directories can be monitored!"), MaxMonitors));
            return;
        }
        auto task = std::make_unique<TMonTask>(file, source);
        if (ReadTaskSettings(*task, FController.Defaults, [this](const QString& Line) { AddToLog(Line); }) == 0) {
            // The new task takes over the count that is in the box now. This has to come before
            // Add, because the move leaves task null.
            task->RetainBak = edBakCount->value();
            const int index = monitors.Add(std::move(task));
            RefreshMonitorList();
            lbDirs->setCurrentRow(index);
            ShowTaskDetails(index);
        }
    }
    RefreshMonitorList();
}

// Removes the selected folder after a question; when the controller refuses, list and selection
// stay as they are.
void TMainForm::btnRemoveClick()
{
    const int index = SelectedIndex();
    if (FBlocked > 0 || index < 0)
        return;
    if (!ConfirmDialogAt(DialogPos(btnRemove), Tr("Remove selected directory from list?")))
        return;
    if (!FController.RemoveTask(index))
        return;
    RefreshMonitorList();
    const int count = lbDirs->count();
    if (count == 0) {
        ClearTaskDisplay();
        return;
    }
    // The next folder moves up into the freed row and becomes the selected one. After the last of
    // three folders, index 2, two rows are left and min(2, 1) selects row 1. The row number may be
    // unchanged although another task is behind it, so the details are shown explicitly.
    lbDirs->setCurrentRow(std::min(index, count - 1));
    ShowTaskDetails(lbDirs->currentRow());
}

// Opens the selected task file in the main program, waits with the window blocked until that ends,
// and then checks the file anew. A file that is no longer accepted, or no longer names this
// folder, makes the task invalid but leaves it in the list.
void TMainForm::bbEditClick()
{
    const int index = SelectedIndex();
    if (FBlocked > 0 || index < 0)
        return;
    TMonTask* task = &FController.Monitors().Task(index);
    // Copies of both names are kept for the checks after the wait, when the task itself is fetched
    // again by its index.
    const QString taskFile = task->BuTask;
    const QString dir = task->Dir;
    if (!QFileInfo::exists(taskFile)) {
        ErrorDialog(Tr("Task not found") + QStringLiteral(": ") + taskFile);
        return;
    }
    // 0 leads on to the new check of the file. 0xFFFFFFFF marks a failure that the handler below
    // has already shown; other values are reported once as a system error.
    uint32_t result = 0;
    RunBlocked([&] {
        // The error is caught inside the work, because an exception that left it would skip the
        // steps by which RunBlocked enables the window again.
        try {
            TProcessHandle handle = StartProcess(QvPath, {taskFile, QStringLiteral("/edit")}, QString());
            result = WaitForProcess(handle, 0, true);
        } catch (const EQvError& e) {
            ErrorDialog(SafeFormat(Tr("Error on executing Quorvane: %s"), e.Message()));
            result = 0xFFFFFFFF;
        }
    });
    if (result != 0 && result != 0xFFFFFFFF)
        ErrorDialog(SafeFormat(Tr("Error on executing Quorvane: %s"), SystemErrorMsg(int32_t(result))));
    // The window was blocked while the main program ran, so the list is as it was.
    if (result == 0) {
        QList<TTaskSource> sources;
        const TTaskCheck check = CheckTaskFile(taskFile, &sources);
        task = &FController.Monitors().Task(index);
        if (check != tcAccepted) {
            ErrorDialog(TaskCheckText(check, taskFile));
            task->MonStatus = mtInvalid;
        } else if (std::none_of(sources.cbegin(), sources.cend(), [&](const TTaskSource& S) { return S.Dir == dir; })) {
            ErrorDialog(SafeFormat(Tr("Directory \"%s\" not specified in %s!"), dir, taskFile));
            task->MonStatus = mtInvalid;
        } else {
            // The user's tick stays as it was: editing the task does not enable an unticked folder.
            task->MonStatus = task->UserEnabled ? mtEnabled : mtDisabled;
            ReadTaskSettings(*task, FController.Defaults, [this](const QString& Line) { AddToLog(Line); });
        }
    }
    RefreshMonitorList();
    ShowTaskDetails(SelectedIndex());
    // A quit asked for during the wait was only noted by QuitProgram. It is carried out last, when
    // the block is lifted and the task is up to date.
    if (FQuitPending)
        FinishQuit(FQuitInteractive);
}

void TMainForm::bbFilterClick()
{
    const int index = SelectedIndex();
    // The filter is only displayed and may be looked at while the monitoring runs, so there is no
    // test of the run state.
    if (index >= 0 && FWindows.ShowFilter)
        FWindows.ShowFilter(FController.Monitors().Task(index).MonFilter, edTask->text());
}

void TMainForm::sbViewFilesClick()
{
    FChangedFiles->Clear();
    FChangedFiles->AddList(GetPendingFileList(), QString());
    FChangedFiles->ShowList(sbViewFiles->mapToGlobal(QPoint(0, sbViewFiles->height() + 2)), 0);
}

// ---- Log pane ---------------------------------------------------------------------------------------------------

void TMainForm::AddToLog(const QString& Line)
{
    // The controller hands log lines back through OnLog, which fills the pane, so nothing is
    // appended to meLog here.
    FController.AddToLog(Line);
}

void TMainForm::bbCopyClick()
{
    QTextCursor cursor = meLog->textCursor();
    // Takes the selection if there is one, else the whole pane. Qt separates the lines of a
    // selection by the paragraph separator U+2029, which other programs may not show as a line
    // end; toPlainText gives newlines already.
    const QString text =
        cursor.hasSelection() ? cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n') : meLog->toPlainText();
    QApplication::clipboard()->setText(text);
    // textCursor returned a copy, so the selection disappears from the pane only when the changed
    // cursor is set back.
    cursor.clearSelection();
    meLog->setTextCursor(cursor);
}

void TMainForm::bbShowLogClick()
{
    // The day's logs are in the log folder, which is the settings folder unless the main program names another.
    const QString file =
        FWindows.OpenFile(Tr("Select log file"), FController.LogDir, ProgName + QStringLiteral("*.log"),
                          SafeFormat(Tr("Watchdog logs (*.%s);;all (*)"), QStringLiteral("log")));
    if (file.isEmpty())
        return;
    TShowTextOptions options;
    options.Title = ProgVersName;
    options.TextFile = file;
    options.PrevSectionHint = Tr("Previous section");
    options.NextSectionHint = Tr("Next section");
    options.SectionMarker = QStringLiteral("Quorvane -");
    options.PrevErrorHint = Tr("Previous error");
    options.NextErrorHint = Tr("Next error");
    options.ErrorMarker = QStringLiteral("  *** ");
    options.Filter = SafeFormat(Tr("Log files|*.%s|all|*.*"), QStringLiteral("log"));
    options.Line = 0;
    options.DlgType = stModal;
    options.Buttons = TShowDlgButtons(sbOpen | sbPrint | sbSearch | sbSection | sbError | sbFont | sbCodepage);
    options.PrtSettings = FPrtSettings;
    ShowTextFile(options);
}

// ---- Settings menu and quitting ---------------------------------------------------------------------------------

QString TMainForm::StartupLinkName() const
{
    // The link's name as Windows knows it. Code that looks for the file or deletes it passes the
    // name through ShellLinkFileName first, while CreateShellLinkWithIcon is given it unchanged.
    return AddPath(GetSpecialFolderPath(Csidl::Startup), ProgName + QStringLiteral(".lnk"));
}

bool TMainForm::StartupLinkExists() const
{
    return QFileInfo::exists(ShellLinkFileName(StartupLinkName()));
}

// Qt has switched the tick before this runs, so an unticked entry means that the user has just
// turned the start at log in off.
void TMainForm::pmiStartupClick()
{
    const QString link = StartupLinkName();
    if (!pmiStartup->isChecked()) {
        QFile::remove(ShellLinkFileName(link));
        return;
    }
    if (StartupLinkExists())
        return;
    // The link passes the hide option. FormCreate then ticks the background box, and a start that
    // finds the settings locked reports to standard error without a box.
    const int32_t result =
        CreateShellLinkWithIcon(link, ProgramExePath(), ProgramIconFile(QStringLiteral("QvWatchdog")),
                                MakeOption(QStringLiteral("hide")).trimmed(), ProgramDir(), ProgVersName, 0, false);
    // A negative result is a failure. The tick is taken back so that the menu does not promise a
    // start that will not happen.
    if (result < 0) {
        ErrorDialog(Tr("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorMsg(result));
        pmiStartup->setChecked(false);
        return;
    }
    RefreshDesktop();
}

// Starts the main program without arguments and does not wait for it, unlike bbEditClick, so this
// window stays usable.
void TMainForm::pmiQuorvaneClick()
{
    if (QvPath.isEmpty())
        return;
    try {
        StartProcess(QvPath, {}, QString());
    } catch (const EQvError& e) {
        ErrorDialog(SafeFormat(Tr("Error on executing Quorvane: %s"), e.Message()));
    }
}

// The button's icon and hint have to follow the background box, because bbQuitClick does one of
// two different things depending on it.
void TMainForm::UpdateQuitButton()
{
    QStyle* style = QApplication::style();
    if (cbSysTray->isChecked()) {
        bbQuit->setIcon(style->standardIcon(QStyle::SP_TitleBarMinButton));
        bbQuit->setToolTip(Tr("Move program to background"));
    } else {
        bbQuit->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
        bbQuit->setToolTip(Tr("Quit program and save settings"));
    }
}

// With the background box ticked the program goes on running: the settings are saved and the
// window goes away, even when that save fails. Otherwise this is a real quit.
void TMainForm::bbQuitClick()
{
    if (cbSysTray->isChecked()) {
        GoStandby = true;
        SaveSettings(true);
        GoToBackground();
        return;
    }
    QuitProgram(true);
}

// Takes a request to quit, which may come more than once. While work is blocked the request is
// only noted, and the code that ran the work has to call FinishQuit afterwards, as bbEditClick
// does.
void TMainForm::QuitProgram(bool Interactive)
{
    if (FQuitting)
        return;
    if (FBlocked > 0) {
        FQuitPending = true;
        // One silent request among several makes the postponed quit silent: a signal that arrives
        // after the user's own request must not end in a question.
        FQuitInteractive = FQuitInteractive && Interactive;
        return;
    }
    FinishQuit(Interactive);
}

// The controller is told first, because the quit that follows may stop the monitoring at once. The
// quit is silent, since nobody may be there to answer.
void TMainForm::Terminate()
{
    FController.EndSoon();
    QuitProgram(false);
}

// Does the quit itself, in a fixed order: save, stop the monitoring, save again with what the stop
// changed, remove the icon, hide the window and end the event loop.
void TMainForm::FinishQuit(bool Interactive)
{
    if (FQuitting || FBlocked > 0)
        return;
    FQuitPending = false;
    GoStandby = false;
    // The pending names are on disk before the last run starts: if the system does not wait for it, none is lost.
    const bool saved = SaveSettings(Interactive);
    StopMonitoring();
    // If the window is blocked after the stop, the quit goes no further. FQuitting is still false
    // at this point, so a later call can run it again from the beginning.
    if (FBlocked > 0)
        return;
    // From here on closeEvent lets the window close, further requests to quit return at once and
    // calls from a second start are dropped.
    FQuitting = true;
    // A settings file that could not be written was shown once: the second try reports to the log only.
    SaveSettings(Interactive && saved);
    DeleteTrayIcon(this, TrayId);
    // A retry that still came through would add the icon again after it was removed.
    tmTrayRetry->stop();
    hide();
    // main has turned off quitting with the last window, so hiding it is not enough. Before the
    // event loop runs this call has no effect, and main therefore tests Quitting() before it
    // starts the loop.
    QCoreApplication::quit();
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    // FinishQuit has done the saving by then, so a close that arrives during the quit is let
    // through and does not start bbQuitClick again.
    if (FQuitting) {
        Event->accept();
        return;
    }
    // The window's own close button does what the quit button does.
    Event->ignore();
    bbQuitClick();
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // The window has a place on the screen now, so SaveSettings may store it.
    FPlaced = true;
    // This also runs when the window comes back from the background, and the task files may have
    // changed in between. Running or blocked work is left alone.
    if (!Monitoring() && FBlocked == 0)
        CheckTasks();
    // Lines may have come in while the window was hidden; this brings the newest into view.
    meLog->moveCursor(QTextCursor::End);
}

void TMainForm::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // A window the user brought back from the task bar stays: a notification area that appears later does not
    // take it away again.
    if (Event->type() == QEvent::WindowStateChange && !isMinimized() && tmTrayRetry->isActive()) {
        tmTrayRetry->stop();
        FInBackground = false;
    }
}

// Runs Work with the window, the tray menu and the one-second timer off. Work has to return
// normally: an exception would skip all that follows it and leave the window disabled with
// FBlocked above 0.
void TMainForm::RunBlocked(const std::function<void()>& Work)
{
    ++FBlocked;
    const bool timer = tmBackup->isActive();
    tmBackup->stop();
    // Disabling keeps out the user's clicks only. Signals and calls from a second start still
    // arrive while Work runs, so their handlers test FBlocked.
    setEnabled(false);
    pmTaskbar->setEnabled(false);
    Work();
    setEnabled(true);
    pmTaskbar->setEnabled(true);
    --FBlocked;
    // Work may have ended the monitoring, and then a timer that ran before stays off. A nested
    // call finds the timer already stopped and leaves the restart to the outer one.
    if (timer && Monitoring())
        tmBackup->start();
}

} // namespace QvWatchdog
