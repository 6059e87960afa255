// The running side of the main window: starting and stopping the monitoring, the interval controls, the one-second
// timer, the notification-area icon with its menu and the status popup.

#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinShellTray.h"
#include "qvwatchdog/gui/DirectMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

namespace QvWatchdog {

namespace {

const QColor RunColor(220, 20, 60);
const QColor WaitColor(0, 128, 0);

// The width of 2 is a minimum: 7 becomes "07", while 123 keeps its three digits.
QString TwoDigits(int N)
{
    return QStringLiteral("%1").arg(N, 2, 10, QChar(u'0'));
}

// Only Qt's offscreen platform counts as running without a display; every other platform name is
// taken as one where the user can see windows.
bool HasDisplay()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

} // namespace

// Edge 0 anchors the popup at the bottom left and every edge other than 0 and 1 at the bottom
// right, moved inwards by Offset. QRect's bottomRight() is the last pixel inside, so a work area
// of 1920 x 1040 at the origin with Offset 50 gives (1869, 989).
QPoint StatusPopupAnchor(const QRect& WorkArea, int TaskbarEdge, int Offset)
{
    switch (TaskbarEdge) {
    case 0:
        return WorkArea.bottomLeft() + QPoint(Offset, -Offset);
    case 1:
        return WorkArea.topRight() + QPoint(Offset, Offset);
    default:
        return WorkArea.bottomRight() + QPoint(-Offset, -Offset);
    }
}

// ---- Interval controls ------------------------------------------------------------------------------------------

TIntervalSetting TMainForm::IntervalSetting() const
{
    TIntervalSetting setting;
    setting.Periodic = cbPeriodic->isChecked();
    // A combo box without a selection reports -1; the clamp turns that into the first unit, so the
    // cast stays within 0 to 2.
    setting.Unit = TIntervalUnit(std::clamp(cbIntUnit->currentIndex(), 0, 2));
    setting.Value = reInterval->value();
    return setting;
}

void TMainForm::SetIntervalSetting(const TIntervalSetting& Setting)
{
    // With its signals blocked the check box takes the new state without telling connected slots,
    // so filling in a setting is not taken for a change by the user.
    cbPeriodic->blockSignals(true);
    cbPeriodic->setChecked(Setting.Periodic);
    cbPeriodic->blockSignals(false);
    // The unit changes with signals on, so a slot connected to the index change runs at this
    // point. The range and value below are applied afterwards and therefore win.
    cbIntUnit->setCurrentIndex(Setting.Unit);
    const TIntervalRange range = IntervalRange(Setting.Unit);
    // The range has to be set before the value, because a spin box cuts a new value to the range
    // it has at that moment.
    reInterval->setRange(range.Min, range.Max);
    reInterval->setSingleStep(range.Step);
    reInterval->setValue(std::clamp(Setting.Value, range.Min, range.Max));
    reInterval->setToolTip(Tr("Number of ") + cbIntUnit->currentText());
    reInterval->setEnabled(Setting.Periodic && !Monitoring());
    cbIntUnit->setEnabled(Setting.Periodic && !Monitoring());
}

// A new unit discards the number entered for the old one and starts from the new unit's default,
// since the two ranges need not overlap.
void TMainForm::cbIntUnitChanged(int Index)
{
    const TIntervalUnit unit = TIntervalUnit(std::clamp(Index, 0, 2));
    SetIntervalSetting({cbPeriodic->isChecked(), unit, IntervalRange(unit).Default});
}

// The new interval goes into the configuration at once. The controls are enabled without asking
// Monitoring(), which works because SetMonitoringControls disables this check box while the
// monitoring runs.
void TMainForm::cbPeriodicClick()
{
    FController.Config.Interval = IntervalSeconds(IntervalSetting());
    reInterval->setEnabled(cbPeriodic->isChecked());
    cbIntUnit->setEnabled(cbPeriodic->isChecked());
}

// ---- Starting and stopping --------------------------------------------------------------------------------------

void TMainForm::SetMonitoringControls(bool On)
{
    const bool periodic = cbPeriodic->isChecked();
    btnRemove->setEnabled(!On);
    cbPeriodic->setEnabled(!On);
    reInterval->setEnabled(!On && periodic);
    cbIntUnit->setEnabled(!On && periodic);
    bbStop->setEnabled(On);
    // The start button stays usable in both states because its meaning changes: it starts the
    // monitoring when idle and requests a backup when running, as bbStartClick decides.
    bbStart->setEnabled(true);
    bbStart->setToolTip(On ? Tr("Start immediate backup") : Tr("Start monitoring the selected directories"));
    pmiStartStop->setText(On ? Tr("Stop monitoring") : Tr("Start monitoring"));
    // Off in both states: with the monitoring just started, UpdateMonitorDisplay enables the entry
    // as soon as files are pending.
    pmiStartImm->setEnabled(false);
    laNoSched->setVisible(!On);
    laCount->setVisible(On);
    sbViewFiles->hide();
    // Without a positive interval there is no waiting time for the clock to show.
    cpWait->setVisible(On && FController.BuInterval() > 0);
    if (!On) {
        laFiles->clear();
        laCount->clear();
    }
}

// Returns true when the monitoring runs afterwards, also if it ran before, and false when the
// window is blocked or the controller found nothing to start. Callers must not go to the
// background on false.
bool TMainForm::StartMonitoring()
{
    if (FBlocked > 0)
        return false;
    if (Monitoring())
        return true;
    // The controls are read here again, so that changes to the number or unit made since the last
    // click on the check box count for this run.
    FController.Config.Interval = IntervalSeconds(IntervalSetting());
    // The controller reads the ticked tasks' files as it starts: the window shows what it read, also when nothing
    // could be started.
    const bool started = FController.StartMonitoring();
    ShowSelectedTask();
    if (!started) {
        ErrorDialog(Tr("Please specify at least one directory to be monitored!"));
        return false;
    }
    // This has to come before UpdateMonitorDisplay, which enables the immediate backup again for
    // pending files and draws the clock only if it is already visible.
    SetMonitoringControls(true);
    // UpdateMonitorDisplay computes either tbsRun or tbsWait, so starting from tbsOff makes its
    // comparison fail and the tray icon is set on the first pass.
    FTbStatus = tbsOff;
    UpdateMonitorDisplay();
    tmBackup->start();
    return true;
}

void TMainForm::StopMonitoring()
{
    if (!Monitoring())
        return;
    // The last run of the pending files waits for every backup thread with the window blocked and the timer
    // stopped, so that nothing starts another run or removes a task meanwhile.
    RunBlocked([this] { FController.StopMonitoring(); });
    if (Monitoring())
        return; // a stop further up the stack is still waiting and finishes the job
    tmBackup->stop();
    SetMonitoringControls(false);
    SetTrayStatus(tbsOff);
    ModifyTrayIcon(this, TrayId, QIcon(), ProgVersName, false);
    ShowSelectedTask();
    // A quit that had to wait for the monitoring to end is completed here, after the controls and
    // the tray show the stopped state.
    if (FQuitPending)
        FinishQuit(FQuitInteractive);
}

void TMainForm::bbStartClick()
{
    if (FBlocked > 0)
        return;
    if (Monitoring()) {
        FController.RequestBackup();
        // Prevents a second request for the same run. UpdateMonitorDisplay enables the button
        // again once the request is no longer outstanding and files are pending.
        bbStart->setEnabled(false);
        return;
    }
    if (!StartMonitoring())
        return;
    // Only a start that succeeded gets here, so the window is not put away after the error
    // message.
    GoStandby = cbSysTray->isChecked();
    if (GoStandby) {
        SaveSettings(true);
        GoToBackground();
    }
}

void TMainForm::bbStopClick()
{
    if (FBlocked == 0)
        StopMonitoring();
}

// Decides how the program appears at its start. Without Force or Hide the window just opens; with
// either one the monitoring is started first and the tray check box decides between window and
// background. The result is false only if the start failed and there is no display.
bool TMainForm::CheckForce()
{
    if (!FOptions.Force && !FOptions.Hide) {
        show();
        return true;
    }
    if (StartMonitoring()) {
        GoStandby = cbSysTray->isChecked();
        if (!GoStandby) {
            show();
            return true;
        }
        if (FWindows.ShowSplash && HasDisplay()) {
            FWindows.ShowSplash(GetVersionText(3, QStringLiteral("0.0.0.0")));
            tmStart->start();
        }
        GoToBackground();
        return true;
    }
    // Without a display nobody could use the window: the reason went to standard error and the program ends.
    if (!HasDisplay())
        return false;
    show();
    return true;
}

// ---- The one-second timer ---------------------------------------------------------------------------------------

QString TMainForm::CountText() const
{
    return FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), FController.FileCount(), true);
}

