/*
 * Shows a list from which the user picks entries and, depending on the options, adds, changes,
 * removes or reorders them. The free functions at the end each create a dialog and call Execute,
 * which runs Setup, exec and Collect in that order. All editing happens in the list widget itself;
 * the caller's list and text are written by Collect, and a cancel leaves them alone. Setup decides
 * which controls are shown and how high the dialog must be, and ArrangeControls places them again
 * after every change of size.
 */
#include "dialogs/SelectFromListDialog.h"

#include "dialogs/FormHint.h"
#include "dialogs/InputStringDialog.h"
#include "dialogs/ListEditing.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace {

// Width of the right-hand panel with the buttons; it stays the same when the dialog is resized,
// and the list takes the rest.
constexpr int EditPanelWidth = 141;
constexpr int ListPanelWidth = 250;
constexpr int ButtonHeight = 25;
// From the top of one button to the top of the next: the height of 25 and a gap of 10.
constexpr int ButtonPitch = 35;
constexpr int GroupButtonLeft = 10;
constexpr int GroupButtonTop = 20;
constexpr int MoveGroupHeight = 55;
// Height that Setup reserves for the hint. A taller dialog gives the hint more.
constexpr int HintHeight = 52;

// Question and input boxes open below-left of the button that was pressed.
QPoint BoxPos(const QWidget* Button)
{
    return BottomLeftPosOffset(Button, QPoint(-100, 10));
}

} // namespace

// Rows outside the list are skipped. For the items a, b, c and the rows 0 and 2 the result is
// "a|c" with Multi and "a" without; with no valid row it is empty.
QString SelectedListText(const QStringList& Items, const QList<int>& SelectedRows, bool Multi)
{
    QStringList chosen;
    for (int row : SelectedRows)
        if (row >= 0 && row < Items.size())
            chosen << Items[row];
    if (chosen.isEmpty())
        return QString();
    return Multi ? chosen.join(u'|') : chosen.first();
}

QStringList SortedDelimitedList(const QString& Text, QChar Delimiter, QChar Quote)
{
    QStringList sorted;
    // Of entries that IndexOfText takes for equal, the first one stays.
    for (const QString& entry : DelimitedTextToList(Text, Delimiter, Quote))
        if (IndexOfText(sorted, entry) < 0)
            sorted << entry;
    // The comparison ignores case; the stable sort keeps entries it finds equal in the order in
    // which they came.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return sorted;
}

