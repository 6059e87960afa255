/*
 * Exercises a dialog that shows an error bit mask as five check boxes and reads the boxes back as
 * a mask. Setup fills the boxes and Collect reads them, so most checks work without showing the
 * dialog. Execute wraps both in a modal run and writes the caller's mask on OK. The last test
 * shows the dialog to look for buttons without a handler and clipped controls.
 */
#include "scheduler/gui/ErrorActionDialog.h"

#include "tests/fakes/MisplacedControls.h"
#include "tests/fakes/UnconnectedControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(ErrorActionDialogTest, MaskShowsItsBoxesAndReadsBackWithoutUnknownBits)
{
    struct Case
    {
        int Mask;
        std::array<bool, 5> Checked;
        int Collected;
    };
    // 37 is 32 + 4 + 1: boxes 0 and 2 are checked, and 32 has no box, so 5 comes back. -1 has
    // every bit set and comes back as 31.
    const Case cases[] = {
        {37, {true, false, true, false, false}, 5},        {0, {false, false, false, false, false}, 0},
        {31, {true, true, true, true, true}, 31},          {-1, {true, true, true, true, true}, 31},
        {16 | 64, {false, false, false, false, true}, 16},
    };
    for (const Case& c : cases) {
        TErrorActionDialog dialog;
        dialog.Setup("Shutdown", c.Mask);
        for (size_t i = 0; i < c.Checked.size(); ++i)
            EXPECT_EQ(dialog.cbErr[i]->isChecked(), c.Checked[i]) << c.Mask << " box " << i;
        EXPECT_EQ(dialog.Collect(), c.Collected) << c.Mask;
    }
}

TEST(ErrorActionDialogTest, BoxesAndCaptionCarryTheirTexts)
{
    TErrorActionDialog dialog;
    dialog.Setup("Restart", 0);
    EXPECT_EQ(dialog.gbSettings->title(), "No Restart on these errors");
    EXPECT_EQ(dialog.windowTitle(), "Subsequent action");
    const char* captions[] = {"Task file not found", "Destination not accessible", "Source directory not found",
                              "Invalid task configuration", "Other errors during backup"};
    for (size_t i = 0; i < dialog.cbErr.size(); ++i)
        EXPECT_EQ(dialog.cbErr[i]->text(), captions[i]);
    dialog.cbErr[1]->setChecked(true);
    dialog.cbErr[3]->setChecked(true);
    EXPECT_EQ(dialog.Collect(), 10);
}

TEST(ErrorActionDialogTest, CancelLeavesTheMaskAndOkTakesTheBoxes)
{
    for (const bool ok : {false, true}) {
        TErrorActionDialog dialog;
        int mask = 37;
        // Queued before Execute, which returns only after one of the buttons was clicked.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.cbErr[4]->setChecked(true);
            (ok ? dialog.OKBtn : dialog.CancelBtn)->click();
        });
        EXPECT_EQ(dialog.Execute(QPoint(-1, -1), "Shutdown", mask), ok);
        // With box 4 added, OK gives 1 + 4 + 16 = 21 and drops the 32.
        EXPECT_EQ(mask, ok ? 21 : 37);
    }
}

TEST(ErrorActionDialogTest, EveryButtonAnswersAndNothingIsCutOff)
{
    TErrorActionDialog dialog;
    dialog.Setup("Hibernate", 3);
    dialog.show();
    EXPECT_EQ(UnconnectedControls(dialog).join(u' ').toStdString(), "");
    EXPECT_EQ(MisplacedControls(dialog).join(u' ').toStdString(), "");
}
