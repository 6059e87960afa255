/*
 * Collects the search text, the direction and two match options, but does no searching itself. The
 * find button calls OnFind and leaves the dialog open, so the search can be repeated; the handler
 * can read the input through FindText and Options. SetFindText and SetOptions fill the same
 * controls beforehand.
 */
#include "dialogs/FindDialog.h"

#include "foundation/Translate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Find"));
    auto* grid = new QGridLayout(this);
    auto* findLabel = new QLabel(TrD("Fi&nd what:"), this);
    grid->addWidget(findLabel, 0, 0);
    edFind = new QLineEdit(this);
    // With its buddy the label shows the mnemonic instead of a literal "&", and Alt+N reaches the field.
    findLabel->setBuddy(edFind);
    grid->addWidget(edFind, 0, 1, 1, 2);
    cbWholeWord = new QCheckBox(TrD("Match &whole word only"), this);
    cbMatchCase = new QCheckBox(TrD("Match &case"), this);
    grid->addWidget(cbWholeWord, 1, 0, 1, 2);
    grid->addWidget(cbMatchCase, 2, 0, 1, 2);
    auto* direction = new QGroupBox(TrD("Direction"), this);
    auto* box = new QVBoxLayout(direction);
    rbUp = new QRadioButton(TrD("&Up"), direction);
    rbDown = new QRadioButton(TrD("&Down"), direction);
    box->addWidget(rbUp);
    box->addWidget(rbDown);
    // Makes down the starting direction, so Options includes frDown until the user or SetOptions
    // changes it.
    rbDown->setChecked(true);
    grid->addWidget(direction, 1, 2, 2, 1);
    btFind = new QPushButton(TrD("&Find Next"), this);
    btFind->setDefault(true);
    btCancel = new QPushButton(TrD("Cancel"), this);
    grid->addWidget(btFind, 0, 3);
    grid->addWidget(btCancel, 1, 3);
    connect(btFind, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so the handler may be set after construction; without one the
        // click does nothing.
        if (OnFind)
            OnFind();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const
{
    return edFind->text();
}

void TFindDialog::SetFindText(const QString& Text)
{
    edFind->setText(Text);
}

// There is no flag for upwards: it is expressed by the absence of frDown.
TFindOptions TFindDialog::Options() const
{
    TFindOptions options;
    if (rbDown->isChecked())
        options |= frDown;
    if (cbWholeWord->isChecked())
        options |= frWholeWord;
    if (cbMatchCase->isChecked())
        options |= frMatchCase;
    return options;
}

void TFindDialog::SetOptions(TFindOptions Options)
{
    rbDown->setChecked(Options.testFlag(frDown));
    // Needed as well as the line above: Qt does not let setChecked(false) clear the checked button
    // of an exclusive pair. Without frDown, it is checking rbUp that switches rbDown off.
    rbUp->setChecked(!Options.testFlag(frDown));
    cbWholeWord->setChecked(Options.testFlag(frWholeWord));
    cbMatchCase->setChecked(Options.testFlag(frMatchCase));
}
