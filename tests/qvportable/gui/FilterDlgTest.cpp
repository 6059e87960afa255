/*
 * Works the dialog that edits a filter for file names as a user would, and compares the filter it
 * gives back. Tests either take the steps one by one, in the order Setup, ConfirmFilter, Collect,
 * or run the whole dialog with EditTextFilter. That call blocks until the dialog closes, so the
 * clicks are queued with OnModal beforehand. Error and hint boxes are recorded by
 * MessageBoxScript. The settings section that holds the history is shared by the dialogs, which is
 * why ScopedFilterIni sets it for one test and takes it back.
 */
#include "qvportable/gui/FilterDlg.h"

#include "dialogs/SelectFromListDialog.h"
#include "foundation/UnicodeIniFile.h"
#include "foundation/gui/HistoryCombo.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/TestLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace QvPortable;

namespace {

const QString Title = QStringLiteral("Filter for filenames");
const QString Desc = QStringLiteral("Backup files");

// The kind goes in before the text, so that the text is taken as that kind: the mask "*b*" is
// completed to "*b*.*", while the expression "^abc" stays as it is.
TTextFilter MakeFilter(bool Regular, TFilterMode Mode, const QString& Text)
{
    TTextFilter filter(true, true);
    filter.SetRegular(Regular);
    filter.SetMode(Mode);
    filter.SetFilter(Text);
    return filter;
}

void SetupDialog(TFilterDialog& Dlg, const TTextFilter& Filter, bool ShowRegular = true, bool ShowListBtn = true)
{
    Dlg.Setup(QPoint(-1, -1), Title, Desc, ShowRegular, ShowListBtn, Filter);
}

QRadioButton* ModeButton(const TFilterDialog& Dlg, TFilterMode Mode)
{
    // There is no default label, so a compiler can warn when a mode is added; fmOff leaves the
    // switch and shares the last return.
    switch (Mode) {
    case fmInclude:
        return Dlg.IncMaskBtn;
    case fmExclude:
        return Dlg.ExcMaskBtn;
    case fmOff:
        break;
    }
    return Dlg.NoMaskBtn;
}

// Runs Action on the next modal dialog of type Dlg once the event loop runs.
template <typename Dlg> void OnModal(std::function<void(Dlg*)> Action)
{
    // The timer fires in the event loop that the modal dialog itself runs, so OnModal must be
    // called before the blocking call. Action is captured by value because this function has
    // returned by then; variables that Action refers to must still be alive. If the active modal
    // widget has another type, Action is not run and nothing closes that dialog.
    QTimer::singleShot(0, [Action] {
        if (auto* dlg = qobject_cast<Dlg*>(QApplication::activeModalWidget()))
            Action(dlg);
    });
}

// The history section of a settings file in use by the filter dialogs while it lives.
class ScopedFilterIni
{
public:
    ScopedFilterIni(const QString& IniName, const QString& Section) { SetFilterDialogIni(IniName, Section); }
    // Without this, dialogs of later tests would go on using the path of a temporary file that is
    // gone.
    ~ScopedFilterIni() { SetFilterDialogIni(QString(), QString()); }
};

TEST(FilterDialog, SetupShowsModeTextKindAndOperation)
{
    struct Case
    {
        bool Regular;
        TFilterMode Mode;
        QString Text;
        QString Shown;  // the combo's text
        bool Filtered;  // combo, its label and the regular box enabled
        bool RegularOn; // the regular box checked
        bool And;
    };
    // In the first row the leading "+" selects the AND operation, and each mask without a dot gets
    // ".*": "+*a*|*b*" is shown as "+*a*.*|*b*.*". "*.tmp" has its dot and stays.
    const QList<Case> cases = {
        {false, fmInclude, "+*a*|*b*", "+*a*.*|*b*.*", true, false, true},
        {false, fmExclude, "*.tmp", "*.tmp", true, false, false},
        {true, fmInclude, "^abc", "^abc", true, true, false},
        // Off: the text is not in use and shows as "*", the regular box cleared.
        {false, fmOff, "*.jpg", "*", false, false, false},
        {true, fmOff, "^x", "*", false, false, false},
    };
    for (const Case& c : cases) {
        TFilterDialog dlg;
        SetupDialog(dlg, MakeFilter(c.Regular, c.Mode, c.Text));
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(dlg.windowTitle(), Title);
        EXPECT_EQ(dlg.gbFilter->title(), Desc);
        EXPECT_TRUE(ModeButton(dlg, c.Mode)->isChecked());
        EXPECT_EQ(dlg.cbFilter->currentText(), c.Shown);
        EXPECT_EQ(dlg.cbFilter->isEnabled(), c.Filtered);
        EXPECT_EQ(dlg.lbMask->isEnabled(), c.Filtered);
        EXPECT_EQ(dlg.RegExpCB->isEnabled(), c.Filtered);
        EXPECT_EQ(dlg.RegExpCB->isChecked(), c.RegularOn);
        // A regular expression is no list: neither the list editor nor the operation apply.
        EXPECT_EQ(dlg.btnEditMask->isEnabled(), !c.RegularOn);
        // The dialog is not shown here, so isVisible() would be false for each of its controls;
        // isHidden() tells whether the control itself was hidden.
        EXPECT_EQ(dlg.rgEval->isHidden(), c.RegularOn);
        EXPECT_EQ(dlg.rbAnd->isChecked(), c.And);
        // The filter's own text heads the history.
        EXPECT_EQ(dlg.cbFilter->HistoryList().Strings().value(0), MakeFilter(c.Regular, c.Mode, c.Text).Filter());
    }
}

TEST(FilterDialog, OptionalControlsFollowTheCaller)
{
    TFilterDialog dlg;
    SetupDialog(dlg, MakeFilter(false, fmInclude, "*.jpg"), false, false);
    EXPECT_TRUE(dlg.RegExpCB->isHidden());
    EXPECT_TRUE(dlg.btnEditMask->isHidden());
    // The same dialog is set up a second time, so Setup has to show the controls again, not just
    // hide them.
    SetupDialog(dlg, MakeFilter(false, fmInclude, "*.jpg"), true, true);
    EXPECT_FALSE(dlg.RegExpCB->isHidden());
    EXPECT_FALSE(dlg.btnEditMask->isHidden());
}

TEST(FilterDialog, OkGivesTheFilterAsTheControlsShowIt)
{
    struct Case
    {
        const char* Name;
        TTextFilter Start;
        TFilterMode Mode;
        QString Text; // typed after choosing the mode; null keeps the combo's text
        bool RegularBox;
        bool ShowRegular;
        TFilterMode ExpMode;
        bool ExpRegular;
        QString ExpFilter;
    };
    // In "all after regular" the former text does not stay: the result is a mask list, for which
    // "^x" is no fitting text, so it becomes "*". In "masks" only the second part is completed:
    // "*.tmp|~*" gives "*.tmp|~*.*".
    const QList<Case> cases = {
        // "All": no text is assigned, the former one stays.
        {"all", MakeFilter(false, fmInclude, "*.jpg"), fmOff, QString(), false, true, fmOff, false, "*.jpg"},
        {"all after regular", MakeFilter(true, fmExclude, "^x"), fmOff, QString(), false, true, fmOff, false, "*"},
        // An empty text takes every name, as a mask list also when the regular box is checked.
        {"empty", MakeFilter(false, fmOff, "*.jpg"), fmInclude, "", false, true, fmInclude, false, "*.*"},
        {"empty regular", MakeFilter(true, fmInclude, "^x"), fmInclude, "", true, true, fmInclude, false, "*.*"},
        {"masks", MakeFilter(false, fmOff, "*"), fmExclude, "*.tmp|~*", false, true, fmExclude, false, "*.tmp|~*.*"},
        {"and", MakeFilter(false, fmOff, "*"), fmInclude, "+*a*|!*.tmp", false, true, fmInclude, false,
         "+*a*.*|!*.tmp"},
        {"regular", MakeFilter(false, fmOff, "*"), fmInclude, "^\\d+$", true, true, fmInclude, true, "^\\d+$"},
        // Without the regular box the text is always a mask list.
        {"box hidden", MakeFilter(false, fmOff, "*"), fmInclude, "jpg", true, false, fmInclude, false, "jpg.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFilterDialog dlg;
        dlg.Setup(QPoint(-1, -1), Title, Desc, c.ShowRegular, true, c.Start);
        // The order matters: choosing "All" clears the regular box and the text, and a change of
        // the box can turn "*" into ".". The text is therefore typed last.
        ModeButton(dlg, c.Mode)->click();
        dlg.RegExpCB->setChecked(c.RegularBox);
        // Null and empty differ here: the "all" rows leave the combo alone, while the "empty" rows
        // type an empty text.
        if (!c.Text.isNull())
            dlg.cbFilter->setEditText(c.Text);
        ASSERT_TRUE(dlg.ConfirmFilter());
        TTextFilter result(true, true);
        // Collect gives what ConfirmFilter last accepted, so it comes second. The result starts as
        // a fresh filter, and what it holds afterwards comes from the dialog.
        dlg.Collect(result);
        EXPECT_EQ(result.Mode(), c.ExpMode);
        EXPECT_EQ(result.Regular(), c.ExpRegular);
        EXPECT_EQ(result.Filter(), c.ExpFilter);
        if (c.Mode != fmOff) {
            EXPECT_EQ(dlg.cbFilter->HistoryList().Strings().value(0), c.ExpFilter);
        }
    }
}

TEST(FilterDialog, RefusedTextShowsTheErrorAndConfirmsNothing)
{
    struct Case
    {
        bool Regular;
        QString Text;
        QString Message;
    };
    // The second row shows that one bad mask refuses the whole list, although "*.jpg" in front of
    // it is valid.
    const QList<Case> cases = {
        {true, "(abc", "Invalid filter mask!\r\nShould resemble \\D or A+[bc]."},
        {false, "*.jpg|[abc", "Invalid filter mask!\r\nShould resemble * or [ab]*"},
    };
    for (const Case& c : cases) {
        // In place before ConfirmFilter runs, so that the error box is recorded and needs nobody
        // to close it.
        MessageBoxScript boxes;
        TFilterDialog dlg;
        SetupDialog(dlg, MakeFilter(false, fmInclude, "*.jpg"));
        // Mode, kind and text all differ from the filter given to Setup, so whichever of them
        // slipped through a refusal would be seen in the result.
        dlg.ExcMaskBtn->click();
        dlg.RegExpCB->setChecked(c.Regular);
        dlg.cbFilter->setEditText(c.Text);
        EXPECT_FALSE(dlg.ConfirmFilter());
        EXPECT_EQ(boxes.Texts(), QStringList{c.Message});
        // This has to stop the test on a mismatch, because first() must not be called on an empty
        // list.
        ASSERT_EQ(boxes.Shown().size(), 1);
        EXPECT_EQ(boxes.Shown().first().DlgType, mdtError);
        // Neither the mode nor the kind of the failed attempt is taken over.
        TTextFilter result(true, true);
        dlg.Collect(result);
        EXPECT_EQ(result.Mode(), fmInclude);
        EXPECT_FALSE(result.Regular());
        EXPECT_EQ(result.Filter(), "*.jpg");
        EXPECT_EQ(dlg.cbFilter->HistoryList().Strings(), QStringList{"*.jpg"});
    }
}

TEST(FilterDialog, CancelAfterARefusedTextLeavesTheCallersFilter)
{
    MessageBoxScript boxes;
    TTextFilter filter = MakeFilter(false, fmInclude, "*.jpg");
    bool stayedOpen = false;
    OnModal<TFilterDialog>([&stayedOpen](TFilterDialog* dlg) {
        dlg->ExcMaskBtn->click();
        dlg->cbFilter->setEditText("[");
        dlg->OKBtn->click();
        // Noted here and checked after the call returns. An OK that closed the dialog in spite of
        // the bad mask "[" would leave this false.
        stayedOpen = dlg->isVisible() && QApplication::activeModalWidget() == dlg;
        // Ends the blocking EditTextFilter call; with the text refused, the dialog would otherwise
        // stay open.
        dlg->CancelBtn->click();
    });
    EXPECT_FALSE(EditTextFilter(Title, Desc, true, true, filter));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(filter.Mode(), fmInclude);
    EXPECT_EQ(filter.Filter(), "*.jpg");
    // The text alone would not show whether the masks used for matching had been disturbed by the
    // refused "[".
    EXPECT_TRUE(filter.MatchesFilter("a.jpg"));
}

TEST(FilterDialog, AllClearsTheRegularBoxAndShowsTheTextAsStar)
{
    TFilterDialog dlg;
    SetupDialog(dlg, MakeFilter(true, fmInclude, "^abc"));
    dlg.NoMaskBtn->click();
    EXPECT_FALSE(dlg.RegExpCB->isChecked());
    EXPECT_FALSE(dlg.RegExpCB->isEnabled());
    EXPECT_FALSE(dlg.cbFilter->isEnabled());
    EXPECT_FALSE(dlg.lbMask->isEnabled());
    EXPECT_EQ(dlg.cbFilter->currentText(), "*");
    // The list editor follows the regular box and not the mode, so it is enabled under "All" even
    // though the combo is not.
    EXPECT_TRUE(dlg.btnEditMask->isEnabled());
    EXPECT_FALSE(dlg.rgEval->isHidden());

    dlg.IncMaskBtn->click();
    EXPECT_TRUE(dlg.RegExpCB->isEnabled());
    EXPECT_TRUE(dlg.cbFilter->isEnabled());
    EXPECT_TRUE(dlg.lbMask->isEnabled());
    // The expression "^abc" does not come back with the mode: "All" has replaced the text, and the
    // user goes on from "*".
    EXPECT_EQ(dlg.cbFilter->currentText(), "*");
}

TEST(FilterDialog, RegularBoxTurnsTheMatchAllTextOverAndHidesTheOperation)
{
    TFilterDialog dlg;
    SetupDialog(dlg, MakeFilter(false, fmInclude, "*"));
    dlg.cbFilter->setEditText("*");
    // As an expression a lone "*" has nothing to repeat, so checking the box puts "." in its
    // place, and clearing it brings "*" back.
    dlg.RegExpCB->click();
    EXPECT_EQ(dlg.cbFilter->currentText(), ".");
    EXPECT_FALSE(dlg.btnEditMask->isEnabled());
    EXPECT_TRUE(dlg.rgEval->isHidden());
    dlg.RegExpCB->click();
    EXPECT_EQ(dlg.cbFilter->currentText(), "*");
    EXPECT_TRUE(dlg.btnEditMask->isEnabled());
    EXPECT_FALSE(dlg.rgEval->isHidden());
    // Any other text stays as it is.
    dlg.cbFilter->setEditText("*.jpg");
    dlg.RegExpCB->click();
    EXPECT_EQ(dlg.cbFilter->currentText(), "*.jpg");
}

TEST(FilterDialog, OperationKeepsTheLeadingPlus)
{
    TFilterDialog dlg;
    SetupDialog(dlg, MakeFilter(false, fmInclude, "*a*|*b*"));
    dlg.rbAnd->click();
    EXPECT_EQ(dlg.cbFilter->currentText(), "+*a*.*|*b*.*");
    // A second click on the chosen operation must not put another "+" in front.
    dlg.rbAnd->click();
    EXPECT_EQ(dlg.cbFilter->currentText(), "+*a*.*|*b*.*");
    dlg.rbOr->click();
    EXPECT_EQ(dlg.cbFilter->currentText(), "*a*.*|*b*.*");

    // An entry chosen from the history shows its own operation.
    dlg.cbFilter->AssignList(L({"*.jpg", "+*x*|*y*"}));
    // Emitting the signal does not change the combo's current entry, so the operation has to be
    // taken from the entry at the given index. OR is selected at this point, which makes the
    // switch to AND a real change.
    Q_EMIT dlg.cbFilter->activated(1);
    EXPECT_TRUE(dlg.rbAnd->isChecked());
    Q_EMIT dlg.cbFilter->activated(0);
    EXPECT_TRUE(dlg.rbOr->isChecked());
}

TEST(FilterDialog, ListEditorGetsTheMasksAndGivesThemBackJoined)
{
    TFilterDialog dlg;
    SetupDialog(dlg, MakeFilter(false, fmInclude, "+*a*|my file*"));
    QStringList shown;
    QString captions;
    // The captured locals are filled while EditExpressions blocks, so they can be read as soon as
    // it returns.
    OnModal<TSelectFromListDialog>([&](TSelectFromListDialog* list) {
        shown = list->Items();
        captions = list->windowTitle() + "|" + list->lbDesc->text();
        list->lbxStringList->clear();
        list->lbxStringList->addItems(L({"x.jpg", "y.png"}));
        list->OKBtn->click();
    });
    dlg.EditExpressions();
    EXPECT_EQ(shown, L({"*a*.*", "my file*.*"}));
    EXPECT_EQ(captions, "Filter expressions:|Filter for filenames:");
    // The "+" was kept out of the list and is put back in front, because AND is still selected:
    // "x.jpg" and "y.png" become "+x.jpg|y.png".
    EXPECT_EQ(dlg.cbFilter->currentText(), "+x.jpg|y.png");

    // "Default" gives back the masks as they were when the list was opened; OR adds no "+".
    dlg.rbOr->click();
    dlg.cbFilter->setEditText("my file*|b");
    OnModal<TSelectFromListDialog>([](TSelectFromListDialog* list) {
        // The list is emptied first, so the masks found afterwards can only come from "Default".
        list->lbxStringList->clear();
        list->btnDefault->click();
        list->OKBtn->click();
    });
    dlg.EditExpressions();
    // The masks carry no ".*" here: a text typed into the combo passes through the list editor as
    // it is.
    EXPECT_EQ(dlg.cbFilter->currentText(), "my file*|b");

    // Cancel keeps the text.
    OnModal<TSelectFromListDialog>([](TSelectFromListDialog* list) {
        list->lbxStringList->clear();
        list->CancelBtn->click();
    });
    dlg.EditExpressions();
    EXPECT_EQ(dlg.cbFilter->currentText(), "my file*|b");
}

TEST(FilterDialog, HistoryStaysInItsSectionBesideTheFilterSettings)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QvPortable.ini");
    {
        // The writer lives in its own block, so it is saved and gone before the dialog opens the
        // same file.
        auto file = TUnicodeIniFile::CreateForWrite(ini, false);
        file->WriteString("FileFilter", "Filter", "*.jpg");
        file->WriteString("FileFilter", "FilterMode", "1");
        file->WriteString("FileFilter", "History0", "*.png");
        file->WriteString("FileFilter", "History1", "*.gif");
        file->Save();
    }
    // Declared after the temporary folder and so destroyed before it: the section is given up
    // while the file still exists.
    ScopedFilterIni history(ini, "FileFilter");
    TTextFilter filter = MakeFilter(false, fmInclude, "*.jpg");

    QStringList loaded;
    OnModal<TFilterDialog>([&loaded](TFilterDialog* dlg) {
        loaded = dlg->cbFilter->HistoryList().Strings();
        dlg->cbFilter->setEditText("*.txt");
        dlg->OKBtn->click();
    });
    ASSERT_TRUE(EditTextFilter(Title, Desc, true, true, filter));
    // The filter's own text is put in front of the two stored entries on opening.
    EXPECT_EQ(loaded, L({"*.jpg", "*.png", "*.gif"}));
    EXPECT_EQ(filter.Filter(), "*.txt");

    // Cancel writes the history too; the filter's text goes to its top on opening.
    OnModal<TFilterDialog>([](TFilterDialog* dlg) { dlg->CancelBtn->click(); });
    TTextFilter other = MakeFilter(false, fmInclude, "*.doc");
    EXPECT_FALSE(EditTextFilter(Title, Desc, true, true, other));

    auto file = TUnicodeIniFile::CreateForRead(ini);
    // The filter has become "*.txt" by now, yet the stored setting is unchanged: the dialog writes
    // its history keys and leaves the other keys of the section to the caller.
    EXPECT_EQ(file->ReadString("FileFilter", "Filter", ""), "*.jpg");
    EXPECT_EQ(file->ReadString("FileFilter", "FilterMode", ""), "1");
    QStringList saved;
    // One key more than the five entries expected is read; its empty value shows that no entry was
    // stored twice. The order grows from "*.png", "*.gif" by "*.jpg" on the first opening, "*.txt"
    // on OK and "*.doc" on the second opening.
    for (int i = 0; i < 6; ++i)
        saved << file->ReadString("FileFilter", "History" + QString::number(i), "");
    EXPECT_EQ(saved, L({"*.doc", "*.txt", "*.jpg", "*.png", "*.gif", ""}));
}

TEST(FilterDialog, F11ShowsTheHintOfTheFilterText)
{
    MessageBoxScript boxes;
    TFilterDialog dlg;
    SetupDialog(dlg, MakeFilter(false, fmInclude, "*.jpg"));
    dlg.show();
    dlg.activateWindow();
    // Lets the showing and activation be handled before the focus is set.
    QApplication::processEvents();
    dlg.cbFilter->setFocus();
    // The key goes to the line edit, the child of an editable combo that receives typing, so the
    // hint has to be found from there.
    QTest::keyClick(dlg.cbFilter->lineEdit(), Qt::Key_F11);
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Shown().first().Text, "Filter expressions:");
    EXPECT_EQ(boxes.Shown().first().DlgType, mdtCustom);
}

} // namespace
