/*
 * Tests the prompt for a single line of text, once through the blocking InputLine and once on a
 * dialog that is only set up and read.
 */
#include "dialogs/InputStringDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Call this before the blocking call: the zero timer fires in the event loop of the dialog opened
// next. Action is skipped if the active modal widget is of another type.
void WhenShown(std::function<void(TInputStringDialog*)> Action)
{
    QTimer::singleShot(0, [Action] {
        if (auto* dlg = qobject_cast<TInputStringDialog*>(QApplication::activeModalWidget()))
            Action(dlg);
    });
}

TEST(InputStringDialog, OkReturnsTheTextAndCancelKeepsTheOld)
{
    QString text = "old";
    WhenShown([](TInputStringDialog* dlg) {
        EXPECT_EQ(dlg->TextFeld->text(), "old");
        dlg->TextFeld->setText("new");
        QTest::keyClick(dlg->TextFeld, Qt::Key_Return);
    });
    EXPECT_TRUE(InputLine(QPoint(-1, -1), "Add item", "Mask", text));
    EXPECT_EQ(text, "new");

    WhenShown([](TInputStringDialog* dlg) {
        dlg->TextFeld->setText("other");
        QTest::keyClick(dlg->TextFeld, Qt::Key_Escape);
    });
    EXPECT_FALSE(InputLine(QPoint(-1, -1), "Add item", "Mask", text));
    EXPECT_EQ(text, "new");
}

TEST(InputStringDialog, SetupFillsTheFormAndWidensForLongTexts)
{
    TInputStringDialog dlg;
    dlg.Setup(QPoint(10, 10), QString(), "Mask", "*.txt");
    EXPECT_EQ(dlg.windowTitle(), "Edit text");
    EXPECT_EQ(dlg.Descriptor->text(), "Mask");
    EXPECT_EQ(dlg.TextFeld->toolTip(), "Mask");
    EXPECT_EQ(dlg.width(), 311);
    EXPECT_EQ(dlg.Collect(), "*.txt");

    const QString longText(150, u'M');
    // A second Setup replaces caption, text and width. The long text needs more than the 311
    // pixels above, so the dialog takes the measured width plus 20 for the margins.
    dlg.Setup(QPoint(10, 10), "Edit item", "Mask", longText);
    EXPECT_EQ(dlg.windowTitle(), "Edit item");
    EXPECT_EQ(dlg.width(), dlg.TextFeld->fontMetrics().horizontalAdvance(longText) + 20);
    EXPECT_EQ(dlg.TextFeld->width(), dlg.width() - 20);
}

} // namespace
