/*
 * Checks the mail settings dialog, which copies a mail record into its controls with Setup and
 * back with Collect, and keeps histories of servers, users and addresses in an ini file. Most
 * tests start from one complete sample record and change the field under test. Prompts opened by
 * the dialog run their own event loop, so answers are queued on a zero timer before the call that
 * opens them. The histories are saved when the dialog is destroyed, which is why those tests close
 * a block before they read the file.
 */
#include "qvstarter/gui/StarterMailDialog.h"

#include "dialogs/InputTextDialog.h"
#include "dialogs/NewPwdDialog.h"
#include "foundation/gui/HistoryCombo.h"
#include "platform/MemIniFile.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using QvStarter::TMailData;
using QvStarter::TMailDialog;

namespace {

// A complete record that passes the OK checks, so a test that damages one field sees only that
// field's failure.
TMailData SampleData()
{
    TMailData d;
    d.SMTP = "smtp.example.org";
    d.Username = "backup";
    d.SetPassword("s3cret");
    d.Sender = "QvStarter";
    d.ReplyTo = "admin@example.org";
    // Comma-separated text in which an entry with blanks is quoted as a whole; it stands for two
    // recipients.
    d.Recipients = R"("Jane Doe <jane@example.org>",ops@example.org)";
    d.Subject = "QvStarter error report";
    d.Port = 587;
    d.SecureMode = stRequired;
    d.WriteLog = true;
    d.Enabled = true;
    return d;
}

// Answers the next modal text input with Text (Cancel when empty) once it shows, recording its title.
void AnswerInput(const QString& Text, QString* Title = nullptr)
{
    // Call this before the action that opens the input, because that action does not return until
    // the input closes. Text is captured by copy as the timer fires after this function has
    // returned; the string behind Title must still exist then.
    QTimer::singleShot(0, [Text, Title] {
        auto* input = qobject_cast<TInputTextDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(input, nullptr);
        if (Title != nullptr)
            *Title = input->windowTitle();
        input->TextFeld->setEditText(Text);
        if (Text.isEmpty())
            input->reject();
        else
            input->accept();
    });
}

} // namespace

TEST(StarterMailDialogTest, SetupAndCollectMapEveryField)
{
    TMailDialog dialog;
    const TMailData data = SampleData();
    dialog.Setup("Send mail on errors", false, data);

    // The field shows one dot for each character of the password, six for "s3cret", and not the
    // password itself.
    EXPECT_EQ(dialog.edSmtpPwd->text(), QString(6, QChar(0x25CF)));
    EXPECT_TRUE(dialog.cbShowPwd->isHidden());
    EXPECT_EQ(dialog.cbMail->text(), "Send mail on errors");
    EXPECT_FALSE(dialog.cbMail->isHidden());
    EXPECT_EQ(dialog.Recipients(), (QStringList{"Jane Doe <jane@example.org>", "ops@example.org"}));
    EXPECT_EQ(dialog.cbSecure->currentIndex(), static_cast<int>(stRequired));

    TMailData back;
    // Collect leaves this field alone when no password was entered, so a fresh record needs it
    // copied for the comparison below to hold.
    back.StoredPwd = data.StoredPwd;
    dialog.Collect(back);
    EXPECT_EQ(back, data) << "the stored password stays as it is unless one is entered";
    // Sender and reply address go to the address history, the last one added at the top.
    EXPECT_EQ(dialog.Addresses(), (QStringList{"QvStarter", "admin@example.org"}));

    // Without a prompt there is no enable box; the record keeps its switch.
    dialog.Setup(QString(), true, data);
    EXPECT_TRUE(dialog.cbMail->isHidden());
    // The second argument of Setup decides whether the password can be revealed; the first call
    // passed false and hid this box.
    EXPECT_FALSE(dialog.cbShowPwd->isHidden());
    dialog.cbShowPwd->setChecked(true);
    EXPECT_EQ(dialog.edSmtpPwd->text(), "s3cret");
    dialog.cbShowPwd->setChecked(false);
    EXPECT_EQ(dialog.edSmtpPwd->text(), QString(6, QChar(0x25CF)));
    dialog.Collect(back);
    EXPECT_TRUE(back.Enabled);
}