// Builds all controls once, in two panels: the list with its description on the left, the buttons
// and the hint on the right. Texts, visibility and final positions are set by Setup and
// ArrangeControls.
TSelectFromListDialog::TSelectFromListDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Select item from list"));

    paList = new QWidget(this);
    lbDesc = new QLabel(paList);
    lbDesc->setFocusPolicy(Qt::TabFocus);
    lbxStringList = new QListWidget(paList);
    // A shortcut letter marked in the description moves the focus to the list.
    lbDesc->setBuddy(lbxStringList);

    paEdit = new QWidget(this);
    gbxEdit = new QGroupBox(TrD("Edit items"), paEdit);
    auto makeButton = [](QWidget* Owner, const QString& Text, const QString& Hint) {
        auto* button = new QPushButton(Text, Owner);
        button->setToolTip(Hint);
        // Keeps these buttons from taking over the Return key when focused; OK, which is made
        // without this helper, stays the default button.
        button->setAutoDefault(false);
        return button;
    };
    btnInsert = makeButton(gbxEdit, TrD("Add"), TrD("Add item"));
    btnDelete = makeButton(gbxEdit, TrD("Remove"), TrD("Remove selected items"));
    btnEdit = makeButton(gbxEdit, TrD("Change"), TrD("Edit item"));
    btnDefault = makeButton(gbxEdit, TrD("Default"), TrD("Reset to default values"));
    btnDelAll = makeButton(gbxEdit, TrD("Remove all"), TrD("Remove all items"));
    // The order of this array is the order on screen, with tops at 20, 55, 90, 125 and 160. Setup
    // relies on it: it measures from the bottom of the Default or the Change button and may move
    // "Remove all" up.
    QPushButton* const editButtons[] = {btnInsert, btnDelete, btnEdit, btnDefault, btnDelAll};
    for (int i = 0; i < 5; ++i)
        editButtons[i]->setGeometry(GroupButtonLeft, GroupButtonTop + i * ButtonPitch, EditPanelWidth - 30,
                                    ButtonHeight);

    gbxMove = new QGroupBox(TrD("Move item"), paEdit);
    UpBtn = makeButton(gbxMove, QString(), TrD("Move item up"));
    UpBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    DownBtn = makeButton(gbxMove, QString(), TrD("Move item down"));
    DownBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // Two buttons and a gap of 5 share the width of an edit button: (141 - 30 - 5) / 2 = 53. The
    // second starts at 68 and ends at 121, level with the edit buttons above.
    const int half = (EditPanelWidth - 30 - 5) / 2;
    UpBtn->setGeometry(GroupButtonLeft, GroupButtonTop, half, ButtonHeight);
    DownBtn->setGeometry(GroupButtonLeft + half + 5, GroupButtonTop, half, ButtonHeight);

    lbHint = new QLabel(paEdit);
    lbHint->setWordWrap(true);
    lbHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnPrompt = makeButton(paEdit, TrD("Prompt"), QString());
    OKBtn = new QPushButton(TrD("OK"), paEdit);
    OKBtn->setDefault(true);
    CancelBtn = makeButton(paEdit, TrD("Cancel"), QString());

    dist = ScaleForForm(5, this);
    hh = HintHeight;

    connect(btnInsert, &QPushButton::clicked, this, [this] { AddItem(BoxPos(btnInsert)); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { ChangeItem(BoxPos(btnEdit)); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { RemoveItems(BoxPos(btnDelete)); });
    connect(btnDelAll, &QPushButton::clicked, this, [this] { RemoveAll(BoxPos(btnDelAll)); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { ResetToDefault(BoxPos(btnDefault)); });
    connect(UpBtn, &QPushButton::clicked, this, &TSelectFromListDialog::MoveUp);
    connect(DownBtn, &QPushButton::clicked, this, &TSelectFromListDialog::MoveDown);
    // The code passed to done is what exec returns. Prompt has its own, so that callers can tell
    // it from OK.
    connect(btnPrompt, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbxStringList, &QListWidget::itemDoubleClicked, this, &TSelectFromListDialog::DoubleClicked);
}

// Prepares one run and can be called again for the next. Visibility is set first, because the
// height computed below and ArrangeControls both depend on which controls are shown.
void TSelectFromListDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint,
                                  TSelectOptions Options, int ACols, const QString& Default, const QStringList& SList,
                                  const QString& AText, bool ShowCancel, const TCheckEntry& CheckEntry)
{
    setWindowTitle(Titel);
    CancelBtn->setVisible(ShowCancel);
    FCheckEntry = CheckEntry;

    lbDesc->setText(Desc);
    lbHint->setText(Hint);
    lbHint->setFocusPolicy(Hint.isEmpty() ? Qt::NoFocus : Qt::TabFocus);

    // Also decides in Collect whether the caller's list is written, and in DoubleClicked what a
    // double click does.
    FEdit = Options.testFlag(soEdit);
    btnPrompt->setVisible(Options.testFlag(soPrompt));
    FNoConfirm = Options.testFlag(soNoConfirm);
    gbxEdit->setVisible(FEdit);
    gbxMove->setVisible(Options.testFlag(soOrder));

    // The edit group ends below its last shown button; the move group, the hint and the buttons at the
    // bottom follow it. The edit group keeps its space when it is hidden.
    int y;
    // Here y becomes the top of the next button and finally the group's height. With dist = 5 it
    // is 125 + 25 + 5 = 155 with the Default button and 90 + 25 + 5 = 120 without. "Remove all"
    // goes to that place and adds 25 + 10.
    if (!Default.isEmpty()) {
        btnDefault->show();
        y = btnDefault->geometry().bottom() + 1 + dist;
    } else {
        btnDefault->hide();
        y = btnEdit->geometry().bottom() + 1 + dist;
    }
    if (Options.testFlag(soDelAll)) {
        btnDelAll->move(GroupButtonLeft, y);
        btnDelAll->show();
        y += btnDelAll->height() + 2 * dist;
    } else {
        btnDelAll->hide();
    }
    gbxEdit->setGeometry(dist, dist, EditPanelWidth - 2 * dist, y);
    gbxMove->setGeometry(dist, gbxEdit->y() + gbxEdit->height() + dist, EditPanelWidth - 2 * dist, MoveGroupHeight);
    // Without the move group the hint takes its place. The dialog is not on screen yet, so
    // isVisible would be false for everything; isVisibleTo tells what will appear with it.
    lbHint->move(dist, gbxMove->isVisibleTo(this) ? gbxMove->y() + gbxMove->height() + 2 * dist : gbxMove->y());
    int h = gbxEdit->y() + y + 2 * dist;
    if (gbxMove->isVisibleTo(this))
        h += gbxMove->height() + 2 * dist;
    h += hh;
    if (btnPrompt->isVisibleTo(this))
        h += ButtonHeight + 2 * dist;
    // Space for OK and Cancel, counted even when Cancel is hidden. Without any options the sum is
    // 5 + 120 + 10 + 52 for the groups and the hint, then 50 + 10, so 247.
    const int clientHeight = h + 2 * ButtonHeight + 2 * dist;
    // A lower window would push the bottom buttons into the groups. In width the list can shrink
    // to 100.
    setMinimumSize(EditPanelWidth + 100, clientHeight);
    resize(EditPanelWidth + ListPanelWidth, clientHeight);

    // Kept as text and split into entries when ResetToDefault needs them.
    DefDelimitedText = Default;
    lbxStringList->setToolTip(Desc);
    lbxStringList->clear();
    lbxStringList->addItems(SList);
    FColumns = ACols;
    const bool columns = ACols > 1;
    lbxStringList->setFlow(QListView::TopToBottom);
    // With wrapping, the entries run down one column and continue at the top of the next. Counts
    // of 0 and 1 both mean a plain list.
    lbxStringList->setWrapping(columns);
    lbxStringList->setResizeMode(columns ? QListView::Adjust : QListView::Fixed);
    lbxStringList->setSelectionMode(Options.testFlag(soMulti) ? QAbstractItemView::ExtendedSelection
                                                              : QAbstractItemView::SingleSelection);
    // When AText is not found, the row is -1 and nothing is selected.
    SelectRow(IndexOfText(SList, AText));
    // Called directly, because the resize above sends no event at once to a hidden dialog, and
    // none at all if the size is unchanged, although other controls may be shown now.
    ArrangeControls();
    lbxStringList->setFocus();
    PlaceFormAt(this, APos);
}

// Places everything from the current size. It reads positions that Setup gave to the edit group
// and the hint, so Setup has to lay those out first. Negative sizes are cut to 0.
void TSelectFromListDialog::ArrangeControls()
{
    const int w = width();
    const int h = height();
    const int listWidth = std::max(0, w - EditPanelWidth);
    paList->setGeometry(0, 0, listWidth, h);
    paEdit->setGeometry(listWidth, 0, EditPanelWidth, h);
    lbDesc->setGeometry(dist, dist, std::max(0, listWidth - 2 * dist), lbDesc->sizeHint().height());
    const int listTop = lbDesc->y() + lbDesc->height() + dist;
    lbxStringList->setGeometry(dist, listTop, std::max(0, listWidth - 2 * dist), std::max(0, h - listTop - dist));
    if (FColumns > 1) {
        const int rowHeight = lbxStringList->fontMetrics().height() + 2;
        // The viewport's width is known only after the list got its geometry above. A viewport of
        // 238 with three columns gives cells 79 wide; the lower limit of 1 keeps the grid size
        // valid.
        lbxStringList->setGridSize(QSize(std::max(1, lbxStringList->viewport()->width() / FColumns), rowHeight));
    } else {
        // An empty size switches the grid off again after a run with columns.
        lbxStringList->setGridSize(QSize());
    }

    // The buttons at the bottom stay there; the hint takes the room between them and the move group.
    const int buttonWidth = EditPanelWidth - 2 * dist;
    // Stacked from the bottom upwards, each position derived from the button below. At a height of
    // 247 with dist = 5, Cancel is at 217 and OK at 187; the hint then reaches from 130 to 182,
    // which is the reserved 52.
    CancelBtn->setGeometry(dist, h - dist - ButtonHeight, buttonWidth, ButtonHeight);
    OKBtn->setGeometry(dist, CancelBtn->y() - dist - ButtonHeight, buttonWidth, ButtonHeight);
    btnPrompt->setGeometry(dist, OKBtn->y() - dist - ButtonHeight, buttonWidth, ButtonHeight);
    const int hintBottom = (btnPrompt->isVisibleTo(this) ? btnPrompt->y() : OKBtn->y()) - dist;
    lbHint->resize(gbxEdit->width(), std::max(0, hintBottom - lbHint->y()));
}

void TSelectFromListDialog::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    ArrangeControls();
}

