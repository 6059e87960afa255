/*
 * Drives the list dialog without a user. SetupDialog fills it, the tests act on its public widgets
 * and methods, and the result is read back through Items, SelectedRows or Collect. Message boxes
 * take their answers in order from a MessageBoxScript created before the dialog. Calls that open a
 * modal window block, so a zero-delay timer that answers the window has to be queued before the
 * call.
 */
#include "dialogs/SelectFromListDialog.h"
#include "dialogs/InputStringDialog.h"

#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestLists.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QStringList Abcd = L({"a", "b", "c", "d"});

// Setup takes Default before List and Text after it, whereas here Text comes first. A test with
// default values but no start text therefore passes QString() in between.
void SetupDialog(TSelectFromListDialog& Dlg, TSelectOptions Options, const QStringList& List,
                 const QString& Text = QString(), const QString& Default = QString(),
                 const TCheckEntry& Check = TCheckEntry())
{
    Dlg.Setup(QPoint(-1, -1), "Filters", "Expressions", "Hint text", Options, 0, Default, List, Text, true, Check);
}

// Replaces the selection, so an empty Rows leaves nothing selected. Rows must exist in the list,
// because item() returns null for others. Selecting several needs soMulti, as single selection
// keeps one row.
void Select(TSelectFromListDialog& Dlg, const QList<int>& Rows)
{
    Dlg.lbxStringList->clearSelection();
    for (int row : Rows)
        Dlg.lbxStringList->item(row)->setSelected(true);
}

// Answers the next one-line input dialog with Text (OK) or cancels it (Text null).
void AnswerInput(const QString& Text, QString* Shown = nullptr)
{
    // The timer fires in the event loop of the modal dialog, so AnswerInput must run before the
    // call that opens it. Shown is captured as a pointer, and its target has to live until that
    // call returns.
    QTimer::singleShot(0, [Text, Shown] {
        auto* input = qobject_cast<TInputStringDialog*>(QApplication::activeModalWidget());
        if (!input)
            return;
        // Read before the field is overwritten, so Shown holds the text the dialog opened with.
        if (Shown)
            *Shown = input->windowTitle() + "|" + input->Descriptor->text() + "|" + input->TextFeld->text();
        // An empty string that is not null would still be entered and confirmed with OK.
        if (Text.isNull()) {
            input->CancelBtn->click();
        } else {
            input->TextFeld->setText(Text);
            input->OKBtn->click();
        }
    });
}

TEST(SelectFromListDialog, ChosenTextFromTheSelection)
{
    struct Case
    {
        TSelectOptions options;
        const char* start;
        QList<int> select; // empty: keep the start selection
        const char* expected;
    };
    const Case cases[] = {
        {{}, "C", {}, "c"},           // the start text is found without regard to case
        {{}, "x", {}, ""},            // not in the list: nothing selected
        {soMulti, "", {1, 3}, "b|d"}, // several, in list order
        {soMulti, "", {3, 1}, "b|d"},
    };
    for (const Case& c : cases) {
        TSelectFromListDialog dlg;
        SetupDialog(dlg, c.options, Abcd, c.start);
        if (!c.select.isEmpty())
            Select(dlg, c.select);
        QStringList list = Abcd;
        // A start value that differs from the expected ones: for "x" it shows that Collect empties
        // the text rather than leaving it alone.
        QString text = "unchanged";
        dlg.Collect(mrOK, tcNone, list, text);
        EXPECT_EQ(text, c.expected) << c.start;
    }
}

TEST(SelectFromListDialog, CallersListChangesOnlyWithEditAndNotOnCancel)
{
    struct Case
    {
        TSelectOptions options;
        TModalResult result;
        TTextChange convert;
        QStringList expected;
    };
    // mrYes takes the edited list over just as mrOK does. Without soEdit even mrOK leaves the
    // caller's list alone, although the dialog's own entries were changed.
    const Case cases[] = {
        {soEdit, mrOK, tcNone, L({"B", "c", "d"})},
        {soEdit, mrYes, tcUpper, L({"B", "C", "D"})},
        {soEdit, mrCancel, tcNone, Abcd},
        {{}, mrOK, tcNone, Abcd},
    };
    for (const Case& c : cases) {
        TSelectFromListDialog dlg;
        SetupDialog(dlg, c.options | soNoConfirm, Abcd, "a");
        // Start text "a" selects row 0. Removing it leaves b, c, d, so row 0 is then "b" and is
        // renamed to "B". soNoConfirm keeps the removal from asking.
        dlg.RemoveItems(QPoint());
        dlg.lbxStringList->item(0)->setText("B");
        QStringList list = Abcd;
        QString text;
        dlg.Collect(c.result, c.convert, list, text);
        EXPECT_EQ(list, c.expected) << c.result;
    }
}

