/*
 * Runs a modal editor on a copy of the history, so the caller's list changes only after OK.
 * Execute calls Setup to fill the list box, runs the dialog and lets Collect write the result
 * back. In between, the list box itself is the working data: each row holds an entry's text and,
 * under Qt::UserRole, its value. Removing takes rows out into DelList, while moving reads all
 * rows, reorders them and fills the list again, so values travel with their texts.
 */
#include "dialogs/EditHistListDialog.h"

#include "dialogs/FormHint.h"
#include "dialogs/InputTextDialog.h"
#include "dialogs/ListEditing.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int DesignWidth = 420;
constexpr int DesignHeight = 300;

// Keeps the order, so an index found in the result is also an index into Entries.
QStringList Texts(const THistEntries& Entries)
{
    QStringList texts;
    texts.reserve(Entries.size());
    for (const THistEntry& entry : Entries)
        texts << entry.Text;
    return texts;
}

} // namespace

TEditHistListDialog::TEditHistListDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(TrD("Edit list entries"));

    lbDesc = new QLabel(this);
    lbxStringList = new QListWidget(this);
    // Several rows can be selected: removing and moving act on the whole selection, editing on the
    // current row alone.
    lbxStringList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbDesc->setBuddy(lbxStringList);

    btnEdit = new QPushButton(TrD("Edit"), this);
    btnEdit->setToolTip(TrD("Edit item"));
    btnDelete = new QPushButton(TrD("Remove"), this);
    btnDelete->setToolTip(TrD("Remove item"));

    gbxMove = new QGroupBox(TrD("Move entry"), this);
    UpBtn = new QPushButton(gbxMove);
    UpBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    UpBtn->setToolTip(TrD("Move item up"));
    DownBtn = new QPushButton(gbxMove);
    DownBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    DownBtn->setToolTip(TrD("Move item down"));
    auto* moveLayout = new QHBoxLayout(gbxMove);
    moveLayout->addWidget(UpBtn);
    moveLayout->addWidget(DownBtn);

    OKBtn = new QPushButton(TrD("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), this);
    // Buttons in a dialog are auto-default, so a focused one would take over Enter. Switching that
    // off keeps Enter on OK.
    for (QPushButton* button : {btnEdit, btnDelete, UpBtn, DownBtn, CancelBtn})
        button->setAutoDefault(false);

    // The buttons keep to the bottom-right corner while the list grows with the window.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEdit, 0, Qt::AlignBottom);
    buttons->addWidget(btnDelete, 0, Qt::AlignBottom);
    buttons->addWidget(gbxMove, 0, Qt::AlignBottom);
    buttons->addWidget(OKBtn, 0, Qt::AlignBottom);
    buttons->addWidget(CancelBtn, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbDesc);
    layout->addWidget(lbxStringList, 1);
    layout->addLayout(buttons);
    resize(DesignWidth, DesignHeight);

    connect(btnEdit, &QPushButton::clicked, this, &TEditHistListDialog::EditCurrent);
    connect(btnDelete, &QPushButton::clicked, this, &TEditHistListDialog::RemoveSelected);
    connect(UpBtn, &QPushButton::clicked, this, &TEditHistListDialog::MoveUp);
    connect(DownBtn, &QPushButton::clicked, this, &TEditHistListDialog::MoveDown);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces all rows, then sets the current row and the selection separately, since the two are
// independent in this list. Selected rows outside the list are ignored.
void TEditHistListDialog::FillList(const THistEntries& Items, const QList<int>& Selected, int Current)
{
    lbxStringList->clear();
    for (const THistEntry& entry : Items) {
        // Giving the list as parent appends the item and hands its ownership to the list.
        auto* item = new QListWidgetItem(entry.Text, lbxStringList);
        item->setData(Qt::UserRole, entry.Object);
    }
    if (Current >= 0 && Current < lbxStringList->count())
        lbxStringList->setCurrentRow(Current, QItemSelectionModel::NoUpdate);
    lbxStringList->clearSelection();
    for (int row : Selected)
        if (QListWidgetItem* item = lbxStringList->item(row))
            item->setSelected(true);
}

THistEntries TEditHistListDialog::Entries() const
{
    THistEntries entries;
    for (int i = 0; i < lbxStringList->count(); ++i) {
        const QListWidgetItem* item = lbxStringList->item(i);
        entries.append({item->text(), item->data(Qt::UserRole)});
    }
    return entries;
}

// Walks the rows from the top, which gives the ascending order RemoveSelected depends on.
QList<int> TEditHistListDialog::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < lbxStringList->count(); ++i)
        if (lbxStringList->item(i)->isSelected())
            rows << i;
    return rows;
}

void TEditHistListDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc,
                                const THistEntries& HList, bool ADelete, bool AEdit, int AIndex)
{
    if (!Titel.isEmpty())
        setWindowTitle(Titel);
    lbDesc->setText(Desc);
    // Start each run with no removals, or Collect would report values from an earlier one.
    DelList.clear();
    FEdit = AEdit;
    btnDelete->setVisible(ADelete);
    btnEdit->setVisible(AEdit);
    if (AIndex >= 0 && AIndex < HList.size()) {
        FillList(HList, {AIndex}, AIndex);
        // Remembered so that Collect can find the entry again after moves; its row number would no
        // longer fit.
        FStartText = HList[AIndex].Text;
    } else {
        FillList(HList, {}, -1);
        FStartText.clear();
    }
    // Placed with the size its layout gives it for this caption, description and list.
    resize(size().expandedTo(minimumSizeHint()));
    // A negative coordinate centres it on the primary monitor.
    PlaceFormAt(this, APos, false, dmPrimary);
    lbxStringList->setFocus();
}