QStringList TSelectFromListDialog::Items() const
{
    QStringList items;
    for (int i = 0; i < lbxStringList->count(); ++i)
        items << lbxStringList->item(i)->text();
    return items;
}

// The rows come in ascending order, which RemoveItems needs for deleting from the end.
QList<int> TSelectFromListDialog::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < lbxStringList->count(); ++i)
        if (lbxStringList->item(i)->isSelected())
            rows << i;
    return rows;
}

int TSelectFromListDialog::SelectedRow() const
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return -1;
    // With several selected, the current entry is the one meant, else the first.
    const int current = lbxStringList->currentRow();
    return rows.contains(current) ? current : rows.first();
}

// Makes Row the sole selected and current entry and scrolls to it. A row outside the list, such as
// -1, leaves neither a selection nor a current entry.
void TSelectFromListDialog::SelectRow(int Row)
{
    lbxStringList->clearSelection();
    if (Row >= 0 && Row < lbxStringList->count()) {
        lbxStringList->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
        lbxStringList->scrollToItem(lbxStringList->item(Row));
    } else {
        lbxStringList->setCurrentRow(-1, QItemSelectionModel::Clear);
    }
}

// Writes the outcome to the caller's variables. After a cancel both keep their values; otherwise
// AText is replaced, and becomes empty when nothing is selected.
void TSelectFromListDialog::Collect(TModalResult Result, TTextChange Convert, QStringList& SList, QString& AText)
{
    if (Result == mrCancel)
        return;
    // Converted in the widget before reading, so that the list and the chosen text agree.
    if (Convert != tcNone)
        for (int i = 0; i < lbxStringList->count(); ++i)
            lbxStringList->item(i)->setText(ApplyTextChange(lbxStringList->item(i)->text(), Convert));
    const QStringList items = Items();
    // Without soEdit the caller's list is left as it was.
    if (FEdit)
        SList = items;
    AText =
        SelectedListText(items, SelectedRows(), lbxStringList->selectionMode() == QAbstractItemView::ExtendedSelection);
}

