/*
 * Follows the message box from set-up to answer. Setup fixes texts, buttons, size and position
 * without showing anything, so many checks read the widgets right after it; once the box is shown,
 * a click, a key, closing or the timer leaves the answer in result(). Execute and
 * TMsgDialogPresenter::Answer can go the whole way and wait in an event loop of their own, so the
 * tests that reach them start a ModalGuard first. Expected sizes are computed from the font and
 * the real button widths, because these differ between systems.
 */
#include "foundation/gui/ShowMsgDialog.h"
#include "foundation/gui/WinUtils.h"
#include "tests/fakes/EventLoopProbe.h"
#include "tests/fakes/MessageBoxScript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// One button as the user meets it. The expected lists are ordered from left to right, as
// VisibleButtons returns them.
struct ExpectedButton
{
    // Includes the & that marks the access key.
    const char* Caption;
    TModalResult Result;
    bool Default;
};

// The visible buttons of a set-up box, left to right.
QList<QPushButton*> VisibleButtons(const TShowMsgDialog& dlg)
{
    QList<QPushButton*> visible;
    // isHidden() is asked because isVisible() is false for each button until the box itself is
    // shown.
    for (QPushButton* b : {dlg.btLeft, dlg.btCenter, dlg.btClose})
        if (!b->isHidden())
            visible << b;
    // Sorted by position, since the order on the screen is what the expected lists describe.
    std::sort(visible.begin(), visible.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return visible;
}

// Closes every message box still open after a while, so that a fault shows as a failure, not a hang.
class ModalGuard
{
public:
    // The timer fires inside the event loop of the box that blocks the test, so the guard works
    // although the test's own code is waiting. It has to be created before that box opens.
    explicit ModalGuard(int Ms = 10000)
    {
        FTimer.setSingleShot(true);
        // The connection ends with FTimer, which is a member, so the lambda cannot run after the
        // guard is gone.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            Fired = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<TShowMsgDialog*>(w); dlg && dlg->isVisible())
                    dlg->reject();
        });
        FTimer.start(Ms);
    }
    // Tells a test that the guard closed the box and that the result is not the box's own answer.
    bool Fired = false;

private:
    QTimer FTimer;
};

