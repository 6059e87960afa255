#pragma once

// QvMail's main window "Backup and restore Thunderbird mail data": the profile, the backup folder and the
// backup options, and the buttons that start a backup. The window is a view: the settings (TQvMailSettings)
// and the run (TBackupRun) are read before it exists and handed to it; it shows them in its controls, fills
// them from its controls and calls the run's routines.

#include "foundation/QvSettings.h"
#include "qvmail/BackupRun.h"
#include "qvmail/MailDialogs.h"
#include "qvmail/QvMailSettings.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QDialog;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TTaskScheduleDialog;
class TWinTaskScheduler;
class TmMailer;

namespace QvMail {

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // Builds the window on the loaded Settings and Run and runs FormCreate.
    TMainForm(TQvMailSettings Settings, TBackupRun Run, QWidget* Parent = nullptr);
    ~TMainForm() override;

    // The run and its state (profiles, paths, command line, job).
    TBackupRun& Run() { return FRun; }
    // The folders and files, and [Config] as read (BackupDirectory follows the backup folder's edit; the rest
    // is taken from the controls when the window closes).
    const TQvMailSettings& Settings() const { return FSettings; }
    bool Changed() const { return FChanged; }

    // The controls whose state makes up the job, and the buttons.
    QWidget* pnTop;
    QLineEdit* leProfile;
    QLineEdit* leMailDir;
    QPushButton* bbProfile;
    QPushButton* bbShowFiles;
    QLineEdit* leBackupDir;
    QPushButton* btnVolume;
    QPushButton* btnPlaceholder;
    QPushButton* btDest;
    QCheckBox* cbCalendar;
    QPushButton* bbShowLog;
    QPushButton* bbWinTask;
    QPushButton* bbBackupShortcut;
    QPushButton* bbBackup;
    QTabWidget* pcOptions;
    QGroupBox* gbEncrypt;
    QCheckBox* cbFixPwd;
    QPushButton* btnCryptPassword;
    QGroupBox* rgLog;
    QRadioButton* rbLogShort;
    QRadioButton* rbLogLong;
    QCheckBox* cbSync;
    QCheckBox* cbSyncRecycle;
    QCheckBox* cbNoComp;
    QCheckBox* cbMail;
    QPushButton* MailBtn;
    QComboBox* cbxStatus;
    QLabel* laWait;
    QSpinBox* reWait; // "Number of seconds" with its up-down buttons
    QCheckBox* cbStatusOnTop;
    QLabel* laExcludedFiles;
    QListWidget* lbExcludedFiles;
    QPushButton* bbEditFiles;
    QLabel* laExcludedTypes;
    QListWidget* lbExcludedTypes;
    QPushButton* bbEditTypes;
    QPushButton* bbRestore;
    QPushButton* bbMove;
    QPushButton* bbHelp;
    QPushButton* bbInfo;
    QPushButton* bbQuit;
    QLabel* laProg;

    // The folder picker and the choice box that a restore and a move ask through; tests put their own answers.
    TMailDialogs MailDialogs;
    // The scheduled-task wizard; it receives the scheduler when a task is made the first time.
    TTaskScheduleDialog* TaskWizard;
    // Shows a dialog modally; true for OK. Tests put their own, which set the dialog's controls.
    std::function<bool(QDialog& Dialog)> ExecDialog;
    // The program that a shortcut starts; empty: this program.
    QString ShortcutProgram;

    // Whether a restore or a move is under way (the window then refuses to start another or to close).
    bool Busy() const { return FBusy; }

    // Window handlers, public so that tests drive them as the user would.
    // The controls from the settings, the viewer's printer settings and the mailer.
    void FormCreate();
    // Prerequisites, profile and job; false when the window closed because one of them failed or was cancelled.
    bool FormShow();
    // Writes the settings file; a write error is shown.
    void FormClose();
    // SIGTERM, SIGINT or SIGHUP: with no backup, restore or move under way the window closes as its Close does,
    // asking nothing (a changed job and the settings are written, an error goes to standard error), and the
    // program ends. During one the signal ends the program as it would without the window's answer: the run has
    // no orderly stop.
    void Terminate(int Signal);
    // Puts the window's settings into the settings and writes the file; false, with the error shown, when it
    // cannot be written. Shortcuts and scheduled tasks run on that file.
    bool SaveConfig();
    void bbBackupClick();
    void bbQuitClick();
    void btDestClick();
    void btnPlaceholderClick();
    // Appends Placeholder to the backup folder; "%volume%" only when the profile folder's drive has a label.
    void InsertPlaceholder(const QString& Placeholder);
    void cbMailClick();
    void MailBtnClick();
    void cbFixPwdToggled(bool On);
    void btnCryptPasswordClick();
    void bbEditFilesClick();
    void bbEditTypesClick();
    void bbShowFilesClick();
    void bbShowLogClick();
    void bbHelpClick();
    void bbInfoClick();
    void bbProfileClick();
    void btnVolumeClick();
    void bbRestoreClick();
    void bbMoveClick();
    // The desktop shortcut that starts the unattended backup of the profile, through the shortcut dialog.
    void bbBackupShortcutClick();
    // The scheduled task that runs the unattended backup of the profile: run, edit or remove the profile's task,
    // or make one with the wizard.
    void bbWinTaskClick();

    // The job's state from the controls into Run().Job, and back.
    void ControlsToJob();
    void JobToControls();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void SetProfile(const QString& Profile);
    // Writes the job of the current profile when it was changed.
    void SaveChangedJob();
    // The buttons that start a run, enabled or not.
    void EnableRuns(bool Enabled);
    // Closes the window when it was asked to close while a run was under way.
    void CloseIfAsked();
    void ShowExcludedLists();
    QPoint DialogPos() const;
    void leBackupDirChange(const QString& Text);
    void gbEncryptClick(bool On);
    void cbSyncClick(bool On);
    void cbxStatusCloseUp();
    // The list editor for one exclusion list; OK stores the edited list in List and refreshes the list boxes.
    void EditExcludedList(const QString& Title, QString& List);

    TQvMailSettings FSettings;
    TBackupRun FRun;
    TmMailer* FMailer = nullptr;
    TPrinterSettings FPrtSettings;
    // Connected when a task is made the first time, so that the window opens without waiting for the scheduler.
    std::unique_ptr<TWinTaskScheduler> FTaskScheduler;
    qint32 FTaskSchedStatus = 0;
    bool FChanged = false;
    bool FShownOnce = false;
    bool FBusy = false;
    bool FCloseWhenDone = false;
};

// QvMail after the program's start-up: loads the settings and the command line Args (without the program). With
// /force the unattended run follows, ExitStatus (when given) receives its TUnattendedStatus and the result is
// empty: no widget is built. Otherwise the main window, to be shown.
std::unique_ptr<TMainForm> StartQvMail(const QStringList& Args, int* ExitStatus = nullptr);

} // namespace QvMail
