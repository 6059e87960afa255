/*
 * Checks the layout, presets and results of the password dialog in two ways. Some tests fill a
 * TPasswordDialog with Setup and work its controls directly, reading the answer with Collect where
 * it matters. The others call InputPassword, which blocks until the dialog closes, so WhenShown
 * has to queue the steps that operate it before the call. Each queued action must end by closing
 * the dialog, or InputPassword would not return.
 */
#include "dialogs/PasswordDialog.h"

#include "tests/fakes/MessageBoxScript.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Action on the password dialog that is shown next, once it is open.
void WhenShown(std::function<void(TPasswordDialog*)> Action)
{
    // The zero timer fires once an event loop runs, here the one of the modal dialog, so WhenShown
    // has to come before the blocking call. Action is captured by value because WhenShown has
    // returned by then. If no modal widget is active or it has another type, the cast gives null
    // and Action does not run.
    QTimer::singleShot(0, [Action] {
        if (auto* dlg = qobject_cast<TPasswordDialog*>(QApplication::activeModalWidget()))
            Action(dlg);
    });
}

TEST(PasswordDialog, PromptLinesSetTheTopPanel)
{
    struct Case
    {
        QString Prompt;
        int Lines;
    };
    const Case cases[] = {{"One line", 1}, {"First\r\nSecond\r\nThird", 3}};
    for (const Case& c : cases) {
        TPasswordDialog dlg;
        dlg.Setup(QPoint(-1, -1), "Title", c.Prompt, false, false, 0);
        const int a = 2;
        const int fontHeight = QFontInfo(dlg.lblPrompt->font()).pixelSize();
        // Each prompt line takes the font's pixel size plus 2, with 2 more above and below. With a
        // 13 pixel font one line gives 15 + 4 = 19 and a panel of 23; three lines give 45 + 4 = 49
        // and a panel of 53.
        const int labelHeight = c.Lines * (fontHeight + a) + 2 * a;
        EXPECT_EQ(dlg.lblPrompt->height(), labelHeight) << c.Lines;
        EXPECT_EQ(dlg.pnTop->height(), 2 * a + labelHeight) << c.Lines;
        // The encryption group is off here, so the three panels alone make up the height. With the
        // group shown, dlg.Hgt is added.
        EXPECT_EQ(dlg.height(), dlg.pnTop->height() + dlg.pnInput->height() + dlg.pnBottom->height());
    }
}

TEST(PasswordDialog, LongPromptWidensTheDialog)
{
    TPasswordDialog narrow;
    narrow.Setup(QPoint(-1, -1), "Title", "Short", false, false, 0);
    const int designWidth = narrow.width();

    TPasswordDialog dlg;
    const QString prompt = "Short\r\n" + QString("A long line of the prompt ").repeated(8);
    dlg.Setup(QPoint(-1, -1), "Title", prompt, false, false, 0);
    EXPECT_GT(dlg.width(), designWidth);
    // The whole prompt fits, with the label's margin on both sides.
    EXPECT_EQ(dlg.width(), 2 * dlg.lblPrompt->x() + dlg.lblPrompt->width());
    // The widest single line decides, not the whole text: the line break separates "Short" from
    // the 208 characters of the long line, whose trailing blank is measured too.
    EXPECT_EQ(dlg.lblPrompt->width(),
              QFontMetrics(dlg.lblPrompt->font()).horizontalAdvance(QString("A long line of the prompt ").repeated(8)));
}

TEST(PasswordDialog, EncryptionGroupPresetAndResult)
{
    struct Case
    {
        int Preset;
        QRadioButton* TPasswordDialog::*Preselected;
        QRadioButton* TPasswordDialog::*Chosen;
        int Result;
    };
    // Preset 0 selects rbEncAuto, 1 rbEnc128 and 3 rbEnc256; other values, here 2 and -7, fall
    // back to rbEncAuto. The last row keeps that fallback, so -7 goes in and 0 comes out.
    const Case cases[] = {{0, &TPasswordDialog::rbEncAuto, &TPasswordDialog::rbEnc128, 1},
                          {3, &TPasswordDialog::rbEnc256, &TPasswordDialog::rbEncAuto, 0},
                          {1, &TPasswordDialog::rbEnc128, &TPasswordDialog::rbEnc256, 3},
                          {2, &TPasswordDialog::rbEncAuto, &TPasswordDialog::rbEnc256, 3},
                          {-7, &TPasswordDialog::rbEncAuto, &TPasswordDialog::rbEncAuto, 0}};
    for (const Case& c : cases) {
        TPasswordDialog dlg;
        dlg.Setup(QPoint(-1, -1), "Title", "Prompt", false, true, c.Preset);
        EXPECT_FALSE(dlg.gbEncrypt->isHidden());
        EXPECT_EQ(dlg.height(), dlg.pnTop->height() + dlg.pnInput->height() + dlg.pnBottom->height() + dlg.Hgt);
        EXPECT_TRUE((dlg.*c.Preselected)->isChecked()) << c.Preset;
        (dlg.*c.Chosen)->setChecked(true);
        dlg.edtPwd->setText("secret");
        QString pwd = "old";
        int encMode = c.Preset;
        dlg.Collect(mrOK, pwd, encMode);
        EXPECT_EQ(pwd, "secret");
        EXPECT_EQ(encMode, c.Result) << c.Preset;
    }

    // Without the group the key length stays as it was.
    TPasswordDialog dlg;
    dlg.Setup(QPoint(-1, -1), "Title", "Prompt", false, false, 3);
    EXPECT_TRUE(dlg.gbEncrypt->isHidden());
    // A hidden button can still be checked from code. Collect has to ignore it, so encMode stays 3
    // instead of becoming 1.
    dlg.rbEnc128->setChecked(true);
    QString pwd;
    int encMode = 3;
    dlg.Collect(mrOK, pwd, encMode);
    EXPECT_EQ(encMode, 3);
}

