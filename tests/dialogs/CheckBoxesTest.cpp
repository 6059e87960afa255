/*
 * Exercises a combo box whose items can be checked and a group box that enables its children
 * through a check box. The combo tests change checks by call, mouse or keyboard and compare the
 * closed text, the hint, the 32-bit mask and the index set, which must agree with each other.
 * Opening and closing the list matters, because a list closed with nothing checked falls back to
 * the default item. The group box test follows children added before and after the box is checked.
 */
#include "dialogs/CheckBoxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Starts each test with three unchecked items at indexes 0 to 2, each with a long and a short
// name.
class CheckComboTest : public ::testing::Test
{
protected:
    CheckComboTest()
    {
        Combo.AddChecked("Monday|Mo", false);
        Combo.AddChecked("Tuesday|Tu", false);
        Combo.AddChecked("Wednesday|We", false);
        Combo.SetHintPrefix("Days: ");
    }

    // The click goes to the viewport, the widget in an item view that receives mouse events, at
    // the centre of the row. Open the list with showPopup first.
    void ClickItem(int Row)
    {
        QAbstractItemView* list = Combo.view();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(Row, 0)).center());
    }

    TCheckComboBox Combo;
};

TEST_F(CheckComboTest, ClosedBoxShowsShortNamesAndHintLongNames)
{
    Combo.SetChecked(0, true);
    Combo.SetChecked(1, true);
    EXPECT_EQ(Combo.DisplayText(), "Mo,Tu");
    EXPECT_EQ(Combo.toolTip(), "Days: Monday,Tuesday");
    EXPECT_EQ(Combo.CheckedCount(), 2);

    // A caption takes the place of the joined short names, and an empty one gives the place back
    // to them.
    Combo.SetCaption("Weekdays");
    EXPECT_EQ(Combo.DisplayText(), "Weekdays");
    Combo.SetCaption("");
    Combo.CheckAll(false);
    EXPECT_EQ(Combo.DisplayText(), "");
    EXPECT_EQ(Combo.toolTip(), "Days: ");

    // Without "|" both names are the whole item; only the first "|" splits.
    EXPECT_EQ(Combo.AddChecked("Sunday", true), 3);
    Combo.AddChecked("a|b|c", true);
    EXPECT_EQ(Combo.GetLongString(4), "a");
    EXPECT_EQ(Combo.GetShortString(4), "b|c");
    EXPECT_EQ(Combo.DisplayText(), "Sunday,b|c");
    EXPECT_EQ(Combo.toolTip(), "Days: Sunday,a");
}

TEST_F(CheckComboTest, IndexesOutsideTheItemsAreIgnored)
{
    // The spy shows that a bad index has no side effect either: -1 and 3 emit nothing, the valid 2
    // emits once. It also shows that a check set by code is signalled like a click.
    QSignalSpy clicks(&Combo, &TCheckComboBox::CheckClick);
    EXPECT_FALSE(Combo.IsChecked(-1));
    EXPECT_FALSE(Combo.IsChecked(3));
    Combo.SetChecked(-1, true);
    Combo.SetChecked(3, true);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(Combo.CheckedCount(), 0);
    Combo.SetChecked(2, true);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(Combo.IsChecked(2));
}

TEST_F(CheckComboTest, ListStaysOpenWhileItemsAreToggled)
{
    Combo.SetChecked(1, true);
    Combo.showPopup();
    QAbstractItemView* list = Combo.view();
    ASSERT_TRUE(list->isVisible());

    // Item 1 was checked before the list opened, so its click clears it, while item 0 becomes
    // checked.
    ClickItem(0);
    ClickItem(1);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(Combo.IsChecked(0));
    EXPECT_FALSE(Combo.IsChecked(1));

    // The space key toggles the current row, so row 2 has to be made current first.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(Combo.IsChecked(2));
    EXPECT_EQ(Combo.DisplayText(), "Mo,We");
    Combo.hidePopup();
}

