#include "dialogs/ListSelectDlg.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Clicks the entry at Row of the shown list.
void ClickRow(TListSelectDialog& List, int Row)
{
    QListWidget* lb = List.lbSelect;
    const QRect rect = lb->visualItemRect(lb->item(Row));
    QTest::mouseClick(lb->viewport(), Qt::LeftButton, {}, rect.center());
}

QStringList Texts(const TListSelectDialog& List)
{
    QStringList texts;
    for (int i = 0; i < List.Count(); ++i)
        texts << List.GetItem(i);
    return texts;
}

TEST(ListSelectDlg, ClientSize)
{
    struct Case
    {
        int TextWidth, Count, MinWidth, AHeight, WorkHeight;
        QSize Expected;
    };
    const Case cases[] = {
        {50, 3, 0, 0, 0, {72, 57}},       // all entries plus 6
        {50, 3, 100, 0, 0, {100, 57}},    // 61 < 100: the least width
        {89, 3, 100, 0, 0, {111, 57}},    // 100 is not less than 100: text width plus 22
        {50, 40, 0, 300, 0, {72, 300}},   // a height less than all entries need
        {50, 40, 0, 0, 0, {72, 686}},     // no height: all entries
        {50, 3, 0, 1000, 0, {72, 57}},    // a height larger than needed is not taken
        {50, 5000, 0, 0, 700, {72, 700}}, // no more than the work area holds
        {50, 5000, 0, 900, 700, {72, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListSelectClientSize(c.TextWidth, c.Count, c.MinWidth, c.AHeight, c.WorkHeight), c.Expected)
            << c.TextWidth << " " << c.Count << " " << c.MinWidth << " " << c.AHeight;
}

TEST(ListSelectDlg, ClickReportsTheEntrysNumberAndCloses)
{
    TListSelectDialog list;
    QList<int> picked;
    list.SetOnSelect([&](int Number) { picked << Number; });
    list.AddItem("beta", 20);
    list.AddItem("Alpha", 10);
    list.AddItem("gamma", 30);
    // Sorted after creation, ignoring case.
    EXPECT_EQ(Texts(list), (QStringList{"Alpha", "beta", "gamma"}));

    list.ShowList(QPoint(10, 10), 0);
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.size(),
              ListSelectClientSize(QFontMetrics(list.lbSelect->font()).horizontalAdvance("gamma"), 3, 0, 0, 0));
    ClickRow(list, 1);
    EXPECT_EQ(picked, QList<int>{20});
    EXPECT_FALSE(list.isVisible());

    // Without a callback a click only closes the list.
    list.SetOnSelect({});
    list.ShowList(QPoint(10, 10), 0);
    ClickRow(list, 2);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(picked, QList<int>{20});
}

TEST(ListSelectDlg, FillingTheList)
{
    TListSelectDialog list;
    list.SetSorted(false);
    list.Assign({{"one", 7}, {"two", 8}, {"three", 9}}, 1);
    EXPECT_EQ(Texts(list), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(list.lbSelect->currentRow(), 1);

    list.AddList({"a", "b"}, "> ");
    list.Add("added");
    EXPECT_EQ(Texts(list), (QStringList{"one", "two", "three", "> a", "> b", "added"}));
    EXPECT_EQ(list.lbSelect->item(3)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(list.lbSelect->item(5)->data(Qt::UserRole).toInt(), 5); // the row it went to
    EXPECT_EQ(list.GetItem(99), QString());

    // In a sorted list Add attaches the row at which the entry was inserted.
    TListSelectDialog sorted;
    sorted.Add("m");
    sorted.Add("c");
    EXPECT_EQ(Texts(sorted), (QStringList{"c", "m"}));
    EXPECT_EQ(sorted.lbSelect->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(sorted.lbSelect->item(1)->data(Qt::UserRole).toInt(), 0);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.ShowList(QPoint(10, 10), 0); // nothing to show
    EXPECT_FALSE(list.isVisible());
}

TEST(ListSelectDlg, BackgroundColour)
{
    TListSelectDialog list;
    list.SetBakColor(QColor(10, 20, 30));
    EXPECT_EQ(list.BakColor(), QColor(10, 20, 30));
    EXPECT_EQ(list.MinWidth(), 0);
    EXPECT_TRUE(list.Sorted());
}

} // namespace