TEST(ShowMsgDialog, ButtonsCaptionsDefaultsAndEscapePerKind)
{
    struct Case
    {
        TMsgDialogType Type;
        // The button asked for as default, which the kind need not have.
        TMsgDlgBtn Default;
        const char* Caption;
        bool Icon;
        QList<ExpectedButton> Buttons;
        TModalResult Escape;
    };
    // The requested default takes effect where the kind has that button: mdtConfirm with mbNo
    // marks "No". Where it is missing the kinds differ: a lone "Close" is the default even for
    // mbYes or mbCancel, while mdtConfirmRetry with mbYes has no default at all. Captions and
    // results are separate too: "Yes" gives mrOK in mdtConfirmError and mrYes elsewhere. Escape
    // gives mrNo just for the plain "Yes" and "No" pair and mrCancel for the other kinds.
    const Case cases[] = {
        {mdtInformation, mbYes, "Information", true, {{"&Close", mrCancel, true}}, mrCancel},
        {mdtWarning, mbYes, "Warning", true, {{"&Close", mrCancel, true}}, mrCancel},
        {mdtError, mbCancel, "Error", true, {{"&Close", mrCancel, true}}, mrCancel},
        {mdtConfirm, mbYes, "Confirm", true, {{"&Yes", mrYes, true}, {"&No", mrNo, false}}, mrNo},
        {mdtConfirm, mbNo, "Confirm", true, {{"&Yes", mrYes, false}, {"&No", mrNo, true}}, mrNo},
        {mdtConfirmError, mbYes, "Error", true, {{"&Yes", mrOK, true}, {"Cancel", mrCancel, false}}, mrCancel},
        {mdtConfirmRetry, mbYes, "Error", true, {{"&Retry", mrRetry, false}, {"Cancel", mrCancel, false}}, mrCancel},
        {mdtConfirmRetry, mbRetry, "Error", true, {{"&Retry", mrRetry, true}, {"Cancel", mrCancel, false}}, mrCancel},
        {mdtConfirmCancel, mbYes, "Confirm", true, {{"&Yes", mrYes, true}, {"Cancel", mrCancel, false}}, mrCancel},
        {mdtConfirmYesNo,
         mbNo,
         "Confirm",
         true,
         {{"&Yes", mrYes, false}, {"&No", mrNo, true}, {"Cancel", mrCancel, false}},
         mrCancel},
        {mdtCustom, mbYes, "Information", false, {}, mrCancel},
    };
    for (const Case& c : cases) {
        const std::string name = "kind " + std::to_string(c.Type) + ", default " + std::to_string(c.Default);
        TShowMsgDialog dlg;
        ASSERT_TRUE(dlg.Setup(QPoint(-1, -1), QStringLiteral("Some text"), 0, c.Type, c.Default, dmActiveForm));
        EXPECT_EQ(dlg.windowTitle(), QString::fromLatin1(c.Caption)) << name;
        EXPECT_EQ(!dlg.imgIcon->isHidden(), c.Icon) << name;
        const QList<QPushButton*> visible = VisibleButtons(dlg);
        // Stops the test on a difference, because the loop indexes both lists with the same i.
        ASSERT_EQ(visible.size(), c.Buttons.size()) << name;
        for (qsizetype i = 0; i < visible.size(); ++i) {
            EXPECT_EQ(visible[i]->text(), QString::fromLatin1(c.Buttons[i].Caption)) << name << " button " << i;
            EXPECT_EQ(visible[i]->isDefault(), c.Buttons[i].Default) << name << " button " << i;
            // click() works without the box being shown, so no event loop is needed.
            visible[i]->click();
            EXPECT_EQ(dlg.result(), c.Buttons[i].Result) << name << " button " << i;
            // Cleared so that the next button, or Escape below, cannot pass on the result left by
            // this one.
            dlg.setResult(mrNone);
        }
        if (!visible.isEmpty()) {
            // The rightmost button ends one margin from the right edge.
            EXPECT_EQ(visible.last(), dlg.btClose) << name;
            // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. The
            // margin is 10.
            EXPECT_EQ(dlg.btClose->geometry().right() + 1, dlg.width() - 10) << name;
        }
        // The label leaves the key unhandled, so it travels up to the dialog. The box without
        // buttons has to answer as well.
        QTest::keyClick(dlg.stInfo, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), c.Escape) << name;
    }
}

TEST(ShowMsgDialog, EnterPressesTheDefaultOrTheFocusedButtonOnly)
{
    TShowMsgDialog dlg;
    dlg.Setup(QPoint(-1, -1), QStringLiteral("Delete?"), 0, mdtConfirm, mbNo, dmActiveForm);
    dlg.show();
    // The key goes to the text and not to a button, so the answer has to come from the default
    // button, "No".
    QTest::keyClick(dlg.stInfo, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), mrNo);
    EXPECT_FALSE(dlg.isVisible());

    // How RetryDialog asks: no default button, so Enter on the text answers nothing.
    TShowMsgDialog retry;
    // mbYes names no button of this kind, which leaves the box without a default.
    retry.Setup(QPoint(-1, -1), QStringLiteral("Medium missing"), 0, mdtConfirmRetry, mbYes, dmActiveForm);
    retry.show();
    QTest::keyClick(retry.stInfo, Qt::Key_Return);
    EXPECT_TRUE(retry.isVisible());
    EXPECT_EQ(retry.result(), mrNone);
    // Enter on the button itself presses it, default or not; btCenter holds "Retry" in this kind.
    QTest::keyClick(retry.btCenter, Qt::Key_Return);
    EXPECT_EQ(retry.result(), mrRetry);
}

