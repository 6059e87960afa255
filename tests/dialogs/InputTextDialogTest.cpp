/*
 * Tests the text prompt with a history: what InputText hands back, how Setup shapes the form, how
 * a history is kept in an ini file and how the character table adds to the text. Where a call
 * blocks in a modal dialog, an action that fills in and closes that dialog is queued first; the
 * other tests work on a dialog object directly. A confirmed text goes to the top of the history,
 * while cancelling changes neither text nor history.
 */
#include "dialogs/InputTextDialog.h"
#include "dialogs/CharTableDialog.h"

#include "foundation/ListUtils.h"
#include "foundation/gui/ListUtils.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestLists.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Action on the dialog of type Dlg once it is shown modally.
template <typename Dlg> void WhenShown(std::function<void(Dlg*)> Action)
{
    // The timer fires in the next event loop to run, which is that of the dialog opened right
    // after this call. A modal widget of another type is left alone, so nothing here would close
    // it.
    QTimer::singleShot(0, [Action] {
        if (auto* dlg = qobject_cast<Dlg*>(QApplication::activeModalWidget()))
            Action(dlg);
    });
}

void TypeAndConfirm(const QString& Text)
{
    // Text is captured by value because the action runs after this function has returned.
    WhenShown<TInputTextDialog>([Text](TInputTextDialog* dlg) {
        dlg->TextFeld->setEditText(Text);
        dlg->OKBtn->click();
    });
}

TEST(InputTextDialog, HistoryGetsTheNewTextOnTopWithoutDuplicate)
{
    QStringList history = L({"one", "Two", "three"});
    QString text = "start";
    // "two" matches the entry "Two" although the case differs, so the old entry goes and the new
    // spelling takes the top. "four" further down matches nothing, and the history grows to four
    // entries.
    TypeAndConfirm("two");
    ASSERT_TRUE(InputText(QPoint(-1, -1), "Title", "Desc", false, QString(), &history, false, text));
    EXPECT_EQ(text, "two");
    EXPECT_EQ(history, L({"two", "one", "three"}));

    TypeAndConfirm("four");
    ASSERT_TRUE(InputText(QPoint(-1, -1), "Title", "Desc", false, QString(), &history, false, text));
    EXPECT_EQ(history, L({"four", "two", "one", "three"}));
}

TEST(InputTextDialog, CancelLeavesTextAndHistoryAlone)
{
    QStringList history = L({"one", "two"});
    QString text = "start";
    WhenShown<TInputTextDialog>([](TInputTextDialog* dlg) {
        dlg->TextFeld->setEditText("changed");
        dlg->CancelBtn->click();
    });
    EXPECT_FALSE(InputText(QPoint(-1, -1), "Title", "Desc", false, QString(), &history, true, text));
    EXPECT_EQ(text, "start");
    EXPECT_EQ(history, L({"one", "two"}));
}

TEST(InputTextDialog, EnterConfirmsAndEscapeCancelsInTheField)
{
    QString text = "abc";
    WhenShown<TInputTextDialog>([](TInputTextDialog* dlg) {
        dlg->TextFeld->setEditText("typed");
        // The key goes to the line edit inside the combo box, where the user types, to show that
        // the dialog still receives Enter and Escape from there.
        QTest::keyClick(dlg->TextFeld->lineEdit(), Qt::Key_Return);
    });
    EXPECT_TRUE(InputText(QPoint(-1, -1), "T", "D", false, text));
    EXPECT_EQ(text, "typed");

    WhenShown<TInputTextDialog>([](TInputTextDialog* dlg) {
        dlg->TextFeld->setEditText("other");
        QTest::keyClick(dlg->TextFeld->lineEdit(), Qt::Key_Escape);
    });
    EXPECT_FALSE(InputText(QPoint(-1, -1), "T", "D", false, text));
    EXPECT_EQ(text, "typed");
}