TEST(StarterMailDialogTest, ChoosingAnotherSecureModeSetsItsPortAndTheLoadedOneKeepsAPortSetByHand)
{
    TMailDialog dialog;
    dialog.Setup("Enable", false, SampleData());
    // This is the mode Setup loaded, so the port stays at the record's 587. The two other modes
    // then bring their own ports, 465 and 25.
    dialog.SecureModeChosen(static_cast<int>(stRequired));
    EXPECT_EQ(dialog.edPort->value(), 587);
    dialog.SecureModeChosen(static_cast<int>(stImplicit));
    EXPECT_EQ(dialog.edPort->value(), 465);
    dialog.SecureModeChosen(static_cast<int>(stNone));
    EXPECT_EQ(dialog.edPort->value(), 25);
    // Ports above 32767 are valid server ports.
    dialog.edPort->setValue(50025);
    EXPECT_EQ(dialog.edPort->value(), 50025);
}

TEST(StarterMailDialogTest, OkNeedsAServerAndARecipient)
{
    {
        TMailDialog dialog;
        TMailData data = SampleData();
        // A lone blank counts as no server.
        data.SMTP = " ";
        dialog.Setup("Enable", false, data);
        dialog.show();
        MessageBoxScript script;
        dialog.OKBtn->click();
        EXPECT_EQ(script.Texts(), QStringList{"Please specify an SMTP server!"});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.focusWidget(), dialog.cbServer);
    }
    TMailDialog dialog;
    TMailData data = SampleData();
    data.Recipients.clear();
    dialog.Setup("Enable", false, data);
    dialog.show();
    MessageBoxScript script;
    dialog.OKBtn->click();
    EXPECT_EQ(script.Texts(), QStringList{"Please specify at least one recipient!"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The question for the missing recipient follows the box.
    QString title;
    AnswerInput("new@example.org", &title);
    // The recipient prompt does not open inside the click but waits in the event queue. Running
    // the queue opens it, and the answer queued above fires in the prompt's own loop.
    QApplication::processEvents();
    EXPECT_EQ(title, "New mail recipient");
    EXPECT_EQ(dialog.Recipients(), QStringList{"new@example.org"});

    dialog.OKBtn->click();
    // The script has collected since the first click, so a count still at 1 means the second click
    // raised no further box.
    EXPECT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// One address is enough, in either field: "QvStarter" alone is refused, but passes with a reply
// address, and a sender that is itself an address needs none. On failure the focus goes to the
// reply field.
TEST(StarterMailDialogTest, OkNeedsAnAddressToSendFrom)
{
    struct Case
    {
        QString Sender, Reply;
        bool Accepted;
    };
    // The defaults of a new settings file: a display name without an address.
    const QList<Case> cases = {
        {"QvStarter", "", false}, {"QvStarter", "admin@example.org", true}, {"me@example.org", "", true}};
    for (const Case& c : cases) {
        TMailDialog dialog;
        TMailData data = SampleData();
        data.Sender = c.Sender;
        data.ReplyTo = c.Reply;
        dialog.Setup("Enable", false, data);
        dialog.show();
        MessageBoxScript script;
        dialog.OKBtn->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Accepted) << c.Sender.toStdString();
        EXPECT_EQ(script.Texts(), c.Accepted ? QStringList() : QStringList{"Please specify a valid reply address!"});
        if (!c.Accepted) {
            EXPECT_EQ(dialog.focusWidget(), dialog.cbReply);
        }
    }
}

// The steps build on each other: each one works on the list and the current row left by the step
// before, so they cannot be reordered.
TEST(StarterMailDialogTest, RecipientsAreAddedOnceEditedAndRemoved)
{
    TMailDialog dialog;
    dialog.Setup("Enable", false, SampleData());
    AnswerInput("third@example.org");
    dialog.AddRecipient();
    EXPECT_EQ(dialog.lbRecipients->count(), 3);
    EXPECT_EQ(dialog.lbRecipients->currentRow(), 2);
    // An address already listed is selected, not added again.
    AnswerInput("OPS@example.org");
    dialog.AddRecipient();
    EXPECT_EQ(dialog.lbRecipients->count(), 3);
    EXPECT_EQ(dialog.lbRecipients->currentRow(), 1);

    QString title;
    AnswerInput("Ops Team <ops@example.org>", &title);
    // Edits the current row, which is row 1 since the duplicate was found there.
    dialog.EditRecipient();
    EXPECT_EQ(title, "Edit mail recipient");
    AnswerInput(QString());
    dialog.EditRecipient(); // Cancel changes nothing
    EXPECT_EQ(dialog.Recipients(),
              (QStringList{"Jane Doe <jane@example.org>", "Ops Team <ops@example.org>", "third@example.org"}));

    // Answers the confirmation with Yes.
    MessageBoxScript script({mrYes});
    dialog.RemoveRecipient();
    EXPECT_EQ(script.Texts(), QStringList{"Remove recipient:\r\nOps Team <ops@example.org>\r\nfrom list?"});
    // The entry after the removed one moves up and becomes current.
    EXPECT_EQ(dialog.lbRecipients->currentItem()->text(), "third@example.org");

    TMailData back;
    dialog.Collect(back);
    // Only the entry with blanks is quoted when the list is joined again.
    EXPECT_EQ(back.Recipients, R"("Jane Doe <jane@example.org>",third@example.org)");
}

TEST(StarterMailDialogTest, ANewPasswordReplacesAStoredOneThatCouldNotBeRead)
{
    TMailDialog dialog;
    TMailData data = SampleData();
    // Replaces the stored form with text that cannot be read back as a password; entering a new
    // one must still work.
    data.StoredPwd = "damaged";
    dialog.Setup("Enable", false, data);
    QTimer::singleShot(0, [] {
        auto* prompt = qobject_cast<TNewPwdDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), "Mail settings");
        prompt->edtPwd->setText("n3w-pass");
        prompt->done(mrOK);
    });
    dialog.EditPassword();
    // Eight dots for the eight characters of "n3w-pass".
    EXPECT_EQ(dialog.edSmtpPwd->text(), QString(8, QChar(0x25CF)));
    // Starts from the damaged record, so reading the new password back proves that Collect
    // replaced the stored value.
    TMailData back = data;
    dialog.Collect(back);
    EXPECT_EQ(back.Password(), "n3w-pass");
}