TEST(ShowMsgDialog, F11AndTitleBarCloseGiveCancel)
{
    TShowMsgDialog dlg;
    dlg.Setup(QPoint(-1, -1), QStringLiteral("Really?"), 0, mdtConfirm, mbYes, dmActiveForm);
    dlg.show();
    QTest::keyClick(dlg.stInfo, Qt::Key_F11);
    EXPECT_EQ(dlg.result(), mrCancel);
    EXPECT_FALSE(dlg.isVisible());

    // Esc gives "No" in a confirmation, but the title bar's close button gives Cancel.
    dlg.Setup(QPoint(-1, -1), QStringLiteral("Really?"), 0, mdtConfirm, mbYes, dmActiveForm);
    dlg.show();
    // close() goes through the same close event as the title bar's button, not through the Escape
    // key.
    dlg.close();
    EXPECT_EQ(dlg.result(), mrCancel);
}

TEST(ShowMsgDialog, TimedBoxClosesItselfWithCancel)
{
    TShowMsgDialog dlg;
    // One second makes this a timed box: the kind is mdtConfirm, yet the title becomes
    // "Information" and the end is mrCancel, although "Yes" was asked for as default.
    ASSERT_TRUE(dlg.Setup(QPoint(-1, -1), QStringLiteral("Backup done"), 1, mdtConfirm, mbYes, dmActiveForm));
    EXPECT_TRUE(dlg.RunTimer);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Information"));
    EXPECT_FALSE(dlg.Timer->isActive()) << "the timer starts when the box is shown";
    QElapsedTimer clock;
    clock.start();
    dlg.show();
    // The long limit is for slow machines; the wait ends as soon as the box is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 20000));
    // Qt's coarse timers may fire about 5% early, so the lower bound is 900 ms and not 1000.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(dlg.result(), mrCancel);

    TShowMsgDialog custom;
    ASSERT_TRUE(custom.Setup(QPoint(-1, -1), QStringLiteral("0123456789"), 0, mdtCustom, mbYes, dmActiveForm));
    // With a time of 0, mdtCustom still gets a timer of its own: ten characters of text give 3200
    // ms.
    EXPECT_EQ(custom.Timer->interval(), 3200);
    EXPECT_TRUE(VisibleButtons(custom).isEmpty());
    EXPECT_TRUE(custom.imgIcon->isHidden());
}

TEST(ShowMsgDialog, AnyFreshKeyClosesATimedBox)
{
    struct Case
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    // Return, Y and N would choose a button in an ordinary confirmation; here they merely close
    // the box. Shift shows that a modifier key alone is enough.
    const Case cases[] = {{Qt::Key_Return, Qt::NoModifier},
                          {Qt::Key_Y, Qt::NoModifier},
                          {Qt::Key_N, Qt::NoModifier},
                          {Qt::Key_Shift, Qt::ShiftModifier}};
    for (const Case& c : cases) {
        TShowMsgDialog dlg;
        // Thirty seconds, so that a box closed within the test was closed by the key and not by
        // its timer.
        dlg.Setup(QPoint(-1, -1), QStringLiteral("Continue?"), 30, mdtConfirm, mbYes, dmActiveForm);
        dlg.show();

        // A key held down from before the box appeared repeats; that does not close the box.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
        // Sent by hand because the event has to carry the auto-repeat flag, the last argument
        // above, which keyClick does not set.
        QApplication::sendEvent(dlg.stInfo, &repeat);
        EXPECT_TRUE(dlg.isVisible()) << c.Key;

        QTest::keyClick(dlg.stInfo, c.Key, c.Modifiers);
        EXPECT_FALSE(dlg.isVisible()) << c.Key;
        // Even Return, with "Yes" asked for as default, must not count as consent.
        EXPECT_EQ(dlg.result(), mrCancel) << c.Key;
    }
}

TEST(ShowMsgDialog, EmptyTextShowsNothing)
{
    TShowMsgDialog dlg;
    const ModalGuard guard;
    // Created before Execute, so that an event loop run inside the call would be noticed.
    const TEventLoopProbe probe;
    // mrNone tells the caller that nothing was asked, as opposed to mrCancel from a box that was
    // closed.
    EXPECT_EQ(dlg.Execute(QPoint(-1, -1), QString(), 0, mdtError, mbYes, dmActiveForm), mrNone);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(probe.EventsRan()) << "no box was shown and waited for";
}

