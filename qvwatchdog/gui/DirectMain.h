#pragma once

// QvWatchdog's main window "File change monitoring with direct backup": the list of monitored folders with the
// settings of the selected one, the interval and background settings, the monitoring buttons, the countdown to the
// next backup, the log pane and the settings menu; and, while the window is hidden, the notification-area icon with
// its menu and status popup. The window is a view over TWatchdogController (qvwatchdog/WatchdogController.h),
// which owns the tasks, the watchers, the backup runs and the settings (qvwatchdog/WatchdogSettings.h); the window
// copies its place, size and "Keep running in background" into the settings and back, and drives the controller
// from its one-second timer.
//
// The watchdog's small windows (item choice, filter view, splash, hint, status popup) and the countdown clock are
// reached through TWatchdogWindows, which the program fills when it makes the window; tests put their own there.
//
// Re-entrancy: a backup run that waits (stopping, quitting) and the edit of a task by the main program run the
// event loop. Meanwhile the window and the notification menu are disabled, the one-second timer is stopped, and a
// request to quit (menu, SIGTERM) is kept and carried out once the wait is over.

#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "qvwatchdog/WatchdogCommandLine.h"
#include "qvwatchdog/WatchdogController.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TListSelectDialog;

namespace QvWatchdog {

struct TMonFilter;

// ---- Notification area ---------------------------------------------------------------------------------------

enum TTaskBarStatus { tbsOff, tbsWait, tbsRun };

// The point at which the status popup's bottom-right corner goes: 50 pixels (Offset) in from the work area's corner
// beside the task bar's edge (left 0, top 1; any other or unknown: the bottom-right corner).
QPoint StatusPopupAnchor(const QRect& WorkArea, int TaskbarEdge, int Offset);

// ---- The small windows ---------------------------------------------------------------------------------------

// What the status popup shows.
struct TStatusPopup
{
    QPoint BottomRight; // its bottom-right corner
    QString Title;
    QString Text;       // GetMonitorListText
    QString ButtonText; // "Edit monitoring"
    QString TimeStatus; // "Next backup: ..."
    QString FileStatus; // the count text
    std::function<QStringList()> PendingFiles;
};

enum TStatusPopupResult { spCancel, spEdit, spStartBackup };

struct TWatchdogWindows
{
    // The item choice: the index of the chosen item, -1 when none was chosen.
    std::function<int(const QPoint& Pos, const QString& Title, const QString& Description, const QStringList& Items)>
        SelectItem;
    // The filter view of a task's filters.
    std::function<void(const TMonFilter& Filter, const QString& Title)> ShowFilter;
    // The splash window with the version text, and its end.
    std::function<void(const QString& VersionText)> ShowSplash;
    std::function<void()> CloseSplash;
    // An error hint, centred and without time-out (titled with the window's caption).
    std::function<void(const QString& Title, const QString& Text)> ShowHint;
    // The modal status popup; while it is open UpdateStatusPopup gets the status lines every second and
    // RaiseStatusPopup brings it to the front.
    std::function<TStatusPopupResult(const TStatusPopup& Popup)> ShowStatusPopup;
    std::function<void(const QString& TimeStatus, const QString& FileStatus)> UpdateStatusPopup;
    std::function<void()> RaiseStatusPopup;
    // The countdown clock (31 x 31): made once with the window as parent; the window then sets it every second.
    std::function<QWidget*(QWidget* Parent)> CreateClock;
    std::function<void(QWidget* Clock, int Interval, int Position, const QColor& Fore)> SetClock;
    // An open-file dialog: the chosen file, empty when cancelled.
    std::function<QString(const QString& Title, const QString& Dir, const QString& FileName, const QString& Filter)>
        OpenFile;
};

// ---- The window ----------------------------------------------------------------------------------------------

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // The identifier of the window's notification-area icon (foundation/gui/WinShellTray.h).
    static constexpr unsigned TrayId = 2;

