#include "dialogs/PrintLayout.h"

#include <gtest/gtest.h>

namespace {

// Ten units per character.
int CharWidth(const QString& Text)
{
    return 10 * static_cast<int>(Text.size());
}

TEST(PrintLayout, WrapsLongLines)
{
    struct Case
    {
        QString Line;
        int Available;
        QStringList Segments;
    };
    const Case cases[] = {
        {"short", 100, {"short"}},
        {"", 100, {""}},
        {"aaaa bbbb cccc dddd", 100, {"aaaa ", "* bbbb ", "* cccc ", "* dddd"}},
        {"ab\\cd\\efgh}ijk", 80, {"ab\\cd\\", "* efgh}", "* ijk"}},
        {"abcdefghijklmn", 100, {"abcdefghi", "* jklmn"}},
        // Not even "* " fits: one character per segment, and the line ends.
        {"abc", 15, {"a", "* b", "* c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapPrintLine(c.Line, c.Available, CharWidth), c.Segments) << qPrintable(c.Line);
}

TEST(PrintLayout, LaysOutPagesWithHeaders)
{
    TPrintGeometry geometry;
    geometry.PageWidth = 1000;
    geometry.PageHeight = 400;
    geometry.Margins = {100, 50, 100, 50}; // left, top, right, bottom
    geometry.LineHeight = 30;              // lines 33 apart; the text starts at 136, the last line at 334
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QString("line %1").arg(i);
    lines << "x aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr";
    const auto width = [](const QString& Text, bool) { return CharWidth(Text); };
    const QList<TPrintPage> pages = LayoutPrintPages(lines, geometry, "Title", "/var/log/a.log", width);
    ASSERT_EQ(pages.size(), 2);

    const TPrintPage& first = pages[0];
    ASSERT_GE(first.size(), 4);
    EXPECT_EQ(first[0].Text, "Title");
    EXPECT_EQ(first[0].X, 100);
    EXPECT_EQ(first[0].Y, 50);
    EXPECT_TRUE(first[0].Bold);
    EXPECT_EQ(first[1].Kind, TPrintItem::pkRightText);
    EXPECT_EQ(first[1].Text, "Page: 1");
    EXPECT_EQ(first[1].X, 900);
    EXPECT_EQ(first[2].Text, "File: /var/log/a.log");
    EXPECT_EQ(first[2].Y, 83);
    EXPECT_EQ(first[3].Kind, TPrintItem::pkRule);
    EXPECT_EQ(first[3].Y, 116);
    EXPECT_EQ(first[3].X2, 900);
    EXPECT_EQ(first[4].Text, "line 1");
    EXPECT_EQ(first[4].Y, 136);
    EXPECT_FALSE(first[4].Bold);
    // Six lines and the long line's first segment fill the page (the last at 334, below the limit 350).
    ASSERT_EQ(first.size(), 4 + 7);
    EXPECT_EQ(first.last().Y, 334);
    EXPECT_TRUE(first.last().Text.startsWith("x aaaa"));

    // The continuation goes on with its own header and page number.
    const TPrintPage& second = pages[1];
    EXPECT_EQ(second[1].Text, "Page: 2");
    EXPECT_EQ(second[4].Y, 136);
    EXPECT_TRUE(second[4].Text.startsWith("* ")) << qPrintable(second[4].Text);
    for (const TPrintItem& item : second)
        if (item.Kind == TPrintItem::pkText && !item.Bold) {
            EXPECT_LT(CharWidth(item.Text), 800) << qPrintable(item.Text);
        }
}

} // namespace
