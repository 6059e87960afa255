/*
 * Covers the dialog that edits a list of texts with attached values: moving, removing and renaming
 * entries, and handing the result back. Many tests call Setup on a dialog that is never shown,
 * select rows, call its methods and compare the entries. The others call EditHistList, which
 * blocks until the dialog closes, so the action on the open dialog is queued beforehand. The value
 * of an entry doubles as a mark of its first position, which shows whether values stay with their
 * texts.
 */
#include "dialogs/EditHistListDialog.h"
#include "dialogs/InputTextDialog.h"

#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestLists.h"
#include "tests/fakes/WhenShown.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Five entries, each carrying its position at start as its value.
THistEntries FiveEntries()
{
    THistEntries entries;
    for (int i = 0; i < 5; ++i)
        entries.append({QStringLiteral("e%1").arg(i), i});
    return entries;
}

// Drops the values, so that a test can compare the order of the texts alone.
QStringList Texts(const THistEntries& Entries)
{
    QStringList texts;
    for (const THistEntry& e : Entries)
        texts << e.Text;
    return texts;
}

// Selects exactly the given rows and makes the last of them current. NoUpdate is needed because
// setting the current row would otherwise replace the selection just made. With no rows the
// current row stays as it was.
void Select(TEditHistListDialog& Dlg, const QList<int>& Rows)
{
    Dlg.lbxStringList->clearSelection();
    for (int row : Rows)
        Dlg.lbxStringList->item(row)->setSelected(true);
    if (!Rows.isEmpty())
        Dlg.lbxStringList->setCurrentRow(Rows.last(), QItemSelectionModel::NoUpdate);
}

TEST(EditHistListDialog, MoveUpAndDownKeepBlocksAtTheEnds)
{
    TEditHistListDialog dlg;
    dlg.Setup(QPoint(-1, -1), QString(), "Servers", FiveEntries(), true, true, -1);
    EXPECT_EQ(dlg.windowTitle(), "Edit list entries");

    // Rows 0 and 1 already stand at the top and stay there instead of swapping with each other.
    // Row 3 trades places with row 2, and the first selected row becomes current.
    Select(dlg, {0, 1, 3});
    dlg.MoveUp();
    EXPECT_EQ(Texts(dlg.Entries()), L({"e0", "e1", "e3", "e2", "e4"}));
    EXPECT_EQ(dlg.SelectedRows(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(dlg.lbxStringList->currentRow(), 0);
    // The values travel with their texts.
    EXPECT_EQ(dlg.Entries()[2].Object.toInt(), 3);

    // The list is now e0, e1, e3, e2, e4. Rows 3 and 4 form a block at the bottom and stay, row 1
    // trades places with e3 below it, and this time the last selected row becomes current.
    Select(dlg, {1, 3, 4});
    dlg.MoveDown();
    EXPECT_EQ(Texts(dlg.Entries()), L({"e0", "e3", "e1", "e2", "e4"}));
    EXPECT_EQ(dlg.SelectedRows(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(dlg.lbxStringList->currentRow(), 4);
}

TEST(EditHistListDialog, RemovingTheLastTwoSelectsTheNewLast)
{
    TEditHistListDialog dlg;
    dlg.Setup(QPoint(-1, -1), QString(), QString(), FiveEntries(), true, false, -1);
    Select(dlg, {3, 4});
    dlg.RemoveSelected();
    EXPECT_EQ(Texts(dlg.Entries()), L({"e0", "e1", "e2"}));
    // Neither removed row exists any more with three entries left, so the selection falls back to
    // row 2.
    EXPECT_EQ(dlg.lbxStringList->currentRow(), 2);
    // Removed entries are recorded from the highest row down, so e4 comes before e3.
    EXPECT_EQ(Texts(dlg.DelList), L({"e4", "e3"}));
}

TEST(EditHistListDialog, EditingToAnotherEntrysTextIsRefused)
{
    MessageBoxScript boxes;
    TEditHistListDialog dlg;
    dlg.Setup(QPoint(-1, -1), QString(), QString(), FiveEntries(), false, true, 1);
    // Case is ignored in the search for a clash, so "E3" collides with "e3". The refused change
    // shows a message and leaves entry 1 as it was.
    EXPECT_FALSE(dlg.ChangeCurrent("E3"));
    EXPECT_EQ(boxes.Texts(), QStringList{"Item \"E3\" already exists!"});
    EXPECT_EQ(dlg.Entries()[1].Text, "e1");

    // Its own text in another case is no clash.
    EXPECT_TRUE(dlg.ChangeCurrent("E1"));
    EXPECT_TRUE(dlg.ChangeCurrent("new"));
    // Only the text is replaced; the value 1 stays attached to the renamed entry.
    EXPECT_EQ(dlg.Entries()[1], (THistEntry{"new", 1}));
    EXPECT_EQ(dlg.lbxStringList->currentRow(), 1);
    // Still the one message from the refusal: the two accepted changes showed none.
    EXPECT_EQ(boxes.Shown().size(), 1);
}

TEST(EditHistListDialog, EditButtonUsesTheInputDialog)
{
    TEditHistListDialog dlg;
    dlg.Setup(QPoint(-1, -1), QString(), "Servers", FiveEntries(), false, true, 2);
    // The click on btnEdit returns only after the input dialog has closed, so the action must be
    // queued before it. The zero timer then fires inside the event loop of that dialog.
    QTimer::singleShot(0, [] {
        if (auto* input = qobject_cast<TInputTextDialog*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(input->windowTitle(), "Edit item");
            EXPECT_EQ(input->Descriptor->text(), "Servers");
            EXPECT_EQ(input->TextFeld->currentText(), "e2");
            input->TextFeld->setEditText("smtp.example.org");
            input->OKBtn->click();
        }
    });
    dlg.btnEdit->click();
    EXPECT_EQ(dlg.Entries()[2].Text, "smtp.example.org");
}

TEST(EditHistListDialog, ReturnedIndexFollowsTheStartEntry)
{
    struct Case
    {
        bool edit;
        int start;
        QList<int> removed;
        int expected;
    };
    // The returned index follows one of two rules. Without editing it tracks the start entry: 3
    // becomes 1 when two rows above it go, and -1 when the entry itself goes. With editing it is
    // the current row: once row 4 of five is removed, that is 3, the new last row.
    const Case cases[] = {
        {false, 3, {3}, -1},   // removed
        {false, 3, {0, 1}, 1}, // moved up by the removals
        {false, -1, {0}, -1},  // nothing selected at start: unchanged
        {true, 1, {4}, 3},     // with editing: the current entry at the end
    };
    for (const Case& c : cases) {
        TEditHistListDialog dlg;
        dlg.Setup(QPoint(-1, -1), QString(), QString(), FiveEntries(), true, c.edit, c.start);
        Select(dlg, c.removed);
        dlg.RemoveSelected();
        THistEntries list;
        // Collect reads and writes the index, so it starts with the value that Setup was given;
        // the case with -1 relies on this.
        int index = c.start;
        dlg.Collect(list, index, nullptr);
        EXPECT_EQ(index, c.expected) << c.edit << " " << c.start;
    }
}

TEST(EditHistListDialog, RemovedValuesGoBackOnOkAndStayOnCancel)
{
    THistEntries list = FiveEntries();
    list[2].Object = QVariant(); // an entry without a value
    const THistEntries before = list;
    int index = -1;
    QList<QVariant> removed;

    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TEditHistListDialog*>(QApplication::activeModalWidget())) {
            Select(*dlg, {1, 2});
            dlg->btnDelete->click();
            dlg->CancelBtn->click();
        }
    });
    // Cancelling throws away the removal made in the dialog. No value may be reported here, or the
    // caller would take values for removed that its list still holds.
    EXPECT_FALSE(EditHistList(QPoint(-1, -1), "T", "D", list, true, false, index, &removed));
    EXPECT_EQ(list, before);
    EXPECT_TRUE(removed.isEmpty());

    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TEditHistListDialog*>(QApplication::activeModalWidget())) {
            Select(*dlg, {1, 2});
            dlg->btnDelete->click();
            dlg->OKBtn->click();
        }
    });
    EXPECT_TRUE(EditHistList(QPoint(-1, -1), "T", "D", list, true, false, index, &removed));
    EXPECT_EQ(Texts(list), L({"e0", "e3", "e4"}));
    EXPECT_EQ(list[1].Object.toInt(), 3);
    // Rows 1 and 2 were removed, but row 2 had no value, so the value of row 1 is the only one
    // handed back.
    EXPECT_EQ(removed, QList<QVariant>{1});
}

