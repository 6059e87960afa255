#pragma once

// QvStarter's main window "Start Quorvane under different user account": edits the groups of task files, starts
// a group at once, creates desktop shortcuts and scheduled tasks that run groups unattended, shows the logs, starts
// a file manager or another program as the group's account and holds the mail settings of the error mail. The
// window is a view: the settings (TStarterSettings) are read before it exists and handed to it, the run
// (TGroupRun) starts the groups; the window shows the current group in its controls and puts them back.
//
// The dialogs of other units that the window opens are reached through TStarterDialogs, which the program's start
// fills: the mail settings dialog, the shortcut dialog and the scheduled-task wizard. A button whose dialog is
// missing stays disabled.

#include "dialogs/EditHistListDialog.h"
#include "dialogs/PrinterSettings.h"
#include "platform/TermSignals.h"
#include "qvstarter/GroupRun.h"
#include "qvstarter/StarterSettings.h"
#include "scheduler/gui/TaskScheduleDialog.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace QvStarter {

class TAppDialog;

// The dialogs of other units, set by the window's owner.
struct TStarterDialogs
{
    // The mail settings dialog: Prompt is the caption of its enable box, ShowPwd offers "Show password"; true on
    // OK with Data changed.
    std::function<bool(const QString& Prompt, bool ShowPwd, TMailData& Data)> EditMail;
    // The shortcut dialog: caption Title, name label Caption, the lock-screen box when ShowLock, the groups
    // Groups, the OK button's caption OkCaption; true on OK with Name and CmdLine (groups and options) changed.
    std::function<bool(const QString& Title, const QString& Caption, bool ShowLock, const QStringList& Groups,
                       QString& Name, QString& CmdLine, const QString& OkCaption)>
        EditShortcut;
    // The scheduled-task wizard for QvStarter's tasks: TWizardMode::NewTask makes the task named Name with the
    // arguments Options, TWizardMode::PickTask lets the user pick one of the tasks that run the groups Options.
    // Returns the wizard's result.
    std::function<int(TWizardMode Mode, const QString& Name, const QString& Options)> ScheduleTask;
    // Why the scheduler cannot be used (its connection failed); the wizard's buttons then show it.
    QString SchedulerError;
};

