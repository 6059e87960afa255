#pragma once

// The mail settings dialog "E-Mail configuration": edits the mail-report settings of a backup job (TMailData)
// and sends a test mail with them. Its history lists come from the main program's settings file; the address
// history (section "MailTo") is written back there, in the file's own encoding, when the dialog goes.

#include "mail/MailData.h"
#include "mail/Mailer.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class THistoryCombo;
class TMailHistories;

// The most attachments a mail report takes.
constexpr int MaxAttachments = 10;

// One entry of the recipients list: checked receives every report, partially checked only those after errors
// (stored with a leading "#"), unchecked none (stored with a leading "*").
struct TMailRecipient
{
    QString Address;
    Qt::CheckState State = Qt::Checked;

    bool operator==(const TMailRecipient&) const = default;
};

// The entries of a comma list of recipients, prefixes taken off; empty items are skipped.
QList<TMailRecipient> ParseRecipients(const QString& Recipients);
// The comma list of Recipients with their prefixes.
QString RecipientsText(const QList<TMailRecipient>& Recipients);

// Fills Mailer with the test mail for MailData: the settings of the connection, a fixed text, the subject with
// the time Now, every recipient whatever its state, the sender (a sender field without "@" is the display name of
// the reply address, else the address of the program's name), the headers "User-Agent", "Sender" and, when a
// reply address is given, "Reply-To", and the protocol log LogFile (log writing on).
void PrepareTestMail(TmMailer& Mailer, const TMailData& MailData, const QDateTime& Now, const QString& LogFile);
// The outcome text of a test mail sent to Recipients: the errors with host and port when Sent is false or
// Errors is not empty, else the list of recipients.
QString TestMailResult(bool Sent, const TSendErrors& Errors, const QString& Host, int Port,
                       const QStringList& Recipients);

// What a password field shows instead of Password: one U+25CF for each of its characters.
QString PasswordMask(const QString& Password);
// The entries of "Use secure data connection", in the order of TSecTransfer.
QStringList SecureModeTexts();
// The port a connection in Mode normally uses: 465 for an implicit TLS connection, else 25.
int StandardPort(TSecTransfer Mode);
// "Remove recipient": asks whether List's current entry goes; Yes removes it and selects the entry now at its
// place, or the last one.
void RemoveCurrentRecipient(QListWidget* List);

class TMailDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TMailDialog(QWidget* Parent = nullptr);
    // Writes the address history back to section "MailTo" of the settings file given to Init.
    ~TMailDialog() override;

    // Only the first call with a non-empty IniName counts: loads the histories of the server, user and subject
    // fields (sections "SmtpServer", "MailUser", "Subjects") and the address history ("MailTo", keys
    // "Address" + index) from IniName.
    void Init(const QString& IniName);
    // Shows the dialog for the task text ATask; on OK AMailDat and AMode receive the settings and the result is
    // true. AMailer sends the test mail (no test without it).
    bool Execute(TmMailer* AMailer, const QString& ATask, TMailData& AMailDat, int& AMode);
    // Everything Execute does before the dialog is shown.
    void Setup(TmMailer* AMailer, const QString& ATask, const TMailData& AMailDat, int AMode);
    // After OK: the settings as edited; sender and reply field go to the address history.
    void Collect(TMailData& AMailDat, int& AMode);
    // The settings as the dialog shows them, without touching the history.
    TMailData CurrentData() const;

    // The checks of OK and of the test, in order; the first failing one shows its error box, focuses its field
    // and returns false (a missing recipient then starts "Add recipient").
    bool CheckSettings();
    // OK closes only after the checks passed.
    void accept() override;

    // "Use secure data connection" changed by the user to Index: the standard port of that mode.
    void SecureModeChosen(int Index);
    // "Pack as zip file" changed by the user to Index: "Encrypted" asks for the zip password while the dialog is
    // visible; without a password the former choice comes back.
    void ZipModeChosen(int Index);
    // Adds FileName unless the list is full (error box at the mouse then); false when it was refused.
    bool AddAttachment(const QString& FileName);
    void SelectAttachments();
    void RemoveAttachments();
    void EditAttachment();
    void AddRecipient();
    void EditRecipient();
    void RemoveRecipient();
    void EditPassword();
    void InsertPlaceholder();
    // "Edit list ..." of a history field: its own history, or for the sender and reply fields the address
    // history, which then refreshes both.
    void EditHistory(QComboBox* Combo);
    // "Test": sends the test mail and shows the outcome in the delivery-status dialog.
    void SendTestMail();

    QStringList Addresses() const;
    // The recipients as the list shows them.
    QList<TMailRecipient> Recipients() const;

    QLabel* lbTask;
    QGroupBox* gbMode;
    QRadioButton* rbList;
    QRadioButton* rbErrors;
    QRadioButton* rbNever;
    THistoryCombo* cbServer;
    QSpinBox* edPort;
    THistoryCombo* cbUser;
    QLineEdit* edPassword;
    QPushButton* btnPassword;
    QComboBox* cbSender;
    QComboBox* cbReply;
    QListWidget* lbRecipients;
    QLabel* lbRecipientHint;
    QPushButton* btnAddRecipient;
    QPushButton* btnEditRecipient;
    QPushButton* btnRemoveRecipient;
    QComboBox* cbSecure;
    QComboBox* cbAttachLog;
    QGroupBox* gbZip;
    QComboBox* cbZip;
    THistoryCombo* cbSubject;
    QPushButton* btnPlaceholder;
    QListWidget* lbAttachments;
    QPushButton* btnAddAttachment;
    QPushButton* btnRemoveAttachment;
    QPushButton* btnEditAttachment;
    QPushButton* btnTest;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

private:
    void AddEditMenu(QComboBox* Combo);
    void UpdateZipState();

    TmMailer* FMailer = nullptr;
    QString FAction;
    QString FPassword;
    QByteArray FZipPassword;
    std::unique_ptr<TMailHistories> FHistories;
    int FSecIndex = 0;
    int FZipIndex = 0;
};

// Creates a mail settings dialog with the histories of the main program's settings file, runs Execute and frees
// it; true on OK.
bool ShowMailDialog(TmMailer* Mailer, const QString& Task, TMailData& MailData, int& Mode);