TEST(ShowMsgDialog, TextAndButtonsDecideTheSize)
{
    // font() returns a reference into the label, and this box is gone after the statement, so the
    // font is kept as a copy.
    const QFont font = TShowMsgDialog().stInfo->font();
    const QFontMetrics metrics(font);
    const int line = metrics.height();

    // A short text keeps the width of the visible buttons and the height of the icon.
    TShowMsgDialog small;
    small.Setup(QPoint(-1, -1), QStringLiteral("Ok?"), 0, mdtConfirm, mbYes, dmActiveForm);
    const int buttons = small.btCenter->width() + small.btClose->width();
    // The buttons may grow with their captions and the font, so 87 + 112 = 199 is a lower bound
    // and the measured sum is used from here on.
    EXPECT_GE(buttons, 87 + 112);
    EXPECT_EQ(small.stInfo->width(), buttons);
    // The label is at least 15 + 32 = 47 high for the icon's sake; a single text line counts only
    // if it is taller.
    EXPECT_EQ(small.stInfo->height(), std::max(15 + 32, line));
    // Two side margins of 15 and 45 for the icon make 75. With the smallest buttons, 199 wide, the
    // box would be 274 wide.
    EXPECT_EQ(small.width(), 2 * 15 + 45 + buttons);
    // Three gaps of 10: above the text, between the text and the buttons, and below the buttons.
    EXPECT_EQ(small.height(), small.stInfo->height() + 3 * 10 + small.btClose->height());
    // Three buttons count all three.
    TShowMsgDialog three;
    three.Setup(QPoint(-1, -1), QStringLiteral("Ok?"), 0, mdtConfirmYesNo, mbYes, dmActiveForm);
    EXPECT_EQ(three.stInfo->width(), three.btLeft->width() + three.btCenter->width() + three.btClose->width());

    // A longer text widens the box; every line counts, also a lone LF.
    const QString longLine(25, QLatin1Char('W'));
    const QString text = QStringLiteral("first\r\n") + longLine + QStringLiteral("\nthird\r\nfourth\r\nfifth");
    TShowMsgDialog wide;
    wide.Setup(QPoint(-1, -1), text, 0, mdtError, mbYes, dmActiveForm);
    EXPECT_EQ(wide.stInfo->width(), metrics.horizontalAdvance(longLine));
    // Three CR LF pairs and one lone LF are four breaks and so five lines. 47 is the icon's
    // minimum from above.
    EXPECT_EQ(wide.stInfo->height(), std::max(5 * line, 47));
    EXPECT_EQ(wide.width(), 75 + wide.stInfo->width());
    EXPECT_EQ(wide.stInfo->text().count(QLatin1Char('\n')), 4);
    // A CR left in the text would be one more character for the label to draw.
    EXPECT_FALSE(wide.stInfo->text().contains(QLatin1Char('\r')));

    // Markup is shown as it is written.
    TShowMsgDialog markup;
    markup.Setup(QPoint(-1, -1), QStringLiteral("<b>not bold</b>"), 0, mdtError, mbYes, dmActiveForm);
    // Left to itself, a QLabel guesses whether a text is markup, and the tags would vanish from
    // the message.
    EXPECT_EQ(markup.stInfo->textFormat(), Qt::PlainText);
}