// Gives back only removed values that are valid. With editing allowed the index is simply the
// current row, because a text that may have changed cannot identify the entry. Otherwise the start
// text is looked up: with a, b, c and b selected at start, moving b up returns 0. Without a start
// text AIndex keeps the caller's value.
void TEditHistListDialog::Collect(THistEntries& HList, int& AIndex, QList<QVariant>* Removed) const
{
    if (Removed) {
        Removed->clear();
        for (const THistEntry& entry : DelList)
            if (entry.Object.isValid())
                Removed->append(entry.Object);
    }
    HList = Entries();
    if (FEdit)
        AIndex = lbxStringList->currentRow();
    else if (!FStartText.isEmpty())
        AIndex = IndexOfText(Texts(HList), FStartText);
}

bool TEditHistListDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc, THistEntries& HList,
                                  bool ADelete, bool AEdit, int& AIndex, QList<QVariant>* Removed)
{
    Setup(APos, Titel, Desc, HList, ADelete, AEdit, AIndex);
    // The dialog can be deleted while exec runs its event loop, for example together with its
    // parent. The guarded pointer then becomes null, and no member may be touched.
    QPointer<TEditHistListDialog> self(this);
    const int result = exec();
    // Leaves HList, AIndex and Removed as the caller passed them.
    if (!self || result != QDialog::Accepted)
        return false;
    Collect(HList, AIndex, Removed);
    return true;
}

void TEditHistListDialog::RemoveSelected()
{
    const QList<int> selected = SelectedRows();
    if (selected.isEmpty())
        return;
    // Read before the rows go, because taking items out can change the current row.
    const int current = lbxStringList->currentRow();
    // Goes from the bottom up so that the remaining row numbers stay right: for rows 1 and 3,
    // taking 1 first would turn 3 into 2. DelList therefore receives the lower row first.
    for (qsizetype i = selected.size() - 1; i >= 0; --i) {
        // takeItem passes ownership to the caller, so the item is deleted here once its text and
        // value are saved.
        QListWidgetItem* item = lbxStringList->takeItem(selected[i]);
        DelList.append({item->text(), item->data(Qt::UserRole)});
        delete item;
    }
    const int next = IndexAfterRemoval(current, lbxStringList->count());
    lbxStringList->clearSelection();
    if (next >= 0)
        lbxStringList->setCurrentRow(next);
}

// Also returns false, but without an error box, when there is no current row.
bool TEditHistListDialog::ChangeCurrent(const QString& NewText)
{
    const int current = lbxStringList->currentRow();
    if (current < 0)
        return false;
    const int found = IndexOfText(Texts(Entries()), NewText);
    // A match on the current row itself is no duplicate, so confirming the text unchanged
    // succeeds.
    if (found >= 0 && found != current) {
        ErrorDialogAt(TopLeftPos(btnEdit), SafeFormat(TrD("Item \"%s\" already exists!"), NewText));
        return false;
    }
    lbxStringList->item(current)->setText(NewText);
    lbxStringList->setCurrentRow(current);
    return true;
}

void TEditHistListDialog::EditCurrent()
{
    const int current = lbxStringList->currentRow();
    if (current < 0)
        return;
    // The input dialog works on this copy; the row changes only through ChangeCurrent and its
    // duplicate check.
    QString text = lbxStringList->item(current)->text();
    if (InputText(BottomRightPos(btnEdit), TrD("Edit item"), lbDesc->text(), false, text))
        ChangeCurrent(text);
}

// Reorders a copy and refills the list with the new positions selected, so repeated clicks keep
// moving the same entries. If [1, 2] comes back, rows 1 and 2 are selected and row 1 is current.
// An empty result leaves the list and its selection untouched.
void TEditHistListDialog::MoveUp()
{
    THistEntries entries = Entries();
    const QList<int> moved = MoveItemsUp(entries, SelectedRows());
    if (!moved.isEmpty())
        FillList(entries, moved, moved.first());
}

// Works like MoveUp; the topmost moved entry becomes the current row here too.
void TEditHistListDialog::MoveDown()
{
    THistEntries entries = Entries();
    const QList<int> moved = MoveItemsDown(entries, SelectedRows());
    if (!moved.isEmpty())
        FillList(entries, moved, moved.first());
}

void TEditHistListDialog::keyPressEvent(QKeyEvent* Event)
{
    // The hint key is tried first; what it does not handle goes to QDialog, which gives Escape and
    // Enter their usual meaning.
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

bool EditHistList(const QPoint& APos, const QString& Titel, const QString& Desc, THistEntries& HList, bool ADelete,
                  bool AEdit, int& AIndex, QList<QVariant>* Removed)
{
    TEditHistListDialog dialog;
    return dialog.Execute(APos, Titel, Desc, HList, ADelete, AEdit, AIndex, Removed);
}

// Wraps the texts as entries without values, so there are no removed values to hand back. The
// index starts at -1 and is dropped afterwards. HList is overwritten only on OK.
bool EditHistList(const QPoint& APos, const QString& Titel, const QString& Desc, QStringList& HList)
{
    THistEntries entries;
    for (const QString& text : HList)
        entries.append({text, QVariant()});
    int index = -1;
    if (!EditHistList(APos, Titel, Desc, entries, true, false, index))
        return false;
    HList = Texts(entries);
    return true;
}