TEST(SelectFromListDialog, OptionsShowTheirControls)
{
    TSelectFromListDialog plain;
    SetupDialog(plain, {}, Abcd);
    // These dialogs are not shown, so isVisible() would be false for their controls in either
    // case. isHidden() tells which ones were hidden on purpose.
    EXPECT_EQ(plain.windowTitle(), "Filters");
    EXPECT_TRUE(plain.gbxEdit->isHidden());
    EXPECT_TRUE(plain.gbxMove->isHidden());
    EXPECT_TRUE(plain.btnPrompt->isHidden());
    EXPECT_EQ(plain.lbHint->text(), "Hint text");
    EXPECT_EQ(plain.lbxStringList->toolTip(), "Expressions");
    EXPECT_EQ(plain.lbxStringList->selectionMode(), QAbstractItemView::SingleSelection);

    TSelectFromListDialog full;
    // The default text "x,y" is what brings up btnDefault; with soEdit and no default, as in
    // noDefault below, it stays hidden.
    SetupDialog(full, soEdit | soOrder | soPrompt | soDelAll | soMulti, Abcd, QString(), "x,y");
    EXPECT_FALSE(full.gbxEdit->isHidden());
    EXPECT_FALSE(full.gbxMove->isHidden());
    EXPECT_FALSE(full.btnPrompt->isHidden());
    EXPECT_FALSE(full.btnDefault->isHidden());
    EXPECT_FALSE(full.btnDelAll->isHidden());
    EXPECT_EQ(full.lbxStringList->selectionMode(), QAbstractItemView::ExtendedSelection);
    // "Remove all" goes below "Default", and the buttons at the bottom below the hint.
    EXPECT_GT(full.btnDelAll->y(), full.btnDefault->y());
    EXPECT_GT(full.gbxMove->y(), full.gbxEdit->y() + full.gbxEdit->height());
    EXPECT_LE(full.lbHint->y() + full.lbHint->height(), full.btnPrompt->y());
    EXPECT_LT(full.btnPrompt->y(), full.OKBtn->y());
    EXPECT_LT(full.OKBtn->y(), full.CancelBtn->y());
    EXPECT_LE(full.CancelBtn->y() + full.CancelBtn->height(), full.height());
    EXPECT_GT(full.height(), plain.height());

    TSelectFromListDialog noDefault;
    SetupDialog(noDefault, soEdit, Abcd);
    EXPECT_TRUE(noDefault.btnDefault->isHidden());
    EXPECT_TRUE(noDefault.btnDelAll->isHidden());
}

TEST(SelectFromListDialog, RemovingSelectsTheNextOrTheNewLastEntry)
{
    MessageBoxScript boxes({mrYes, mrYes, mrNo});
    TSelectFromListDialog dlg;
    SetupDialog(dlg, soEdit, Abcd, "d");
    // "d" is row 3. After its removal that row is gone and the new last row, 2, is selected.
    // Removing "b" at row 1 keeps row 1 selected, which is then "c".
    dlg.RemoveItems(QPoint());
    EXPECT_EQ(dlg.Items(), L({"a", "b", "c"}));
    EXPECT_EQ(dlg.SelectedRows(), QList<int>{2});
    Select(dlg, {1});
    dlg.RemoveItems(QPoint());
    EXPECT_EQ(dlg.SelectedRows(), QList<int>{1});
    EXPECT_EQ(dlg.Items(), L({"a", "c"}));
    // No keeps the entry.
    dlg.RemoveItems(QPoint());
    EXPECT_EQ(dlg.Items(), L({"a", "c"}));
    EXPECT_EQ(boxes.Texts(), L({"Remove item: \"d\"?", "Remove item: \"b\"?", "Remove item: \"c\"?"}));
}

TEST(SelectFromListDialog, MultipleRemovalAsksOnceUnlessNoConfirm)
{
    MessageBoxScript boxes({mrNo, mrYes});
    TSelectFromListDialog dlg;
    SetupDialog(dlg, soEdit | soMulti, Abcd);
    Select(dlg, {0, 2});
    // The first answer is No, which leaves rows 0 and 2 selected, so the second call needs no new
    // selection.
    dlg.RemoveItems(QPoint());
    EXPECT_EQ(dlg.Items(), Abcd);
    dlg.RemoveItems(QPoint());
    EXPECT_EQ(dlg.Items(), L({"b", "d"}));
    EXPECT_EQ(boxes.Texts(), L({"Remove all selected items?", "Remove all selected items?"}));

    TSelectFromListDialog quiet;
    SetupDialog(quiet, soEdit | soMulti | soNoConfirm, Abcd);
    Select(quiet, {1, 2});
    quiet.RemoveItems(QPoint());
    EXPECT_EQ(quiet.Items(), L({"a", "d"}));
    // Still the two boxes of the first dialog: removing with soNoConfirm added none.
    EXPECT_EQ(boxes.Shown().size(), 2);
}

