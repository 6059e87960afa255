/*
 * Shows the splash window with a message and checks its text, its missing frame, its position and
 * its layout.
 */
#include "qvwatchdog/gui/StartScreen.h"
#include "tests/fakes/MisplacedControls.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

TEST(StartScreen, ShowsTheVersionCentredWithoutFrame)
{
    TStartScreen splash;
    splash.ShowMsg("QvWatchdog 3.2.1 - started unattended");
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.lblVers->text(), "QvWatchdog 3.2.1 - started unattended");
    // Measured against the whole screen, not the work area without panels; the 2 pixels below
    // allow for rounding.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE((splash.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_EQ(MisplacedControls(splash).join(u'|').toStdString(), "");
}

} // namespace
