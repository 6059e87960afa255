/*
 * Edits a TTextFilter in a modal dialog. Setup copies the caller's filter into FFilter and the
 * controls; while the dialog is open, the handlers change controls only. OK leads through accept
 * to ConfirmFilter, which builds a filter from the controls and stores it in FFilter if its text
 * is valid, and Execute hands that back to the caller. The operation is part of the text itself,
 * as a leading mark that the AND and OR buttons set and show. EditTextFilter wraps all this, with
 * the history file named beforehand by SetFilterDialogIni.
 */
#include "qvportable/gui/FilterDlg.h"

#include "dialogs/FormHint.h"
#include "dialogs/ListEditing.h"
#include "dialogs/SelectFromListDialog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/ShowMessageDlg.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/gui/HistoryCombo.h"
#include "foundation/gui/WinUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace QvPortable {

namespace {

// Leads a filter text whose expressions are joined by AND: "+a*|*b" asks for both masks, "a*|*b"
// for either.
constexpr QChar AndMark = u'+';
constexpr QChar MaskSeparator = u'|';
const QString AllMasks = QStringLiteral("*");
// The match-all text of regular expressions, as AllMasks is that of masks.
const QString AllNames = QStringLiteral(".");
constexpr int ShownEntries = 15;
constexpr int FilterTextWidth = 40; // characters

// Where the dialogs of EditTextFilter keep their history.
QString FilterIniName;
// Both names are empty until SetFilterDialogIni is called; LoadFromIni then loads nothing and the
// dialog opens without stored entries.
QString FilterIniSection;

} // namespace

