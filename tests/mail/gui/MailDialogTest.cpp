/*
 * Tests for the mail settings dialog and for the test mail it can send. Most cases hand a record
 * to Setup, act on the widgets or call a handler directly, and read the outcome back with Collect,
 * so both directions of the mapping are covered. Modal prompts would block the test, so their
 * answers are arranged before the call that opens them, by a message box script or a zero timer.
 * Two later tests call PrepareTestMail and TestMailResult without a dialog, and the last one goes
 * from the dialog through a refused connection to the status window.
 */
#include "mail/gui/MailDialog.h"

#include "dialogs/NewPwdDialog.h"
#include "foundation/QvSettings.h"
#include "foundation/gui/HistoryCombo.h"
#include "mail/gui/MailTestDialog.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Other tests depend on these values: the recipients give one partially checked, one unchecked and
// one checked entry, in that order, and the attachment limit test counts on exactly two
// attachments.
TMailData SampleData()
{
    TMailData d;
    d.SMTP = "smtp.example.org";
    d.Username = "backup";
    d.Password = "s3cret";
    d.Sender = "Backup robot";
    d.ReplyTo = "admin@example.org";
    d.Recipients = "#errors@example.org,*never@example.org,always@example.org";
    d.Subject = "Backup %taskname%";
    d.Attachments = "/var/log/a.log,/var/log/b.log";
    d.CryptKey = "zip-key";
    d.Port = 587;
    d.SecureMode = stRequired;
    d.LogMode = mmError;
    d.ZipMode = zmEncrypt;
    return d;
}

} // namespace