// Long texts wrap: the box stays within about two thirds of the work area's width (never narrower than its
// buttons), a path breaks after a "/", a word without a break place between its characters, and a text taller
// than the screen scrolls; the box and its buttons stay on the screen. Shot at 1x and 2x (tests/CMakeLists.txt).
TEST(ShowMsgDialog, LongTextsWrapAndTheBoxFitsTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString path = QStringLiteral("/home/user/Documents/Quorvane backups/Thunderbird/2026-12-14/profiles/"
                                        "x1.default-release/Mail/Local Folders/Archives/2025.sbd/Projects.sbd/"
                                        "Customer correspondence.sbd/Invoices and receipts/attachments");
    QString lines;
    for (int i = 1; i <= 80; ++i)
        lines += QStringLiteral("Line %1 of a long list\r\n").arg(i);
    struct Case
    {
        const char* Name;
        QString Text;
        TMsgDialogType Type;
        QString BreaksAfter; // what every wrapped line but the last of the text ends with ("" for no rule)
    };
    // Each text strains something else: "path" has blanks as well as slashes, "word" has no place
    // to break, "list" is taller than a screen, and "short" has three buttons that may need more
    // width than its text.
    const Case cases[] = {
        {"notice",
         QStringLiteral("The scheduled task \"QvMail-default\" is saved, but no systemd user manager answers here to "
                        "run it.\r\nIt is kept, and runs on its schedule once a systemd user session runs it."),
         mdtWarning, QString()},
        {"path", QStringLiteral("Restore the backup into\r\n") + path + QStringLiteral("?"), mdtConfirmYesNo, "/"},
        {"word", QString(300, QLatin1Char('x')), mdtError, QString()},
        {"list", lines, mdtInformation, QString()},
        {"short", QStringLiteral("Ok?"), mdtConfirmYesNo, QString()},
    };
    QTemporaryDir shots;
    // Without the variable the pictures go to the temporary folder and are deleted with it when
    // the test ends.
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", shots.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TShowMsgDialog dlg;
        ASSERT_TRUE(dlg.Setup(QPoint(-1, -1), c.Text, 0, c.Type, mbYes, dmActiveForm));
        dlg.show();
        // Lets the layout settle, so that the geometry read below is the one on the screen.
        QApplication::processEvents();
        const QList<QPushButton*> buttons = VisibleButtons(dlg);
        int buttonsWidth = 0;
        for (QPushButton* b : buttons)
            buttonsWidth += b->width();
        // On a work area 900 wide the limit is 600, unless 75 plus the buttons needs more.
        EXPECT_LE(dlg.width(), std::max(area.width() * 2 / 3, 75 + buttonsWidth));
        EXPECT_TRUE(area.contains(dlg.geometry())) << dlg.geometry().width() << "x" << dlg.geometry().height();
        for (QPushButton* b : buttons)
            EXPECT_TRUE(dlg.rect().contains(b->geometry())) << b->text().toStdString();
        // Every line fits the label, which its area shows whole or scrolls.
        const QFontMetrics metrics(dlg.stInfo->font());
        // The label's text already holds the wrapped lines, separated by LF, so each can be
        // measured on its own.
        const QStringList shown = dlg.stInfo->text().split(u'\n');
        for (const QString& line : shown)
            EXPECT_LE(metrics.horizontalAdvance(line), dlg.stInfo->width()) << line.toStdString();
        // The scroll area has to end above the buttons, however long the text is.
        EXPECT_LE(dlg.sbInfo->geometry().bottom(), buttons.last()->y());
        // Nothing is lost: the breaks are where the blanks were, or between characters.
        QString text = c.Text;
        // Both sides lose their line breaks and blanks before the comparison, because wrapping may
        // replace a blank with a break. "a b" shown on two lines compares as "ab" on both sides.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(shown.join(u' ').remove(u' '), QString(text).replace(u'\n', u' ').remove(u' '));
        if (!c.BreaksAfter.isEmpty()) {
            const QStringList pathLines = shown.mid(1);
            // At least two lines, otherwise the path did not wrap and the loop would check
            // nothing.
            ASSERT_GT(pathLines.size(), 1);
            for (const QString& line : pathLines.mid(0, pathLines.size() - 1))
                EXPECT_TRUE(line.endsWith(c.BreaksAfter)) << line.toStdString();
        }
        EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/msgbox-%1.png").arg(QLatin1String(c.Name))));
        dlg.hide();
    }
}