TFilterDialog::TFilterDialog(QWidget* Parent) : QDialog(Parent)
{
    gbFilter = new QGroupBox(this);
    NoMaskBtn = new QRadioButton(TrD("All"), gbFilter);
    NoMaskBtn->setChecked(true);
    IncMaskBtn = new QRadioButton(TrD("All matching"), gbFilter);
    ExcMaskBtn = new QRadioButton(TrD("All not matching"), gbFilter);

    lbMask = new QLabel(TrD("Filter expressions:"), gbFilter);
    cbFilter = new THistoryCombo(gbFilter);
    cbFilter->setToolTip(TrD("Filter expressions:"));
    cbFilter->setMaxVisibleItems(ShownEntries);
    cbFilter->SetMaxItems(ShownEntries);
    // Only confirmed filter texts go to the history, not every text typed and left.
    cbFilter->SetAutoUpdate(false);
    // The width follows the fixed character count below instead of the longest entry, so a long
    // text in the history does not widen the dialog.
    cbFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbFilter->setMinimumContentsLength(FilterTextWidth);
    lbMask->setBuddy(cbFilter);
    btnEditMask = new QPushButton(TrD("Edit expressions"), gbFilter);
    // Push buttons in a QDialog are auto-default and would take Enter while focused; switched off
    // here and for Cancel, Enter goes to OK.
    btnEditMask->setAutoDefault(false);

    rgEval = new QGroupBox(TrD("Evaluate multiple expressions by"), gbFilter);
    rbOr = new QRadioButton(TrD("OR operation"), rgEval);
    rbOr->setChecked(true);
    rbAnd = new QRadioButton(TrD("AND operation"), rgEval);
    // Shown and hidden with the kind of filter: the dialog keeps its size meanwhile.
    QSizePolicy evalPolicy = rgEval->sizePolicy();
    evalPolicy.setRetainSizeWhenHidden(true);
    rgEval->setSizePolicy(evalPolicy);

    RegExpCB = new QCheckBox(TrD("Use regular expressions"), this);
    OKBtn = new QPushButton(TrD("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), this);
    CancelBtn->setAutoDefault(false);

    // Each set of choices is a group of its own: left to themselves, the mode buttons would also count the
    // operation's buttons inside the same box as theirs.
    auto* modeGroup = new QButtonGroup(this);
    for (QRadioButton* button : {NoMaskBtn, IncMaskBtn, ExcMaskBtn})
        modeGroup->addButton(button);
    auto* evalGroup = new QButtonGroup(this);
    evalGroup->addButton(rbOr);
    evalGroup->addButton(rbAnd);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(NoMaskBtn);
    modeRow->addWidget(IncMaskBtn);
    modeRow->addWidget(ExcMaskBtn);
    modeRow->addStretch();
    auto* maskRow = new QHBoxLayout;
    maskRow->addWidget(cbFilter, 1);
    maskRow->addWidget(btnEditMask);
    auto* evalRow = new QHBoxLayout(rgEval);
    evalRow->addWidget(rbOr);
    evalRow->addWidget(rbAnd);
    evalRow->addStretch();
    auto* filterBox = new QVBoxLayout(gbFilter);
    filterBox->addLayout(modeRow);
    filterBox->addWidget(lbMask);
    filterBox->addLayout(maskRow);
    filterBox->addWidget(rgEval);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(RegExpCB);
    buttonRow->addStretch();
    buttonRow->addWidget(OKBtn);
    buttonRow->addWidget(CancelBtn);
    auto* form = new QVBoxLayout(this);
    form->addWidget(gbFilter);
    form->addLayout(buttonRow);
    form->setSizeConstraint(QLayout::SetFixedSize);

    for (QRadioButton* button : {NoMaskBtn, IncMaskBtn, ExcMaskBtn}) {
        // A change of mode toggles two buttons, the one losing the check and the one gaining it;
        // reacting to the latter alone runs ModeChanged once.
        connect(button, &QRadioButton::toggled, this, [this](bool Checked) {
            if (Checked)
                ModeChanged();
        });
    }
    connect(RegExpCB, &QCheckBox::toggled, this, &TFilterDialog::RegularChanged);
    // The signal is clicked rather than toggled because ShowEvalOf checks these buttons from code
    // to mirror a text, which must not rewrite that text through EvalClicked.
    connect(rbOr, &QRadioButton::clicked, this, &TFilterDialog::EvalClicked);
    connect(rbAnd, &QRadioButton::clicked, this, &TFilterDialog::EvalClicked);
    connect(cbFilter, &QComboBox::activated, this, &TFilterDialog::EntryChosen);
    connect(btnEditMask, &QPushButton::clicked, this, &TFilterDialog::EditExpressions);
    connect(OKBtn, &QPushButton::clicked, this, &TFilterDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TFilterDialog::~TFilterDialog()
{
    // Hiding the dialog takes the focus from the filter text, and the combo box then reports the text as chosen:
    // this part of the dialog is gone by then.
    disconnect(cbFilter, nullptr, this, nullptr);
}

void TFilterDialog::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    if (IniName.isEmpty() || IniSection.isEmpty())
        return;
    cbFilter->LoadFromIni(IniName, IniSection);
}

void TFilterDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular,
                          bool ShowListBtn, const TTextFilter& AFilter)
{
    setWindowTitle(Titel);
    gbFilter->setTitle(Desc);
    RegExpCB->setVisible(ShowRegular);
    btnEditMask->setVisible(ShowListBtn);

    FFilter = AFilter;
    const QString text = AFilter.Filter();
    ShowEvalOf(text);
    cbFilter->AddItem(text);
    cbFilter->setEditText(text);
    {
        // The text shown is the filter's own: checking the box here must not turn it into another one.
        const QSignalBlocker blocker(RegExpCB);
        RegExpCB->setChecked(AFilter.Regular());
    }
    // With its signals blocked the box did not call RegularChanged, so the list button and the
    // operation box are brought into line here.
    btnEditMask->setEnabled(!AFilter.Regular());
    rgEval->setVisible(btnEditMask->isEnabled());
    switch (AFilter.Mode()) {
    case fmInclude:
        IncMaskBtn->setChecked(true);
        break;
    case fmExclude:
        ExcMaskBtn->setChecked(true);
        break;
    case fmOff:
        NoMaskBtn->setChecked(true);
        break;
    }
    // Called outright because setChecked emits nothing for a button that is already checked, as
    // NoMaskBtn is in a new dialog.
    ModeChanged();
    // The final size has to be known before the dialog is placed.
    adjustSize();
    PlaceFormAt(this, APos);
}

void TFilterDialog::Collect(TTextFilter& AFilter) const
{
    AFilter = FFilter;
}

bool TFilterDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular,
                            bool ShowListBtn, TTextFilter& AFilter)
{
    Setup(APos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
    // exec runs an event loop in which the dialog can be destroyed, for example along with its
    // parent. The pointer is then null, and the test below returns before any member is used.
    QPointer<TFilterDialog> self(this);
    const int result = exec();
    if (!self || result != QDialog::Accepted)
        return false;
    Collect(AFilter);
    return true;
}

bool TFilterDialog::ConfirmFilter()
{
    // The filter is built on a copy: a text that fails leaves the confirmed filter as it was, so that Cancel
    // after the error gives back the filter the dialog started with.
    TTextFilter filter(FFilter);
    QString text = cbFilter->currentText();
    if (text.isEmpty()) {
        // An empty text means match-all and is handled as a plain mask, even with the regular
        // expression box checked.
        filter.SetRegular(false);
        text = filter.MatchAll();
        cbFilter->setEditText(text);
    } else {
        // isHidden tells whether Setup hid the box itself. Without that option on offer its check
        // does not count, and the confirmed filter is not a regular one.
        filter.SetRegular(!RegExpCB->isHidden() && RegExpCB->isChecked());
    }
    if (IncMaskBtn->isChecked())
        filter.SetMode(fmInclude);
    else if (ExcMaskBtn->isChecked())
        filter.SetMode(fmExclude);
    else
        filter.SetMode(fmOff);
    // With "All" chosen the text is neither checked nor added to the history.
    if (!NoMaskBtn->isChecked()) {
        try {
            filter.SetFilter(text);
        } catch (const EFilterError&) {
            const bool regular = filter.Regular();
            ErrorDialog(SafeFormat(TrD("Invalid filter mask!\r\nShould resemble %s or %s"),
                                   regular ? QStringLiteral("\\D") : AllMasks,
                                   regular ? QStringLiteral("A+[bc].") : QStringLiteral("[ab]*")));
            cbFilter->setFocus();
            return false;
        }
        // The history receives the text as the filter returns it, and only once SetFilter has
        // accepted it.
        cbFilter->AddItem(filter.Filter());
    }
    FFilter = filter;
    return true;
}

// Closes the dialog only with a confirmed filter; after an invalid text it stays open with the
// focus in the text field.
void TFilterDialog::accept()
{
    if (ConfirmFilter())
        QDialog::accept();
}

void TFilterDialog::ModeChanged()
{
    const bool filtered = !NoMaskBtn->isChecked();
    RegExpCB->setEnabled(filtered);
    // Unchecking fires RegularChanged at once, so the lines below already see the box's final
    // state.
    if (!filtered)
        RegExpCB->setChecked(false);
    btnEditMask->setEnabled(!RegExpCB->isChecked());
    cbFilter->setEnabled(filtered);
    // What was typed is replaced for good: going back to a matching mode shows "*", not the
    // earlier text.
    if (!filtered)
        cbFilter->setEditText(AllMasks);
    lbMask->setEnabled(filtered);
    if (isVisible() && filtered)
        cbFilter->setFocus();
}

void TFilterDialog::RegularChanged(bool Checked)
{
    btnEditMask->setEnabled(!Checked);
    // The choice of AND or OR is offered for masks only.
    rgEval->setVisible(btnEditMask->isEnabled());
    // The match-all text of the one kind becomes that of the other.
    const QString text = cbFilter->currentText();
    // Any other text stays as typed, so "a*" remains "a*" when the kind changes.
    if (Checked && text == AllMasks)
        cbFilter->setEditText(AllNames);
    else if (!Checked && text == AllNames)
        cbFilter->setEditText(AllMasks);
}

void TFilterDialog::EvalClicked()
{
    // Clicking AND turns "*.jpg|*.png" into "+*.jpg|*.png", and OR takes the mark off again.
    // Testing for the mark first keeps repeated clicks from adding a second one.
    QString text = cbFilter->currentText();
    if (rbAnd->isChecked() && !text.startsWith(AndMark))
        text.prepend(AndMark);
    else if (rbOr->isChecked() && text.startsWith(AndMark))
        text.remove(0, 1);
    cbFilter->setEditText(text);
}

void TFilterDialog::EntryChosen(int Index)
{
    // A chosen entry brings its operation along: "+a*|b*" checks AND.
    ShowEvalOf(cbFilter->itemText(Index));
}

void TFilterDialog::ShowEvalOf(const QString& Text)
{
    if (Text.startsWith(AndMark))
        rbAnd->setChecked(true);
    else
        rbOr->setChecked(true);
}

void TFilterDialog::EditExpressions()
{
    QString text = cbFilter->currentText();
    // The mark must come off before splitting, or it would become part of the first mask; the
    // state of the AND button decides below whether it returns.
    if (text.startsWith(AndMark))
        text.remove(0, 1);
    QStringList masks;
    // Each call takes one mask off the front of text until nothing is left: "a*|b*" yields "a*"
    // and "b*".
    while (!text.isEmpty())
        masks << ReadNextToken(text, MaskSeparator);
    // "Default" gives back the masks as they were when the list was opened.
    const QString defaults = ListToCommaText(masks);
    QString chosen;
    // If the list is not confirmed, the filter text stays as it was; otherwise masks holds the
    // edited entries.
    if (!EditStringList(pos(), lbMask->text(), windowTitle() + ":", QString(),
                        soEdit | soOrder | soDelAll | soNoConfirm, 0, tcLower, defaults, masks, chosen))
        return;
    QString joined = masks.join(MaskSeparator);
    if (rbAnd->isChecked())
        joined.prepend(AndMark);
    cbFilter->setEditText(joined);
}

void TFilterDialog::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Setup's call came before the dialog was visible and could not set the focus; this one puts
    // it on the filter text unless the mode is "All".
    ModeChanged();
}

void TFilterDialog::keyPressEvent(QKeyEvent* Event)
{
    // The hint handling sees the key first; only keys it leaves go on to QDialog, which deals with
    // Enter and Esc.
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

void SetFilterDialogIni(const QString& IniName, const QString& IniSection)
{
    FilterIniName = IniName;
    FilterIniSection = IniSection;
}

bool EditTextFilter(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                    TTextFilter& AFilter)
{
    TFilterDialog dialog;
    // The stored history comes in before Execute, whose Setup adds the current filter to that
    // list.
    dialog.LoadFromIni(FilterIniName, FilterIniSection);
    return dialog.Execute(APos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}

bool EditTextFilter(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn, TTextFilter& AFilter)
{
    return EditTextFilter(QPoint(-1, -1), Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}

} // namespace QvPortable
