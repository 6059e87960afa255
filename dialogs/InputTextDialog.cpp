/*
 * Asks for one line of text in an editable combo box whose entries are the history. The history is
 * filled first, by SetHistory or LoadFromIni; then Execute runs Setup, shows the dialog and, after
 * OK, takes the text through Collect, which also records it in the combo. InputText copies that
 * history back to its caller's list, while a dialog with an ini section saves it in the
 * destructor. The combo itself holds the history throughout, so there is no second copy to keep in
 * step.
 */
#include "dialogs/InputTextDialog.h"

#include "dialogs/CharTableDialog.h"
#include "dialogs/FormHint.h"
#include "foundation/ListUtils.h"
#include "foundation/Translate.h"
#include "foundation/gui/ListUtils.h"
#include "foundation/gui/WinUtils.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr int DesignWidth = 311;
constexpr int DesignHeight = 106;
// Limits only the rows the drop-down shows at once; longer histories scroll.
constexpr int HistoryEntries = 15;
constexpr int Margin = 10;
constexpr int ButtonTop = 70;
constexpr int ButtonHeight = 25;
constexpr int ButtonWidth = 75;
constexpr int TableButtonWidth = 110;

} // namespace

int InputClientWidth(int DesignWidth, int TextWidth)
{
    // With a design width of 311, a text 200 wide keeps 311 and a text 400 wide gives 420.
    return std::max(DesignWidth, TextWidth + 20);
}

bool IsInsertableChar(QChar C)
{
    const char16_t code = C.unicode();
    // Refuses 0 to 31 and 127 to 159, so the 0 that stands for no choice needs no test of its own;
    // the blank (32) and everything from 160 up pass.
    return code >= 32 && !(code >= 127 && code <= 159);
}

TInputTextDialog::TInputTextDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Edit text"));

    Descriptor = new QLabel(this);
    Descriptor->move(Margin, Margin);

    TextFeld = new QComboBox(this);
    TextFeld->setEditable(true);
    // Enter in the field must not add an entry by itself: the history takes the new text in
    // Collect, after OK.
    TextFeld->setInsertPolicy(QComboBox::NoInsert);
    TextFeld->setMaxVisibleItems(HistoryEntries);
    // The completer belongs to the combo's line edit and exists only once the combo is editable,
    // so setEditable(true) has to come before these calls.
    TextFeld->completer()->setCompletionMode(QCompleter::InlineCompletion);
    TextFeld->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    SetComboStyle(TextFeld, TComboStyle::Simple);
    Descriptor->setBuddy(TextFeld);

    CharTabBtn = new QPushButton(TrD("Character table"), this);
    CharTabBtn->setAutoDefault(false);
    OKBtn = new QPushButton(TrD("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), this);
    CancelBtn->setAutoDefault(false);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CharTabBtn, &QPushButton::clicked, this, &TInputTextDialog::InsertCharacter);

    defWidth = DesignWidth;
    SetClientWidth(defWidth);
}

TInputTextDialog::~TInputTextDialog()
{
    // TextFeld is a child widget and is deleted only after this body, so its entries can still be
    // read. The save does not depend on OK: a cancelled dialog writes its history too.
    if (!FIniName.isEmpty() && !FIniSection.isEmpty())
        SaveHistoryCombo(FIniName, FIniSection, false, TextFeld, -1, false);
}

void TInputTextDialog::SetClientWidth(int Width)
{
    setFixedSize(Width, DesignHeight);
    // The field stretches with the dialog; the buttons keep to its corners.
    Descriptor->resize(Width - 2 * Margin, Descriptor->sizeHint().height());
    TextFeld->setGeometry(Margin, 30, Width - 2 * Margin, TextFeld->sizeHint().height());
    CharTabBtn->setGeometry(Margin, ButtonTop, TableButtonWidth, ButtonHeight);
    CancelBtn->setGeometry(Width - Margin - ButtonWidth, ButtonTop, ButtonWidth, ButtonHeight);
    OKBtn->setGeometry(CancelBtn->x() - 6 - ButtonWidth, ButtonTop, ButtonWidth, ButtonHeight);
}

