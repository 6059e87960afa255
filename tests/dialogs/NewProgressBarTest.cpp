#include "dialogs/NewProgressBar.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QImage Render(QWidget& W)
{
    QImage image(W.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    W.render(&image);
    return image;
}

QRgb Rgb(TColor Color)
{
    return TColorToQColor(Color).rgb();
}

// The columns of row Y that have Color.
QList<int> ColumnsWith(const QImage& Image, int Y, TColor Color)
{
    QList<int> columns;
    for (int x = 0; x < Image.width(); ++x) {
        if (Image.pixel(x, Y) == Rgb(Color))
            columns << x;
    }
    return columns;
}

TEST(CustomProgress, StatusControlsTheTimer)
{
    TCustomProgress p;
    EXPECT_EQ(p.size(), QSize(150, 14));
    EXPECT_EQ(p.ProgressStatus(), psOff);
    EXPECT_FALSE(p.TimerEnabled());
    p.Start();
    EXPECT_TRUE(p.TimerEnabled());
    // Pausing stops the animation but keeps the status.
    p.Pause(true);
    EXPECT_FALSE(p.TimerEnabled());
    EXPECT_EQ(p.ProgressStatus(), psOn);
    p.Pause(false);
    EXPECT_TRUE(p.TimerEnabled());
    p.SetProgressStatus(psNudge);
    EXPECT_FALSE(p.TimerEnabled());
    p.Stop();
    EXPECT_FALSE(p.TimerEnabled());
}

TEST(CustomProgress, TimerStepsTheOffset)
{
    TCustomProgress p;
    QSignalSpy steps(&p, &TCustomProgress::OnIncrement);
    p.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.count() > 0; }, 30000));
    p.Stop();
    EXPECT_EQ(p.Current(), 2 * steps.count());
    const int current = p.Current();
    QTest::qWait(50);
    EXPECT_EQ(p.Current(), current);
}

TEST(CustomProgress, NudgeStepsOnceEveryIntervalPlusOneCalls)
{
    TCustomProgress p;
    QSignalSpy steps(&p, &TCustomProgress::OnIncrement);
    // Outside psNudge a nudge does nothing.
    for (TProgressStatus status : {psOff, psOn}) {
        p.SetProgressStatus(status);
        for (int i = 0; i < 30; ++i)
            p.Nudge();
    }
    p.Pause(true);
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(p.Current(), 0);

    p.SetProgressStatus(psNudge);
    for (int i = 0; i < 10; ++i)
        p.Nudge();
    EXPECT_EQ(steps.count(), 0);
    p.Nudge();
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(p.Current(), 2);

    // Entering psNudge again starts counting anew.
    for (int i = 0; i < 5; ++i)
        p.Nudge();
    p.Stop();
    p.SetProgressStatus(psNudge);
    for (int i = 0; i < 10; ++i)
        p.Nudge();
    EXPECT_EQ(steps.count(), 1);
    p.Nudge();
    EXPECT_EQ(steps.count(), 2);
}

TEST(CustomProgress, PaintsStripes)
{
    TCustomProgress p;
    p.resize(60, 10);
    const QImage image = Render(p);
    // Stripes in the fore colour on the background colour.
    EXPECT_FALSE(ColumnsWith(image, 5, 0xFF0000).isEmpty());
    EXPECT_FALSE(ColumnsWith(image, 5, 255).isEmpty());
}

// A bar stepped by hand: every Nudge is one step of Increment pixels.
void ManualSteps(TNewProgressBar& Bar, int Increment)
{
    Bar.SetProgressStatus(psNudge);
    Bar.SetInterval(0);
    Bar.SetIncrement(Increment);
}

TEST(NewProgressBar, NormalBarFillsThePositionsShare)
{
    TNewProgressBar bar;
    EXPECT_EQ(bar.size(), QSize(151, 11));
    EXPECT_EQ(bar.BarColor(), 0xA07000);
    bar.SetTransparent(false);
    bar.SetBackColor(0xFFFFFF);
    bar.SetPosition(50);
    // Inset 2 (pen and border): from 2 to 2 + MulDiv(50, 147, 100).
    QList<int> filled = ColumnsWith(Render(bar), 5, 0xA07000);
    ASSERT_FALSE(filled.isEmpty());
    EXPECT_EQ(filled.first(), 2);
    EXPECT_EQ(filled.last(), 75);

    // Min = Max: no bar at all, and no division by zero.
    bar.SetMin(100);
    bar.SetMax(100);
    EXPECT_TRUE(ColumnsWith(Render(bar), 5, 0xA07000).isEmpty());
}

