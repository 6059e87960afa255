/*
 * Drives the placeholder picker through its pages and checks the text it returns. Setup opens the
 * page for a placeholder type, SelectItem picks an item by its number on the current page or
 * switches pages, and Collect gives the placeholder of the current choice. Item numbers therefore
 * have a meaning only together with the page reached so far. The last test runs the modal
 * SelectPlaceholder, with a button press queued beforehand.
 */
#include "dialogs/PlaceHolderDialog.h"

#include "dialogs/NumberEdit.h"
#include "tests/fakes/MessageBoxScript.h"
#include "tests/fakes/MisplacedControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Finds buttons at any depth below the group, so a button that is not an item would be counted as
// well.
int RadioCount(const QGroupBox* Group)
{
    return static_cast<int>(Group->findChildren<QAbstractButton*>().size());
}

TEST(PlaceHolderDialog, ItemsGiveTheirPlaceholders)
{
    struct Case
    {
        TPhType Type;
        QList<int> Clicks; // items clicked in order, page switches included
        const char* Expected;
    };
    // An empty click list checks the item selected on opening. The same number means different
    // items on different pages: for ptPath, 6 alone gives %progpath%, but 9 first switches the
    // page, and 6 then gives %programfiles(x86)%. A switch also selects an item of the new page,
    // as {12} shows with %time%.
    const Case cases[] = {
        {ptTime, {}, "%date%"},
        {ptTime, {10}, "%lmonth%"},
        {ptTime, {12}, "%time%"},
        {ptTime, {12, 8}, "%computername%"},
        {ptTime, {12, 11}, "%date%"},
        {ptTime, {12, 10, 11, 11}, "%year%"},
        {ptPath, {}, "%perspath%"},
        {ptPath, {6}, "%progpath%"},
        {ptPath, {9}, "%appdata%"},
        {ptPath, {9, 6}, "%programfiles(x86)%"},
        {ptPath, {9, 8}, "%programdata%"},
        {ptMail, {3}, "%start%"},
        {ptMail, {6}, "%status%"},
        {ptPreEx, {}, "%taskname%"},
        {ptPreEx, {8}, "%password%"},
        {ptPreEx, {0}, "%date%"},
        {ptPreEx, {0, 2}, "%dow%"},
        {ptPostEx, {9}, "%logfile%"},
        {ptPostEx, {10}, "%status%"},
        {ptBuLog, {3}, "%yam%"},
        {ptBuLog, {8}, "%drive%"},
        {ptOtherLog, {6}, "%computername%"},
        {ptPortable, {}, "%device%"},
        {ptPortable, {1}, "%date%"},
        {ptPortable, {12}, "%year%"},
    };
    for (const Case& c : cases) {
        // A new dialog for each row, so that the page and item reached by the row before cannot
        // influence this one.
        TPlaceHolderDialog dlg;
        dlg.Setup(QPoint(-1, -1), c.Type, "Backup");
        for (int item : c.Clicks)
            dlg.SelectItem(item);
        EXPECT_EQ(dlg.Collect(), c.Expected) << c.Type << " " << c.Expected;
    }
}

// Every page shows its items whole, below the group's caption, in a dialog that fits its page and the screen;
// a long action names the mail page's group whole too.
TEST(PlaceHolderDialog, PagesShowTheirItemsWhole)
{
    struct Case
    {
        TPhType Type;
        int Click; // an item that switches pages, or -1
        int Items;
    };
    // Where a click is given, the count is that of the page it leads to: ptTime opens with 13
    // items, and item 12 leads to a page with 12.
    const Case cases[] = {{ptTime, -1, 13},    {ptTime, 12, 12},    {ptPath, -1, 10},   {ptPath, 9, 9},
                          {ptMail, -1, 7},     {ptPreEx, -1, 9},    {ptPostEx, -1, 11}, {ptBuLog, -1, 10},
                          {ptOtherLog, -1, 7}, {ptPortable, -1, 13}};
    for (const Case& c : cases) {
        TPlaceHolderDialog dlg;
        dlg.Setup(QPoint(-1, -1), c.Type, "Backup of all mail folders of the profile");
        dlg.show();
        if (c.Click >= 0)
            dlg.SelectItem(c.Click);
        QApplication::processEvents();
        EXPECT_EQ(RadioCount(dlg.ActiveGroup()), c.Items) << c.Type;
        // Joining the list lets a failure print the misplaced controls; an empty string means
        // there are none.
        EXPECT_EQ(MisplacedControls(dlg).join(u' ').toStdString(), "") << c.Type << " " << c.Click;
        EXPECT_TRUE(dlg.screen()->availableGeometry().contains(dlg.frameGeometry())) << c.Type;
        EXPECT_EQ(dlg.windowTitle(), "Insert placeholder");
    }

    // A page switch fits the dialog to the new page.
    TPlaceHolderDialog dlg;
    dlg.Setup(QPoint(-1, -1), ptPath, QString());
    const int pathHeight = dlg.height();
    dlg.SelectItem(9);
    EXPECT_EQ(dlg.ActivePage(), dlg.tsSystem);
    EXPECT_LT(dlg.height(), pathHeight);
}