    // The window over a new controller; FormCreate reads the settings of SettingsDir and the command line Args.
    TMainForm(const TWatchdogWindows& Windows, QWidget* Parent = nullptr);
    ~TMainForm() override;

    TWatchdogController& Controller() { return FController; }

    // Reads the settings of SettingsDir (created when missing), the main program's settings there and Args. Stop
    // is asked while the settings are read (TWatchdogController::LoadSettings): when it stopped the load, the
    // window is Quitting at once, and writes nothing.
    void FormCreate(const QString& SettingsDir, const QStringList& Args, const std::function<bool()>& Stop = {});
    // After creation: without /hide or /force the window is shown; otherwise monitoring starts, and with "Keep
    // running in background" the window goes there. False when the program is to end at once: monitoring was asked
    // for without a display and could not start.
    bool CheckForce();
    const TWatchdogOptions& Options() const { return FOptions; }

    // Writes the settings. Interactive: a write error is shown in a box, else it goes to the log pane and to
    // standard error (the end of the session, a signal).
    bool SaveSettings(bool Interactive);
    // The end of the session: the settings and the pending files are saved; nothing waits.
    void SessionEnding();
    // Ends the program: monitoring stops (a last backup of the pending files, waited for while its copies move; a
    // stuck one is cancelled and let go, its file pending), the settings are saved and the event loop quits. Asked
    // for while a run or an edit waits, it happens when that wait is over.
    void QuitProgram(bool Interactive);
    // SIGTERM and SIGINT: the program ends within moments, also from inside a wait. Copies under way are cancelled
    // and no last run starts; the files not yet copied stay pending in the settings for the next start.
    void Terminate();
    bool QuitPending() const { return FQuitPending; }
    bool Quitting() const { return FQuitting; }
    // A second start on the same settings (LockFile, held by this instance) brings the window forward.
    void ListenForCalls(const QString& LockFile);

    // Monitoring (the window's part of starting and stopping).
    bool StartMonitoring();
    void StopMonitoring();
    bool Monitoring() const { return FController.Monitoring(); }
    // The one-second step while monitoring runs.
    void tmBackupTimer();
    TTaskBarStatus TbStatus() const { return FTbStatus; }

    // The window leaves the screen for the notification area, or for the task bar where there is no notification
    // area (then the icon is added as soon as one appears).
    void GoToBackground();
    bool InBackground() const { return FInBackground; }
    // The icon's activation: a left click shows the status popup while the window is hidden and brings the window
    // forward while it is shown.
    void TrayActivated(int Reason);
    void ShowStatusPopup();

    // Texts.
    QString GetMonitorListText() const;
    QStringList GetPendingFileList() const;
    QString CountText() const;
    // The interval controls as a setting.
    TIntervalSetting IntervalSetting() const;
    void SetIntervalSetting(const TIntervalSetting& Setting);

    // The start-up link in the autostart folder: "QvWatchdog.desktop" that starts the program with /hide.
    QString StartupLinkName() const;
    bool StartupLinkExists() const;

    // Handlers, public so that tests drive them as the user would.
    void btnAddClick();
    void btnRemoveClick();
    void bbEditClick();
    void bbFilterClick();
    void bbStartClick();
    void bbStopClick();
    void bbQuitClick();
    void bbCopyClick();
    void bbShowLogClick();
    void sbViewFilesClick();
    void pmiStartupClick();
    void pmiQuorvaneClick();
    void cbIntUnitChanged(int Index);
    void cbPeriodicClick();
    void UpdateQuitButton();
    void ShowTaskDetails(int Index);
    void ClearTaskDisplay();
    void RefreshMonitorList();
    // The check of every task as the window is shown (not while monitoring runs), and the list shown again.
    void CheckTasks();
    // The log pane's line (also the day's log while a run has it open).
    void AddToLog(const QString& Line);

