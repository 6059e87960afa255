/*
 * Checks a modal list dialog in two ways: Setup and Collect called directly without an event loop,
 * and Execute run as a real modal dialog that a queued callback answers. Both yield a zero-based
 * index, or -1 when nothing was chosen.
 */
#include "qvwatchdog/gui/SelectListItemDialog.h"
#include "tests/fakes/MisplacedControls.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

const QStringList Tasks{"daily.buj", "weekly.buj", "photos.buj"};

TEST(SelectListItemDialog, SetupFillsAndSelectsTheFirstEntry)
{
    TSelectListItemDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Select item from list");
    dlg.Setup(QPoint(-1, -1), "Backup task", "Select the task to be monitored:", Tasks);
    EXPECT_EQ(dlg.windowTitle(), "Backup task");
    EXPECT_EQ(dlg.lbDesc->text(), "Select the task to be monitored:");
    ASSERT_EQ(dlg.lbxStringList->count(), 3);
    EXPECT_EQ(dlg.lbxStringList->item(2)->text(), "photos.buj");
    // Accepting straight after Setup gives 0, so the first entry is preselected without any click.
    EXPECT_EQ(dlg.Collect(QDialog::Accepted), 0);
    dlg.show();
    EXPECT_EQ(MisplacedControls(dlg).join(u'|').toStdString(), "");
}

TEST(SelectListItemDialog, ReturnsTheChosenIndexOrMinusOne)
{
    struct Case
    {
        const char* Name;
        int Row; // -1: clear the selection
        bool Ok;
        int Expected;
    };
    // Cancel is pressed with row 2 selected, so its -1 shows that rejecting outweighs a selection.
    const Case cases[] = {
        {"OK on the second entry", 1, true, 1},
        {"Cancel", 2, false, -1},
        {"OK without a selection", -1, true, -1},
    };
    for (const Case& c : cases) {
        TSelectListItemDialog dlg;
        // Queued before Execute because Execute blocks; the callback runs inside the dialog's own
        // event loop, and its click ends that loop.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<TSelectListItemDialog*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            // clearSelection leaves the current row as it was, so an index taken from the current
            // row alone could still name an entry.
            if (c.Row < 0)
                shown->lbxStringList->clearSelection();
            else
                shown->lbxStringList->setCurrentRow(c.Row);
            (c.Ok ? shown->btOk : shown->btCancel)->click();
        });
        EXPECT_EQ(dlg.Execute(QPoint(10, 10), "Tasks", "Choose:", Tasks), c.Expected) << c.Name;
    }
    // An empty list has nothing to choose.
    TSelectListItemDialog dlg;
    dlg.Setup(QPoint(-1, -1), "Tasks", "Choose:", QStringList());
    EXPECT_EQ(dlg.Collect(QDialog::Accepted), -1);
}

} // namespace
