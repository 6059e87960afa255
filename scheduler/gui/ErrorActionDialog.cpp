/*
 * Turns a bit mask into a group of check boxes and back again. The constructor builds the boxes
 * from a table whose row number is also the bit number, so Setup and Collect get from box to bit
 * by the index alone. Execute fills the boxes before it sizes and places the window, and only an
 * accepted dialog reaches the assignment to the caller's mask.
 */
#include "scheduler/gui/ErrorActionDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translate.h"
#include "foundation/gui/ScreenReader.h"
#include "foundation/gui/WinUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TErrorClass
{
    const char* Name;
    const char* Caption;
};

// The row number is the bit: row 3, "cbErr8", stands for 1 << 3 = 8. Moving a row would change
// what a given mask means, and the constructor reads as many rows as cbErr has boxes.
const std::array<TErrorClass, 5> ErrorClasses = {{
    {"cbErr1", QV_TR_NOOP("Task file not found")},
    {"cbErr2", QV_TR_NOOP("Destination not accessible")},
    {"cbErr4", QV_TR_NOOP("Source directory not found")},
    {"cbErr8", QV_TR_NOOP("Invalid task configuration")},
    {"cbErr16", QV_TR_NOOP("Other errors during backup")},
}};

} // namespace

// CustomizeWindowHint drops the default window buttons, so that the title and the close button are
// all that remain.
TErrorActionDialog::TErrorActionDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(Tr("Subsequent action"));

    gbSettings = new QGroupBox(this);
    gbSettings->setObjectName(QStringLiteral("gbSettings"));
    auto* boxes = new QVBoxLayout(gbSettings);
    for (size_t i = 0; i < cbErr.size(); ++i) {
        cbErr[i] = new QCheckBox(Tr(ErrorClasses[i].Caption), gbSettings);
        cbErr[i]->setObjectName(QString::fromLatin1(ErrorClasses[i].Name));
        boxes->addWidget(cbErr[i]);
    }

    OKBtn = new QPushButton(Tr("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Tr("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* main = new QVBoxLayout(this);
    main->addWidget(gbSettings);
    main->addLayout(buttons);
    // The window follows its size hint, which changes when Setup sets the group's title; the user
    // cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    SetStaticTabStops(this, IsScreenReaderActive());
}

// A CheckMask of 5 checks boxes 0 and 2 and unchecks the others.
void TErrorActionDialog::Setup(const QString& SubAction, int CheckMask)
{
    gbSettings->setTitle(SafeFormat(Tr("No %s on these errors"), SubAction));
    for (size_t i = 0; i < cbErr.size(); ++i)
        cbErr[i]->setChecked((CheckMask & (1 << i)) != 0);
}

// A mask of 37 (32 + 4 + 1) given to Setup comes back as 5, since no box holds bit 5.
int TErrorActionDialog::Collect() const
{
    int mask = 0;
    for (size_t i = 0; i < cbErr.size(); ++i)
        if (cbErr[i]->isChecked())
            mask |= 1 << i;
    return mask;
}

bool TErrorActionDialog::Execute(const QPoint& APos, const QString& SubAction, int& CheckMask)
{
    Setup(SubAction, CheckMask);
    // Only after Setup is the title's width known, and centring needs the final size.
    adjustSize();
    PlaceFormAt(this, APos);
    if (exec() != QDialog::Accepted)
        return false;
    CheckMask = Collect();
    return true;
}

bool EditErrorActions(const QPoint& APos, const QString& SubAction, int& CheckMask)
{
    TErrorActionDialog dialog;
    return dialog.Execute(APos, SubAction, CheckMask);
}