TEST(PasswordDialog, ExecuteResults)
{
    // OK: the password and the key length come back.
    QString pwd = "old";
    int encMode = 0;
    WhenShown([](TPasswordDialog* dlg) {
        // The caller's "old" is not offered for editing; the field starts empty.
        EXPECT_TRUE(dlg->edtPwd->text().isEmpty());
        EXPECT_TRUE(dlg->btnSkip->isHidden());
        dlg->edtPwd->setText("n3w secret");
        dlg->rbEnc256->setChecked(true);
        dlg->OKBtn->click();
    });
    EXPECT_EQ(InputPassword(QPoint(-1, -1), "Title", "Prompt", false, true, pwd, encMode), mrOK);
    EXPECT_EQ(pwd, "n3w secret");
    EXPECT_EQ(encMode, 3);

    // Skip and Cancel leave both untouched.
    struct Case
    {
        QPushButton* TPasswordDialog::*Button;
        TModalResult Result;
    };
    // The values of the OK run above are the ones that must survive. Both rows type a password and
    // pick rbEnc128 first, so a result written back by mistake would show up as "typed" and 1.
    for (const Case& c : {Case{&TPasswordDialog::btnSkip, mrYes}, Case{&TPasswordDialog::CancelBtn, mrCancel}}) {
        WhenShown([c](TPasswordDialog* dlg) {
            EXPECT_FALSE(dlg->btnSkip->isHidden());
            dlg->edtPwd->setText("typed");
            dlg->rbEnc128->setChecked(true);
            (dlg->*c.Button)->click();
        });
        EXPECT_EQ(InputPassword(QPoint(-1, -1), "Title", "Prompt", true, true, pwd, encMode), c.Result);
        EXPECT_EQ(pwd, "n3w secret");
        EXPECT_EQ(encMode, 3);
    }

    // The starter's form: true exactly for OK.
    WhenShown([](TPasswordDialog* dlg) { dlg->reject(); });
    EXPECT_FALSE(InputPassword(QPoint(-1, -1), "Title", "Prompt", pwd));
}

TEST(PasswordDialog, BytePasswordIsUtf8)
{
    QByteArray pwd = "old";
    WhenShown([](TPasswordDialog* dlg) {
        EXPECT_TRUE(dlg->gbEncrypt->isHidden());
        // Seven characters that take 13 bytes in UTF-8: two of one byte, two of two bytes, a blank
        // and two of three bytes.
        dlg->edtPwd->setText(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac\xe4\xb8\xad"));
        dlg->OKBtn->click();
    });
    EXPECT_EQ(InputPassword("Title", "Prompt", false, pwd), mrOK);
    // Characters beyond any 8-bit code page survive, so different passwords stay different keys.
    EXPECT_EQ(pwd, QByteArray("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac\xe4\xb8\xad"));

    WhenShown([](TPasswordDialog* dlg) {
        dlg->edtPwd->setText("ignored");
        dlg->btnSkip->click();
    });
    EXPECT_EQ(InputPassword("Title", "Prompt", true, pwd), mrYes);
    EXPECT_EQ(pwd, QByteArray("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac\xe4\xb8\xad"));
}

TEST(PasswordDialog, PasteReplacesTheField)
{
    TPasswordDialog dlg;
    dlg.Setup(QPoint(-1, -1), "Title", "Prompt", false, false, 0);
    // The former text tells replacing from inserting: an insertion would leave "before" in the
    // field.
    dlg.edtPwd->setText("before");
    QApplication::clipboard()->setText("from clipboard");
    dlg.bbPaste->click();
    EXPECT_EQ(dlg.edtPwd->text(), "from clipboard");
}

TEST(PasswordDialog, F11ShowsTheHintOfTheFocusedControl)
{
    // The script records the message boxes, so it has to exist before the first F11.
    MessageBoxScript script;
    TPasswordDialog dlg;
    dlg.Setup(QPoint(-1, -1), "Title", "Prompt", false, false, 0);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtPwd->setFocus();
    QTest::keyClick(dlg.edtPwd, Qt::Key_F11);
    dlg.OKBtn->setFocus();
    QTest::keyClick(dlg.OKBtn, Qt::Key_F11); // neither text hint nor hint: nothing
    // The count covers both key presses, so the single entry belongs to the password field. The
    // assertion also ends the test before Shown()[0] could read an empty list.
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].Text, "Password");
    EXPECT_EQ(script.Shown()[0].DlgType, mdtCustom);
    dlg.reject();
}

} // namespace