TEST(PlaceHolderDialog, MailPageNamesTheAction)
{
    TPlaceHolderDialog dlg;
    dlg.Setup(QPoint(-1, -1), ptMail, "Backup");
    EXPECT_EQ(dlg.ActivePage(), dlg.tsMail);
    EXPECT_EQ(dlg.ActiveGroup()->title(), "Placeholder for Backup");

    TPlaceHolderDialog other;
    // The same action text is passed, but only the mail page puts it in the title.
    other.Setup(QPoint(-1, -1), ptPath, "Backup");
    EXPECT_EQ(other.ActiveGroup()->title(), "Placeholder for");
}

TEST(PlaceHolderDialog, AlternatingItemsTakeTheCycle)
{
    MessageBoxScript script;
    TPlaceHolderDialog dlg;
    dlg.Setup(QPoint(-1, -1), ptTime, QString());
    dlg.show();
    dlg.SelectItem(12); // Other: the time page
    EXPECT_TRUE(dlg.reCycle->isHidden());
    EXPECT_EQ(dlg.reCycle->text(), "2");

    struct Case
    {
        int Item;
        int Max;
        const char* Letter;
    };
    // Each row holds the item, the largest cycle it allows and its letter in the placeholder. The
    // cycle 4 set in the loop is within all four maxima, so selecting the item leaves it
    // unchanged.
    const Case cases[] = {{3, 366, "d"}, {4, 53, "w"}, {5, 12, "m"}, {6, 99, "v"}};
    for (const Case& c : cases) {
        dlg.reCycle->SetValue(4);
        dlg.SelectItem(c.Item);
        EXPECT_FALSE(dlg.reCycle->isHidden()) << c.Item;
        EXPECT_FALSE(dlg.udCycle->isHidden());
        EXPECT_EQ(dlg.reCycle->MaxValue(), c.Max);
        // Beside its item.
        dlg.ActiveGroup()->layout()->activate();
        // The search result is indexed with the item number, which holds only while the buttons
        // are found in item order. The layout is activated first so that the geometry is current.
        const QRect item = dlg.ActiveGroup()->findChildren<QAbstractButton*>()[c.Item]->geometry();
        // The edit's position is translated into the group's coordinates, because the item's
        // rectangle is given in those.
        const QPoint cycle = dlg.reCycle->mapTo(dlg.ActiveGroup(), dlg.reCycle->rect().center());
        EXPECT_TRUE(cycle.y() >= item.top() && cycle.y() <= item.bottom()) << cycle.y() << " " << c.Item;
        EXPECT_GT(cycle.x(), item.left());
        EXPECT_EQ(dlg.udCycle->y(), dlg.reCycle->y());
        // Only %1 is replaced; the percent sign before it and the one at the end stay. For "d"
        // this gives "%d#4%".
        EXPECT_EQ(dlg.Collect(), QString("%%1#4%").arg(c.Letter));
    }

    // A cycle longer than the new maximum is cut to it.
    dlg.SelectItem(6);
    // 99 is allowed for item 6, but item 5 has the maximum 12, so the switch has to lower the
    // value.
    dlg.reCycle->SetValue(99);
    dlg.SelectItem(5);
    EXPECT_EQ(dlg.reCycle->text(), "12");

    // OK refuses a typed cycle outside the range and keeps the dialog open.
    dlg.reCycle->setText("13");
    // The result starts as Rejected, so it can turn to Accepted only if accept() lets the 13
    // through.
    dlg.setResult(QDialog::Rejected);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(script.Texts(), QStringList{"Range check error (2 .. 12)"});
    dlg.reCycle->setText("6");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Collect(), "%m#6%");

    // An item without a cycle hides the edit, and the 6 still in it no longer reaches the
    // placeholder.
    dlg.SelectItem(1);
    EXPECT_TRUE(dlg.reCycle->isHidden());
    EXPECT_EQ(dlg.Collect(), "%hour%");
}

// Presses Button ("ok" or "cancel") of the placeholder picker shown next.
void PressWhenShown(const char* Button)
{
    // Runs inside the modal loop of SelectPlaceholder and must therefore be queued before that
    // call.
    QTimer::singleShot(0, [Button] {
        auto* dlg = qobject_cast<TPlaceHolderDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        (qstrcmp(Button, "ok") == 0 ? dlg->OKBtn : dlg->CancelBtn)->click();
    });
}

TEST(PlaceHolderDialog, SelectPlaceholderReturnsTheChoiceOrNothing)
{
    QString text = "old";
    PressWhenShown("ok");
    SelectPlaceholder(QPoint(10, 10), ptMail, "Backup", text);
    EXPECT_EQ(text, "%taskname%");

    // Cancel does not keep the caller's text: the %taskname% from the OK run is emptied.
    PressWhenShown("cancel");
    SelectPlaceholder(QPoint(-1, -1), ptMail, "Backup", text);
    EXPECT_EQ(text, "");
}

} // namespace
