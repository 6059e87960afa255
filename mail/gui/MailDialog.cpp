/*
 * Lets the user edit the mail settings of a task in a modal dialog and try them out with a test
 * mail. ShowMailDialog loads the histories, Setup copies the caller's record into the widgets, and
 * Collect copies it back only after OK has passed CheckSettings, so Cancel leaves the caller's
 * data as it was. OK and the test mail both read the screen through CurrentData and share the same
 * checks. Recipients travel as one comma-separated string whose prefixes hold the check states;
 * ParseRecipients and RecipientsText convert it in the two directions. Passwords and the last
 * accepted security and zip choices are kept in members, because the widgets show only a mask or
 * an index.
 */
#include "mail/gui/MailDialog.h"

#include "dialogs/EditHistListDialog.h"
#include "dialogs/InputTextDialog.h"
#include "dialogs/NewPwdDialog.h"
#include "dialogs/PlaceHolderDialog.h"
#include "dialogs/ShowMemo.h"
#include "dialogs/StatusWindow.h"
#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/ProgramInfo.h"
#include "foundation/QvIntegration.h"
#include "foundation/QvSettings.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/gui/HistoryCombo.h"
#include "foundation/gui/QvIntegration.h"
#include "foundation/gui/WinUtils.h"
#include "mail/gui/MailHistories.h"
#include "mail/gui/MailTestDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Goes untranslated into the test mail's subject, its HELO name and, where the sender field holds
// an address, its display name.
const QString ProductName = QStringLiteral("Quorvane");
const QString TestLogName = QStringLiteral("QvSmtp.log");

// The text fields' least width, in characters.
constexpr int MinFieldChars = 16;

// Entries of "Attach log file" in the order shown.
constexpr int LogAlways = 0;
constexpr int LogErrors = 1;
constexpr int LogNever = 2;

// The switch has no default, so a compiler can warn when TMailMode gains a value; mmNone and
// values outside the enum end at LogNever.
int LogIndex(TMailMode Mode)
{
    switch (Mode) {
    case mmAlways:
        return LogAlways;
    case mmError:
        return LogErrors;
    case mmNone:
        break;
    }
    return LogNever;
}

// The inverse of LogIndex. An index of -1, which a combo box reports when nothing is selected,
// gives mmNone.
TMailMode LogModeOf(int Index)
{
    if (Index == LogErrors)
        return mmError;
    return Index == LogAlways ? mmAlways : mmNone;
}

// Empty parts are dropped, so "a,,b," gives "a" and "b" and an empty string gives an empty list.
// Blanks around an item are kept.
QStringList CommaItems(const QString& S)
{
    return S.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QStringList ListTexts(const QListWidget* List)
{
    QStringList texts;
    for (int i = 0; i < List->count(); ++i)
        texts << List->item(i)->text();
    return texts;
}

// The item is created without an owner; the list widget takes it over in addItem. With the
// tristate flag a click steps through all three check states, so the user can also reach the
// partial one that stands for "only on errors".
QListWidgetItem* NewRecipientItem(const TMailRecipient& Recipient)
{
    auto* item = new QListWidgetItem(Recipient.Address);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
    item->setCheckState(Recipient.State);
    return item;
}

// Drops the check states but no address, so a test mail also goes to the recipients that are
// unchecked or marked for errors only.
QStringList RecipientAddresses(const QString& Recipients)
{
    QStringList addresses;
    for (const TMailRecipient& r : ParseRecipients(Recipients))
        addresses << r.Address;
    return addresses;
}

} // namespace

// The mask has one dot for each UTF-16 unit of the password, so it must be rebuilt whenever the
// password changes.
QString PasswordMask(const QString& Password)
{
    return RepeatChar(QChar(0x25CF), static_cast<int>(Password.size()));
}

// The order must stay that of TSecTransfer: the dialog casts the index of the chosen entry
// straight to the enum, so index 3 has to be the implicit mode.
QStringList SecureModeTexts()
{
    // A leading blank keeps the texts off the combo box's edge.
    return {" " + Tr("None"), " " + Tr("If available (explicit)"), " " + Tr("Require (explicit)"),
            " " + Tr("Always (implicit)")};
}

// With implicit TLS the handshake comes before any SMTP text, so that mode has a port of its own.
// The explicit modes start in plain text and share port 25 with unsecured mail.
int StandardPort(TSecTransfer Mode)
{
    return Mode == stImplicit ? 465 : 25;
}