void TMainForm::tmBackupTimer()
{
    if (!Monitoring() || FBlocked > 0)
        return;
    // Nothing that the step opens can bring the next step in before it has ended.
    tmBackup->stop();
    FController.Tick();
    UpdateMonitorDisplay();
    // The step may have ended the monitoring or left the window blocked; in both cases the timer
    // must stay stopped.
    if (Monitoring() && FBlocked == 0)
        tmBackup->start();
}

// Brings all displays in line with the controller: buttons, menu, labels, tray tip, popup, clock
// and list. StartMonitoring calls it once and tmBackupTimer after each step, so it must stay cheap
// enough to run every second.
void TMainForm::UpdateMonitorDisplay()
{
    const int files = FController.FileCount();
    const TTaskBarStatus status = files > 0 ? tbsRun : tbsWait;
    pmiStartImm->setEnabled(files > 0);
    // While the monitoring runs this button means an immediate backup, so it needs pending files
    // and no request already waiting.
    bbStart->setEnabled(files > 0 && !FController.BackupRequested());
    const QString count = CountText();
    laFiles->setText(count);
    sbViewFiles->setVisible(files > 0);
    const QString time = FController.RemainingTimeText();
    laCount->setText(time);
    const QString next = Tr("Next backup: ") + time;
    SetTrayIconTip(this, TrayId, ProgVersName + u'\n' + next + u'\n' + count + u' ' + Tr("recognized as changed"),
                   false);
    if (FPopupOpen && FWindows.UpdateStatusPopup)
        FWindows.UpdateStatusPopup(next, count);
    // isVisible() is also false while the main window is hidden, so nothing is drawn in the
    // background. With an interval of 600 and a TimeCount of 150 the clock receives 600 and 450.
    if (cpWait->isVisible() && FWindows.SetClock)
        FWindows.SetClock(cpWait, FController.BuInterval(), FController.BuInterval() - FController.TimeCount(),
                          files > 0 ? RunColor : WaitColor);
    // The icon is replaced only when the status changes, not on every step.
    if (status != FTbStatus)
        SetTrayStatus(status);
    RefreshMonitorList();
}

