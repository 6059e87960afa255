/*
 * Checks the character table dialog, from its cell arithmetic up to the selection made by typing.
 * The first two tests need no dialog: they convert between a cell and a character code and parse
 * hex text. The other two call Setup first, then read the grid or drive the value field, whose
 * text decides the selected cell and character.
 */
#include "dialogs/CharTableDialog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

TEST(CharTableDialog, CellsAndCodesMapBothWays)
{
    struct Case
    {
        int col, row, code;
    };
    // Cells count from 1 in both directions with 16 codes to a row, so the code is (row - 1) * 16
    // + (col - 1): cell (2, 5) gives 4 * 16 + 1 = 65.
    const Case cases[] = {{1, 1, 0}, {2, 1, 1}, {16, 1, 15}, {1, 2, 16}, {2, 5, 65}, {16, 16, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(CharCodeOfCell(c.col, c.row), c.code);
        EXPECT_EQ(CellOfCharCode(c.code), QPoint(c.col, c.row));
    }
}

TEST(CharTableDialog, HexValueParsing)
{
    struct Case
    {
        const char* text;
        int code;
    };
    // -1 marks text that is no code: "100" is 256, one past the last cell, and a sign, a leading
    // blank or a bare "0x" is refused as well.
    const Case cases[] = {{"41", 65}, {"ff", 255}, {"FF", 255}, {"0", 0},   {"00", 0}, {"100", -1},
                          {"", -1},   {"g1", -1},  {"-1", -1},  {" 4", -1}, {"0x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexCharCode(c.text), c.code) << c.text;
}

TEST(CharTableDialog, GridShowsTheLatin1TableWithHexHeaders)
{
    TCharTableDialog dlg;
    dlg.Setup(QPoint(-1, -1), QString());
    ASSERT_EQ(dlg.CharGrid->columnCount(), 16);
    ASSERT_EQ(dlg.CharGrid->rowCount(), 16);
    EXPECT_EQ(dlg.CharGrid->horizontalHeaderItem(0)->text(), "00");
    EXPECT_EQ(dlg.CharGrid->horizontalHeaderItem(15)->text(), "0F");
    EXPECT_EQ(dlg.CharGrid->verticalHeaderItem(15)->text(), "0F");
    EXPECT_EQ(dlg.CharGrid->horizontalHeader()->sectionSize(3), 20);
    // Grid cell (2, 5) is table cell (1, 4): "A".
    EXPECT_EQ(dlg.CharGrid->item(4, 1)->text(), "A");
    EXPECT_EQ(dlg.CharGrid->item(15, 15)->text(), QString(QChar(0xFF)));
    // Nothing chosen yet: the cell of character 0, which callers take for "nothing".
    EXPECT_EQ(dlg.SelectedChar(), QChar(0));
}

TEST(CharTableDialog, TypingAHexValueSelectsItsCell)
{
    TCharTableDialog dlg;
    dlg.Setup(QPoint(-1, -1), QStringLiteral("Monospace"));
    EXPECT_EQ(dlg.GridFontName, "Monospace");
    dlg.leValue->setText("41");
    EXPECT_EQ(dlg.SelectedCell(), QPoint(2, 5));
    EXPECT_EQ(dlg.SelectedChar(), QChar(u'A'));
    // Text that is no value from 0 to FF leaves the selection alone.
    dlg.leValue->setText("zz");
    EXPECT_EQ(dlg.SelectedChar(), QChar(u'A'));
    dlg.leValue->setText("e9");
    EXPECT_EQ(dlg.SelectedChar(), QChar(0xE9));
}

} // namespace