TEST(NewProgressBar, InsetOfALowBarIsLimited)
{
    TNewProgressBar bar;
    bar.resize(40, 4);
    bar.SetTransparent(false);
    bar.SetBackColor(0xFFFFFF);
    bar.SetBorder(2);
    bar.SetPosition(100);
    // 1 + 2 exceeds 4 div 2, so the inset is 4 div 2 - 1 = 1: rows 1 and 2 from column 1 on.
    const QImage image = Render(bar);
    EXPECT_EQ(ColumnsWith(image, 1, 0xA07000).first(), 1);
    EXPECT_EQ(ColumnsWith(image, 2, 0xA07000).size(), 38);
    EXPECT_TRUE(ColumnsWith(image, 0, 0xA07000).isEmpty());
}

TEST(NewProgressBar, ResetPerStyle)
{
    TNewProgressBar bar;
    bar.SetPosition(40);
    bar.SetStyle(npsContinuous);
    EXPECT_EQ(bar.ProgressStatus(), psOn);
    EXPECT_EQ(bar.Current(), 5); // BarWidth div 10
    bar.SetStyle(npsReverse);
    EXPECT_EQ(bar.ProgressStatus(), psOn);
    EXPECT_EQ(bar.Current(), 0);
    EXPECT_TRUE(bar.BarForward());
    bar.SetStyle(npsNormal);
    EXPECT_EQ(bar.ProgressStatus(), psOff);
    EXPECT_EQ(bar.Position(), 0);
}

TEST(NewProgressBar, ReverseBlockBouncesAtTheEnd)
{
    TNewProgressBar bar;
    bar.SetTransparent(false);
    bar.SetBackColor(0xFFFFFF);
    bar.SetStyle(npsReverse);
    ManualSteps(bar, 20);
    bar.Nudge();
    QList<int> block = ColumnsWith(Render(bar), 5, 0xA07000);
    ASSERT_EQ(block.size(), 50);
    EXPECT_EQ(block.first(), 2 + 20);

    // The turn comes at an offset of 151 - 50 - 2 = 99 or more: the block starts again from the right.
    for (int i = 0; i < 4; ++i)
        bar.Nudge();
    EXPECT_EQ(bar.Current(), 100);
    block = ColumnsWith(Render(bar), 5, 0xA07000);
    EXPECT_EQ(bar.Current(), 0);
    EXPECT_FALSE(bar.BarForward());
    ASSERT_FALSE(block.isEmpty());
    EXPECT_EQ(block.last(), 151 - 2 - 1);
    bar.Nudge();
    block = ColumnsWith(Render(bar), 5, 0xA07000);
    EXPECT_EQ(block.first(), 151 - 50 - 2 - 20);
}

TEST(NewProgressBar, ContinuousBlockRunsInAndStartsAgain)
{
    TNewProgressBar bar;
    bar.SetTransparent(false);
    bar.SetBackColor(0xFFFFFF);
    bar.SetStyle(npsContinuous);
    ManualSteps(bar, 25);
    bar.Nudge(); // offset 30: the block grows in from the left edge
    QList<int> block = ColumnsWith(Render(bar), 5, 0xA07000);
    ASSERT_FALSE(block.isEmpty());
    EXPECT_EQ(block.first(), 2);
    EXPECT_EQ(block.last(), 29);
    bar.Nudge(); // offset 55: a full block
    block = ColumnsWith(Render(bar), 5, 0xA07000);
    EXPECT_EQ(block.first(), 5);
    EXPECT_EQ(block.last(), 54);
    // At 151 + 50 - 5 = 196 or more it starts again at 5.
    for (int i = 0; i < 6; ++i)
        bar.Nudge();
    EXPECT_EQ(bar.Current(), 205);
    block = ColumnsWith(Render(bar), 5, 0xA07000);
    EXPECT_EQ(bar.Current(), 5);
    ASSERT_FALSE(block.isEmpty());
    EXPECT_EQ(block.last(), 4);
}

} // namespace