// ---- Notification area ------------------------------------------------------------------------------------------

QIcon TMainForm::StatusIcon(TTaskBarStatus Status) const
{
    // The status is used directly as the index, so the order of the names must follow the values
    // of TTaskBarStatus.
    static const char* const names[] = {"watch-off", "watch-wait", "watch-run"};
    const QString base = QStringLiteral(":/qvwatchdog/") + QLatin1String(names[Status]);
    QIcon icon;
    icon.addFile(base + QStringLiteral(".png"));
    icon.addFile(base + QStringLiteral("@2x.png"));
    return icon;
}

// Keeps FTbStatus and the visible icon together; UpdateMonitorDisplay relies on the stored value
// to see whether the icon is out of date.
void TMainForm::SetTrayStatus(TTaskBarStatus Status)
{
    FTbStatus = Status;
    SetTrayIcon(this, TrayId, StatusIcon(Status), false);
}

// May be called repeatedly: an icon that exists already counts as success and is left alone. A new
// one starts with the picture for FTbStatus, so an icon added late still shows the current state.
bool TMainForm::AddTray()
{
    if (FindTrayIcon(this, TrayId) != nullptr)
        return true;
    const bool added = AddTrayIconEx(
        this, TrayId, [this](QSystemTrayIcon::ActivationReason Reason) { TrayActivated(Reason); },
        StatusIcon(FTbStatus), QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation), ProgVersName,
        Tr("monitors selected directories and backs up changed files automatically!"), ProgVersName, false);
    if (added)
        FindTrayIcon(this, TrayId)->setContextMenu(pmTaskbar);
    return added;
}

