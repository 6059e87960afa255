/*
 * Puts three labels in a 200x100 window, expects a report of just the visible one that crosses the
 * edge, then moves it inside and expects none.
 */
#include "tests/fakes/ControlsOutsideParent.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ControlsOutsideParentTest, ReportsOnlyVisibleControlsThatStickOut)
{
    QWidget window;
    window.resize(200, 100);
    auto* inside = new QLabel(QStringLiteral("in"), &window);
    inside->setGeometry(10, 10, 50, 20);
    auto* outside = new QLabel(QStringLiteral("out"), &window);
    outside->setObjectName(QStringLiteral("laOut"));
    outside->setGeometry(180, 10, 50, 20);
    auto* hidden = new QLabel(QStringLiteral("hidden"), &window);
    hidden->setGeometry(300, 300, 50, 20);
    hidden->hide();
    window.show();
    EXPECT_EQ(ControlsOutsideParent(window).join(u'|').toStdString(), "laOut (180,10 50x20) in 200x100");

    // The label now ends at 140 + 50 = 190, within 200; before, it reached 230.
    outside->move(140, 10);
    EXPECT_TRUE(ControlsOutsideParent(window).isEmpty());
}

} // namespace
