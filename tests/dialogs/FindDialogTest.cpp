/*
 * Tests the search dialog by setting its options and clicking its buttons, without a modal loop.
 * The dialog does no searching here: it calls OnFind, which fetches the text through FindText, and
 * it stays open until Cancel is clicked.
 */
#include "dialogs/FindDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

TEST(FindDialog, OptionsFollowTheControls)
{
    TFindDialog dialog(nullptr);
    EXPECT_EQ(dialog.Options(), TFindOptions(frDown));
    // The direction is carried by frDown alone, so the empty set means upwards. One of the two
    // radio buttons has to be checked in either case.
    const TFindOptions cases[] = {{}, frDown, frWholeWord, frMatchCase | frDown, frDown | frWholeWord | frMatchCase};
    for (const TFindOptions options : cases) {
        dialog.SetOptions(options);
        EXPECT_EQ(dialog.Options(), options) << options.toInt();
        EXPECT_NE(dialog.rbUp->isChecked(), dialog.rbDown->isChecked());
    }
}

TEST(FindDialog, FindButtonCallsOnFindAndCancelCloses)
{
    TFindDialog dialog(nullptr);
    dialog.btFind->click(); // no handler: nothing happens
    QString asked;
    dialog.OnFind = [&] { asked = dialog.FindText(); };
    dialog.show();
    dialog.edFind->setText("error");
    dialog.btFind->click();
    EXPECT_EQ(asked, "error");
    EXPECT_TRUE(dialog.isVisible());
    dialog.btCancel->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(FindDialog, LabelLeadsToTheField)
{
    TFindDialog dialog(nullptr);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->buddy(), dialog.edFind); // else its "&" shows as it stands
}

} // namespace