// The dialogs of this window's own handlers; tests put their own answers.
struct TStarterFormDialogs
{
    // The text input next to the button: Title, Prompt, Text; true on OK.
    std::function<bool(const QPoint& Pos, const QString& Title, const QString& Prompt, QString& Text)> InputText;
    // The history editor on the groups (text: name, object: the group's index), removing and renaming allowed;
    // true on OK with Entries and Index (the entry selected at the end) changed (see EditHistList).
    std::function<bool(const QPoint& Pos, const QString& Title, const QString& Desc, THistEntries& Entries, int& Index)>
        EditGroups;
    // The open dialog: Title, first folder Dir, Filter (name|mask|...), several files when Multi; empty on Cancel.
    std::function<QStringList(const QString& Title, const QString& Dir, const QString& Filter, bool Multi)> OpenFiles;
    // The folder picker with Title and HomeDir, starting at and returning Dir; true on OK.
    std::function<bool(const QString& Title, const QString& HomeDir, QString& Dir)> SelectFolder;
    // The new-password dialog at Pos with Title, with confirmation and hidden input, minimum length MinLen.
    std::function<bool(const QPoint& Pos, const QString& Title, QString& Pwd, int MinLen)> NewPassword;
    // The password entry, centred, with Title and Text; true on OK.
    std::function<bool(const QString& Title, const QString& Text, QString& Pwd)> AskPassword;
    // The application dialog for the group's User and Pwd; true with User, Pwd and App (a command line) to start.
    std::function<bool(QString& User, QString& Pwd, QString& App)> ChooseApplication;
};

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // Builds the window on the loaded Settings and the command line Options.
    TMainForm(TStarterSettings Settings, const TStarterOptions& Options, QWidget* Parent = nullptr);
    ~TMainForm() override;

    TStarterSettings& Settings() { return FSettings; }
    TGroupRun& Run() { return FRun; }
    TAppDialog& AppDialog() { return *FAppDialog; }
    int TaskIndex() const { return FSettings.TaskIndex; }
    // The fixed password being edited for the current group.
    const QString& UserPwd() const { return FUserPwd; }
    // Whether a group run, an edit of a task file or a start of an application waits: nothing else is started
    // meanwhile, and the window does not close.
    bool Busy() const { return FBusy || FRun.IsRunning(); }
    // SIGTERM, SIGINT or SIGHUP: what the window waits for is stopped (a group run, a task file being edited: their
    // main program is ended), open boxes close, and the program ends with status 128 + Signal as soon as that wait
    // is over. With no wait under way the window first closes as its Close does, asking nothing: the current
    // group and the settings are written, except over a damaged settings file, which only the user may erase.
    void Terminate(int Signal);

    // Puts the other units' dialogs in place and enables the buttons that use them.
    void ConnectDialogs(TStarterDialogs Dialogs);
    TStarterFormDialogs FormDialogs;

    QLabel* laTasks;
    QComboBox* cbTasks;
    QPushButton* bbNewGroup;
    QPushButton* bbEditGroups;
    QLineEdit* edAccount;
    QPushButton* btnUserPwd;
    QGroupBox* gbPassword;
    QRadioButton* rbPwdPrompt;
    QRadioButton* rbPwdFixed;
    QCheckBox* cbRunAs;
    QGroupBox* rgStatus;
    QList<QRadioButton*> rbStatus;
    QWidget* paStat;
    QSpinBox* reWait;
    QCheckBox* cbSplash;
    QCheckBox* cbSound;
    QCheckBox* cbParallel;
    QCheckBox* cbDelay;
    QSpinBox* reDelay;
    QListWidget* lbTasks;
    QPushButton* bbAddTask;
    QPushButton* bbRemTask;
    QPushButton* UpBtn;
    QPushButton* DownBtn;
    QPushButton* bbEdit;
    QPushButton* bbShowQvLog;
    QLineEdit* edLogDir;
    QPushButton* bbLogDir;
    QCheckBox* cbMail;
    QPushButton* MailBtn;
    QPushButton* bbNewWinTask;
    QPushButton* bbEditWinTask;
    QPushButton* bbDesktop;
    QPushButton* bbStartApp;
    QPushButton* bbStart;
    QPushButton* bbShowLog;
    QPushButton* bbHelp;
    QPushButton* bbInfo;
    QPushButton* bbQuit;
    QLabel* laVersion;

    // Window handlers, public so that tests drive them as the user would.
    // The version, the application dialog's settings, the current group; a settings file that could not be
    // read, or passwords in it that cannot be, are shown.
    void FormShow();
    // Takes the controls into the current group and writes the settings file, then the application dialog's
    // section; a write error is shown.
    void FormClose();
    void ShowGroup(int Index);
    void StoreGroup();
    void UpdateDelayControls();
    void cbTasksCloseUp(int Index);
    void bbNewGroupClick();
    void bbEditGroupsClick();
    void bbAddTaskClick();
    void bbRemTaskClick();
    void UpBtnClick();
    void DownBtnClick();
    void bbEditClick();
    void bbShowQvLogClick();
    void bbShowLogClick();
    // The title of the box for the group's fixed password.
    QString UserPwdTitle() const;
    void btnUserPwdClick();
    void rbPwdFixedClick();
    void rbPwdPromptClick();
    void bbLogDirClick();
    void cbMailClick();
    void MailBtnClick();
    void bbStartClick();
    void bbStartAppClick();
    void bbDesktopClick();
    void bbNewWinTaskClick();
    void bbEditWinTaskClick();
    void bbHelpClick();
    void bbInfoClick();
    // Starts App (a command line) as account User ("domain\user" names a domain) with Pwd, or as ourselves
    // without an account; not waited for. A failure is shown.
    void StartApplication(const QString& User, const QString& Pwd, const QString& App);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    QPoint DialogPos() const;
    void StatusClick();
    void cbDelayClick();
    // Appends a group named Name and returns its index.
    int AddGroup(const QString& Name);
    // Why Name cannot be a group's name (it could not be named on a command line), or empty.
    static QString GroupNameError(const QString& Name);
    // Runs Work with the window marked busy, unless it is busy already.
    void RunBusy(const std::function<void()>& Work);
    bool SaveSettings();

    TStarterSettings FSettings;
    TGroupRun FRun;
    TStarterDialogs FDialogs;
    TAppDialog* FAppDialog = nullptr;
    TPrinterSettings FPrtSettings;
    QString FUserPwd;
    bool FBusy = false;
    bool FShownOnce = false;
};

// Connects the window to the dialogs of the other units: the mail settings, the shortcut dialog and the
// scheduled-task wizard (which edits a task's groups and options with the shortcut dialog as well). The program
// calls it before it shows the window; tests put their own answers instead.
void ConnectStarterDialogs(TMainForm& Form);

// QvStarter after the program's start-up: reads the command line Args (without the program) and the settings.
// With /force the unattended run follows, ExitStatus (when given) receives its TStarterStatus and the result is
// empty: no window is built. Otherwise the main window, to be shown, after a missing main program was reported.
// Signals, when given, stops the unattended run (TGroupRun::Stop) or ends the window (TMainForm::Terminate).
std::unique_ptr<TMainForm> StartQvStarter(const QStringList& Args, int* ExitStatus = nullptr,
                                          TTermSignalWatch* Signals = nullptr);

} // namespace QvStarter