void RemoveCurrentRecipient(QListWidget* List)
{
    // The current row is -1 when the list is empty or has no current item; nothing is asked then.
    const int row = List->currentRow();
    if (row < 0 || !ConfirmDialog(SafeFormat(TrD("Remove recipient:\r\n%s\r\nfrom list?"), List->item(row)->text())))
        return;
    // takeItem only detaches the item from the widget, so it has to be deleted here.
    delete List->takeItem(row);
    // Selects the item that moved up into the gap, or the new last one: after row 2 of three is
    // removed, two are left and qMin(2, 1) selects row 1.
    if (List->count() > 0)
        List->setCurrentRow(qMin(row, List->count() - 1));
}

// Reads the stored form: "a@h,#b@h,*c@h" gives a@h checked, b@h partially checked and c@h
// unchecked. The order of the items is kept, and RecipientsText writes the same prefixes back.
QList<TMailRecipient> ParseRecipients(const QString& Recipients)
{
    QList<TMailRecipient> list;
    for (QString item : CommaItems(Recipients)) {
        Qt::CheckState state = Qt::Checked;
        if (item.startsWith(QLatin1Char('#')))
            state = Qt::PartiallyChecked;
        else if (item.startsWith(QLatin1Char('*')))
            state = Qt::Unchecked;
        // Just one prefix character is taken off; whatever follows it belongs to the address.
        if (state != Qt::Checked)
            item.remove(0, 1);
        // A lone "#" or "*" is empty once its prefix is gone and would otherwise become a
        // recipient without an address.
        if (!item.isEmpty())
            list.append({item, state});
    }
    return list;
}

QString RecipientsText(const QList<TMailRecipient>& Recipients)
{
    QStringList items;
    for (const TMailRecipient& r : Recipients) {
        if (r.State == Qt::PartiallyChecked)
            items << QLatin1Char('#') + r.Address;
        else if (r.State == Qt::Unchecked)
            items << QLatin1Char('*') + r.Address;
        else
            items << r.Address;
    }
    return items.join(QLatin1Char(','));
}

// Overwrites the settings of the mailer it is given and does not restore them, so code that uses
// the same mailer afterwards has to set its own values. SendTestMail switches the log file off
// again after the send.
void PrepareTestMail(TmMailer& Mailer, const TMailData& MailData, const QDateTime& Now, const QString& LogFile)
{
    const TFileVersionInfo& info = ProgramVersionInfo();
    Mailer.ClearBody();
    Mailer.AddToBody(Tr("This is a test mail from ") + info.InternalName + " (" + info.Comments + ")");
    Mailer.SetSubject(ProductName + ": " + Tr("Mail delivery test on ") + LocaleDateText(Now.date()) + u' ' +
                      QLocale().toString(Now.time(), QLocale::ShortFormat));
    Mailer.SetRecipients(RecipientAddresses(MailData.Recipients));
    Mailer.SetHost(MailData.SMTP);
    Mailer.SetPort(MailData.Port);
    Mailer.SetUserId(MailData.Username);
    Mailer.SetPassword(MailData.Password);
    Mailer.SetSecureTransfer(MailData.SecureMode);
    Mailer.SetHeloName(ProductName);
    Mailer.SetLogname(LogFile);
    Mailer.SetWriteLogFile(true);

    // A sender field without "@" names the sender; the address is then the reply address.
    const bool senderIsName = !MailData.Sender.contains(QLatin1Char('@'));
    // CheckSettings has made sure that at least one of the two fields holds an "@", so a sender
    // that is only a name implies a usable reply address.
    const QString address = senderIsName ? MailData.ReplyTo : MailData.Sender;
    // Sender "Backup" with reply address "user@host" gives "Backup <user@host>"; with "user@host"
    // as the sender, the product name takes the place of "Backup".
    Mailer.SetFrom((senderIsName ? MailData.Sender : ProductName) + " <" + address + ">");
    Mailer.Attachments().Clear();
    Mailer.ClearExtraHeaders();
    Mailer.AddExtraHeader("User-Agent", GetProgramNameText(3));
    Mailer.AddExtraHeader("Sender", address);
    // An empty Reply-To header would be malformed; without a reply address the sender gets the replies.
    if (!MailData.ReplyTo.isEmpty())
        Mailer.AddExtraHeader("Reply-To", MailData.ReplyTo);
}