TEST(MailRecipientsTest, PrefixesGiveTheStatesAndComeBackTheSame)
{
    // Splitting at the commas gives five pieces, two of them empty: one from the double comma and
    // one from the trailing comma. The empty ones are dropped, so three recipients remain and the
    // text comes back without the extra commas.
    const QList<TMailRecipient> list = ParseRecipients("#a@x.org,,*b@x.org,c@x.org,");
    const QList<TMailRecipient> expected = {
        {"a@x.org", Qt::PartiallyChecked}, {"b@x.org", Qt::Unchecked}, {"c@x.org", Qt::Checked}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(RecipientsText(list), "#a@x.org,*b@x.org,c@x.org");
    // A lone prefix names nobody.
    EXPECT_TRUE(ParseRecipients("#,*").isEmpty());
}

TEST(MailDialogTest, SetupAndCollectMapEveryField)
{
    TMailDialog dialog;
    const TMailData data = SampleData();
    // No mailer is passed, which is why the test button is expected to be disabled below.
    dialog.Setup(nullptr, "Backup group: Documents", data, 2);

    EXPECT_TRUE(dialog.rbErrors->isChecked());
    // For a line edit, text() returns the real content and not a masked display, so the field
    // itself holds six bullet characters (U+25CF) in place of the password.
    EXPECT_EQ(dialog.edPassword->text(), QString(6, QChar(0x25CF)));
    // The count must stop the test on failure, because item() returns null for a missing row and
    // the next lines dereference it.
    ASSERT_EQ(dialog.lbRecipients->count(), 3);
    EXPECT_EQ(dialog.lbRecipients->item(0)->text(), "errors@example.org");
    EXPECT_EQ(dialog.lbRecipients->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.lbRecipients->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.lbRecipients->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.cbAttachLog->currentText(), "Only on errors");
    EXPECT_EQ(dialog.cbZip->currentText(), "Encrypted");
    EXPECT_FALSE(dialog.btnTest->isEnabled());

    TMailData back;
    // Starts at a value no check expects, so the comparison with 2 passes only if Collect really
    // writes the mode.
    int mode = -1;
    dialog.Collect(back, mode);
    EXPECT_EQ(back, data);
    EXPECT_EQ(mode, 2);
}

// Server and user name get the room, the password field has its label, everything fits, and the dialog keeps
// its width while a long server name is typed.
TEST(MailDialogTest, ServerFieldsTakeTheRoomAndTheWidthStays)
{
    TMailDialog dialog;
    dialog.Setup(nullptr, "Backup group: Documents", SampleData(), 1);
    // Layouts give the controls their final geometry only when the dialog is shown and its events
    // are handled; sizes read earlier would mean nothing.
    dialog.show();
    QApplication::processEvents();
    // An empty string means that no control was reported; otherwise the joined text appears in the
    // failure output.
    EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
    if (const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(dir + "/MailDialog.png");

    // The minimum width is measured in the dialog's own font, so the check holds for other fonts
    // and scalings.
    const int wide = dialog.fontMetrics().horizontalAdvance(QString(16, u'x'));
    EXPECT_GE(dialog.cbServer->width(), wide);
    EXPECT_GE(dialog.cbUser->width(), wide);
    EXPECT_GT(dialog.cbServer->width(), dialog.edPassword->width());
    EXPECT_EQ(dialog.cbServer->width(), dialog.cbUser->width());
    // The label is looked up by its place, row 1 and column 2 of the grid that holds the user box.
    // Moving controls to other cells means changing this lookup too.
    const auto* label = qobject_cast<QLabel*>(
        static_cast<QGridLayout*>(dialog.cbUser->parentWidget()->layout())->itemAtPosition(1, 2)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Password:");

    const int width = dialog.width();
    dialog.cbServer->lineEdit()->selectAll();
    // Real key events replace the selected text with 137 characters, 5 + 120 + 12, far more than
    // the box can show.
    QTest::keyClicks(dialog.cbServer->lineEdit(), "smtp." + QString(120, u'm') + ".example.org");
    dialog.cbUser->setEditText(QString(120, u'u'));
    // A resize caused by the long texts would still be waiting in the event queue, so it has to be
    // handled before the widths are compared.
    QApplication::processEvents();
    EXPECT_EQ(dialog.width(), width);
}

TEST(MailDialogTest, ModeLogAndZipIndexesAreMappedToTheirValues)
{
    struct Case
    {
        int Mode;
        TMailMode LogMode;
        TZipMode ZipMode;
        QString LogText;
        int ModeBack;
    };
    // Mode 7 belongs to no choice of the dialog and comes back as 0, while 0 and 1 come back
    // unchanged.
    const QList<Case> cases = {
        {1, mmAlways, zmYes, "Always", 1}, {0, mmNone, zmNo, "Never", 0}, {7, mmError, zmNo, "Only on errors", 0}};
    for (const Case& c : cases) {
        TMailDialog dialog;
        // The sample record brings a zip key, and no case uses zmEncrypt, so the empty key checked
        // at the end shows that Collect drops it.
        TMailData data = SampleData();
        data.LogMode = c.LogMode;
        data.ZipMode = c.ZipMode;
        dialog.Setup(nullptr, "Task", data, c.Mode);
        EXPECT_EQ(dialog.cbAttachLog->currentText(), c.LogText);
        // The zip choice is offered only when a log is attached.
        EXPECT_EQ(dialog.gbZip->isEnabled(), c.LogMode != mmNone);
        TMailData back;
        int mode = -1;
        dialog.Collect(back, mode);
        EXPECT_EQ(mode, c.ModeBack) << c.Mode;
        EXPECT_EQ(back.LogMode, c.LogMode);
        EXPECT_EQ(back.ZipMode, c.ZipMode);
        // The zip password is kept only for an encrypted zip.
        EXPECT_TRUE(back.CryptKey.isEmpty());
    }
}

TEST(MailDialogTest, ChoosingTheSecureModeSetsItsStandardPort)
{
    TMailDialog dialog;
    dialog.Setup(nullptr, "Task", SampleData(), 1);
    ASSERT_EQ(dialog.edPort->value(), 587);
    // The entry shown already changes nothing: a custom port stays.
    dialog.SecureModeChosen(static_cast<int>(stRequired));
    EXPECT_EQ(dialog.edPort->value(), 587);
    // The mode now differs from the one before, so the port is replaced: 587 becomes 465 here, and
    // the next change, to stNone, makes it 25.
    dialog.SecureModeChosen(static_cast<int>(stImplicit));
    EXPECT_EQ(dialog.edPort->value(), 465);
    dialog.SecureModeChosen(static_cast<int>(stNone));
    EXPECT_EQ(dialog.edPort->value(), 25);
}

TEST(MailDialogTest, ChecksRunInOrderAndOkClosesOnlyWhenTheyPass)
{
    struct Case
    {
        QString Server, User, Recipients, Sender, Reply;
        QString Message;
    };
    // Each row passes the checks of the rows above it and fails the next one. The first row would
    // fail them all, yet only the server message may appear. A user name of a single blank counts
    // as missing.
    const QList<Case> cases = {
        {"", "", "", "", "", "Please specify an SMTP server!"},
        {"smtp", " ", "", "", "", "Please specify a user name!"},
        {"smtp", "user", "", "", "", "Please specify at least one recipient!"},
        {"smtp", "user", "to@x.org", "Name", "no address", "Please specify a valid reply address!"},
    };
    for (const Case& c : cases) {
        TMailDialog dialog;
        TMailData data;
        data.SMTP = c.Server;
        data.Username = c.User;
        data.Recipients = c.Recipients;
        data.Sender = c.Sender;
        data.ReplyTo = c.Reply;
        dialog.Setup(nullptr, "Task", data, 1);
        MessageBoxScript script;
        dialog.accept();
        // Comparing the whole list also proves that checking stops at the first failure, with one
        // message per attempt.
        EXPECT_EQ(script.Texts(), QStringList{c.Message});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }

    // An address in either field is enough.
    for (const auto& [sender, reply] : QList<QPair<QString, QString>>{{"me@x.org", ""}, {"Name", "me@x.org"}}) {
        TMailDialog dialog;
        TMailData data = SampleData();
        data.Sender = sender;
        data.ReplyTo = reply;
        dialog.Setup(nullptr, "Task", data, 1);
        MessageBoxScript script;
        dialog.accept();
        EXPECT_TRUE(script.Shown().isEmpty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(MailDialogTest, EncryptedZipNeedsAPasswordElseTheFormerChoiceStays)
{
    // Answers the "File encryption" prompt once it shows: Pwd typed twice, or Cancel for an empty Pwd.
    const auto answerPrompt = [](const QString& Pwd) {
        // The prompt runs its own event loop inside ZipModeChosen, and the timer fires there. It
        // must therefore be started before that call. Pwd is captured by value because the timer
        // runs after answerPrompt has returned.
        QTimer::singleShot(0, [Pwd] {
            auto* prompt = qobject_cast<TNewPwdDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->windowTitle(), "File encryption");
            prompt->edtPwd->setText(Pwd);
            prompt->edtRepPwd->setText(Pwd);
            prompt->done(Pwd.isEmpty() ? mrCancel : mrOK);
        });
    };
    TMailDialog dialog;
    TMailData data = SampleData();
    // This is the former choice that a cancelled prompt has to bring back; the key is cleared so
    // that there is no password to start with.
    data.ZipMode = zmYes;
    data.CryptKey.clear();
    dialog.Setup(nullptr, "Task", data, 1);
    dialog.show();

    // Setting the index stands for the user's pick, and the handler is then called by hand, with
    // the prompt's answer already queued.
    dialog.cbZip->setCurrentIndex(static_cast<int>(zmEncrypt));
    answerPrompt(QString());
    dialog.ZipModeChosen(static_cast<int>(zmEncrypt));
    EXPECT_EQ(dialog.cbZip->currentIndex(), static_cast<int>(zmYes));

    dialog.cbZip->setCurrentIndex(static_cast<int>(zmEncrypt));
    answerPrompt("Zip-Pass-1");
    dialog.ZipModeChosen(static_cast<int>(zmEncrypt));
    TMailData back;
    int mode = 0;
    dialog.Collect(back, mode);
    EXPECT_EQ(back.ZipMode, zmEncrypt);
    EXPECT_EQ(back.CryptKey, "Zip-Pass-1");
}

TEST(MailDialogTest, AttachmentsStopAtTen)
{
    TMailDialog dialog;
    dialog.Setup(nullptr, "Task", SampleData(), 1);
    MessageBoxScript script;
    // The record already brings two attachments, so counting from 2 up to 9 adds eight and fills
    // the list to ten without a message.
    for (int i = 2; i < MaxAttachments; ++i)
        EXPECT_TRUE(dialog.AddAttachment(QString("/tmp/f%1").arg(i)));
    EXPECT_TRUE(script.Shown().isEmpty());
    EXPECT_FALSE(dialog.AddAttachment("/tmp/eleven"));
    EXPECT_EQ(script.Texts(), QStringList{"The maximum number of attachments is 10!"});
    EXPECT_EQ(dialog.lbAttachments->count(), MaxAttachments);
}

TEST(MailDialogTest, RemovingARecipientAsksAndKeepsANeighbourSelected)
{
    TMailDialog dialog;
    dialog.Setup(nullptr, "Task", SampleData(), 1);
    dialog.lbRecipients->setCurrentRow(2);
    {
        // The block ends this script before the next one is created, so the answers and recorded
        // texts of the two do not mix.
        MessageBoxScript script({mrNo});
        dialog.RemoveRecipient();
        EXPECT_EQ(script.Texts(), QStringList{"Remove recipient:\r\nalways@example.org\r\nfrom list?"});
        EXPECT_EQ(dialog.lbRecipients->count(), 3);
    }
    MessageBoxScript script({mrYes, mrYes});
    dialog.RemoveRecipient();
    ASSERT_EQ(dialog.lbRecipients->count(), 2);
    // The last row was removed, so the selection moves up from row 2 to row 1. Removing row 0
    // afterwards selects the entry that followed it.
    EXPECT_EQ(dialog.lbRecipients->currentRow(), 1);
    dialog.lbRecipients->setCurrentRow(0);
    dialog.RemoveRecipient();
    ASSERT_EQ(dialog.lbRecipients->count(), 1);
    EXPECT_EQ(dialog.lbRecipients->currentItem()->text(), "never@example.org");
}

TEST(MailDialogTest, HistoriesComeFromTheMainSettingsFileAndAddressesGoBackInItsEncoding)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Quorvane.ini");
    // The main program's file in UTF-8 without a byte-order mark, with a section the dialog does not know.
    const QByteArray original = "[Options]\r\nOwner=J\xc3\xbcrgen M\xc3\xbcller\r\n"
                                "[SmtpServer]\r\nHistory0=mail.example.org\r\n"
                                "[MailTo]\r\nAddress0=old@example.org\r\n";
    WriteBytes(ini, original);
    {
        // The block destroys the dialog before the file is read back, so the check sees what is on
        // disk after its whole lifetime.
        TMailDialog dialog;
        dialog.Init(ini);
        dialog.Init(dir.filePath("other.ini")); // only the first file counts
        EXPECT_EQ(dialog.cbServer->HistoryList().Strings(), QStringList{"mail.example.org"});
        EXPECT_EQ(dialog.Addresses(), QStringList{"old@example.org"});
        TMailData data = SampleData();
        // The sender is now an address itself, so both it and the reply address enter the history.
        // They take places 0 and 1, and the old entry moves from 0 to 2.
        data.Sender = "new@example.org";
        dialog.Setup(nullptr, "Task", data, 1);
        TMailData back;
        int mode = 0;
        dialog.Collect(back, mode);
    }
    const QByteArray written = ReadBytes(ini);
    // These two bytes are the UTF-16 little-endian byte-order mark; finding them would mean the
    // file had been converted on writing.
    EXPECT_FALSE(written.startsWith("\xff\xfe"));
    EXPECT_TRUE(written.contains("Owner=J\xc3\xbcrgen M\xc3\xbcller"));
    EXPECT_TRUE(written.contains("History0=mail.example.org"));
    EXPECT_TRUE(written.contains("Address0=new@example.org"));
    EXPECT_TRUE(written.contains("Address1=admin@example.org"));
    EXPECT_TRUE(written.contains("Address2=old@example.org"));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.ini")));
}

TEST(MailTestMailTest, SenderRulesRecipientsAndHeaders)
{
    QTemporaryDir dir;
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    struct Case
    {
        QString Sender, Reply, From, SenderHeader;
        bool ReplyHeader;
    };
    // A sender without an address becomes the display name for the reply address. A sender that is
    // an address is used itself, with the program name in front, and without a reply address no
    // Reply-To header is written.
    const QList<Case> cases = {
        {"Backup robot", "admin@example.org", "Backup robot <admin@example.org>", "admin@example.org", true},
        {"me@example.org", "", "Quorvane <me@example.org>", "me@example.org", false},
    };
    for (const Case& c : cases) {
        TmMailer mailer;
        TMailData data = SampleData();
        data.Sender = c.Sender;
        data.ReplyTo = c.Reply;
        PrepareTestMail(mailer, data, now, dir.filePath("QvSmtp.log"));

        EXPECT_EQ(mailer.From(), c.From);
        // The test goes to all three recipients, including the unchecked one, and their state
        // prefixes are removed.
        EXPECT_EQ(mailer.Recipients(), (QStringList{"errors@example.org", "never@example.org", "always@example.org"}));
        EXPECT_TRUE(mailer.Subject().startsWith("Quorvane: Mail delivery test on "));
        EXPECT_EQ(mailer.Host(), "smtp.example.org");
        EXPECT_EQ(mailer.Port(), 587);
        EXPECT_EQ(mailer.UserId(), "backup");
        EXPECT_EQ(mailer.Password(), "s3cret");
        EXPECT_EQ(mailer.HeloName(), "Quorvane");
        EXPECT_EQ(mailer.Logname(), dir.filePath("QvSmtp.log"));
        ASSERT_EQ(mailer.Body().size(), 1);
        EXPECT_TRUE(mailer.Body().first().startsWith("This is a test mail from "));
        // The sample record lists two attachments, but the test mail carries none.
        EXPECT_TRUE(mailer.Attachments().AttachedFiles().isEmpty());

        const QString file = dir.filePath("test.eml");
        ASSERT_TRUE(mailer.SaveToFile(file));
        const QByteArray message = ReadBytes(file);
        // The leading line break ties the match to the start of a line, so the same words in the
        // middle of a line do not count.
        EXPECT_TRUE(message.contains("\r\nUser-Agent: ")) << message.constData();
        EXPECT_TRUE(message.contains("\r\nSender: " + c.SenderHeader.toUtf8()));
        EXPECT_EQ(message.contains("\r\nReply-To:"), c.ReplyHeader);
    }
}

TEST(MailTestMailTest, OutcomeTexts)
{
    // A failed recipient is stored as a bare address and gets a sentence around it, while the text
    // of an SMTP error is shown as it is.
    const TSendErrors errors = {{seFailedRecipient, "nobody@example.org"}, {seSmtp, "535 Authentication failed"}};
    EXPECT_EQ(TestMailResult(false, errors, "smtp.example.org", 465, {}),
              "Error during mail delivery (SMTP: smtp.example.org:465)\r\n"
              " - Could not deliver mail to nobody@example.org!\r\n"
              " - 535 Authentication failed");
    // Sent, but a recipient was refused: still a failure.
    EXPECT_TRUE(TestMailResult(true, {errors.first()}, "h", 25, {"a@x"}).startsWith("Error during mail delivery"));
    EXPECT_EQ(TestMailResult(true, {}, "h", 25, {"a@x.org", "b@x.org"}),
              "Mail notifications were sent to:\r\na@x.org, b@x.org");
}

TEST(MailTestMailTest, FailedTestShowsTheErrorsWithHostAndPortAndLeavesTheRecordAlone)
{
    QTemporaryDir dir;
    // This changes global settings that other tests see as well, hence the reset at the end. The
    // status window must name its log file in this directory.
    QvGlobals().Settings.Directories.LogDir = dir.path();
    // A port nobody listens on: the connection is refused at once.
    quint16 port = 0;
    {
        // Listening without a port number lets the system choose a free one. The server closes at
        // the end of the block and only the number is kept.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    // Declared before the dialog so that it is destroyed after it; the dialog uses the mailer
    // passed to Setup when it sends.
    TmMailer mailer;
    TMailData data = SampleData();
    data.SMTP = "127.0.0.1";
    data.Port = port;
    data.SecureMode = stNone;
    TMailDialog dialog;
    dialog.Setup(&mailer, "Task", data, 1);
    EXPECT_TRUE(dialog.btnTest->isEnabled());

    QString shown;
    bool iconShown = false;
    // SendTestMail blocks in the modal status window, so the timer must be started first. It
    // copies what is shown and closes the window; if another window is active, shown stays empty
    // and the check below fails.
    QTimer::singleShot(0, [&] {
        if (auto* status = qobject_cast<TMailTestDialog*>(QApplication::activeModalWidget())) {
            shown = status->stInfo->text();
            iconShown = !status->imgIcon->isHidden();
            EXPECT_EQ(status->lfn, dir.filePath("QvSmtp.log"));
            status->accept();
        }
    });
    dialog.SendTestMail();
    EXPECT_TRUE(shown.startsWith(QString("Error during mail delivery (SMTP: 127.0.0.1:%1)\r\n - ").arg(port)))
        << shown.toStdString();
    EXPECT_TRUE(iconShown);
    EXPECT_TRUE(dialog.isEnabled());

    // The test changes nothing of what the dialog collects.
    TMailData back;
    int mode = 0;
    dialog.Collect(back, mode);
    EXPECT_EQ(back, data);
    ResetQvGlobals();
}