void TInputTextDialog::UpdateComboStyle()
{
    // An empty history gets the style without a list to drop down. Call this after each change
    // that can fill or empty the combo.
    SetComboStyle(TextFeld, TextFeld->count() > 0 ? TComboStyle::DropDown : TComboStyle::Simple);
}

void TInputTextDialog::LoadFromIni(const QString& AIniName, const QString& AIniSection)
{
    // The names are kept even when one is empty; the destructor makes the same test, so such a
    // dialog neither loads nor saves.
    FIniName = AIniName;
    FIniSection = AIniSection;
    if (FIniName.isEmpty() || FIniSection.isEmpty())
        return;
    LoadHistoryCombo(FIniName, FIniSection, TextFeld, -1, false);
    UpdateComboStyle();
}

void TInputTextDialog::SetHistory(const QStringList& Entries, bool Sorted)
{
    // Sorting works on a copy. Entries that differ only in case keep their given order: b, A, B
    // becomes A, b, B.
    QStringList items = Entries;
    if (Sorted)
        std::stable_sort(items.begin(), items.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    TextFeld->clear();
    // Adding entries to an empty combo makes the first one current and puts it in the field. The
    // history must therefore be set before Setup, which then writes the proposed text.
    TextFeld->addItems(items);
    UpdateComboStyle();
}

QStringList TInputTextDialog::History() const
{
    QStringList items;
    for (int i = 0; i < TextFeld->count(); ++i)
        items << TextFeld->itemText(i);
    return items;
}

void TInputTextDialog::Setup(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable,
                             const QString& AFontName, const QString& AText)
{
    if (!Titel.isEmpty())
        setWindowTitle(Titel);
    Descriptor->setText(Desc);
    CharTabBtn->setVisible(ShowTable);
    // The font has to be set before the text is measured below, since the dialog's width follows
    // from the text's width in that font.
    if (!AFontName.isEmpty()) {
        QFont font = TextFeld->font();
        font.setFamily(AFontName);
        TextFeld->setFont(font);
    }
    UpdateComboStyle();
    TextFeld->setEditText(AText);
    TextFeld->setToolTip(Desc);
    SetClientWidth(InputClientWidth(defWidth, TextFeld->fontMetrics().horizontalAdvance(AText)));
    TextFeld->setFocus();
    // Placed last, when the dialog has its final size.
    PlaceFormAt(this, APos);
}

QString TInputTextDialog::Collect()
{
    // Read before the history is updated, so that nothing done to the combo's entries can alter
    // the result.
    const QString text = TextFeld->currentText();
    AddToHistoryCombo(TextFeld, text);
    return text;
}

bool TInputTextDialog::Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable,
                               const QString& AFontName, QString& AText)
{
    Setup(APos, Titel, Desc, ShowTable, AFontName, AText);
    // The dialog may be destroyed while it is shown (its owner closing): then nothing was entered.
    QPointer<TInputTextDialog> self(this);
    const int result = exec();
    if (!self || result != QDialog::Accepted)
        return false;
    AText = Collect();
    return true;
}

void TInputTextDialog::InsertCharacter()
{
    const QChar c = SelectCharacter(TopRightPos(CharTabBtn), TextFeld->font().family());
    // The character goes to the end of the text, wherever the cursor was.
    if (IsInsertableChar(c))
        TextFeld->setEditText(TextFeld->currentText() + c);
    TextFeld->setFocus();
    // Leaves the cursor behind the text with nothing selected, so that further typing continues
    // the text instead of replacing it.
    TextFeld->lineEdit()->end(false);
}

void TInputTextDialog::keyPressEvent(QKeyEvent* Event)
{
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

bool InputText(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable, const QString& AFontName,
               QStringList* HistList, bool Sorted, QString& AText)
{
    TInputTextDialog dialog;
    // No ini section is set on this dialog, so its destructor saves nothing and the history
    // travels only through HistList.
    if (HistList)
        dialog.SetHistory(*HistList, Sorted);
    if (!dialog.Execute(APos, Titel, Desc, ShowTable, AFontName, AText))
        return false;
    // With Sorted, the caller's list comes back in the sorted order, not in its former one.
    if (HistList)
        *HistList = dialog.History();
    return true;
}

bool InputText(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable, QString& AText)
{
    return InputText(APos, Titel, Desc, ShowTable, QString(), nullptr, false, AText);
}