TEST(ShowMsgDialog, PlacedAtAPointInsideTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TShowMsgDialog dlg;
    dlg.Setup(QPoint(area.x() + 30, area.y() + 40), QStringLiteral("Here"), 0, mdtError, mbYes, dmActiveForm);
    EXPECT_EQ(dlg.pos(), QPoint(area.x() + 30, area.y() + 40));

    dlg.Setup(QPoint(area.x() + area.width() - 100, area.y() + 40), QStringLiteral("Here"), 0, mdtError, mbYes,
              dmActiveForm);
    // The asked position leaves 100 pixels to the right, too few for the box, so it moves left
    // until it ends 20 before the edge. A box 200 wide on an area 800 wide that starts at 0 would
    // stand at 580.
    EXPECT_EQ(dlg.x(), area.x() + area.width() - dlg.width() - 20);

    // Centred, with no window to centre on: the middle of the primary monitor's work area.
    dlg.Setup(QPoint(-1, 100), QStringLiteral("Centre"), 0, mdtError, mbYes, dmActiveForm);
    // An x of -1 alone asks for centring, and the y of 100 is then ignored.
    EXPECT_EQ(dlg.x(), area.x() + (area.width() - dlg.width()) / 2);
    EXPECT_EQ(dlg.y(), area.y() + (area.height() - dlg.height()) / 2);
}

TEST(ShowMsgDialog, BoxOpenedWhileAnotherIsShownIsABoxOfItsOwn)
{
    ModalGuard guard;
    TMsgDialogPresenter presenter;
    // Not a result the box is expected to give, so it shows if the inner box was never answered.
    TModalResult inner = -1;
    QString innerText, outerTextAfter;
    // Runs once the outer box waits in its event loop. From there the calls nest: this lambda
    // opens the inner box and blocks, the second lambda answers that box, Answer returns here, and
    // only then is the outer box answered.
    QTimer::singleShot(0, [&] {
        auto* outer = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget());
        // A failed assertion leaves just this lambda with the outer box still open; the guard then
        // closes it, and the test can end.
        ASSERT_NE(outer, nullptr);
        QTimer::singleShot(0, [&] {
            auto* second = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(second, nullptr);
            innerText = second->stInfo->text();
            // Escape gives mrNo here and Return gives mrYes below. The different answers show that
            // each call got the result of its own box.
            QTest::keyClick(second->stInfo, Qt::Key_Escape);
        });
        TMsgBox box;
        box.Text = QStringLiteral("inner");
        box.DlgType = mdtConfirm;
        inner = presenter.Answer(box);
        // The outer box is untouched by the inner one and still waits for its answer.
        outerTextAfter = outer->stInfo->text();
        QTest::keyClick(outer->stInfo, Qt::Key_Return);
    });
    TMsgBox box;
    box.Text = QStringLiteral("outer");
    box.DlgType = mdtConfirm;
    const TModalResult outer = presenter.Answer(box);
    EXPECT_FALSE(guard.Fired);
    EXPECT_EQ(innerText, QStringLiteral("inner"));
    EXPECT_EQ(inner, mrNo);
    EXPECT_EQ(outerTextAfter, QStringLiteral("outer"));
    EXPECT_EQ(outer, mrYes);
}

TEST(ShowMsgDialog, ModuleFunctionsDoNotWaitOnTheOffscreenPlatform)
{
    // Shorter than usual, because nothing here should open a box at all.
    ModalGuard guard(3000);
    InstallMsgDialog();
    // The offscreen platform has nobody to answer, so the functions have to write to stderr and
    // return at once.
    EXPECT_FALSE(TMsgDialogPresenter().CanShow());
    testing::internal::CaptureStderr();
    const TModalResult result = ErrorDialog(QStringLiteral("No display here"));
    const std::string err = testing::internal::GetCapturedStderr();
    // Takes back what InstallMsgDialog set for the whole process, before the checks and the later
    // tests.
    MessageBox::SetDialog(nullptr);
    EXPECT_FALSE(guard.Fired);
    EXPECT_EQ(result, mrCancel);
    EXPECT_NE(err.find("Error: No display here"), std::string::npos) << err;

    // A script still answers them.
    MessageBoxScript script({mrYes});
    // The script answers although no dialog is installed any more, so tests can script boxes
    // without a display.
    EXPECT_TRUE(ConfirmDialog(QStringLiteral("Scripted?")));
}

} // namespace
