/*
 * Checks the choice dialog's button rows, its preselection, its result and how it sizes itself to
 * the message. Setup builds one button per answer plus Cancel at the end of Buttons, and Collect
 * combines the clicked index with the check box. Both the preselection and the result pack two
 * values into one number: the index, plus 256 for a ticked box. The modal tests queue a click with
 * ClickWhenShown before they call Execute or ShowSelectDialog.
 */
#include "dialogs/SelectDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QStringList FiveAnswers{"One", "Two", "Three", "Four", "Five"};

// The 0 passed after Option is the button width; with it the buttons come out 105 pixels wide,
// which the layout tests rely on.
void SetupDialog(TSelectDialog& Dlg, const QStringList& Answers, int PreSelection = 0,
                 const QString& Option = QStringLiteral("Remember"), const QString& Caption = QStringLiteral("Why?"),
                 TFontStyles Format = {}, const QString& DefaultButton = QString())
{
    Dlg.Setup(QPoint(-1, -1), "Title", Caption, mtConfirmation, Format, Answers, Option, 0, PreSelection,
              DefaultButton);
}

// Clicks the button Index of the choice dialog that is shown next, once it is open.
void ClickWhenShown(int Index)
{
    QTimer::singleShot(0, [Index] {
        auto* dlg = qobject_cast<TSelectDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // Buttons includes Cancel as its last entry, so with five answers index 5 is Cancel. A
        // larger index rejects the dialog without a button.
        if (Index < dlg->Buttons.size())
            dlg->Buttons[Index]->click();
        else
            dlg->reject();
    });
}

TEST(SelectDialog, ButtonRowsAreRightAligned)
{
    struct Case
    {
        int Answers;
        QList<int> RowSizes; // buttons per row, top to bottom
    };
    // Cancel counts as a button, and a row holds at most three. Three answers make four buttons,
    // so Cancel stands alone in the second row; five answers fill two rows exactly.
    const Case cases[] = {{0, {1}}, {1, {2}}, {3, {3, 1}}, {5, {3, 3}}, {6, {3, 3, 1}}};
    for (const Case& c : cases) {
        TSelectDialog dlg;
        SetupDialog(dlg, FiveAnswers.mid(0, c.Answers) + QStringList{"Six"}.mid(0, c.Answers > 5 ? 1 : 0));
        ASSERT_EQ(dlg.Buttons.size(), c.Answers + 1) << c.Answers;
        // The width does not shrink with fewer buttons: even Cancel alone gives 70 + 315 = 385.
        EXPECT_EQ(dlg.width(), 70 + 3 * 105) << c.Answers;

        int index = 0;
        int previousTop = -1;
        for (int row = 0; row < c.RowSizes.size(); ++row) {
            const int top = dlg.Buttons[index]->y();
            EXPECT_GT(top, previousTop);
            previousTop = top;
            for (int col = 0; col < c.RowSizes[row]; ++col, ++index) {
                QPushButton* b = dlg.Buttons[index];
                EXPECT_EQ(b->y(), top) << c.Answers << " button " << index;
                EXPECT_EQ(b->width(), 105);
                // Right-aligned: counted from the right edge, 5 pixels between buttons, 10 to the edge.
                const int fromRight = c.RowSizes[row] - 1 - col;
                // In a dialog 385 wide the right edges lie at 375, 265 and 155. The first of three
                // buttons thus starts at 50, where the message text starts too.
                EXPECT_EQ(b->x() + b->width(), dlg.width() - 10 - fromRight * 110) << c.Answers << " " << index;
            }
        }
        QPushButton* cancel = dlg.Buttons.last();
        EXPECT_EQ(cancel->text(), "Cancel");
        // The tag -1 matches what Collect returns after a click on Cancel.
        EXPECT_EQ(cancel->property("tag").toInt(), -1);
        EXPECT_GT(dlg.height(), cancel->y() + cancel->height());
        for (int i = 0; i < c.Answers; ++i)
            EXPECT_EQ(dlg.Buttons[i]->text(), (FiveAnswers + QStringList{"Six"})[i]);
    }
}

