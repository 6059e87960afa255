/*
 * Checks the progress window through its public calls: ShowStatus opens or updates it, SetStatus,
 * SetInfo and SetProgress change its contents, and cancelling only sets Stopped. What ShowStatus
 * does depends on whether the window is already visible, because the bar is set up only when the
 * window opens. Therefore the tests either create a new window or close the old one before they
 * expect a different bar.
 */
#include "dialogs/StatusWindow.h"

#include "dialogs/NewProgressBar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(StatusWindow, ShowStatusSetsButtonHeightAndBar)
{
    struct Case
    {
        bool AllowBreak;
        int Interval;
        int Height;
        bool BarVisible;
        TNewProgressBarStyle Style;
        TProgressStatus Status;
    };
    // A positive interval gives a continuous bar that runs, -1 a normal bar at rest, and 0 hides
    // the bar. The height depends only on the cancel button: 106 with it, 70 without.
    const Case cases[] = {{true, 25, 106, true, npsContinuous, psOn},
                          {false, -1, 70, true, npsNormal, psOff},
                          {true, 0, 106, false, npsNormal, psOff}};
    for (const Case& c : cases) {
        TStatusWindow w;
        // Set beforehand to show that ShowStatus clears an earlier cancel.
        w.Stopped = true;
        w.ShowStatus(QPoint(-1, -1), "Checking", "Connecting", c.AllowBreak, c.Interval);
        ASSERT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Stopped);
        EXPECT_EQ(w.windowTitle(), "Checking");
        EXPECT_EQ(w.StatusLabel->text(), "Connecting");
        EXPECT_EQ(w.height(), c.Height) << c.Interval;
        EXPECT_EQ(w.btnCancel->isVisible(), c.AllowBreak);
        // The button is centred even while it is hidden.
        EXPECT_EQ(w.btnCancel->x() + w.btnCancel->width() / 2, w.width() / 2);
        EXPECT_EQ(w.pbStatus->isVisible(), c.BarVisible) << c.Interval;
        EXPECT_EQ(w.pbStatus->Style(), c.Style) << c.Interval;
        EXPECT_EQ(w.pbStatus->ProgressStatus(), c.Status) << c.Interval;
        if (c.Interval > 0) {
            EXPECT_EQ(w.pbStatus->Interval(), c.Interval);
        }
    }
}

TEST(StatusWindow, VisibleWindowKeepsBarAndCaption)
{
    TStatusWindow w;
    w.ShowStatus(QPoint(-1, -1), "Checking", "First", true, 25);
    w.SetInfo("some detail");
    w.btnCancel->click();
    EXPECT_TRUE(w.Stopped);

    // The window is still visible, so the interval of -1 does not change the running bar. A null
    // title keeps the caption, while the detail line and Stopped are reset.
    w.ShowStatus(QPoint(-1, -1), QString(), "Second", false, -1);
    EXPECT_EQ(w.windowTitle(), "Checking");
    EXPECT_EQ(w.StatusLabel->text(), "Second");
    EXPECT_TRUE(w.ProgLabel->text().isEmpty());
    EXPECT_FALSE(w.Stopped);
    EXPECT_EQ(w.pbStatus->Style(), npsContinuous);
    EXPECT_EQ(w.pbStatus->Interval(), 25);
    EXPECT_FALSE(w.btnCancel->isVisible());

    w.ShowStatus(QPoint(-1, -1), "Again", "Third", false, -1);
    EXPECT_EQ(w.windowTitle(), "Again");

    // Closed and shown again, the bar is chosen anew.
    w.close();
    w.ShowStatus(QPoint(-1, -1), "Checking", "Fourth", false, -1);
    EXPECT_EQ(w.pbStatus->Style(), npsNormal);
    EXPECT_EQ(w.pbStatus->ProgressStatus(), psOff);
}

TEST(StatusWindow, EscapeWorksCancelOnlyWhileItIsShown)
{
    TStatusWindow w;
    w.ShowStatus(QPoint(-1, -1), "T", "S", false, 0);
    // Without a cancel button Escape must do nothing, not even close the window as it would in an
    // ordinary dialog.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.Stopped);
    EXPECT_TRUE(w.isVisible());
    w.close();
    w.ShowStatus(QPoint(-1, -1), "T", "S", true, 0);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.Stopped);
    // Cancelling leaves the window open; it only sets the flag.
    EXPECT_TRUE(w.isVisible());
}

TEST(StatusWindow, LinesAreShortenedInTheMiddle)
{
    TStatusWindow w;
    w.ShowStatus(QPoint(-1, -1), "T", "S", false, -1);
    // About 400 characters, far too wide for a bar of 421 pixels.
    const QString path = "/home/user/" + QString("verylongfoldername/").repeated(20) + "mail.sqlite";
    w.SetStatus(path);
    w.SetInfo("short");
    const QString shown = w.StatusLabel->text();
    EXPECT_NE(shown, path);
    EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("mail.sqlite")) << shown.toStdString();
    // The bar's width is the limit for the label, measured in the label's own font.
    EXPECT_LE(QFontMetrics(w.StatusLabel->font()).horizontalAdvance(shown), w.pbStatus->width());
    EXPECT_EQ(w.ProgLabel->text(), "short");
}

TEST(StatusWindow, ProgressIsClampedAndResizeKeepsLayout)
{
    TStatusWindow w;
    w.ShowStatus(QPoint(-1, -1), "T", "S", true, -1);
    w.SetProgress(40);
    EXPECT_EQ(w.pbStatus->Position(), 40);
    w.SetProgress(250);
    // Positions are limited to 0 to 100, so 250 becomes 100 and -3 becomes 0.
    EXPECT_EQ(w.pbStatus->Position(), 100);
    w.SetProgress(-3);
    EXPECT_EQ(w.pbStatus->Position(), 0);

    EXPECT_EQ(w.pbStatus->geometry(), QRect(10, 45, 421, 11));
    w.resize(600, w.height());
    // The bar keeps a margin of 10 on both sides, 600 - 20 = 580, and the button, 96 wide, moves
    // to x = 252.
    EXPECT_EQ(w.pbStatus->width(), 580);
    EXPECT_EQ(w.btnCancel->x(), (600 - 96) / 2);
}

} // namespace