TModalResult TSelectFromListDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc,
                                            const QString& Hint, TSelectOptions Options, int ACols, TTextChange Convert,
                                            const QString& Default, QStringList& SList, QString& AText, bool ShowCancel,
                                            const TCheckEntry& CheckEntry)
{
    Setup(APos, Titel, Desc, Hint, Options, ACols, Default, SList, AText, ShowCancel, CheckEntry);
    QPointer<TSelectFromListDialog> self(this);
    const int code = exec();
    // The dialog was destroyed during exec: its members are gone, so SList and AText stay
    // untouched.
    if (!self)
        return mrCancel;
    // Escape and the close button end with QDialog's own rejected code; whatever is neither OK nor
    // Prompt becomes mrCancel.
    const TModalResult result = code == mrOK || code == mrYes ? code : mrCancel;
    Collect(result, Convert, SList, AText);
    return result;
}

bool TSelectFromListDialog::Confirm(const QPoint& Pos, const QString& Question) const
{
    // With soNoConfirm the question is not shown and counts as answered with yes.
    return FNoConfirm || ConfirmDialogAt(Pos, Question);
}

// Shared by adding and changing: a Row of -1 starts with an empty text and appends, any other Row
// must exist and is overwritten.
void TSelectFromListDialog::EditEntry(const QPoint& Pos, const QString& Title, int Row)
{
    QString text = Row >= 0 ? lbxStringList->item(Row)->text() : QString();
    if (!InputLine(Pos, Title, lbDesc->text(), text))
        return;
    // Without a check function every text passes. A rejected text is reported and dropped, and the
    // list stays as it was.
    if (FCheckEntry && !FCheckEntry(text)) {
        ErrorDialogAt(GetCursorPoint(), SafeFormat(TrD("Invalid entry: \"%s\""), text));
        return;
    }
    if (Row >= 0) {
        lbxStringList->item(Row)->setText(text);
    } else if (!text.isEmpty()) {
        // An empty text adds nothing: an empty entry would only be a gap in the list.
        lbxStringList->addItem(text);
        SelectRow(lbxStringList->count() - 1);
    }
}