TEST(SelectDialog, PreSelectionFocusAndCheckBox)
{
    struct Case
    {
        int PreSelection;
        int Focus; // index into Buttons; 3 is Cancel
        bool Checked;
    };
    // 257 is 256 + 1: button 1 with the box ticked. An index past the answers goes to Cancel, so
    // 260, which is 256 + 4, focuses button 3 and still ticks the box. Negative values focus
    // Cancel and leave the box clear, although -1 has the 256 bit set in two's complement.
    const Case cases[] = {{0, 0, false}, {257, 1, true}, {256, 0, true}, {2, 2, false},   {3, 3, false},
                          {4, 3, false}, {260, 3, true}, {-1, 3, false}, {-257, 3, false}};
    for (const Case& c : cases) {
        TSelectDialog dlg;
        SetupDialog(dlg, FiveAnswers.mid(0, 3), c.PreSelection);
        ASSERT_EQ(dlg.Buttons.size(), 4);
        EXPECT_EQ(dlg.FocusButton(), dlg.Buttons[c.Focus]) << c.PreSelection;
        EXPECT_EQ(dlg.cbOption->isChecked(), c.Checked) << c.PreSelection;
    }
}

TEST(SelectDialog, ResultCarriesTheCheckBoxExceptOnCancel)
{
    TSelectDialog dlg;
    SetupDialog(dlg, FiveAnswers, 257);
    // The preselected button 1 is only focused; until a click there is no selection.
    EXPECT_EQ(dlg.Selection, -1);
    dlg.Buttons[2]->click();
    EXPECT_EQ(dlg.Collect(), 258);

    // Collect reads the box when it is called, so clearing it after the click turns 258 into 2.
    dlg.cbOption->setChecked(false);
    EXPECT_EQ(dlg.Collect(), 2);

    // Setup starts over: a former click does not count, nor does a former tick.
    SetupDialog(dlg, FiveAnswers, 0);
    EXPECT_EQ(dlg.Collect(), -1);
    EXPECT_FALSE(dlg.cbOption->isChecked());

    dlg.cbOption->setChecked(true);
    dlg.Buttons.last()->click();
    EXPECT_EQ(dlg.Collect(), -1);

    // Escape while the dialog is shown, with the box ticked.
    SetupDialog(dlg, FiveAnswers, 256);
    // open() returns at once, unlike exec(), so the test itself can send the Escape key.
    dlg.open();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Collect(), -1);
}

TEST(SelectDialog, ExecuteFreesItsButtons)
{
    TSelectDialog dlg;
    ClickWhenShown(1);
    EXPECT_EQ(dlg.Execute(QPoint(-1, -1), "Title", "Text", mtWarning, {}, FiveAnswers, "Also", 0, 256, "Keep"), 257);
    EXPECT_TRUE(dlg.Buttons.isEmpty());
    // Searching the children shows that the buttons are destroyed and not merely taken off the
    // list.
    EXPECT_TRUE(dlg.findChildren<QPushButton*>().isEmpty());

    ClickWhenShown(0);
    // Without answers Cancel is the only button and has index 0, hence -1.
    EXPECT_EQ(ShowSelectDialog("Title", "Text", mtError, {}, {}, QString(), 0, 0), -1);
    ClickWhenShown(4);
    // The box is ticked by the preselection 257 and button 4 is clicked: 256 + 4 = 260.
    EXPECT_EQ(ShowSelectDialog("Title", "Text", mtInformation, {}, FiveAnswers, "Also", 0, 257), 260);
    ClickWhenShown(99); // the window's close button
    EXPECT_EQ(ShowSelectDialog("Title", "Text", mtInformation, {}, FiveAnswers, "Also", 0, 257), -1);
}

TEST(SelectDialog, OptionIconAndCaptions)
{
    TSelectDialog dlg;
    SetupDialog(dlg, FiveAnswers.mid(0, 2), 0, QString(), "Text", {}, "Keep it");
    EXPECT_TRUE(dlg.cbOption->isHidden());
    EXPECT_EQ(dlg.Buttons.last()->text(), "Keep it");
    EXPECT_FALSE(dlg.imgIcon->isHidden());
    EXPECT_EQ(dlg.windowTitle(), "Title");

    // The second Setup on the same dialog has to undo the first one: the icon disappears and the
    // check box returns. It also passes a button width of 90, which gives a dialog of 70 + 270 =
    // 340.
    dlg.Setup(QPoint(-1, -1), "Other", "Text", mtCustom, {}, FiveAnswers, "Opt", 90, 0, QString());
    EXPECT_TRUE(dlg.imgIcon->isHidden());
    EXPECT_FALSE(dlg.cbOption->isHidden());
    EXPECT_EQ(dlg.cbOption->text(), "Opt");
    EXPECT_EQ(dlg.Buttons[0]->width(), 90);
    EXPECT_EQ(dlg.width(), 70 + 3 * 90);
    // The check box lies between the message and the buttons.
    EXPECT_GT(dlg.cbOption->y(), dlg.stCaption->y());
    // Allows the check box to reach up to 5 pixels into the top of the button row.
    EXPECT_LE(dlg.cbOption->y() + dlg.cbOption->height(), dlg.Buttons[0]->y() + 5);
}