TEST(StarterMailDialogTest, ExecuteLeavesTheRecordAloneOnCancel)
{
    TMailDialog dialog;
    const TMailData before = SampleData();
    TMailData data = before;
    QTimer::singleShot(0, &dialog, [&] {
        // A real change before Cancel; without it, an equal record would prove nothing.
        dialog.cbServer->setEditText("other.example.org");
        dialog.CancelBtn->click();
    });
    EXPECT_FALSE(dialog.Execute("Enable", false, data));
    EXPECT_EQ(data, before);
}

TEST(StarterMailDialogTest, HistoriesComeFromTheMainSettingsFileAndGoBackThere)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Quorvane.ini");
    // UTF-8 bytes without a byte-order mark, with a non-ASCII name in a section the dialog does
    // not own, to show that saving keeps both the encoding and foreign entries.
    WriteBytes(ini, "[Options]\r\nOwner=J\xc3\xbcrgen\r\n[SmtpServer]\r\nHistory0=mail.example.org\r\n"
                    "[MailUser]\r\nHistory0=olduser\r\n[MailTo]\r\nAddress0=old@example.org\r\n");
    {
        TMailDialog dialog;
        dialog.LoadFromIni(ini);
        dialog.LoadFromIni(dir.filePath("other.ini")); // only the first file counts
        EXPECT_EQ(dialog.cbServer->HistoryList().Strings(), QStringList{"mail.example.org"});
        EXPECT_EQ(dialog.Addresses(), QStringList{"old@example.org"});
        // The sender box is filled from the same address history, which holds one entry at this
        // point.
        EXPECT_EQ(dialog.cbSender->count(), 1);
        dialog.Setup("Enable", false, SampleData());
        dialog.cbServer->AddItem("smtp.example.org");
        TMailData back;
        // Collect puts the reply address and then the sender on top of the loaded address, giving
        // the order Address0 to Address2 checked below.
        dialog.Collect(back);
    }
    const QByteArray written = ReadBytes(ini);
    // A UTF-16 mark here would mean the existing file had been converted.
    EXPECT_FALSE(written.startsWith("\xff\xfe"));
    EXPECT_TRUE(written.contains("Owner=J\xc3\xbcrgen"));
    EXPECT_TRUE(written.contains("History0=smtp.example.org"));
    EXPECT_TRUE(written.contains("History1=mail.example.org"));
    EXPECT_TRUE(written.contains("History0=olduser"));
    EXPECT_TRUE(written.contains("Address0=QvStarter"));
    EXPECT_TRUE(written.contains("Address1=admin@example.org"));
    EXPECT_TRUE(written.contains("Address2=old@example.org"));
    // The second LoadFromIni was ignored, so nothing was saved under its name either.
    EXPECT_FALSE(QFile::exists(dir.filePath("other.ini")));
}

