#include "qvwatchdog/gui/WatchdogWindows.h"

#include "qvwatchdog/gui/ClkProgress.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace QvWatchdog;

// The program's windows fill every seam of the main window, and the clock it makes follows what it is set to.
TEST(WatchdogWindows, FillEverySeamAndDriveTheClock)
{
    const TWatchdogWindows w = WatchdogWindows();
    EXPECT_TRUE(w.SelectItem && w.ShowFilter && w.ShowSplash && w.CloseSplash && w.ShowHint && w.ShowStatusPopup &&
                w.UpdateStatusPopup && w.RaiseStatusPopup && w.CreateClock && w.SetClock);

    QWidget parent;
    QWidget* clock = w.CreateClock(&parent);
    ASSERT_NE(qobject_cast<TClkProgress*>(clock), nullptr);
    EXPECT_EQ(clock->parentWidget(), &parent);
    w.SetClock(clock, 60, 15, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(static_cast<TClkProgress*>(clock)->Position(), 15);
}
