#pragma once

// The dialog "Start an application under different user account": the main window asks it for the account, the
// program and, when needed, the password, then starts the program as that account (TMainForm::StartApplication).
// The program is the desktop's file manager on the account's home folder, or another program with its arguments.
// The dialog remembers the file manager, the programs used before and its geometry in a section of the starter's
// settings file: LoadFromIni when the main window is shown, SaveToIni when it closes (after its own settings).

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QvStarter {

enum TAppMode { amFileMgr, amApp };

class TAppDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TAppDialog(QWidget* Parent = nullptr);

    // Shows the dialog for account User. True when a program is to be started: User, Pwd and App (the command
    // line, quoted by the suite's rules) then hold what to start. The password is asked for when Pwd is empty or
    // the account was changed in the dialog; an empty account (the program runs as ourselves) needs none.
    bool Execute(QString& User, QString& Pwd, QString& App);
    // Everything Execute does before the dialog is shown.
    void Setup(const QString& User);
    // After the dialog closed with OK: the password prompt when needed, then the values; false when the prompt was
    // cancelled.
    bool Collect(QString& User, QString& Pwd, QString& App);

    // The history of "Other application" (keys "App" + index), then Top, Left, Height, Width, FileManager and
    // Application of ASection in AIniName; both names are kept for SaveToIni. Without a FileManager key the
    // desktop's file manager (xdg-open) is offered.
    void LoadFromIni(const QString& AIniName, const QString& ASection);
    // Writes the values LoadFromIni reads into the file and section it was given, keeping everything else of the
    // file; nothing when LoadFromIni was not called. Empty on success, else the error text.
    QString SaveToIni() const;

    // The command line that starts the chosen program: the file manager with the account's home folder ("." in
    // the folder a logon starts in), or the text of "Other application".
    QString CommandLine() const;
    // The check before closing with OK: the file manager, or the first token of "Other application", must be an
    // existing program. False after the error box.
    bool CanClose();
    void done(int Result) override;

    // Asks for the account's password with Title; defaults to the new-password dialog for a login password.
    std::function<bool(const QString& Title, QString& Pwd)> AskPassword;
    // Asks for a program file with Title starting in Dir; empty when cancelled. Defaults to the open dialog.
    std::function<QString(const QString& Title, const QString& Dir)> SelectProgram;

    TAppMode Mode = amFileMgr;
    QLineEdit* edAccount;
    QLabel* laFileMgr;
    QLineEdit* edFileMgr;
    QPushButton* bbSelFileMgr;
    QPushButton* bbStartFileMgr;
    QLabel* laApp;
    QComboBox* cbApp;
    QPushButton* bbSelApp;
    QPushButton* bbStartApp;
    QPushButton* CloseBtn;

    void bbSelFileMgrClick();
    void bbSelAppClick();

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // The folder the open dialog starts in for a program's Text.
    static QString StartFolder(const QString& Text);

    QString FAccount; // the account given to Execute
    QString FIniName;
    QString FSection;
};

} // namespace QvStarter
