#pragma once

// The dialog for a desktop shortcut that starts QvMail's unattended backup: the shortcut's name and description,
// the profile it backs up, the status window, the action after the backup and the splash screen. It shows the
// options that QvMail acts on; the other options of the command line are kept and written back as they came.
//
// Setup fills it from values, exec() shows it, Collect reads the values back; tests call Setup and Collect.

#include "qvmail/QvMailShortcut.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TDesktopIconDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TDesktopIconDialog(QWidget* Parent = nullptr);

    // Caption as the window's title, Tasks as the tasks to be executed, and the shortcut's values.
    void Setup(const QString& Caption, const QString& Tasks, const TBackupShortcut& Shortcut);
    TBackupShortcut Collect() const;

    QLineEdit* edShortcut;
    QLineEdit* edDescription;
    QLineEdit* edTasks;
    QGroupBox* rgStatus;
    QButtonGroup* FStatusGroup;
    QGroupBox* gbAction;
    QButtonGroup* FActionGroup;
    QRadioButton* rbNone;
    QRadioButton* rbStandby;
    QRadioButton* rbHibernate;
    QRadioButton* rbLogoff;
    QRadioButton* rbRestart;
    QRadioButton* rbShutdown;
    QRadioButton* rbLockDown;
    QCheckBox* cbSplash;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

private:
    // The options as read, for those the dialog does not show.
    TShortcutOptions FOptions;
};
