#pragma once

// The dialog that edits the command line of a desktop shortcut or a scheduled task that runs groups unattended:
// which groups, the action after the backups and the other options, and the shortcut's or task's name. The
// command line is read and written with the starter's option vocabulary (scheduler/StarterOptions.h); options
// that no control shows (/erractions:, /dark and options of no known keyword) come back unchanged.

#include "scheduler/StarterOptions.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The entries of "Action after backups" in the order shown.
enum class TShortcutAction { None, Prompt, Standby, Hibernate, Logoff, Shutdown, Restart };

class TShortcutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TShortcutDialog(QWidget* Parent = nullptr);

    // Shows the dialog for the groups ConfigList, the name AName and the command line CmdLine. True on OK, with
    // AName and CmdLine then holding the new values; otherwise both stay as they are.
    //   ATitle: the window's caption; ACaption: the name field's label; AShowLock: whether "Lock screen during
    //   backup" is offered; APrompt: the OK button's caption ("OK" when empty).
    bool Execute(const QString& ATitle, const QString& ACaption, bool AShowLock, const QStringList& ConfigList,
                 QString& AName, QString& CmdLine, const QString& APrompt);
    // Everything Execute does before the dialog is shown. A group named in CmdLine is selected when the list
    // holds it (compared without regard to case); other names are dropped. /end:poweroff shows as "Shutdown";
    // /lockscreen is read only when the lock box is offered.
    void Setup(const QString& ATitle, const QString& ACaption, bool AShowLock, const QStringList& ConfigList,
               const QString& AName, const QString& CmdLine, const QString& APrompt);
    // After OK: the name and the command line as the dialog now shows them: the selected groups in list order,
    // then the options.
    void Collect(QString& AName, QString& CmdLine) const;

    TShortcutAction Action() const;
    void SetAction(TShortcutAction Value);
    // "Terminate all running programs" is offered only for an action that stops the session or the computer;
    // for the others it is unchecked.
    void ActionChanged();
    // OK closes only when a group is selected and the name (when its field is shown) is a valid file name.
    void accept() override;

    QLabel* Label2;
    QLabel* Label1;
    QListWidget* lbConfigs;
    QLabel* lbName;
    QLineEdit* edName;
    QGroupBox* rgAction;
    QCheckBox* cbWritelog;
    QCheckBox* cbTerm;
    QCheckBox* cbLockScreen;
    QLabel* Label3;
    QLabel* lbIniPath;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowIniPath();

    QButtonGroup* FActionButtons;
    // The command line as it was read: what no control shows (/ini:, /erractions:, ...) is written back from here.
    TStarterOptions FOptions;
    QString FIniPathText; // the path the label shows, before shortening
};