QString TestMailResult(bool Sent, const TSendErrors& Errors, const QString& Host, int Port,
                       const QStringList& Recipients)
{
    // Both conditions count: a send that returned true but left an entry in the error list is
    // reported as an error. The replacement puts the recipients on a line of their own below the
    // colon.
    if (Sent && Errors.isEmpty())
        return SafeFormat(Tr("Mail notifications were sent to: %s"), Recipients.join(", ")).replace(": ", ":\r\n");
    QString text = SafeFormat(Tr("Error during mail delivery (SMTP: %s:%u)"), Host, Port);
    for (const TSendError& error : Errors) {
        text += "\r\n - ";
        // For a failed recipient ErrMsg is put into the sentence as the name of the recipient; for
        // the other error types it is shown as it stands.
        text += error.ErrType == seFailedRecipient ? SafeFormat(Tr("Could not deliver mail to %s!"), error.ErrMsg)
                                                   : error.ErrMsg;
    }
    return text;
}

// Builds the widgets, which Qt's parent-child ownership frees with the dialog, and connects the
// signals last, so nothing done while building reaches a handler. The values come later, from
// Setup.
TMailDialog::TMailDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Tr("E-Mail configuration"));

    lbTask = new QLabel(this);
    // The task's text comes from the caller; without this, QLabel would guess the format and could
    // take "<" and ">" in it for markup.
    lbTask->setTextFormat(Qt::PlainText);

    gbMode = new QGroupBox(Tr("Send mail after action"), this);
    rbList = new QRadioButton(Tr("As specified in list of recipients"), gbMode);
    rbErrors = new QRadioButton(Tr("Only on errors"), gbMode);
    rbNever = new QRadioButton(Tr("Never"), gbMode);
    auto* modeLayout = new QHBoxLayout(gbMode);
    modeLayout->addWidget(rbList);
    modeLayout->addWidget(rbErrors);
    modeLayout->addWidget(rbNever);

    auto* gbServer = new QGroupBox(Tr("SMTP server"), this);
    cbServer = new THistoryCombo(gbServer);
    edPort = new QSpinBox(gbServer);
    // A spin box clamps what it is given, so a stored port of 0 shows as 1 and is also returned as
    // 1.
    edPort->setRange(1, 65535);
    cbUser = new THistoryCombo(gbServer);
    edPassword = new QLineEdit(gbServer);
    // The field shows only the mask, so typing into it could not change FPassword; EditPassword is
    // the way to do that.
    edPassword->setReadOnly(true);
    btnPassword = new QPushButton(Tr("Password ..."), gbServer);
    cbSecure = new QComboBox(gbServer);
    cbSecure->addItems(SecureModeTexts());
    // Server and user name take the room; the port keeps its own width and the password field (only a mask)
    // shares its column with the button that changes it.
    auto* serverLayout = new QGridLayout(gbServer);
    serverLayout->addWidget(new QLabel(Tr("Server:"), gbServer), 0, 0);
    serverLayout->addWidget(cbServer, 0, 1);
    serverLayout->addWidget(new QLabel(Tr("Port:"), gbServer), 0, 2);
    serverLayout->addWidget(edPort, 0, 3, Qt::AlignLeft);
    serverLayout->addWidget(new QLabel(Tr("User name:"), gbServer), 1, 0);
    serverLayout->addWidget(cbUser, 1, 1);
    auto* laPassword = new QLabel(Tr("Password:"), gbServer);
    laPassword->setBuddy(btnPassword);
    serverLayout->addWidget(laPassword, 1, 2);
    auto* passwordLayout = new QHBoxLayout;
    passwordLayout->addWidget(edPassword, 1);
    passwordLayout->addWidget(btnPassword);
    serverLayout->addLayout(passwordLayout, 1, 3);
    serverLayout->addWidget(new QLabel(Tr("Use secure data connection"), gbServer), 2, 0);
    serverLayout->addWidget(cbSecure, 2, 1, 1, 3);
    serverLayout->setColumnStretch(1, 3);
    serverLayout->setColumnStretch(3, 2);

    auto* gbAddresses = new QGroupBox(Tr("Addresses"), this);
    cbSender = new QComboBox(gbAddresses);
    cbSender->setEditable(true);
    cbReply = new QComboBox(gbAddresses);
    cbReply->setEditable(true);
    // The histories work on these four combo boxes, so they must all exist by now.
    FHistories = std::make_unique<TMailHistories>(cbServer, cbUser, cbSender, cbReply);
    lbRecipients = new QListWidget(gbAddresses);
    lbRecipientHint =
        new QLabel(Tr("The recipients marked with a square will receive a mail only in case of errors"), gbAddresses);
    lbRecipientHint->setWordWrap(true);
    btnAddRecipient = new QPushButton(Tr("Add recipient"), gbAddresses);
    btnEditRecipient = new QPushButton(Tr("Edit recipient"), gbAddresses);
    btnRemoveRecipient = new QPushButton(Tr("Remove recipient"), gbAddresses);
    auto* addressLayout = new QGridLayout(gbAddresses);
    addressLayout->addWidget(new QLabel(Tr("Sender:"), gbAddresses), 0, 0);
    addressLayout->addWidget(cbSender, 0, 1, 1, 2);
    addressLayout->addWidget(new QLabel(Tr("Reply to:"), gbAddresses), 1, 0);
    addressLayout->addWidget(cbReply, 1, 1, 1, 2);
    addressLayout->addWidget(new QLabel(Tr("Recipients:"), gbAddresses), 2, 0);
    addressLayout->addWidget(lbRecipients, 2, 1, 3, 1);
    addressLayout->addWidget(btnAddRecipient, 2, 2);
    addressLayout->addWidget(btnEditRecipient, 3, 2);
    addressLayout->addWidget(btnRemoveRecipient, 4, 2);
    addressLayout->addWidget(lbRecipientHint, 5, 1, 1, 2);

    auto* gbLog = new QGroupBox(Tr("Attach log file"), this);
    cbAttachLog = new QComboBox(gbLog);
    // The entries must keep the order of LogAlways, LogErrors and LogNever, through which LogIndex
    // and LogModeOf translate.
    cbAttachLog->addItems({Tr("Always"), Tr("Only on errors"), Tr("Never")});
    gbZip = new QGroupBox(Tr("Pack as zip file"), gbLog);
    cbZip = new QComboBox(gbZip);
    // CurrentData casts the index to TZipMode, so the entries must keep the order of that enum.
    cbZip->addItems({Tr("No"), Tr("Plain text"), Tr("Encrypted")});
    (new QVBoxLayout(gbZip))->addWidget(cbZip);
    auto* logLayout = new QHBoxLayout(gbLog);
    logLayout->addWidget(cbAttachLog);
    logLayout->addWidget(gbZip);

    auto* gbMessage = new QGroupBox(Tr("Message"), this);
    cbSubject = new THistoryCombo(gbMessage);
    btnPlaceholder = new QPushButton(Tr("Insert placeholder"), gbMessage);
    lbAttachments = new QListWidget(gbMessage);
    // Several attachments can be removed in one go; EditAttachment works on just one of the
    // selected items.
    lbAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnAddAttachment = new QPushButton(Tr("Select files to be attached"), gbMessage);
    btnRemoveAttachment = new QPushButton(Tr("Remove attachments from list"), gbMessage);
    btnEditAttachment = new QPushButton(Tr("Edit selected attachment"), gbMessage);
    auto* messageLayout = new QGridLayout(gbMessage);
    messageLayout->addWidget(new QLabel(Tr("Subject:"), gbMessage), 0, 0);
    messageLayout->addWidget(cbSubject, 0, 1);
    messageLayout->addWidget(btnPlaceholder, 0, 2);
    messageLayout->addWidget(new QLabel(Tr("Attachments:"), gbMessage), 1, 0);
    messageLayout->addWidget(lbAttachments, 1, 1, 3, 1);
    messageLayout->addWidget(btnAddAttachment, 1, 2);
    messageLayout->addWidget(btnRemoveAttachment, 2, 2);
    messageLayout->addWidget(btnEditAttachment, 3, 2);

    btnTest = new QPushButton(Tr("Test"), this);
    btnTest->setToolTip(Tr("Send mail to check settings"));
    HelpBtn = new QPushButton(Tr("Help"), this);
    OKBtn = new QPushButton(Tr("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Tr("Cancel"), this);
    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->addWidget(btnTest);
    buttonLayout->addWidget(HelpBtn);
    buttonLayout->addStretch();
    buttonLayout->addWidget(OKBtn);
    buttonLayout->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbTask);
    layout->addWidget(gbMode);
    layout->addWidget(gbServer);
    layout->addWidget(gbAddresses);
    layout->addWidget(gbLog);
    layout->addWidget(gbMessage);
    layout->addLayout(buttonLayout);

    // The casts give the list a single element type. The boxes must be editable by this point,
    // since AddEditMenu works on their line edits.
    for (QComboBox* combo : {static_cast<QComboBox*>(cbServer), static_cast<QComboBox*>(cbUser),
                             static_cast<QComboBox*>(cbSubject), cbSender, cbReply}) {
        AddEditMenu(combo);
        // The fields are as wide as the layout makes them, whatever their texts and histories hold, so that
        // the dialog keeps its width while the user types.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(MinFieldChars);
    }

    // The activated signal comes only from a choice by the user, so Setup can set the index
    // without changing the port or asking for a zip password.
    connect(cbSecure, &QComboBox::activated, this, &TMailDialog::SecureModeChosen);
    connect(cbZip, &QComboBox::activated, this, &TMailDialog::ZipModeChosen);
    // Unlike the two signals above, this one also follows changes made by the program, so the zip
    // box keeps in step with the log choice in either case.
    connect(cbAttachLog, &QComboBox::currentIndexChanged, this, &TMailDialog::UpdateZipState);
    connect(btnPassword, &QPushButton::clicked, this, &TMailDialog::EditPassword);
    connect(btnAddRecipient, &QPushButton::clicked, this, &TMailDialog::AddRecipient);
    connect(btnEditRecipient, &QPushButton::clicked, this, &TMailDialog::EditRecipient);
    connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailDialog::EditRecipient);
    connect(btnRemoveRecipient, &QPushButton::clicked, this, &TMailDialog::RemoveRecipient);
    connect(btnPlaceholder, &QPushButton::clicked, this, &TMailDialog::InsertPlaceholder);
    connect(btnAddAttachment, &QPushButton::clicked, this, &TMailDialog::SelectAttachments);
    connect(btnRemoveAttachment, &QPushButton::clicked, this, &TMailDialog::RemoveAttachments);
    connect(btnEditAttachment, &QPushButton::clicked, this, &TMailDialog::EditAttachment);
    connect(btnTest, &QPushButton::clicked, this, &TMailDialog::SendTestMail);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelp("qv-options.html#mail"); });
    connect(OKBtn, &QPushButton::clicked, this, &TMailDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs after Cancel too, so changes made to the address list through the context menu are saved
// even when the settings are dropped.
TMailDialog::~TMailDialog()
{
    // Only the address history goes back.
    FHistories->SaveAddresses();
}

// Has to run before Setup, whose texts then have the last word over anything that loading puts
// into the fields. If Load yields no file, the subject history is simply not filled.
void TMailDialog::Init(const QString& IniName)
{
    if (const auto ini = FHistories->Load(IniName))
        cbSubject->LoadFromIni(*ini, "Subjects");
}

// AMode is 1 for the list of recipients and 2 for errors only; any other value selects "Never". A
// null mailer is allowed and only disables the test button.
void TMailDialog::Setup(TmMailer* AMailer, const QString& ATask, const TMailData& AMailDat, int AMode)
{
    FMailer = AMailer;
    btnTest->setEnabled(FMailer != nullptr);
    lbTask->setText(ATask);
    // The action is the text before the first colon: "Backup: Documents" gives "Backup", and a
    // task without a colon is taken whole. InsertPlaceholder passes it on to the selection of
    // placeholders.
    FAction = ATask.section(QLatin1Char(':'), 0, 0);

    rbList->setChecked(AMode == 1);
    rbErrors->setChecked(AMode == 2);
    rbNever->setChecked(AMode != 1 && AMode != 2);

    cbServer->setEditText(AMailDat.SMTP);
    edPort->setValue(AMailDat.Port);
    cbUser->setEditText(AMailDat.Username);
    FPassword = AMailDat.Password;
    edPassword->setText(PasswordMask(FPassword));
    cbSender->setEditText(AMailDat.Sender);
    cbReply->setEditText(AMailDat.ReplyTo);

    lbRecipients->clear();
    for (const TMailRecipient& r : ParseRecipients(AMailDat.Recipients))
        lbRecipients->addItem(NewRecipientItem(r));
    if (lbRecipients->count() > 0)
        lbRecipients->setCurrentRow(0);

    // Remembered so that SecureModeChosen can tell a real change from choosing the same entry
    // again. The port set above stays as stored, even where it is not the standard one for this
    // mode.
    FSecIndex = static_cast<int>(AMailDat.SecureMode);
    cbSecure->setCurrentIndex(FSecIndex);
    cbAttachLog->setCurrentIndex(LogIndex(AMailDat.LogMode));
    // The entry to which ZipModeChosen returns when the user gives no password.
    FZipIndex = static_cast<int>(AMailDat.ZipMode);
    cbZip->setCurrentIndex(FZipIndex);
    FZipPassword = AMailDat.CryptKey;
    // Called directly because setCurrentIndex emits no signal when the index stays the same, for
    // example when "Always" was already shown.
    UpdateZipState();

    cbSubject->setEditText(AMailDat.Subject);
    lbAttachments->clear();
    // Keeps the first MaxAttachments entries and drops the rest without a message, so that the
    // list starts within the limit that AddAttachment enforces.
    lbAttachments->addItems(CommaItems(AMailDat.Attachments).mid(0, MaxAttachments));
}

// Takes a snapshot of the screen without checking it; the callers run CheckSettings first. The
// single-line fields are trimmed, except for the subject, which is taken as typed.
TMailData TMailDialog::CurrentData() const
{
    TMailData result;
    result.SMTP = cbServer->currentText().trimmed();
    result.Port = edPort->value();
    result.Username = cbUser->currentText().trimmed();
    result.Password = FPassword;
    result.Sender = cbSender->currentText().trimmed();
    result.ReplyTo = cbReply->currentText().trimmed();
    result.Recipients = RecipientsText(Recipients());
    result.SecureMode = static_cast<TSecTransfer>(cbSecure->currentIndex());
    result.LogMode = LogModeOf(cbAttachLog->currentIndex());
    result.ZipMode = static_cast<TZipMode>(cbZip->currentIndex());
    // The key goes out only with the encrypted mode. FZipPassword itself is not cleared, but it
    // stays out of the result for the other modes.
    if (result.ZipMode == zmEncrypt)
        result.CryptKey = FZipPassword;
    result.Subject = cbSubject->currentText();
    result.Attachments = ListTexts(lbAttachments).join(QLatin1Char(','));
    return result;
}

// Replaces the caller's record as a whole and writes the mode as 2, 1 or 0, the values that Setup
// reads. The addresses join the history here, thus only after OK.
void TMailDialog::Collect(TMailData& AMailDat, int& AMode)
{
    AMode = rbErrors->isChecked() ? 2 : rbList->isChecked() ? 1 : 0;
    AMailDat = CurrentData();
    FHistories->AddAddresses(AMailDat.Sender, AMailDat.ReplyTo);
}

// AMailDat and AMode are input and output: they fill the dialog and are written only when it
// returns true.
bool TMailDialog::Execute(TmMailer* AMailer, const QString& ATask, TMailData& AMailDat, int& AMode)
{
    Setup(AMailer, ATask, AMailDat, AMode);
    if (exec() != QDialog::Accepted)
        return false;
    Collect(AMailDat, AMode);
    return true;
}

QStringList TMailDialog::Addresses() const
{
    return FHistories->Addresses;
}

QList<TMailRecipient> TMailDialog::Recipients() const
{
    QList<TMailRecipient> list;
    for (int i = 0; i < lbRecipients->count(); ++i)
        list.append({lbRecipients->item(i)->text(), lbRecipients->item(i)->checkState()});
    return list;
}

// Reports only the first problem found, in the order of the checks, and moves the focus to its
// field. The sender may be a mere name as long as the reply address has an "@", which is the rule
// PrepareTestMail builds its address on.
bool TMailDialog::CheckSettings()
{
    QWidget* field = nullptr;
    QString error;
    if (cbServer->currentText().trimmed().isEmpty()) {
        field = cbServer;
        error = Tr("Please specify an SMTP server!");
    } else if (cbUser->currentText().trimmed().isEmpty()) {
        field = cbUser;
        error = Tr("Please specify a user name!");
    } else if (lbRecipients->count() == 0) {
        field = lbRecipients;
        error = Tr("Please specify at least one recipient!");
    } else if (!cbSender->currentText().contains(QLatin1Char('@')) &&
               !cbReply->currentText().contains(QLatin1Char('@'))) {
        field = cbReply;
        error = Tr("Please specify a valid reply address!");
    }
    if (field == nullptr)
        return true;
    ErrorDialog(error);
    field->setFocus();
    // The user is asked for the missing recipient once the current action has returned.
    if (field == lbRecipients)
        QMetaObject::invokeMethod(this, &TMailDialog::AddRecipient, Qt::QueuedConnection);
    return false;
}

// Overrides the standard slot so that the dialog stays open, with its entries kept, while a check
// fails.
void TMailDialog::accept()
{
    if (CheckSettings())
        QDialog::accept();
}

void TMailDialog::SecureModeChosen(int Index)
{
    // The signal also comes when the same entry is picked again; a port typed by the user then has
    // to stay.
    if (Index == FSecIndex)
        return;
    FSecIndex = Index;
    // A real change of mode replaces the port, even a custom one: choosing the implicit mode sets
    // 465, going back to another mode sets 25.
    edPort->setValue(StandardPort(static_cast<TSecTransfer>(Index)));
}

// Picking "Encrypted" again asks once more, which is how the user changes the zip password.
void TMailDialog::ZipModeChosen(int Index)
{
    if (Index == static_cast<int>(zmEncrypt) && isVisible()) {
        TNewPwdDialog dialog(this);
        QByteArray pwd;
        // An encrypted zip without a password would be read back as a plain one: keep the former choice.
        if (!dialog.Execute(TopRightPos(gbZip), Tr("File encryption"), pwd, true, false,
                            QvGlobals().Settings.OtherSettings.MinPwdLength) ||
            pwd.isEmpty()) {
            // Does not emit activated, so this handler is not entered again. FZipIndex and
            // FZipPassword still hold the former choice.
            cbZip->setCurrentIndex(FZipIndex);
            return;
        }
        FZipPassword = pwd;
    }
    FZipIndex = Index;
}

// Without an attached log there is nothing to pack. The zip choice is only greyed out, not reset,
// so it is there again when the log is switched back on.
void TMailDialog::UpdateZipState()
{
    gbZip->setEnabled(cbAttachLog->currentIndex() != LogNever);
}

// The return value tells a caller that adds several files to stop once the list is full.
bool TMailDialog::AddAttachment(const QString& FileName)
{
    if (lbAttachments->count() >= MaxAttachments) {
        ErrorDialogAt(GetCursorPoint(), SafeFormat(Tr("The maximum number of attachments is %u!"),
                                                   static_cast<unsigned>(MaxAttachments)));
        return false;
    }
    lbAttachments->addItem(FileName);
    return true;
}

void TMailDialog::SelectAttachments()
{
    QString dir = QvGlobals().AttachmentDir;
    // Starts in the folder of the current attachment if there is one, otherwise in the configured
    // folder.
    if (const QListWidgetItem* item = lbAttachments->currentItem())
        dir = QFileInfo(item->text()).absolutePath();
    const QStringList files = QFileDialog::getOpenFileNames(this, Tr("Select files to be attached"), dir,
                                                            FileDialogFilter(Tr("All files") + "|*.*"));
    // Stops at the first refusal, so the message about the limit appears once and not for each
    // remaining file; the files added before it stay in the list.
    for (const QString& file : files)
        if (!AddAttachment(file))
            break;
}

void TMailDialog::RemoveAttachments()
{
    const QList<QListWidgetItem*> selected = lbAttachments->selectedItems();
    if (selected.isEmpty() || !ConfirmDialogAt(GetCursorPoint(), Tr("Remove selected attachments?")))
        return;
    // The destructor of a QListWidgetItem takes the item out of its list. The loop runs over the
    // list of pointers returned by selectedItems, which this does not change.
    qDeleteAll(selected);
}

// With nothing selected it adds the typed path instead, subject to the limit on attachments. An
// empty path changes nothing in either case.
void TMailDialog::EditAttachment()
{
    const QList<QListWidgetItem*> selected = lbAttachments->selectedItems();
    QString path = selected.isEmpty() ? QString() : selected.first()->text();
    if (selected.isEmpty()) {
        if (InputText(TopRightPos(btnEditAttachment), Tr("Add attachment"), Tr("File path:"), false, path) &&
            !path.isEmpty())
            AddAttachment(path);
    } else if (InputText(TopRightPos(btnEditAttachment), Tr("Edit attachment"), Tr("File path:"), false, path) &&
               !path.isEmpty())
        selected.first()->setText(path);
}

// Offers the address history as suggestions. It is also started by CheckSettings when the list is
// empty, not just by its button.
void TMailDialog::AddRecipient()
{
    QString address;
    if (!InputText(TopRightPos(btnAddRecipient), Tr("New mail recipient"), Tr("Address:"), false, QString(),
                   &FHistories->Addresses, true, address) ||
        address.trimmed().isEmpty())
        return;
    lbRecipients->addItem(NewRecipientItem({address.trimmed(), Qt::Checked}));
    lbRecipients->setCurrentRow(lbRecipients->count() - 1);
}

// Also reached by a double click. Only the text is replaced, so the recipient keeps its check
// state; a blank address leaves the item as it was.
void TMailDialog::EditRecipient()
{
    QListWidgetItem* item = lbRecipients->currentItem();
    if (item == nullptr)
        return;
    QString address = item->text();
    if (InputText(TopRightPos(btnEditRecipient), Tr("Edit mail recipient"), Tr("Address:"), false, QString(),
                  &FHistories->Addresses, true, address) &&
        !address.trimmed().isEmpty())
        item->setText(address.trimmed());
}

void TMailDialog::RemoveRecipient()
{
    RemoveCurrentRecipient(lbRecipients);
}

void TMailDialog::EditPassword()
{
    TNewPwdDialog dialog(this);
    if (dialog.Execute(TopRightPos(btnPassword), windowTitle(), FPassword, false, true, 0))
        edPassword->setText(PasswordMask(FPassword));
}

void TMailDialog::InsertPlaceholder()
{
    QString placeholder;
    SelectPlaceholder(TopRightPos(btnPlaceholder), ptMail, FAction, placeholder);
    // Inserts at the cursor and replaces selected text. Since even an empty string would delete
    // the selection, the check above is needed when no placeholder was chosen.
    if (!placeholder.isEmpty())
        cbSubject->lineEdit()->insert(placeholder);
}

// Replaces the line edit's standard context menu. The combo box must be editable, as it has no
// line edit otherwise.
void TMailDialog::AddEditMenu(QComboBox* Combo)
{
    QLineEdit* edit = Combo->lineEdit();
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, Combo, edit](const QPoint& Pos) {
        QMenu menu;
        menu.addAction(Tr("Edit list ..."), this, [this, Combo] { EditHistory(Combo); });
        menu.exec(edit->mapToGlobal(Pos));
    });
}

