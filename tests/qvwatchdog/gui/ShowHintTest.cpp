#include "qvwatchdog/gui/ShowHint.h"
#include "tests/fakes/MisplacedControls.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

TEST(ShowHint, LayoutGrowsWithTheTextAndKeepsRoomForIconAndButton)
{
    THintMetrics m;
    m.TextLeft = 52;
    m.TextTop = 10;
    m.IconHeight = 32;
    m.Button = QSize(80, 30);
    m.Margin = 10;
    struct Case
    {
        QSize Text;
        bool Custom;
        QSize Client;
        int TextHeight;
    };
    const Case cases[] = {
        // A short line: the icon's height and the button's width decide.
        {{40, 16}, false, {132 + 20 + 52, 42 + 30 + 30}, 42},
        // Without icon the text is at least twice its top margin high.
        {{40, 16}, true, {204, 20 + 30 + 30}, 20},
        // A long text of five lines.
        {{300, 80}, false, {300 + 20 + 52, 80 + 30 + 30}, 80},
    };
    for (const Case& c : cases) {
        const THintLayout layout = HintLayout(c.Text, m, c.Custom);
        EXPECT_EQ(layout.Client, c.Client) << c.Text.width() << "x" << c.Text.height() << " " << c.Custom;
        EXPECT_EQ(layout.TextHeight, c.TextHeight);
        // The button sits at the right, one margin below the text and above the bottom edge.
        EXPECT_EQ(layout.Button, QPoint(c.Client.width() - 90, 10 + c.TextHeight + 10));
        EXPECT_EQ(layout.Button.y() + 30 + 10, c.Client.height());
    }
}

TEST(ShowHint, ShowsWithoutWaitingAndFitsItsText)
{
    TfrmShowHint hint;
    hint.Execute(QPoint(-1, -1), mtWarning, "Backup",
                 "The destination is not available:\r\n/media/backup\r\nThe "
                 "files stay pending until the next run.",
                 0);
    // Execute returned while the window is open, and nothing waits for it.
    EXPECT_TRUE(hint.isVisible());
    EXPECT_FALSE(hint.isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(hint.windowTitle(), "Backup");
    EXPECT_EQ(hint.stInfo->text(), "The destination is not available:\n/media/backup\nThe files stay pending until "
                                   "the next run.");
    EXPECT_TRUE(hint.imgIcon->isVisible());
    EXPECT_FALSE(hint.imgIcon->pixmap().isNull());
    EXPECT_FALSE(hint.ClosesBySelf());
    EXPECT_EQ(hint.btClose->text(), "Close");
    EXPECT_EQ(MisplacedControls(hint).join(u'|').toStdString(), "");

    hint.btClose->click();
    EXPECT_FALSE(hint.isVisible());

    // A notice of its own kind has no icon.
    hint.Execute(QPoint(20, 20), mtCustom, "Note", "Short", 0);
    EXPECT_FALSE(hint.imgIcon->isVisible());
    EXPECT_EQ(MisplacedControls(hint).join(u'|').toStdString(), "");
}

TEST(ShowHint, EmptyTextLeavesAnOpenHintAsItWas)
{
    TfrmShowHint hint;
    hint.Execute(QPoint(-1, -1), mtInformation, "First", "First hint", 0);
    const QSize size = hint.size();
    hint.Execute(QPoint(-1, -1), mtError, "Second", "", 5);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.windowTitle(), "First");
    EXPECT_EQ(hint.stInfo->text(), "First hint");
    EXPECT_EQ(hint.size(), size);
    EXPECT_FALSE(hint.ClosesBySelf());

    // Nothing is shown for an empty text when no hint is open either.
    TfrmShowHint unused;
    unused.Execute(QPoint(-1, -1), mtInformation, "Nothing", "", 0);
    EXPECT_FALSE(unused.isVisible());
}

TEST(ShowHint, ClosesItselfAfterItsDelay)
{
    TfrmShowHint hint;
    hint.Execute(QPoint(-1, -1), mtInformation, "Timed", "Goes away", 1);
    EXPECT_TRUE(hint.ClosesBySelf());
    EXPECT_EQ(hint.Timer->interval(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hint.isVisible(); }, 20000));

    // A hint without delay in the reused window is not closed by the former hint's timer.
    hint.Execute(QPoint(-1, -1), mtInformation, "Timed", "Goes away", 1);
    hint.Execute(QPoint(-1, -1), mtInformation, "Stays", "Stays open", 0);
    EXPECT_FALSE(hint.ClosesBySelf());
}

TEST(ShowHint, ProgramKeepsOneHintWindow)
{
    EXPECT_EQ(HintWindow(), nullptr);
    ShowHintWindow(QPoint(-1, -1), mtWarning, "One", 0, "First");
    TfrmShowHint* first = HintWindow();
    ASSERT_NE(first, nullptr);
    ShowHintWindow(QPoint(-1, -1), mtWarning, "Two", 0, "Second");
    EXPECT_EQ(HintWindow(), first);
    EXPECT_EQ(first->stInfo->text(), "Second");
    FreeHintWindow();
    EXPECT_EQ(HintWindow(), nullptr);
}

} // namespace
