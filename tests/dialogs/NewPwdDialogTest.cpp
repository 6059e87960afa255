/*
 * Tests the new password dialog at three levels: the painted quality bar, a dialog object driven
 * directly, and the blocking InputNewPassword calls. The bar is drawn into an image and checked
 * pixel by pixel. Direct tests call Setup first, then set the fields and click the buttons, with a
 * MessageBoxScript recording the messages that would otherwise need an answer. For the blocking
 * calls an action has to be queued beforehand, since control comes back only after the dialog has
 * closed.
 */
#include "dialogs/NewPwdDialog.h"

#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Action on the dialog that a following blocking call opens. The zero timer fires in that
// call's event loop, so this has to be called before it. If the active modal widget is not a
// TNewPwdDialog, Action is skipped. The lambda holds its own copy of Action, as the parameter is
// gone by then.
void WhenShown(std::function<void(TNewPwdDialog*)> Action)
{
    QTimer::singleShot(0, [Action] {
        if (auto* dlg = qobject_cast<TNewPwdDialog*>(QApplication::activeModalWidget()))
            Action(dlg);
    });
}

// Draws a bar whose ramp goes from red over yellow to dark green, with blue as the background.
// Blue occurs nowhere in the ramp, and the white fill would show up where nothing was painted, so
// a pixel tells which part drew it.
QImage BarImage(int Width, int Height, int Q)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter canvas(&image);
    DrawQualityBar(canvas, image.rect(), Q, QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 128, 0),
                   QColor(Qt::blue));
    return image;
}

TEST(NewPwdDialog, QualityBarGradientCoverAndFrame)
{
    // Width 101: the middle is column 50; the ramps use 50 steps. Row 2 lies between frame and text.
    const QImage full = BarImage(101, 30, 100);
    struct Case
    {
        int X;
        QRgb Color;
    };
    // Column 99 is step 49 of 50 from yellow to green: red is 255 - 249.9 = 5.1, so 5, and green
    // is 255 - 127 * 49 / 50 = 130.54, so 131.
    const Case cases[] = {
        {1, qRgb(255, 5, 0)},                           // 255 / 50 = 5.1
        {15, qRgb(255, 76, 0)},                         // 76.5 rounds half to even
        {50, qRgb(255, 255, 0)}, {99, qRgb(5, 131, 0)}, // the second ramp, one step before its end
        {100, qRgb(0, 0, 0)},                           // the frame; the ramp never runs past the end colour or Rect
    };
    for (const Case& c : cases)
        EXPECT_EQ(full.pixel(c.X, 2), c.Color) << c.X;
    EXPECT_EQ(full.pixel(50, 0), qRgb(0, 0, 0));

    // Q percent of the width keeps the gradient, the rest is background.
    const QImage part = BarImage(101, 30, 40);
    // 40 percent of 101 is 40.4, so columns up to 39 keep the gradient and column 40 is the first
    // one covered. The gradient is not squeezed into the shorter part: column 39 has the same
    // colour as in the full bar.
    EXPECT_EQ(part.pixel(39, 2), full.pixel(39, 2));
    EXPECT_EQ(part.pixel(40, 2), qRgb(0, 0, 255));
    // The rating -1, which stands for no minimum length, is drawn like 0, without any coloured
    // part.
    for (int q : {0, -1})
        EXPECT_EQ(BarImage(101, 30, q).pixel(1, 2), qRgb(0, 0, 255)) << q;
}

TEST(NewPwdDialog, QualityFollowsTheTextAndMinimumLength)
{
    TNewPwdDialog dlg;
    // The last argument is the minimum length. The rating stays 0 until the text reaches it:
    // "Tr0ub4d" has 7 characters, "Tr0ub4dor&3" has 11.
    dlg.Setup(QPoint(-1, -1), "Title", QString(), false, false, 8);
    EXPECT_EQ(dlg.Quality(), 0);
    dlg.edtPwd->setText("Tr0ub4d");
    EXPECT_EQ(dlg.Quality(), 0); // shorter than the minimum
    dlg.edtPwd->setText("Tr0ub4dor&3");
    EXPECT_EQ(dlg.Quality(), 63);
    // The bar shows the rating: coloured up to 63 % of its width, background beyond.
    const QImage bar = dlg.imgBar->pixmap().toImage();
    const int w = bar.width();
    const QRgb background = dlg.palette().color(QPalette::Window).rgb();
    // Both samples keep a pixel's distance from the computed edge, so rounding of the 63 percent
    // does not matter. The row is the one just inside the bottom frame.
    EXPECT_NE(bar.pixel(w * 63 / 100 - 1, bar.height() - 2), background);
    EXPECT_EQ(bar.pixel(w * 63 / 100 + 1, bar.height() - 2), background);

    TNewPwdDialog noMinimum;
    noMinimum.Setup(QPoint(-1, -1), "Title", QString(), false, false, 0);
    EXPECT_EQ(noMinimum.Quality(), -1);
}