void TSelectFromListDialog::AddItem(const QPoint& Pos)
{
    EditEntry(Pos, TrD("Add item"), -1);
}

void TSelectFromListDialog::ChangeItem(const QPoint& Pos)
{
    const int row = SelectedRow();
    if (row >= 0)
        EditEntry(Pos, TrD("Edit item"), row);
}

// With editing allowed a double click changes the entry, with the input box near the mouse as no
// button was pressed. Otherwise it picks the entry and closes like OK.
void TSelectFromListDialog::DoubleClicked(QListWidgetItem* /*Item*/)
{
    if (FEdit)
        ChangeItem(GetCursorPointOffset(QPoint(-20, 20)));
    else
        done(mrOK);
}

void TSelectFromListDialog::RemoveItems(const QPoint& Pos)
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // Read before anything is deleted, since it is needed for the question and for the selection
    // afterwards.
    const int current = SelectedRow();
    if (lbxStringList->selectionMode() == QAbstractItemView::ExtendedSelection) {
        if (!Confirm(Pos, TrD("Remove all selected items?")))
            return;
    } else if (!Confirm(Pos, SafeFormat(TrD("Remove item: \"%s\"?"), lbxStringList->item(current)->text()))) {
        return;
    }
    // From the end, so that the remaining row numbers stay valid: with rows 1 and 3, taking 1
    // first would turn row 3 into row 2. takeItem hands the item over to the caller, hence the
    // delete.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        delete lbxStringList->takeItem(rows[i]);
    SelectRow(IndexAfterRemoval(current, lbxStringList->count()));
}

void TSelectFromListDialog::RemoveAll(const QPoint& Pos)
{
    if (Confirm(Pos, TrD("Clear whole list") + u'?'))
        lbxStringList->clear();
}

// Replaces the entries in the widget; the caller's list follows when the dialog is closed with OK
// or Prompt. Nothing is selected afterwards.
void TSelectFromListDialog::ResetToDefault(const QPoint& Pos)
{
    if (!Confirm(Pos, TrD("Reset to default values") + u'?'))
        return;
    lbxStringList->clear();
    lbxStringList->addItems(DelimitedTextToList(DefDelimitedText, u',', u'"'));
}

