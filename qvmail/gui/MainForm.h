#pragma once

// QvMail's main window "Backup and restore Thunderbird mail data": the profile, the backup folder and the
// backup options, and the buttons that start a backup. The run itself is TBackupRun's; the window fills it
// from its controls and shows its state.

#include "foundation/QvSettings.h"
#include "qvmail/BackupRun.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TmMailer;

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    // Builds the window and runs FormCreate with Args, the command-line arguments without the program.
    explicit TMainForm(const QStringList& Args, QWidget* Parent = nullptr);

    // With /force: the unattended run, and true; the window is then not to be shown. Else false.
    bool CheckForce();

    // The run and its state (profiles, paths, command line, job).
    TBackupRun& Run() { return FRun; }
    // Own settings file, settings folder and the main program's settings file.
    const QString& IniName() const { return FIniName; }
    const QString& SettingsDir() const { return FSettingsDir; }
    const QString& DestDir() const { return FDestDir; }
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

    // Window handlers, public so that tests drive them as the user would.
    void FormCreate(const QStringList& Args);
    // Prerequisites, profile and job; false when the window closed because one of them failed or was cancelled.
    bool FormShow();
    // Writes the settings file; a write error is shown.
    void FormClose();
    void bbBackupClick();
    void bbQuitClick();
    void btDestClick();
    void btnPlaceholderClick();
    // Appends Placeholder to the backup folder; "%volume%" only when the profile folder's drive has a label.
    void InsertPlaceholder(const QString& Placeholder);
    void cbMailClick();
    void MailBtnClick();
    void cbFixPwdClick();
    void btnCryptPasswordClick();
    void bbEditFilesClick();
    void bbEditTypesClick();
    void bbShowFilesClick();
    void bbShowLogClick();
    void bbHelpClick();
    void bbInfoClick();

    // The job's state from the controls into Run().Job, and back.
    void ControlsToJob();
    void JobToControls();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void ReadSettings();
    QString ResolveIniName(const QString& Value) const;
    void ResolveJobDir(const QString& MainIni);
    void SetProfile(const QString& Profile);
    void ShowExcludedLists();
    QPoint DialogPos() const;
    void leBackupDirChange(const QString& Text);
    void gbEncryptClick(bool On);
    void cbSyncClick(bool On);
    void cbxStatusCloseUp();
    // The list editor for one exclusion list; OK stores the edited list in List and refreshes the list boxes.
    void EditExcludedList(const QString& Title, QString& List);

    TBackupRun FRun;
    QString FProgVersDate;
    QString FAppPath;
    QString FUserPath;
    QString FProgPath;
    QString FSettingsDir;
    QString FIniName;
    QString FDestDir;
    TmMailer* FMailer = nullptr;
    TPrinterSettings FPrtSettings;
    // "Use fixed password" was set by a left click or by turning encryption on: checking it asks for a password.
    bool FPwdPrompt = false;
    int FTaskSchedStatus = -1; // the scheduler is not connected
    bool FChanged = false;
    bool FShownOnce = false;
};