void TMainForm::GoToBackground()
{
    FInBackground = true;
    // The window is hidden only after the icon is there, because the icon is then the way back to
    // it.
    if (AddTray()) {
        tmTrayRetry->stop();
        hide();
        return;
    }
    // Without a display there is nobody to show anything to: the program runs on, unseen, until a signal ends it.
    if (!HasDisplay()) {
        hide();
        return;
    }
    // Without a notification area the window waits in the task bar, so that the running program can still be
    // reached; a notification area that comes up later (a desktop still starting at login) takes it over.
    showMinimized();
    tmTrayRetry->start();
}

void TMainForm::ShowWindowFront()
{
    FInBackground = false;
    // Ends the wait for a notification area, which would otherwise take over a window the user has
    // just asked for.
    tmTrayRetry->stop();
    // showNormal undoes the minimising from GoToBackground; raise only changes the stacking order,
    // so the focus has to be requested separately.
    showNormal();
    raise();
    activateWindow();
}

void TMainForm::TrayActivated(int Reason)
{
    if (Reason != QSystemTrayIcon::Trigger || FBlocked > 0)
        return;
    // Qt counts a minimised window as visible, so a click restores it, whereas a hidden window
    // gets the status popup.
    if (isVisible())
        ShowWindowFront();
    else
        ShowStatusPopup();
}

QString TMainForm::GetMonitorListText() const
{
    QStringList lines;
    const TMonitorList& monitors = FController.Monitors();
    for (int i = 0; i < monitors.Count(); ++i) {
        const TMonTask& task = monitors.Task(i);
        // Skipped tasks still count in the numbering: if the second of three tasks is not watched,
        // the list shows the numbers 1 and 3.
        if (task.MonStatus == mtEnabled && task.DirWatch)
            lines << GetOrdinalText(i + 1) + Tr("Directory") + QStringLiteral(": ") + task.Dir;
    }
    return Tr("Directories to be monitored") + QStringLiteral("\r\n") +
           (lines.isEmpty() ? Tr("The monitoring is not active!") : lines.join(QStringLiteral("\r\n")));
}

QStringList TMainForm::GetPendingFileList() const
{
    if (FController.FileCount() == 0)
        return {Tr("No files")};
    QStringList lines;
    const TMonitorList& monitors = FController.Monitors();
    // The prefix is the task's position in the whole list, the same number GetMonitorListText
    // uses, so a file a.txt of the second task appears as "02: a.txt".
    for (int i = 0; i < monitors.Count(); ++i)
        for (const QString& name : monitors.Task(i).FileList.Items())
            lines << TwoDigits(i + 1) + QStringLiteral(": ") + name;
    return lines;
}

void TMainForm::ShowStatusPopup()
{
    // The flag is set while the popup call below is still running, so another click on the icon
    // raises the open popup instead of nesting a second one.
    if (FPopupOpen) {
        if (FWindows.RaiseStatusPopup)
            FWindows.RaiseStatusPopup();
        return;
    }
    if (!FWindows.ShowStatusPopup) {
        ShowWindowFront();
        return;
    }
    // screenAt returns null if the point lies on no screen; the primary screen then stands in, and
    // if that is missing too the popup keeps its default position.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    TStatusPopup popup;
    if (screen != nullptr) {
        const TTaskbarPos bar = TaskbarPositionFromGeometry(screen->geometry(), screen->availableGeometry());
        popup.BottomRight = StatusPopupAnchor(screen->availableGeometry(), bar.Edge, 50);
    }
    popup.Title = ProgVersName;
    popup.Text = GetMonitorListText();
    popup.ButtonText = Tr("Edit monitoring");
    popup.TimeStatus = Tr("Next backup: ") + FController.RemainingTimeText();
    popup.FileStatus = CountText();
    // The popup gets a function rather than a finished list, so it reads the files pending at the
    // time it asks.
    popup.PendingFiles = [this] { return GetPendingFileList(); };
    FPopupOpen = true;
    const TStatusPopupResult result = FWindows.ShowStatusPopup(popup);
    FPopupOpen = false;
    // The program may have begun to quit while the popup was open, and then the main window must
    // not come up again.
    if (result == spCancel || FQuitting)
        return;
    // A backup request also continues to ShowWindowFront, so every result except cancel ends with
    // the main window in front.
    if (result == spStartBackup)
        FController.RequestBackup();
    ShowWindowFront();
}

} // namespace QvWatchdog
