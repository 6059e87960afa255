/*
 * Drives THistoryMenuList against real QMenu objects and judges it by the actions the menus end up
 * with. A test attaches a menu with SetMenu, changes the list through AddString, AssignList or
 * LoadFromIni, then reads the actions back or triggers one as a click would. The menu has to be
 * current as soon as a call returns, since no test runs an event loop in between. The menus are
 * declared before the list, so they outlive it.
 */
#include "foundation/gui/HistoryMenuList.h"

#include "platform/MemIniFile.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// A separator becomes "-", so one list comparison covers texts, order and grouping together.
QStringList Captions(const QMenu& Menu)
{
    QStringList captions;
    for (const QAction* action : Menu.actions())
        captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

} // namespace

TEST(HistoryMenuList, NumbersTheEntriesInHexadecimalBehindTheMenusItems)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    QMenu copy;
    copy.addAction(QStringLiteral("dropped"));
    THistoryMenuList list;
    // Twenty entries take the numbering past F: entry 16 has to show "10".
    list.SetMaxLen(20);
    list.SetMenu(&menu);
    list.SetMenu2(&copy);
    // AddString puts the newest entry first, so counting down leaves e1 on top. "Open" and the
    // separator take indexes 0 and 1, which puts entry 10 at captions[11] as "A e10".
    for (int i = 20; i >= 1; --i)
        list.AddString(QStringLiteral("e%1").arg(i));

    const QStringList captions = Captions(menu);
    ASSERT_EQ(captions.size(), 22);
    EXPECT_EQ(captions[0], QStringLiteral("Open"));
    EXPECT_EQ(captions[1], QStringLiteral("-"));
    EXPECT_EQ(captions[2], QStringLiteral("1 e1"));
    EXPECT_EQ(captions[11], QStringLiteral("A e10"));
    EXPECT_EQ(captions[16], QStringLiteral("F e15"));
    EXPECT_EQ(captions[17], QStringLiteral("10 e16"));
    // mid(1) leaves out "Open": the second menu has lost its own item but starts with the
    // separator too.
    EXPECT_EQ(Captions(copy), captions.mid(1));

    list.ClearAll();
    EXPECT_EQ(Captions(menu), QStringList{QStringLiteral("Open")});
    EXPECT_TRUE(copy.actions().isEmpty());
}

TEST(HistoryMenuList, HotKeysAreShownAsTextWhenAskedTo)
{
    QMenu menu;
    THistoryMenuList list;
    list.SetMenu(&menu);
    list.AddString(QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(Captions(menu), QStringList{QStringLiteral("1 Tom & Jerry")});
    // Qt takes a single & as a mnemonic mark and && as a literal ampersand. The setter has to
    // renew the item that is already there.
    list.SetShowHotKeys(false);
    EXPECT_EQ(Captions(menu), QStringList{QStringLiteral("1 Tom && Jerry")});
}

TEST(HistoryMenuList, ClickReportsTheEntryOrItsIndex)
{
    QMenu menu;
    THistoryMenuList list;
    list.SetMenu(&menu);
    list.AssignList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    int index = -1;
    list.SetOnAutoItemClickIndex([&](QMenu* Sender, int Index) {
        EXPECT_EQ(Sender, &menu);
        index = Index;
    });
    // The menu has no items of its own and so no separator, which makes action 1 entry 1, "b".
    menu.actions()[1]->trigger();
    EXPECT_EQ(index, 1);

    // The handler may change the list, and with it the menu, while the click is handled.
    QString clicked;
    list.SetOnAutoItemClick([&](QMenu*, const QString& Entry) {
        clicked = Entry;
        // Adding an entry that is already listed moves it to the front: a, b, c becomes c, a, b,
        // with no second "c".
        list.AddString(Entry);
    });
    menu.actions()[2]->trigger();
    EXPECT_EQ(clicked, QStringLiteral("c"));
    EXPECT_EQ(Captions(menu), (QStringList{QStringLiteral("1 c"), QStringLiteral("2 a"), QStringLiteral("3 b")}));
}

// Loading a list renews the menu, so that no item stands for an entry that is gone.
TEST(HistoryMenuList, LoadingRenewsTheItems)
{
    TMemIniFile ini(QString{});
    ini.WriteString(QStringLiteral("H"), QStringLiteral("History0"), QStringLiteral("only"));
    QMenu menu;
    THistoryMenuList list;
    list.SetMenu(&menu);
    list.AssignList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list.LoadFromIni(ini, QStringLiteral("H"));
    EXPECT_EQ(Captions(menu), QStringList{QStringLiteral("1 only")});
    list.SetMaxLen(1);
    EXPECT_EQ(menu.actions().size(), 1);
}

TEST(HistoryMenuList, RadioMenuKeepsTheCheckedEntry)
{
    QMenu menu;
    THistoryMenuList list;
    list.SetRadioMenu(true);
    list.SetMenu(&menu);
    list.AssignList({QStringLiteral("a"), QStringLiteral("b")});
    // The search ignores case, so "B" finds "b". The failed search for "x" must leave that check
    // mark alone.
    EXPECT_TRUE(list.SelectMenuItem(QStringLiteral("B")));
    EXPECT_FALSE(list.SelectMenuItem(QStringLiteral("x")));
    // The new entry pushes "b" from index 1 to 2, and the check mark has to move with it.
    list.AddString(QStringLiteral("new"));
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
    items[0]->trigger();
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[2]->isChecked()) << "one group";
}