    // Controls.
    QListWidget* lbDirs;
    QLineEdit* edTask;
    QLineEdit* edBuDest;
    QLabel* laBuMethod;
    QLabel* laCompress;
    QLabel* laRetainBak;
    QSpinBox* edBakCount;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QToolButton* bbEdit;
    QToolButton* bbFilter;
    QGroupBox* gbInterval;
    QCheckBox* cbPeriodic;
    QSpinBox* reInterval;
    QComboBox* cbIntUnit;
    QCheckBox* cbSysTray;
    QGroupBox* gbNext;
    QWidget* cpWait;
    QLabel* laCount;
    QLabel* laFiles;
    QLabel* laNoSched;
    QToolButton* sbViewFiles;
    QPushButton* bbStart;
    QPushButton* bbStop;
    QPushButton* bbMenu;
    QPushButton* bbQuit;
    QPlainTextEdit* meLog;
    QCheckBox* cbWriteLog;
    QToolButton* bbCopy;
    QToolButton* bbClear;
    QToolButton* bbShowLog;
    QMenu* pmSettings;
    QAction* pmiStartup;
    QAction* pmiDefaultSize;
    QAction* pmiHelp;
    QAction* pmiInfo;
    QMenu* pmTaskbar;
    QAction* pmiQuorvane;
    QAction* pmiStartImm;
    QAction* pmiStartStop;
    QAction* pmiProg;
    QAction* pmiQuit;
    QTimer* tmBackup;
    QTimer* tmStart;
    QTimer* tmTrayRetry;

    QString ProgVersName;
    QString ProgVersDate;
    QString QvPath;
    bool GoStandby = false;
    // Log lines and hints also go to standard error (set by the program when there is no display).
    bool EchoToStdErr = false;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void BuildControls();
    void BuildMenus();
    int SelectedIndex() const;
    void ListItemChanged(QListWidgetItem* Item);
    void UpdateMonitorDisplay();
    // The list shown again with the details of the selected task (the first when none is selected), as the
    // controller has them after it read the task files.
    void ShowSelectedTask();
    void SetMonitoringControls(bool On);
    void SetTrayStatus(TTaskBarStatus Status);
    bool AddTray();
    QIcon StatusIcon(TTaskBarStatus Status) const;
    void ShowWindowFront();
    // Runs Work with the window and the notification menu disabled and the timer stopped; a quit asked for
    // meanwhile is carried out afterwards.
    void RunBlocked(const std::function<void()>& Work);
    void FinishQuit(bool Interactive);
    QPoint DialogPos(const QWidget* Control) const;

    TWatchdogController FController;
    TPrinterSettings FPrtSettings;
    TWatchdogWindows FWindows;
    TWatchdogOptions FOptions;
    TListSelectDialog* FChangedFiles = nullptr;
    QSize FDesignSize;
    TTaskBarStatus FTbStatus = tbsOff;
    int FBlocked = 0;
    bool FQuitPending = false;
    bool FQuitInteractive = true;
    bool FQuitting = false;
    bool FInBackground = false;
    bool FPopupOpen = false;
    bool FUpdatingList = false;
    bool FPlaced = false; // the window has a position: read from the settings, or it was shown
};

// The program's start: the settings folder (LocateWatchdogSettings), the window over it, the style. Nothing when
// another QvWatchdog runs on the same settings: that one is brought forward (unless this start is hidden), it is
// said on standard error (with /hide or without a display) or in a box, and the program is to end. StopLoading
// tells that a signal came while the settings are read: the window is then Quitting without having saved.
std::unique_ptr<TMainForm> StartQvWatchdog(const QStringList& Args, const TWatchdogWindows& Windows,
                                           const std::function<bool()>& StopLoading = {});

// The box (InfoDialog, ErrorDialog) of a start that is to end: SIGTERM and SIGINT close it, so that they end that
// start too.
TModalResult BoxEndedBySignals(TModalResult (*Box)(const QString&, int), const QString& Text, int Delay);

} // namespace QvWatchdog
