/*
 * Builds a 16 by 16 table widget with the codes 0 to 255 and returns the one the user accepts.
 * SelectCharacter creates the dialog, lets Setup apply fonts, selection and position, runs it
 * modally and reads the result. The grid's current cell is the only record of the choice: mouse,
 * arrow keys and the hex field all move it, and SelectedChar computes the character from it. Cells
 * are passed around as 1-based (column, row) points, while the widget counts from 0.
 */
#include "dialogs/CharTableDialog.h"

#include "dialogs/FormHint.h"
#include "foundation/Translate.h"
#include "foundation/gui/WinUtils.h"

#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr int CellSize = 20;
constexpr int GridColumns = 16;
constexpr int CharFontSize = 8;

QString HexLabel(int Value)
{
    return QStringLiteral("%1").arg(Value, 2, 16, QLatin1Char('0')).toUpper();
}

QFont CellFont(const QString& Name)
{
    QFont font(Name);
    font.setPointSize(CharFontSize);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

} // namespace

// Accepts either case and leading zeros: "4a" goes 4, then 4 * 16 + 10 = 74.
int ParseHexCharCode(const QString& Text)
{
    if (Text.isEmpty())
        return -1;
    int value = 0;
    for (QChar c : Text) {
        const auto digit = static_cast<int>(QStringLiteral("0123456789abcdef").indexOf(c.toLower()));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
        // Checked after each digit, so a long text is refused before value can overflow.
        if (value > 0xFF)
            return -1;
    }
    return value;
}

TCharTableDialog::TCharTableDialog(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(TrD("Character table"));
    setFixedSize(401, 255);

    CharGrid = new QTableWidget(GridColumns, GridColumns, this);
    CharGrid->setGeometry(8, 8, 385, 200);
    CharGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    CharGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CharGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    CharGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    CharGrid->horizontalHeader()->setMinimumSectionSize(CellSize);
    CharGrid->verticalHeader()->setMinimumSectionSize(CellSize);
    CharGrid->horizontalHeader()->setDefaultSectionSize(CellSize);
    CharGrid->verticalHeader()->setDefaultSectionSize(CellSize);
    CharGrid->horizontalHeader()->setFixedHeight(CellSize);
    CharGrid->verticalHeader()->setFixedWidth(CellSize);
    // Taken before Setup changes any font, so that an empty font name can lead back to it.
    DefFontName = CharGrid->font().family();
    GridFontName = DefFontName;
    QStringList labels;
    for (int i = 0; i < GridColumns; ++i)
        labels << HexLabel(i);
    CharGrid->setHorizontalHeaderLabels(labels);
    CharGrid->setVerticalHeaderLabels(labels);
    // Every cell gets an item here, because Setup uses the item pointers unchecked. Code 65 lands
    // in widget row 4, column 1.
    for (int code = 0; code < GridColumns * GridColumns; ++code) {
        auto* item = new QTableWidgetItem(QString(QChar(code)));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        CharGrid->setItem(code / GridColumns, code % GridColumns, item);
    }

    lbValue = new QLabel(TrD("Hex value:"), this);
    lbValue->setGeometry(8, 220, 70, 21);
    leValue = new QLineEdit(this);
    leValue->setGeometry(80, 218, 50, 23);
    leValue->setMaxLength(2);
    lbValue->setBuddy(leValue);

    OKBtn = new QPushButton(TrD("Select"), this);
    OKBtn->setGeometry(230, 216, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(TrD("Cancel"), this);
    CancelBtn->setGeometry(316, 216, 75, 25);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CharGrid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    connect(leValue, &QLineEdit::textChanged, this, &TCharTableDialog::ValueChanged);
}

// Can be called again with another font: fonts and selection are set anew, the items stay.
void TCharTableDialog::Setup(const QPoint& APos, const QString& AFontName)
{
    GridFontName = AFontName.isEmpty() ? DefFontName : AFontName;
    const QFont headerFont = CellFont(DefFontName);
    CharGrid->horizontalHeader()->setFont(headerFont);
    CharGrid->verticalHeader()->setFont(headerFont);
    const QFont charFont = CellFont(GridFontName);
    for (int code = 0; code < GridColumns * GridColumns; ++code)
        CharGrid->item(code / GridColumns, code % GridColumns)->setFont(charFont);
    SelectCell(CellOfCharCode(0));
    CharGrid->setFocus();
    PlaceFormAt(this, APos);
}

QPoint TCharTableDialog::SelectedCell() const
{
    // Without a current cell the widget reports -1, which becomes 0 here; SelectedChar relies on
    // that.
    return QPoint(CharGrid->currentColumn() + 1, CharGrid->currentRow() + 1);
}

void TCharTableDialog::SelectCell(const QPoint& Cell)
{
    // The widget takes the row first, the point holds the column in x.
    CharGrid->setCurrentCell(Cell.y() - 1, Cell.x() - 1);
    CharGrid->scrollToItem(CharGrid->currentItem());
}

QChar TCharTableDialog::SelectedChar() const
{
    const QPoint cell = SelectedCell();
    if (cell.x() < 1 || cell.y() < 1)
        return QChar(0);
    // Cell (2, 5) gives 2 + 16 * 5 - 17 = 65, "A".
    return QChar(CharCodeOfCell(cell.x(), cell.y()));
}

// Runs on each edit: typing "41" selects code 4 first, then 65. Empty or non-hex text leaves the
// selection where it was.
void TCharTableDialog::ValueChanged(const QString& Text)
{
    const int code = ParseHexCharCode(Text);
    if (code >= 0)
        SelectCell(CellOfCharCode(code));
}

void TCharTableDialog::keyPressEvent(QKeyEvent* Event)
{
    // Keys the hint handler does not take go on to QDialog, which handles Enter and Escape.
    if (!HandleHintKey(this, Event))
        QDialog::keyPressEvent(Event);
}

QChar SelectCharacter(const QPoint& APos, const QString& AFontName)
{
    TCharTableDialog dialog;
    dialog.Setup(APos, AFontName);
    // Character 0 is also a selectable cell, so a caller cannot tell accepting it from cancelling.
    return dialog.exec() == QDialog::Accepted ? dialog.SelectedChar() : QChar(0);
}
