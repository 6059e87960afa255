#include "tests/fakes/ControlsOutsideParent.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ControlsOutsideParentTest, FindsVisibleControlsThatLeaveTheirParent)
{
    QWidget window;
    window.resize(200, 100);
    auto* inside = new QPushButton(QStringLiteral("Inside"), &window);
    inside->setGeometry(10, 10, 80, 30);
    auto* across = new QPushButton(QStringLiteral("Across"), &window);
    across->setGeometry(150, 10, 80, 30);
    auto* hidden = new QPushButton(QStringLiteral("Hidden"), &window);
    hidden->setGeometry(300, 10, 80, 30);
    hidden->hide();
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(0, 50, 100, 40);
    auto* below = new QPushButton(QStringLiteral("Below"), panel);
    below->setGeometry(0, 20, 50, 30);
    EXPECT_EQ(ControlsOutsideParent(window), (QStringList{"Across in QWidget", "Below in panel"}));

    across->setGeometry(110, 10, 80, 30);
    below->setGeometry(0, 5, 50, 30);
    EXPECT_TRUE(ControlsOutsideParent(window).isEmpty());
}
