/*
 * Runs a modal list dialog that can be refilled for each question. Execute calls Setup to replace
 * the texts and entries, then exec, and passes the exit code to Collect, which turns it and the
 * selection into a row. OK and a double click both end in accept, so Collect need not tell them
 * apart.
 */
#include "qvwatchdog/gui/SelectListItemDialog.h"

#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace QvWatchdog {

TSelectListItemDialog::TSelectListItemDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Select item from list"));
    lbDesc = new QLabel(this);
    lbDesc->setTextFormat(Qt::PlainText);
    lbxStringList = new QListWidget(this);
    lbxStringList->setSelectionMode(QAbstractItemView::SingleSelection);
    lbDesc->setBuddy(lbxStringList);
    btOk = new QPushButton(TrD("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(TrD("Cancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbDesc);
    layout->addWidget(lbxStringList);
    layout->addLayout(buttons);

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbxStringList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TSelectListItemDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc,
                                  const QStringList& SList)
{
    setWindowTitle(Titel);
    lbDesc->setText(Desc);
    lbxStringList->clear();
    lbxStringList->addItems(SList);
    // An empty list leaves nothing selected, and OK then yields -1 just as Cancel does.
    if (lbxStringList->count() > 0)
        lbxStringList->setCurrentRow(0);
    lbxStringList->setFocus();
    // The size has to be settled before the dialog is placed, since centring depends on it.
    adjustSize();
    PlaceFormAt(this, APos);
}

int TSelectListItemDialog::Collect(int ExecResult) const
{
    if (ExecResult != QDialog::Accepted)
        return -1;
    const QList<QListWidgetItem*> selected = lbxStringList->selectedItems();
    return selected.isEmpty() ? -1 : lbxStringList->row(selected.first());
}

int TSelectListItemDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc,
                                   const QStringList& SList)
{
    Setup(APos, Titel, Desc, SList);
    // exec runs its own event loop, in which the dialog may be deleted, for instance with its
    // parent. The guarded pointer is then null and Collect is not called on a destroyed object.
    const QPointer<TSelectListItemDialog> self(this);
    const int result = exec();
    return self ? Collect(result) : -1;
}

} // namespace QvWatchdog
