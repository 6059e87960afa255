#pragma once

// The character table: a grid of the 256 characters U+0000 to U+00FF, 16 to a row, from which the user picks
// one. The grid counts its cells as a table with one fixed header row and column: column c and row r (from 1)
// hold the character (c - 1) + 16 (r - 1); the headers show 00 to 0F.

#include <QChar>
#include <QDialog>
#include <QPoint>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The character code of the cell at grid column Col and row Row (both from 1, behind the fixed header cells).
constexpr int CharCodeOfCell(int Col, int Row)
{
    return Col + 16 * Row - 17;
}
// The grid cell (column, row) of character Code (0 to 255).
constexpr QPoint CellOfCharCode(int Code)
{
    return QPoint(Code % 16 + 1, Code / 16 + 1);
}
// The character code of a hexadecimal text from 0 to FF ("41" gives 65); -1 for any other text.
int ParseHexCharCode(const QString& Text);

class TCharTableDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TCharTableDialog(QWidget* Parent = nullptr);

    // Places the dialog at APos and draws the characters in AFontName (the design font when empty), with the
    // cell of character 0 selected.
    void Setup(const QPoint& APos, const QString& AFontName);
    // The character of the selected cell.
    QChar SelectedChar() const;
    // The grid cell (column, row from 1) that is selected.
    QPoint SelectedCell() const;
    void SelectCell(const QPoint& Cell);

    QTableWidget* CharGrid;
    QLabel* lbValue;
    QLineEdit* leValue;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The header cells' font and the font the characters are drawn in.
    QString DefFontName;
    QString GridFontName;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void ValueChanged(const QString& Text);
};

// Shows a character table of its own at APos with the characters drawn in AFontName; the chosen character, or
// character 0 when the user cancels.
QChar SelectCharacter(const QPoint& APos, const QString& AFontName);
