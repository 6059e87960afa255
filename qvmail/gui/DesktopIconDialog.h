#pragma once

// The dialog for a desktop shortcut that starts backup runs: the shortcut's name and description, the tasks it runs
// (one task may instead run one of its automatic backups), the status window, the action after the backup with
// what happens to it after errors, the splash screen and, for several tasks, their parallel processing. QvMail's
// unattended run takes neither a hybrid shutdown (this system has none) nor an action that the user may change
// afterwards (it takes its action without asking): both are shown, marked and cannot be chosen. The options of the
// command line that the dialog does not show are kept and written back as they came.
//
// Setup fills it from values, exec() shows it, Collect reads the values back; tests call Setup and Collect.

#include "qvmail/QvMailShortcut.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace QvMail {

class TDesktopIconDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TDesktopIconDialog(QWidget* Parent = nullptr);

    // Caption as the window's title; Tasks the tasks to be executed (several are shown by their number, listed in
    // the hint, and may run in parallel); AutoTasks the automatic backups of a single task, "<number>: <text>"
    // each (none: no automatic-task button); and the shortcut's values.
    void Setup(const QString& Caption, const QStringList& Tasks, const QStringList& AutoTasks,
               const TBackupShortcut& Shortcut);
    TBackupShortcut Collect() const;

    // OK closes the dialog only with a name that can be the shortcut's file name, as QvStarter's dialog checks
    // it; otherwise the error box says what is wrong and the name gets the focus.
    void accept() override;

    // Handlers, public so that tests drive them as the user would.
    // The automatic-task list closed on its entry Index (0 is its heading, the last "None").
    void AutoTaskChosen(int Index);
    // "Action handling on errors": the error classes after which the chosen action is not taken.
    void bbErrorActionClick();

    // The error-action dialog for the action SubAction and the mask Mask; true for OK, with Mask then set. By
    // default the dialog of its own below "Action handling on errors"; tests put their own answers.
    std::function<bool(const QString& SubAction, int& Mask)> EditErrorActions;

    // The automatic backup chosen: its number, -1 for none.
    int AutoTaskNr = -1;

    QLineEdit* edShortcut;
    QLineEdit* edDescription;
    QLineEdit* edTasks;
    QPushButton* btAutoTask;
    QMenu* cbAutoTask; // the automatic-task list that btAutoTask drops down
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
    QRadioButton* rbHybridDown;
    QCheckBox* cbAction;
    QPushButton* bbErrorAction;
    QCheckBox* cbSplash;
    QCheckBox* cbParallel;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

protected:
    // F1 opens the dialog's help, F11 shows what the focused control is for.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // The tasks as Setup gave them: their text and hint in edTasks.
    void ShowTasks();
    // A chosen action other than "None" names the error-action dialog's action.
    void ActionClick(int Action);
    // "Action changeable by user" is shown unless tasks run in parallel or an automatic backup is chosen.
    void UpdateActionBox();

    // The options as read, for those the dialog does not show.
    TShortcutOptions FOptions;
    QStringList FTasks;
    QString FDesc;  // the description as Setup gave it
    QString FAct;   // the caption of the chosen action
    int ActErr = 0; // the error-action mask
};

} // namespace QvMail
