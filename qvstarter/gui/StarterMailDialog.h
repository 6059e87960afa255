#pragma once

// QvStarter's "Mail settings": the server, account, addresses and subject of the error mail an unattended run
// sends, and whether it is sent. Its history lists (servers, users, addresses) belong to the main program's
// settings file; the record itself is kept by the main window in the starter's own settings file.

#include "qvstarter/StarterMailData.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class THistoryCombo;
class TMailHistories;

namespace QvStarter {

class TMailDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TMailDialog(QWidget* Parent = nullptr);
    // Writes the histories back to the file given to LoadFromIni: the server and user fields' items to
    // "SmtpServer" and "MailUser", the address history to "MailTo" (keys "Address" + index).
    ~TMailDialog() override;

    // Loads the histories from AIniName, the main program's settings file; later calls change nothing.
    void LoadFromIni(const QString& AIniName);

    // Shows the dialog for AMailDat. True on OK, AMailDat then holding the settings as edited; otherwise it stays
    // as it is. Prompt is the caption of the enable box (the box is hidden without one); ShowPwd offers "Show
    // password".
    bool Execute(const QString& Prompt, bool ShowPwd, TMailData& AMailDat);
    // Everything Execute does before the dialog is shown.
    void Setup(const QString& Prompt, bool ShowPwd, const TMailData& AMailDat);
    // After OK: the settings as edited; the sender and reply addresses go to the address history. Fields the
    // dialog does not show keep their values in AMailDat.
    void Collect(TMailData& AMailDat);

    // OK closes only with a server, at least one recipient and an address in the sender or the reply field;
    // without a recipient "Add recipient" follows the error box.
    void accept() override;

    // "Use secure data connection" changed by the user to Index: the standard port of that mode.
    void SecureModeChosen(int Index);
    void AddRecipient();
    void EditRecipient();
    void RemoveRecipient();
    void EditPassword();
    // "Show password": the password field shows the password itself or one dot per character.
    void ShowPasswordChanged();

    QStringList Addresses() const;
    QStringList Recipients() const;

    THistoryCombo* cbServer;
    QSpinBox* edPort;
    THistoryCombo* cbUser;
    QLineEdit* edSmtpPwd;
    QPushButton* bbPassword;
    QCheckBox* cbShowPwd;
    QComboBox* cbSender;
    QComboBox* cbReply;
    QListWidget* lbRecipients;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnEdit;
    QLineEdit* edSubject;
    QCheckBox* cbMailLog;
    QGroupBox* gbSecure;
    QComboBox* cbSecure;
    QCheckBox* cbMail;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    // Asks for an address with the title Title, starting from Address; false on Cancel or an empty entry.
    bool AskAddress(const QString& Title, QString& Address);

    QString FMailPwd;
    bool FPasswordEntered = false; // since Setup
    std::unique_ptr<TMailHistories> FHistories;
    TSecTransfer FSecureMode = stNone;
};

} // namespace QvStarter