TEST(SelectDialog, LongMessageWidensTheDialog)
{
    // A line a little wider than the buttons, which still fits beside them in bold.
    QString longLine;
    // Grows the line until it measures at least 365 pixels, so the test does not depend on the
    // font's metrics.
    while (QFontMetrics(QApplication::font()).horizontalAdvance(longLine) < 3 * 105 + 50)
        longLine += u'W';
    const QString caption = "short\r\n" + longLine + "\r\nend";
    TSelectDialog plain;
    SetupDialog(plain, FiveAnswers, 0, QString(), caption);
    // The text has 50 pixels to its left and 10 to its right. At the minimum width of 385 that
    // leaves 325, so a larger value shows that the message widened the dialog.
    const int plainText = plain.width() - 60;
    EXPECT_GT(plainText, 3 * 105 + 10);
    EXPECT_EQ(plain.stCaption->width(), plainText);
    EXPECT_EQ(plain.stCaption->x(), 50);
    // The buttons stay at the right edge.
    EXPECT_EQ(plain.Buttons[2]->x() + 105, plain.width() - 10);

    TSelectDialog bold;
    SetupDialog(bold, FiveAnswers, 0, QString(), caption, fsBold);
    // Bold text is given a quarter more room than the plain width; a plain width of 368 becomes
    // 460. The tolerance of 1 covers rounding.
    EXPECT_NEAR(bold.width() - 60, plainText * 5.0 / 4.0, 1.0);
    EXPECT_TRUE(bold.stCaption->font().bold());

    // Three lines are taller than one.
    TSelectDialog oneLine;
    SetupDialog(oneLine, FiveAnswers, 0, QString(), "short");
    EXPECT_GT(plain.stCaption->height(), oneLine.stCaption->height());
}

// A message longer than about two thirds of the screen wraps, a path after its "/"; the dialog and its buttons stay
// on the screen (shot at 1x and 2x).
TEST(SelectDialog, LongMessageWrapsInsideTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QString path;
    for (int i = 0; i < 30; ++i)
        path += QStringLiteral("/folder%1").arg(i);
    // Bold is tested as well because its lines need more room and so reach the limit earlier.
    for (const TFontStyles format : {TFontStyles(), TFontStyles(fsBold)}) {
        TSelectDialog dlg;
        SetupDialog(dlg, FiveAnswers, 0, QString(), "Delete \"" + path + "\"", format);
        dlg.show();
        QApplication::processEvents();
        EXPECT_LE(dlg.width(), area.width() * 2 / 3);
        EXPECT_TRUE(area.contains(dlg.geometry()));
        const QStringList lines = dlg.stCaption->text().split(u'\n');
        // With a single line the check of the line ends below would have nothing to look at and
        // would pass.
        ASSERT_GT(lines.size(), 1);
        const QFontMetrics metrics(dlg.stCaption->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), dlg.stCaption->width()) << line.toStdString();
        // The last line ends where the message ends, so only the lines before it must break after
        // a slash or a quote.
        for (const QString& line : lines.mid(0, lines.size() - 1))
            EXPECT_TRUE(line.endsWith(u'/') || line.endsWith(u'"')) << line.toStdString();
        // A break may use up a blank, so both sides are compared without blanks. Any other lost or
        // repeated character would still show.
        EXPECT_EQ(lines.join(QString()).remove(u' '), QString("Delete \"" + path + "\"").remove(u' '));
        for (QPushButton* b : dlg.Buttons)
            EXPECT_TRUE(dlg.rect().contains(b->geometry()));
        EXPECT_LE(dlg.stCaption->geometry().bottom(), dlg.Buttons[0]->y());
    }
}

} // namespace