TEST(InputTextDialog, SetupFillsCaptionFieldAndWidth)
{
    TInputTextDialog dlg;
    // With true the history is sorted on the way in: b, A, c becomes A, b, c.
    dlg.SetHistory(L({"b", "A", "c"}), true);
    EXPECT_EQ(dlg.History(), L({"A", "b", "c"}));
    dlg.Setup(QPoint(-1, -1), QString(), "Enter a name", true, QString(), "short");
    EXPECT_EQ(dlg.windowTitle(), "Edit text");
    EXPECT_EQ(dlg.Descriptor->text(), "Enter a name");
    EXPECT_EQ(dlg.TextFeld->toolTip(), "Enter a name");
    EXPECT_EQ(dlg.TextFeld->currentText(), "short");
    EXPECT_FALSE(dlg.CharTabBtn->isHidden());
    // There is a history to drop down here; the dialog without one at the end of the test gets the
    // simple style instead.
    EXPECT_EQ(ComboStyle(dlg.TextFeld), TComboStyle::DropDown);
    EXPECT_EQ(dlg.width(), 311);

    const QString longText(120, u'W');
    // The same dialog is set up a second time, so the caption, the hidden button and the width
    // must follow the new arguments and keep nothing from the first call. The 120 wide letters
    // push the width past 311.
    dlg.Setup(QPoint(-1, -1), "Other", "Desc", false, QString(), longText);
    EXPECT_EQ(dlg.windowTitle(), "Other");
    EXPECT_TRUE(dlg.CharTabBtn->isHidden());
    EXPECT_EQ(dlg.width(), dlg.TextFeld->fontMetrics().horizontalAdvance(longText) + 20);
    // The field stretches with the dialog.
    EXPECT_EQ(dlg.TextFeld->width(), dlg.width() - 20);

    TInputTextDialog empty;
    empty.Setup(QPoint(-1, -1), QString(), QString(), false, QString(), QString());
    EXPECT_EQ(ComboStyle(empty.TextFeld), TComboStyle::Simple);
}

TEST(InputTextDialog, IniHistoryIsLoadedAndSavedBack)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("test.ini");
    // The starting history has to be in the file before the dialog loads it, so the test stops
    // here if saving does not return 0.
    ASSERT_EQ(SaveHistoryToFile(ini, "Names", QString(), true, L({"alpha", "beta"}), 15, false), 0);
    {
        // The inner block destroys the dialog before the file is read back, so the check sees what
        // remains once the dialog is gone.
        TInputTextDialog dlg;
        dlg.LoadFromIni(ini, "Names");
        EXPECT_EQ(dlg.History(), L({"alpha", "beta"}));
        dlg.Setup(QPoint(-1, -1), QString(), QString(), false, QString(), "gamma");
        EXPECT_EQ(dlg.Collect(), "gamma");
    }
    QStringList saved;
    LoadHistoryFromFile(ini, "Names", QString(), saved, 15, false);
    EXPECT_EQ(saved, L({"gamma", "alpha", "beta"}));
}

TEST(InputTextDialog, CharacterTableAppendsPrintableCharactersOnly)
{
    struct Case
    {
        const char* hex;
        const char* expected;
    };
    // Character 0 means nothing chosen; a tab would split a name invisibly.
    const Case cases[] = {{"41", "xA"}, {"0", "x"}, {"09", "x"}, {"85", "x"}, {"e9", "x\xc3\xa9"}};
    for (const Case& c : cases) {
        TInputTextDialog dlg;
        dlg.Setup(QPoint(-1, -1), QString(), QString(), true, QString(), "x");
        const QString hex = c.hex;
        WhenShown<TCharTableDialog>([hex](TCharTableDialog* table) {
            table->leValue->setText(hex);
            table->OKBtn->click();
        });
        // This call opens the table modally, so the action that picks the code is queued before
        // it.
        dlg.InsertCharacter();
        EXPECT_EQ(dlg.TextFeld->currentText(), QString::fromUtf8(c.expected)) << c.hex;
    }
}

TEST(InputTextDialog, F11ShowsTheFocusedControlsHint)
{
    MessageBoxScript boxes;
    TInputTextDialog dlg;
    dlg.Setup(QPoint(-1, -1), QString(), "The name of the group", false, QString(), QString());
    // The hint shown belongs to the control with the focus, and a control gets the focus only in
    // an active window. Showing, activating and one round of events therefore come before
    // setFocus.
    dlg.show();
    dlg.activateWindow();
    QApplication::processEvents();
    dlg.TextFeld->setFocus();
    QTest::keyClick(dlg.TextFeld->lineEdit(), Qt::Key_F11);
    // ASSERT is needed here, since first() may not be called on an empty list.
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown().first().Text, "The name of the group");
    EXPECT_EQ(boxes.Shown().first().DlgType, mdtCustom);
}

} // namespace