TEST(SelectFromListDialog, RemoveAllAndResetToDefault)
{
    MessageBoxScript boxes({mrNo, mrYes, mrYes});
    TSelectFromListDialog dlg;
    // The default values are one comma-separated text. Quotes hold an entry with a space together
    // and are dropped on reset, as is the space after the first comma.
    SetupDialog(dlg, soEdit | soDelAll, Abcd, QString(), "*.zip, \"*.tar gz\",*.7z");
    dlg.RemoveAll(QPoint());
    EXPECT_EQ(dlg.Items(), Abcd);
    dlg.RemoveAll(QPoint());
    EXPECT_TRUE(dlg.Items().isEmpty());
    dlg.ResetToDefault(QPoint());
    EXPECT_EQ(dlg.Items(), L({"*.zip", "*.tar gz", "*.7z"}));
    EXPECT_EQ(boxes.Texts(), L({"Clear whole list?", "Clear whole list?", "Reset to default values?"}));
}

TEST(SelectFromListDialog, MovingSwapsWithTheNeighbour)
{
    TSelectFromListDialog dlg;
    SetupDialog(dlg, soOrder, Abcd, "b");
    dlg.MoveUp();
    EXPECT_EQ(dlg.Items(), L({"b", "a", "c", "d"}));
    EXPECT_EQ(dlg.SelectedRows(), QList<int>{0});
    // "b" is already at the top, so nothing moves and nothing wraps round to the end.
    dlg.MoveUp();
    EXPECT_EQ(dlg.Items(), L({"b", "a", "c", "d"}));
    dlg.MoveDown();
    EXPECT_EQ(dlg.Items(), L({"a", "b", "c", "d"}));
    EXPECT_EQ(dlg.SelectedRows(), QList<int>{1});
    // With no row selected a move changes nothing.
    Select(dlg, {});
    dlg.MoveDown();
    EXPECT_EQ(dlg.Items(), Abcd);
}

TEST(SelectFromListDialog, AddAndChangeGoThroughTheValidator)
{
    MessageBoxScript boxes;
    TSelectFromListDialog dlg;
    // The validator returns true for an entry that may be used; here a slash makes it invalid.
    SetupDialog(dlg, soEdit, Abcd, "b", QString(), [](const QString& S) { return !S.contains(u'/'); });

    QString shown;
    AnswerInput("e", &shown);
    dlg.AddItem(QPoint(-1, -1));
    EXPECT_EQ(shown, "Add item|Expressions|");
    EXPECT_EQ(dlg.Items(), L({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(dlg.SelectedRows(), QList<int>{4});

    AnswerInput("x/y");
    dlg.AddItem(QPoint(-1, -1));
    EXPECT_EQ(dlg.Items().size(), 5);
    EXPECT_EQ(boxes.Texts(), QStringList{"Invalid entry: \"x/y\""});

    // "e" at row 4 is still selected after "x/y" was turned down, so the edit dialog opens with
    // "e" and replaces that row.
    AnswerInput("E2", &shown);
    dlg.ChangeItem(QPoint(-1, -1));
    EXPECT_EQ(shown, "Edit item|Expressions|e");
    EXPECT_EQ(dlg.Items().last(), "E2");

    AnswerInput(QString());
    dlg.ChangeItem(QPoint(-1, -1));
    EXPECT_EQ(dlg.Items().last(), "E2");
}

TEST(SelectFromListDialog, EditStringListKeepsTheTypedCase)
{
    QStringList list = L({"*.zip"});
    QString text;
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TSelectFromListDialog*>(QApplication::activeModalWidget())) {
            // Put straight into the list widget, past the input dialog.
            dlg->lbxStringList->addItem("*.GZ");
            dlg->OKBtn->click();
        }
    });
    // tcLower is passed, yet "*.GZ" comes back in capitals: the conversion does not reach the
    // entries of an edited list.
    EXPECT_TRUE(EditStringList(QPoint(-1, -1), "T", "D", "H", soEdit | soNoConfirm, 2, tcLower, QString(), list, text));
    EXPECT_EQ(list, L({"*.zip", "*.GZ"}));
}

TEST(SelectFromListDialog, ModuleFunctionsReportPromptAndCancel)
{
    QString text = "b";
    // The prompt button closes the dialog with mrYes, which the caller can tell from OK and
    // cancel.
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TSelectFromListDialog*>(QApplication::activeModalWidget()))
            dlg->btnPrompt->click();
    });
    EXPECT_EQ(SelectFromListDlg::Select(QPoint(-1, -1), "T", "D", "H", true, Abcd, text), mrYes);
    EXPECT_EQ(text, "b");

    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TSelectFromListDialog*>(QApplication::activeModalWidget()))
            dlg->CancelBtn->click();
    });
    EXPECT_EQ(SelectFromListDlg::Select(QPoint(-1, -1), "T", "D", "H", false, Abcd, text), mrCancel);

    // The text is split at the semicolons and sorted, and "a" is dropped because it differs from
    // "A" in case alone. OK joins the three remaining entries again as "A;b;c".
    QString listText = "c;A;b;a";
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<TSelectFromListDialog*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(dlg->Items(), L({"A", "b", "c"}));
            dlg->OKBtn->click();
        }
    });
    EXPECT_TRUE(SelectFromListDlg::Select(QPoint(-1, -1), "T", "D", "H", 0, tcNone, QString(), listText, u';', u'"'));
    EXPECT_EQ(listText, "A;b;c");
}

} // namespace
