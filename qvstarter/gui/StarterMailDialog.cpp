/*
 * Edits the mail settings record in a modal form: Setup copies the record into the controls,
 * accept checks them, and Collect copies them back once exec reports acceptance. The password is
 * kept apart in FMailPwd, since its field may show just a mask, and FPasswordEntered decides
 * whether Collect writes it. FHistories works on four of the combo boxes; LoadFromIni fills it,
 * Collect adds the addresses and the destructor saves it. The port follows the chosen security
 * mode, with FSecureMode remembering the last one.
 */
#include "qvstarter/gui/StarterMailDialog.h"

#include "dialogs/InputTextDialog.h"
#include "dialogs/NewPwdDialog.h"
#include "foundation/ListUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/gui/HistoryCombo.h"
#include "foundation/gui/WinUtils.h"
#include "mail/gui/MailDialog.h"
#include "mail/gui/MailHistories.h"
#include "platform/SecretMemory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace QvStarter {

TMailDialog::TMailDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(Tr("Mail settings"));

    cbServer = new THistoryCombo(this);
    edPort = new QSpinBox(this);
    edPort->setRange(1, 65535);
    cbUser = new THistoryCombo(this);
    edSmtpPwd = new QLineEdit(this);
    // The field is for display: it may hold a mask instead of the password, so text typed into it
    // would have no meaning. EditPassword is the way to change it.
    edSmtpPwd->setReadOnly(true);
    edSmtpPwd->setToolTip(Tr("Click button to enter password"));
    bbPassword = new QPushButton(Tr("Password ..."), this);
    cbShowPwd = new QCheckBox(Tr("Show password"), this);
    cbSender = new QComboBox(this);
    cbSender->setEditable(true);
    cbReply = new QComboBox(this);
    cbReply->setEditable(true);
    FHistories = std::make_unique<TMailHistories>(cbServer, cbUser, cbSender, cbReply);
    lbRecipients = new QListWidget(this);
    btnAdd = new QPushButton(Tr("Add recipient"), this);
    btnEdit = new QPushButton(Tr("Edit recipient"), this);
    btnRemove = new QPushButton(Tr("Remove recipient"), this);
    edSubject = new QLineEdit(this);
    cbMailLog = new QCheckBox(Tr("Write communication log to file"), this);
    gbSecure = new QGroupBox(Tr("Use secure data connection"), this);
    cbSecure = new QComboBox(gbSecure);
    // The item order has to match TSecTransfer, because Setup and Collect cast between the index
    // and the mode.
    cbSecure->addItems(SecureModeTexts());
    (new QVBoxLayout(gbSecure))->addWidget(cbSecure);
    cbMail = new QCheckBox(Tr("Enable mail delivery"), this);
    OKBtn = new QPushButton(Tr("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Tr("Cancel"), this);

    const auto label = [this](const QString& Text, QWidget* Buddy) {
        auto* l = new QLabel(Text, this);
        l->setBuddy(Buddy);
        return l;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(label(Tr("SMTP server:"), cbServer), 0, 0);
    grid->addWidget(cbServer, 0, 1);
    grid->addWidget(label(Tr("Port:"), edPort), 0, 2, Qt::AlignRight);
    grid->addWidget(edPort, 0, 3);
    grid->addWidget(label(Tr("User name:"), cbUser), 1, 0);
    grid->addWidget(cbUser, 1, 1, 1, 3);
    grid->addWidget(label(Tr("Password:"), edSmtpPwd), 2, 0);
    grid->addWidget(edSmtpPwd, 2, 1);
    grid->addWidget(bbPassword, 2, 2, 1, 2);
    grid->addWidget(cbShowPwd, 3, 1, 1, 3);
    grid->addWidget(label(Tr("Sender:"), cbSender), 4, 0);
    grid->addWidget(cbSender, 4, 1, 1, 3);
    grid->addWidget(label(Tr("Reply-To:"), cbReply), 5, 0);
    grid->addWidget(cbReply, 5, 1, 1, 3);
    grid->addWidget(label(Tr("Recipients:"), lbRecipients), 6, 0, Qt::AlignTop);
    // Spans rows 6 to 9, the three button rows and the stretching row 9, so extra height goes to
    // the list and the buttons stay together.
    grid->addWidget(lbRecipients, 6, 1, 4, 1);
    grid->addWidget(btnAdd, 6, 2, 1, 2);
    grid->addWidget(btnEdit, 7, 2, 1, 2);
    grid->addWidget(btnRemove, 8, 2, 1, 2);
    grid->setRowStretch(9, 1);
    grid->addWidget(label(Tr("Subject:"), edSubject), 10, 0);
    grid->addWidget(edSubject, 10, 1, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(gbSecure);
    options->addWidget(cbMailLog, 0, Qt::AlignBottom);
    options->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbMail);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(options);
    layout->addLayout(buttons);

    // activated is raised by the user's choice and not by setCurrentIndex, so Setup can show a
    // mode without SecureModeChosen replacing the stored port.
    connect(cbSecure, &QComboBox::activated, this, &TMailDialog::SecureModeChosen);
    connect(bbPassword, &QPushButton::clicked, this, &TMailDialog::EditPassword);
    connect(cbShowPwd, &QCheckBox::toggled, this, &TMailDialog::ShowPasswordChanged);
    connect(btnAdd, &QPushButton::clicked, this, &TMailDialog::AddRecipient);
    connect(btnEdit, &QPushButton::clicked, this, &TMailDialog::EditRecipient);
    connect(lbRecipients, &QListWidget::itemDoubleClicked, this, &TMailDialog::EditRecipient);
    connect(btnRemove, &QPushButton::clicked, this, &TMailDialog::RemoveRecipient);
    connect(OKBtn, &QPushButton::clicked, this, &TMailDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The child widgets are deleted later, by the base class, so the combo boxes handed to FHistories
// still exist here. Saving does not depend on how the dialog was last closed.
TMailDialog::~TMailDialog()
{
    FHistories->SaveAll();
}

void TMailDialog::LoadFromIni(const QString& AIniName)
{
    FHistories->Load(AIniName);
}

void TMailDialog::Setup(const QString& Prompt, bool ShowPwd, const TMailData& AMailDat)
{
    cbShowPwd->setVisible(ShowPwd);
    cbShowPwd->setChecked(false);
    cbMail->setText(Prompt);
    cbMail->setVisible(!Prompt.isEmpty());

    cbServer->setEditText(AMailDat.SMTP);
    cbUser->setEditText(AMailDat.Username);
    // The old password is wiped first, because a plain assignment could leave its characters
    // behind in memory.
    WipeSecret(FMailPwd);
    FMailPwd = AMailDat.Password();
    // Until EditPassword is accepted, Collect leaves the record's password alone.
    FPasswordEntered = false;
    // Unticking the box above raised toggled only if it had been ticked, and that was before
    // FMailPwd got its new value, so the field is refreshed directly.
    ShowPasswordChanged();
    cbSender->setEditText(AMailDat.Sender);
    cbReply->setEditText(AMailDat.ReplyTo);

    lbRecipients->clear();
    lbRecipients->addItems(SplitCommaText(AMailDat.Recipients));
    if (lbRecipients->count() > 0)
        lbRecipients->setCurrentRow(0);

    // The mode shown is the one chosen last: choosing it again keeps a port set by hand.
    FSecureMode = AMailDat.SecureMode;
    cbSecure->setCurrentIndex(static_cast<int>(FSecureMode));
    // The range of the box applies: a stored port of 0 would show as 1.
    edPort->setValue(AMailDat.Port);
    edSubject->setText(AMailDat.Subject);
    cbMailLog->setChecked(AMailDat.WriteLog);
    cbMail->setChecked(AMailDat.Enabled);
}

// Server, user name and the two addresses are trimmed, while the subject is stored as typed. The
// method is not const because it also adds to the histories.
void TMailDialog::Collect(TMailData& AMailDat)
{
    AMailDat.SMTP = cbServer->currentText().trimmed();
    AMailDat.Port = edPort->value();
    AMailDat.Username = cbUser->currentText().trimmed();
    // A password entered here replaces the stored one, also one that could not be read.
    if (FPasswordEntered)
        AMailDat.SetPassword(FMailPwd);
    AMailDat.Sender = cbSender->currentText().trimmed();
    AMailDat.ReplyTo = cbReply->currentText().trimmed();
    AMailDat.Recipients = JoinCommaText(Recipients());
    AMailDat.SecureMode = static_cast<TSecTransfer>(cbSecure->currentIndex());
    AMailDat.Subject = edSubject->text();
    AMailDat.WriteLog = cbMailLog->isChecked();
    AMailDat.Enabled = cbMail->isChecked();
    FHistories->AddAddresses(AMailDat.Sender, AMailDat.ReplyTo);
}

bool TMailDialog::Execute(const QString& Prompt, bool ShowPwd, TMailData& AMailDat)
{
    Setup(Prompt, ShowPwd, AMailDat);
    if (exec() != QDialog::Accepted)
        return false;
    Collect(AMailDat);
    return true;
}

QStringList TMailDialog::Addresses() const
{
    return FHistories->Addresses;
}

QStringList TMailDialog::Recipients() const
{
    QStringList list;
    for (int i = 0; i < lbRecipients->count(); ++i)
        list << lbRecipients->item(i)->text();
    return list;
}

// The checks stop at the first failure, which shows one message, moves the focus and leaves the
// dialog open. A server of blanks counts as empty; a sender without @ passes if the reply field
// has one.
void TMailDialog::accept()
{
    if (cbServer->currentText().trimmed().isEmpty()) {
        ErrorDialog(TrD("Please specify an SMTP server!"));
        cbServer->setFocus();
        return;
    }
    if (lbRecipients->count() == 0) {
        ErrorDialog(TrD("Please specify at least one recipient!"));
        lbRecipients->setFocus();
        // The user is asked for the missing recipient once the current action has returned.
        QMetaObject::invokeMethod(this, &TMailDialog::AddRecipient, Qt::QueuedConnection);
        return;
    }
    // The error mail goes out from the sender field's address, or, when that field holds a display name, from
    // the reply address: without either the server refuses it and the unattended run's report is lost.
    if (!cbSender->currentText().contains(QLatin1Char('@')) && !cbReply->currentText().contains(QLatin1Char('@'))) {
        ErrorDialog(TrD("Please specify a valid reply address!"));
        cbReply->setFocus();
        return;
    }
    QDialog::accept();
}

// With port 2525 set by hand, picking the mode already shown keeps 2525, while picking another
// puts that mode's standard port in its place.
void TMailDialog::SecureModeChosen(int Index)
{
    const auto mode = static_cast<TSecTransfer>(Index);
    if (mode == FSecureMode)
        return;
    FSecureMode = mode;
    edPort->setValue(StandardPort(mode));
}

// Address comes back as typed: trimming is used here just to detect a blank entry, so callers trim
// the text themselves.
bool TMailDialog::AskAddress(const QString& Title, QString& Address)
{
    return InputText(GetCursorPoint(), Title, TrD("Address:"), false, QString(), &FHistories->Addresses, true,
                     Address) &&
           !Address.trimmed().isEmpty();
}

void TMailDialog::AddRecipient()
{
    QString address;
    if (!AskAddress(TrD("New mail recipient"), address))
        return;
    address = address.trimmed();
    // An address already listed is selected instead of being added again. After a third one is
    // added the count is 3, so row 2 becomes current.
    int row = IndexOfText(Recipients(), address);
    if (row < 0) {
        lbRecipients->addItem(address);
        row = lbRecipients->count() - 1;
    }
    lbRecipients->setCurrentRow(row);
}

// Works on the current item; a cancelled or blank entry leaves the old address in the list.
void TMailDialog::EditRecipient()
{
    QListWidgetItem* item = lbRecipients->currentItem();
    if (item == nullptr)
        return;
    QString address = item->text();
    if (AskAddress(TrD("Edit mail recipient"), address))
        item->setText(address.trimmed());
}

void TMailDialog::RemoveRecipient()
{
    RemoveCurrentRecipient(lbRecipients);
}

void TMailDialog::EditPassword()
{
    TNewPwdDialog dialog(this);
    if (!dialog.Execute(TopRightPos(bbPassword), windowTitle(), FMailPwd, false, true, 0))
        return;
    // Set on acceptance without comparing the old and new text, so Collect then writes the
    // password even if it is unchanged.
    FPasswordEntered = true;
    ShowPasswordChanged();
}

// Called by the box, by Setup and by EditPassword, since the field must follow both the tick and
// FMailPwd.
void TMailDialog::ShowPasswordChanged()
{
    edSmtpPwd->setText(cbShowPwd->isChecked() ? FMailPwd : PasswordMask(FMailPwd));
}

} // namespace QvStarter