// Placed at a point near the right edge of the screen, the dialog ends inside the work area with the size that
// its caption, description and entries give it, also when they make it wider than its design.
TEST(EditHistListDialog, PlacedNearTheRightEdgeItEndsInsideTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString wide = QString(QStringLiteral("A description wider than the dialog's design ")).repeated(2);
    for (const QString& desc : {QStringLiteral("D"), wide}) {
        QStringList history = L({"a", "b", "c"});
        QRect frame;
        WhenShown<TEditHistListDialog>(qApp, [&](TEditHistListDialog& Dialog) {
            // The frame has its final position and size only once the window is really on screen,
            // so it is read after the exposure and one more round of events. The reject then ends
            // the blocking call, which is why EditHistList returns false.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
            QCoreApplication::processEvents();
            frame = Dialog.frameGeometry();
            Dialog.reject();
        });
        // The point lies 20 pixels from the right edge, so a dialog with its corner there would
        // stick out and has to move left. Its top may not rise above the requested 40 pixels.
        EXPECT_FALSE(EditHistList(QPoint(area.right() - 20, area.top() + 40), "Edit group list", desc, history));
        EXPECT_TRUE(area.contains(frame)) << desc.size() << " " << frame.x() << "+" << frame.width();
        EXPECT_GE(frame.top(), area.top() + 40) << "only moved sideways";
    }
}

TEST(EditHistListDialog, ShortFormEditsPlainTexts)
{
    QStringList history = L({"a", "b", "c"});
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TEditHistListDialog*>(QApplication::activeModalWidget())) {
            // The short form starts with no row selected, with deleting offered and editing
            // hidden.
            EXPECT_TRUE(dlg->SelectedRows().isEmpty());
            EXPECT_TRUE(dlg->btnEdit->isHidden());
            EXPECT_FALSE(dlg->btnDelete->isHidden());
            // Row 2 moves up past "b", so a, b, c becomes a, c, b.
            Select(*dlg, {2});
            dlg->UpBtn->click();
            dlg->OKBtn->click();
        }
    });
    EXPECT_TRUE(EditHistList(QPoint(-1, -1), "T", "D", history));
    EXPECT_EQ(history, L({"a", "c", "b"}));
}

} // namespace