TEST_F(CheckComboTest, DefaultItemIsCheckedWhenTheListClosesEmpty)
{
    // Nothing is checked yet, so the default item is checked at once, without the list being
    // opened.
    Combo.SetDefaultIndex(0);
    EXPECT_EQ(Combo.CheckedCount(), 1);
    EXPECT_TRUE(Combo.IsChecked(0));

    // Moving the only check from the default item to another one leaves the default unchecked, however
    // often the texts are calculated while the list is open.
    Combo.showPopup();
    // Zero checks must be allowed while the list is open. If the default came back here, items 0
    // and 2 would both be checked after the next click.
    ClickItem(0);
    EXPECT_EQ(Combo.CheckedCount(), 0);
    ClickItem(2);
    EXPECT_EQ(Combo.CheckedCount(), 1);
    EXPECT_FALSE(Combo.IsChecked(0));
    Combo.hidePopup();
    EXPECT_EQ(Combo.DisplayText(), "We");

    // Closing the list with nothing checked checks the default item.
    Combo.showPopup();
    ClickItem(2);
    Combo.hidePopup();
    EXPECT_EQ(Combo.CheckedCount(), 1);
    EXPECT_TRUE(Combo.IsChecked(0));

    // A new default index unchecks the old default item.
    Combo.SetDefaultIndex(1);
    EXPECT_FALSE(Combo.IsChecked(0));
    EXPECT_EQ(Combo.DisplayText(), "Tu");
}

TEST(CheckCombo, MaskCoversThirtyTwoItemsAndSetTwoHundredFiftySix)
{
    TCheckComboBox combo;
    for (int i = 0; i < 300; ++i)
        combo.AddChecked(QString::number(i), false);
    combo.SetChecked(35, true);
    // The mask has one bit for each of the items 0 to 31, so 0x80000001 checks 0 and 31. Item 35
    // from the line before makes three.
    combo.SetSelected(0x80000001u);
    EXPECT_TRUE(combo.IsChecked(0));
    EXPECT_TRUE(combo.IsChecked(31));
    EXPECT_TRUE(combo.IsChecked(35)); // beyond the mask: untouched
    EXPECT_EQ(combo.Selected(), 0x80000001u);
    EXPECT_EQ(combo.CheckedCount(), 3);

    // Item 280 lies beyond the 256 places of the set, so it is missing from the expected set
    // although it is checked.
    combo.SetChecked(280, true);
    TSelected expected;
    expected[0] = expected[31] = expected[35] = true;
    EXPECT_EQ(combo.SelectedIndexes(), expected);

    // Writing the set updates the texts like every other change.
    TSelected fresh;
    fresh[1] = fresh[255] = true;
    // Items 0, 31 and 35 are cleared, but 280 stays because the set cannot express it; together
    // with 1 and 255 that makes three. The mask is 2, as bit 1 is the only one set below 32.
    combo.SetSelectedIndexes(fresh);
    EXPECT_EQ(combo.DisplayText(), "1,255,280");
    EXPECT_EQ(combo.CheckedCount(), 3);
    EXPECT_EQ(combo.Selected(), 2u);
}

TEST(CheckGroupBox, ChildrenFollowTheCheckBox)
{
    TCheckGroupBox group;
    auto* edit = new QLineEdit(&group);
    // Qt posts an event to the parent for a new child, so the event loop runs once before the
    // enabled state is read.
    QApplication::processEvents();
    // Unchecked from the start: the child is disabled as soon as it is placed.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(group.CheckBox->isEnabled());
    EXPECT_EQ(group.title(), " ");

    group.SetChecked(true);
    EXPECT_TRUE(edit->isEnabled());
    auto* late = new QLineEdit(&group);
    QApplication::processEvents();
    EXPECT_TRUE(late->isEnabled());

    QSignalSpy clicks(&group, &TCheckGroupBox::CheckClick);
    group.resize(200, 100);
    group.SetCaption("Encrypt files");
    group.show();
    // Aims 5 pixels from the left edge at half height, to hit the indicator whatever the length of
    // the caption.
    QTest::mouseClick(group.CheckBox, Qt::LeftButton, {}, QPoint(5, group.CheckBox->height() / 2));
    EXPECT_FALSE(group.Checked());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(late->isEnabled());
    EXPECT_EQ(clicks.count(), 1);

    // The expected geometry is worked out from the style and font, so it does not depend on one
    // platform's sizes. The width is caption plus indicator and a fifth more, in whole numbers: a
    // caption of 80 and an indicator of 15 give 95 * 120 / 100 = 114.
    const int checkWidth = group.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &group);
    EXPECT_EQ(group.Caption(), "Encrypt files");
    EXPECT_EQ(group.CheckBox->x(), checkWidth / 3);
    EXPECT_EQ(group.CheckBox->width(),
              (group.CheckBox->fontMetrics().horizontalAdvance("Encrypt files") + checkWidth) * 120 / 100);

    group.setToolTip("Protects the archive");
    group.Invalidate();
    EXPECT_EQ(group.CheckBox->toolTip(), "Protects the archive");
}

} // namespace