void TMailDialog::EditHistory(QComboBox* Combo)
{
    const QPoint pos = BottomLeftPos(Combo);
    // Sender and reply address share one list, so a change made from either field has to be shown
    // in both.
    if (Combo == cbSender || Combo == cbReply) {
        if (EditHistList(pos, QString(), QString(), FHistories->Addresses))
            FHistories->ShowAddresses();
        return;
    }
    // The cast is valid because the remaining boxes given to AddEditMenu are all THistoryCombo; a
    // plain QComboBox added there needs a branch of its own here.
    auto* history = static_cast<THistoryCombo*>(Combo);
    QStringList entries = history->HistoryList().Strings();
    if (EditHistList(pos, QString(), QString(), entries)) {
        // The text in the field is saved and put back, so that replacing the list does not cost
        // the user what was typed.
        const QString text = history->currentText();
        history->AssignList(entries);
        history->setEditText(text);
    }
}

void TMailDialog::SendTestMail()
{
    if (FMailer == nullptr || !CheckSettings())
        return;
    // One snapshot serves both the send and the report, so the result names the server and
    // recipients that were really used.
    const TMailData mailData = CurrentData();
    const QString logFile = GetLogDir() + TestLogName;
    bool sent = false;
    {
        // The block ends the life of the status window before the result is shown.
        TStatusWindow status(this);
        status.ShowStatus(QPoint(-1, -1), Tr("Checking mail settings"), Tr("Sending mail"), false, 0);
        setEnabled(false);
        PrepareTestMail(*FMailer, mailData, Clock::currentDateTime(), logFile);
        setEnabled(true);
        try {
            sent = FMailer->Send();
        } catch (...) {
            sent = false;
        }
        // Placed after the catch, so logging is switched off whether or not the send failed.
        FMailer->SetWriteLogFile(false);
    }
    // The same condition as in TestMailResult, so that the icon and the text agree.
    const bool ok = sent && FMailer->ErrorList().isEmpty();
    ShowMailStatus(TestMailResult(sent, FMailer->ErrorList(), mailData.SMTP, mailData.Port,
                                  RecipientAddresses(mailData.Recipients)),
                   logFile, ok ? mtInformation : mtError);
}

// Returns false on Cancel, with MailData and Mode unchanged. The dialog is local, so the address
// history is saved as this function returns.
bool ShowMailDialog(TmMailer* Mailer, const QString& Task, TMailData& MailData, int& Mode)
{
    TMailDialog dialog;
    dialog.Init(QvGlobals().MainIniName);
    return dialog.Execute(Mailer, Task, MailData, Mode);
}