// The main program's settings file is written only when the histories change it: none is made for empty ones,
// one made for them is UTF-16 with its byte-order mark as the suite's ini files are, and one whose histories
// stay as they were keeps its bytes.
TEST(StarterMailDialogTest, HistoriesWriteTheMainSettingsFileOnlyWhenTheyChangeIt)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Quorvane.ini");
    {
        TMailDialog dialog;
        dialog.LoadFromIni(ini);
    }
    EXPECT_FALSE(QFile::exists(ini));
    {
        TMailDialog dialog;
        dialog.LoadFromIni(ini);
        // One new entry is enough for the destructor to create the file.
        dialog.cbServer->AddItem("smtp.example.org");
    }
    EXPECT_TRUE(ReadBytes(ini).startsWith("\xff\xfe"));
    const TMemIniFile made(ini);
    EXPECT_EQ(made.Encoding(), TIniEncoding::Utf16LE);
    EXPECT_EQ(made.ReadString("SmtpServer", "History0", ""), "smtp.example.org");
    // A newly made file also names its encoding in an entry of its own, besides the byte-order
    // mark.
    EXPECT_EQ(made.ReadString("Unicode", "Encoding", ""), "UTF-16LE");

    // Plain line feeds and no mark, unlike a file the dialog makes itself, so a needless rewrite
    // would show in the byte comparison.
    const QByteArray own = "[SmtpServer]\nHistory0=smtp.example.org\n";
    WriteBytes(ini, own);
    {
        TMailDialog dialog;
        dialog.LoadFromIni(ini);
    }
    EXPECT_EQ(ReadBytes(ini), own);
}

TEST(StarterMailDialogTest, EveryButtonAnswersAndEveryControlFits)
{
    // The box that reveals the password is present in one pass and hidden in the other, so both
    // layouts are checked.
    for (const bool showPwd : {true, false}) {
        TMailDialog dialog;
        dialog.Setup("Enable mail delivery", showPwd, SampleData());
        dialog.show();
        EXPECT_EQ(UnconnectedControls(dialog).join(u' ').toStdString(), "");
        EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
    }
}