TEST(NewPwdDialog, SetupOfShowAndConfirm)
{
    TNewPwdDialog shown;
    shown.Setup(QPoint(-1, -1), "Title", "given", true, true, 8);
    EXPECT_EQ(shown.windowTitle(), "Title");
    EXPECT_EQ(shown.edtPwd->text(), "given");
    EXPECT_EQ(shown.edtRepPwd->text(), "given");
    EXPECT_FALSE(shown.btnShow->isHidden());
    // The first field gives up 1.2 button widths, which leaves room for the button and a small
    // gap; without the button both fields are equally wide.
    EXPECT_EQ(shown.edtPwd->width(), shown.edtRepPwd->width() - shown.btnShow->width() * 12 / 10);
    EXPECT_FALSE(shown.paConfirm->isHidden());
    // The height is the sum of the visible panels, so hiding paConfirm makes the dialog lower by
    // that panel's height.
    EXPECT_EQ(shown.height(), shown.paPwd->height() + shown.paConfirm->height() + shown.paBottom->height());
    EXPECT_EQ(shown.edtRepPwd->focusPolicy(), Qt::StrongFocus);
    shown.show();
    EXPECT_EQ(MisplacedControls(shown).join(u' ').toStdString(), "");

    // One button switches both fields together, and a second click hides the text again.
    shown.btnShow->click();
    EXPECT_EQ(shown.edtPwd->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(shown.edtRepPwd->echoMode(), QLineEdit::Normal);
    shown.btnShow->click();
    EXPECT_EQ(shown.edtPwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(shown.edtRepPwd->echoMode(), QLineEdit::Password);

    TNewPwdDialog plain;
    plain.Setup(QPoint(-1, -1), "Title", "given", false, false, 8);
    // With both flags off the given password is not put into the fields.
    EXPECT_TRUE(plain.edtPwd->text().isEmpty());
    EXPECT_TRUE(plain.edtRepPwd->text().isEmpty());
    EXPECT_TRUE(plain.btnShow->isHidden());
    EXPECT_EQ(plain.edtPwd->width(), plain.edtRepPwd->width());
    EXPECT_TRUE(plain.paConfirm->isHidden());
    EXPECT_EQ(plain.height(), plain.paPwd->height() + plain.paBottom->height());
    // The repeat field is out of sight here, so it must not take the focus either.
    EXPECT_EQ(plain.edtRepPwd->focusPolicy(), Qt::NoFocus);
    plain.show();
    EXPECT_EQ(MisplacedControls(plain).join(u' ').toStdString(), "");
}

TEST(NewPwdDialog, ConfirmRulesOnOk)
{
    struct Case
    {
        bool Confirm;
        const char* Pwd;
        const char* Rep;
        bool Closes;
        const char* Message; // nullptr: none
        // A pointer to member, because the table is built before any dialog exists; dlg.*c.Focus
        // picks the field in the current dialog.
        QLineEdit* TNewPwdDialog::*Focus;
    };
    const char* tooShort = "Minimum length of password is 8 characters";
    const char* mismatch = "Passwords do not match!";
    const Case cases[] = {
        {true, "", "", true, nullptr, nullptr}, // no password at all is allowed
        {true, "abcdefgh", "abcdefgh", true, nullptr, nullptr},
        {true, "abc", "abd", false, tooShort, &TNewPwdDialog::edtPwd}, // length is reported first
        {true, "abc", "abc", false, tooShort, &TNewPwdDialog::edtPwd},
        {true, "", "abcdefgh", false, tooShort, &TNewPwdDialog::edtPwd},
        {true, "abcdefgh", "abcdefgx", false, mismatch, &TNewPwdDialog::edtRepPwd},
        {false, "abc", "", true, nullptr, nullptr}, // without the repeat field nothing is checked
    };
    for (const Case& c : cases) {
        MessageBoxScript script;
        TNewPwdDialog dlg;
        dlg.Setup(QPoint(-1, -1), "Title", QString(), c.Confirm, false, 8);
        // open() returns at once, unlike exec(), so the test can go on to fill the fields and
        // click OK.
        dlg.open();
        dlg.edtPwd->setText(c.Pwd);
        dlg.edtRepPwd->setText(c.Rep);
        dlg.OKBtn->click();
        EXPECT_EQ(!dlg.isVisible(), c.Closes) << c.Pwd << "/" << c.Rep;
        if (c.Message) {
            ASSERT_EQ(script.Shown().size(), 1) << c.Pwd << "/" << c.Rep;
            EXPECT_EQ(script.Shown()[0].Text, c.Message);
            EXPECT_EQ(script.Shown()[0].DlgType, mdtError);
            // Asks the dialog for its focus child instead of the application, so the result does
            // not depend on the window being active.
            EXPECT_EQ(dlg.focusWidget(), dlg.*c.Focus) << c.Pwd << "/" << c.Rep;
        } else {
            EXPECT_TRUE(script.Shown().isEmpty());
            EXPECT_EQ(dlg.result(), mrOK);
        }
        // Cancel always closes.
        if (dlg.isVisible()) {
            dlg.CancelBtn->click();
            EXPECT_FALSE(dlg.isVisible());
        }
    }
}

TEST(NewPwdDialog, ExecuteReturnsThePassword)
{
    QByteArray bytes = QByteArray("\xc3\xa4lt");
    WhenShown([](TNewPwdDialog* dlg) {
        // Shown with its current value, which the byte form reads as UTF-8.
        EXPECT_EQ(dlg->edtPwd->text(), QString::fromUtf8("\xc3\xa4lt"));
        // Characters of two and three bytes in UTF-8 show that the result is encoded the same way
        // as the input was decoded.
        dlg->edtPwd->setText(QString::fromUtf8("n\xc3\xaau \xe2\x82\xac 12345"));
        dlg->edtRepPwd->setText(dlg->edtPwd->text());
        dlg->OKBtn->click();
    });
    EXPECT_TRUE(InputNewPassword(QPoint(-1, -1), "Title", bytes, true, true, 8));
    EXPECT_EQ(bytes, QByteArray("n\xc3\xaau \xe2\x82\xac 12345"));

    WhenShown([](TNewPwdDialog* dlg) {
        dlg->edtPwd->setText("typed");
        dlg->CancelBtn->click();
    });
    // Cancel returns false and leaves the caller's password as it was, even though other text had
    // been typed.
    EXPECT_FALSE(InputNewPassword(QPoint(-1, -1), "Title", bytes));
    EXPECT_EQ(bytes, QByteArray("n\xc3\xaau \xe2\x82\xac 12345"));

    // The starter's short form: no repeat field, so a short password passes.
    QString text;
    WhenShown([](TNewPwdDialog* dlg) {
        EXPECT_TRUE(dlg->paConfirm->isHidden());
        EXPECT_TRUE(dlg->btnShow->isHidden());
        dlg->edtPwd->setText("abc");
        dlg->OKBtn->click();
    });
    EXPECT_TRUE(InputNewPassword("Title", text));
    EXPECT_EQ(text, "abc");
}

TEST(NewPwdDialog, F11ShowsTheTextHint)
{
    MessageBoxScript script;
    TNewPwdDialog dlg;
    dlg.Setup(QPoint(-1, -1), "Title", QString(), true, true, 8);
    dlg.show();
    // The window has to be on screen before focus is set and keys are sent. The messages are then
    // compared in the order of the key presses.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtRepPwd->setFocus();
    QTest::keyClick(dlg.edtRepPwd, Qt::Key_F11);
    dlg.btnShow->setFocus();
    QTest::keyClick(dlg.btnShow, Qt::Key_F11);
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[0].Text, "Confirm password");
    EXPECT_EQ(script.Shown()[1].Text, "Show password");
    dlg.reject();
}

} // namespace