// Exchanges just the texts, the items keep their places. The selection then moves to OtherRow, so
// repeated clicks carry the same entry further; a multiple selection shrinks to that one row.
void TSelectFromListDialog::SwapRows(int Row, int OtherRow)
{
    QListWidgetItem* item = lbxStringList->item(Row);
    QListWidgetItem* other = lbxStringList->item(OtherRow);
    const QString text = item->text();
    item->setText(other->text());
    other->setText(text);
    SelectRow(OtherRow);
}

void TSelectFromListDialog::MoveUp()
{
    const int row = SelectedRow();
    // Neither the first row nor -1 (nothing selected) can move up.
    if (row > 0)
        SwapRows(row, row - 1);
}

void TSelectFromListDialog::MoveDown()
{
    const int row = SelectedRow();
    // The test against 0 is needed, as -1 would pass the second condition.
    if (row >= 0 && row < lbxStringList->count() - 1)
        SwapRows(row, row + 1);
}

// Keys that HandleHintKey does not take go to QDialog, where Escape cancels and Return presses the
// default button.
void TSelectFromListDialog::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

namespace SelectFromListDlg {

// True for Prompt as well as for OK; use Execute or the next overload where the two must be told
// apart.
bool Select(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, TSelectOptions Options,
            int ACols, TTextChange /*Convert*/, const QString& Default, QStringList& SList, QString& AText,
            bool ShowCancel, const TCheckEntry& CheckEntry)
{
    TSelectFromListDialog dialog;
    return dialog.Execute(APos, Titel, Desc, Hint, Options, ACols, tcNone, Default, SList, AText, ShowCancel,
                          CheckEntry) != mrCancel;
}

TModalResult Select(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, bool Prompt,
                    const QStringList& SList, QString& AText)
{
    TSelectFromListDialog dialog;
    // Execute needs a list it may write to. Without soEdit the copy comes back unchanged.
    QStringList list = SList;
    return dialog.Execute(APos, Titel, Desc, Hint, Prompt ? TSelectOptions(soPrompt) : TSelectOptions(), 0, tcNone,
                          QString(), list, AText, true, TCheckEntry());
}

bool Select(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, int ACols,
            TTextChange /*Convert*/, const QString& Default, QString& ListText, QChar ADel, QChar AQuote)
{
    // Sorted before the dialog opens, so the user sees the same order that is written back.
    QStringList list = SortedDelimitedList(ListText, ADel, AQuote);
    QString text;
    TSelectFromListDialog dialog;
    const bool result = dialog.Execute(APos, Titel, Desc, Hint, TSelectOptions(), ACols, tcNone, Default, list, text,
                                       true, TCheckEntry()) != mrCancel;
    // Done after a cancel too: ListText comes back sorted and without repeated entries whatever
    // the result. The picked entry itself is not handed out.
    ListText = ListToDelimitedText(list, ADel, AQuote);
    return result;
}

// For viewing: there is no Cancel button, and both the result and the picked entry are discarded.
void Show(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint, int ACols,
          const QStringList& SList)
{
    TSelectFromListDialog dialog;
    QStringList list = SList;
    QString text;
    dialog.Execute(APos, Titel, Desc, Hint, TSelectOptions(), ACols, tcNone, QString(), list, text, false,
                   TCheckEntry());
}

} // namespace SelectFromListDlg

// The editable-list call with a Cancel button and without a check of new entries.
bool EditStringList(const QPoint& APos, const QString& Titel, const QString& Desc, const QString& Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const QString& Default, QStringList& SList,
                    QString& AText)
{
    return SelectFromListDlg::Select(APos, Titel, Desc, Hint, Options, ACols, Convert, Default, SList, AText, true,
                                     TCheckEntry());
}
