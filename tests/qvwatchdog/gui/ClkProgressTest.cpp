/*
 * Tests the progress clock at three levels: the functions that convert between position, angle and
 * disc size, the colours painted on the face, and the repaints and timer steps of a live widget.
 * The paint tests render the widget into an image and sample one pixel in each quarter, so they
 * need no visible window. Completed turns are tracked through Toggle, which flips each time the
 * hand comes round and decides which colour is growing. The last two tests depend on the event
 * loop, one to deliver repaints and one to run the timer.
 */
#include "qvwatchdog/gui/ClkProgress.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace QvWatchdog;

namespace {

// Both values read the same with red and blue exchanged, so these checks don't depend on the byte
// order of TColor.
constexpr TColor Green = 0x008000;
constexpr TColor White = 0xFFFFFF;

TEST(ClkProgress, AngleAndPositionFollowTheInterval)
{
    struct Case
    {
        int Position;
        int Interval;
        int Angle;
    };
    // Angles are rounded to the nearest degree: 2 of 1800 is 0.4 and gives 0, 3 of 1800 is 0.6 and
    // gives 1. A negative position or an interval of zero or less gives 0.
    const Case cases[] = {
        {900, 1800, 180},  {0, 1800, 0},   {1800, 1800, 360}, {2, 1800, 0}, {3, 1800, 1},
        {1795, 1800, 359}, {-30, 1800, 0}, {100, 0, 0},       {100, -1, 0}, {45, 60, 270},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClockAngle(c.Position, c.Interval), c.Angle) << c.Position << " of " << c.Interval;
    }
    EXPECT_EQ(ClockPosition(180, 1800), 900);
    EXPECT_EQ(ClockPosition(1, 1800), 5);
    // One degree of 30 is about 0.08, which rounds down to position 0.
    EXPECT_EQ(ClockPosition(1, 30), 0);
    EXPECT_EQ(ClockPosition(90, 0), 0);
    // The disc's diameter is odd.
    EXPECT_EQ(ClockDiscSize(26), 25);
    EXPECT_EQ(ClockDiscSize(31), 29);
}

// The face's colours at four points halfway out in its quarters, clockwise from the upper right.
struct TQuarters
{
    QRgb UpperRight, LowerRight, LowerLeft, UpperLeft;
};

TQuarters Quarters(TClkProgress& Clock)
{
    QImage image(Clock.size(), QImage::Format_RGB32);
    // Magenta is neither test colour, so a sample that render leaves untouched fails the
    // comparison.
    image.fill(Qt::magenta);
    Clock.render(&image);
    // For the fixture's 31 pixels the disc is 29, the centre 15 and the offset 6, so the samples
    // lie at 9 and 21, clear of both the rim and the hand at quarter turns.
    const int centre = (ClockDiscSize(Clock.height()) + 1) / 2;
    const int off = Clock.height() / 5;
    return {image.pixel(centre + off, centre - off), image.pixel(centre + off, centre + off),
            image.pixel(centre - off, centre + off), image.pixel(centre - off, centre - off)};
}

QRgb Rgb(TColor Color)
{
    return TColorToQColor(Color).rgb();
}

class ClkProgressFace : public ::testing::Test
{
protected:
    ClkProgressFace()
    {
        Clock.resize(31, 31);
        Clock.SetForeColor(Green);
        Clock.SetBackColor(White);
        Clock.SetInterval(1800);
    }

    void ExpectRightLeft(TColor Right, TColor Left)
    {
        const TQuarters q = Quarters(Clock);
        EXPECT_EQ(q.UpperRight, Rgb(Right));
        EXPECT_EQ(q.LowerRight, Rgb(Right));
        EXPECT_EQ(q.LowerLeft, Rgb(Left));
        EXPECT_EQ(q.UpperLeft, Rgb(Left));
    }

    TClkProgress Clock;
};

TEST(ClkProgress, Defaults)
{
    TClkProgress clock;
    EXPECT_EQ(clock.size(), QSize(26, 26));
    EXPECT_TRUE(clock.Flat());
    EXPECT_TRUE(clock.Toggle());
    EXPECT_EQ(clock.ForeColor(), 0x000000);
    EXPECT_EQ(clock.BackColor(), 0xFFFFFF);
    EXPECT_EQ(clock.ProgressStatus(), psOff);
}

TEST_F(ClkProgressFace, ElapsedPartFillsClockwiseFromTwelve)
{
    ExpectRightLeft(White, White);
    Clock.SetPosition(900);
    EXPECT_EQ(Clock.Angle(), 180);
    EXPECT_EQ(Clock.Position(), 900);
    ExpectRightLeft(Green, White);
    // Moving back from 180 to 90 degrees must uncover the lower right quarter again, without
    // counting as a finished turn.
    Clock.SetPosition(450);
    const TQuarters q = Quarters(Clock);
    EXPECT_EQ(q.UpperRight, Rgb(Green));
    EXPECT_EQ(q.LowerRight, Rgb(White));
    // A raised face paints the same disc.
    Clock.SetFlat(false);
    Clock.SetPosition(900);
    ExpectRightLeft(Green, White);
}

TEST_F(ClkProgressFace, FullTurnSwapsTheColoursUntilReset)
{
    // ClockAngle gives 360 here, but the widget folds it to 0 and flips Toggle. The face stays
    // wholly green because the colours have changed roles.
    Clock.SetPosition(1800);
    // The turn is complete as soon as the hand gets there, whether the face was painted or not.
    EXPECT_EQ(Clock.Angle(), 0);
    EXPECT_FALSE(Clock.Toggle());
    ExpectRightLeft(Green, Green);
    // The second turn shows the back colour growing.
    Clock.SetPosition(900);
    ExpectRightLeft(White, Green);
    Clock.SetPosition(1800);
    EXPECT_TRUE(Clock.Toggle());
    ExpectRightLeft(White, White);

    // Leaves the clock part way through a swapped turn, so Reset has both the angle and the
    // colours to put back.
    Clock.SetPosition(1800);
    Clock.SetPosition(600);
    Clock.Reset();
    EXPECT_EQ(Clock.Angle(), 0);
    EXPECT_TRUE(Clock.Toggle());
    ExpectRightLeft(White, White);
}

TEST_F(ClkProgressFace, NoIntervalKeepsTheHandAtTwelve)
{
    for (int interval : {0, -1}) {
        Clock.SetInterval(interval);
        Clock.SetPosition(500);
        EXPECT_EQ(Clock.Angle(), 0);
        EXPECT_EQ(Clock.Position(), 0);
        ExpectRightLeft(White, White);
    }
}

class TCountingClock : public TClkProgress
{
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        ++Paints;
        TClkProgress::paintEvent(Event);
    }
};

TEST(ClkProgress, RepaintsOnlyWhenTheHandMoves)
{
    TCountingClock clock;
    clock.SetInterval(1800);
    clock.show();
    // Waiting for exposure gets the window on screen before counting starts, as a hidden widget
    // would receive no paint events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&clock));
    const auto paintsAfter = [&](int Position) {
        clock.Paints = 0;
        clock.SetPosition(Position);
        // A move asks for a repaint with a posted request: deliver the requests now rather than wait for them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return clock.Paints;
    };
    EXPECT_EQ(paintsAfter(900), 1);
    EXPECT_EQ(paintsAfter(900), 0);
    // A position within the same degree leaves the hand where it is.
    EXPECT_EQ(paintsAfter(901), 0);
    // 910 of 1800 is 182 degrees, so the hand really moves, whereas 901 is 180.2 and rounds to the
    // 180 already shown.
    EXPECT_EQ(paintsAfter(910), 1);
}

TEST(ClkProgress, OwnTimerAdvancesTheHandAndWrapsTheTurn)
{
    TClkProgress clock;
    clock.SetInterval(1);
    clock.SetIncrement(200);
    QSignalSpy steps(&clock, &TCustomProgress::OnIncrement);
    clock.Start();
    // Three steps are the least that cover a move, a wrap and a move after the wrap; a step that
    // fails to arrive within ten seconds ends the test.
    while (steps.count() < 3)
        ASSERT_TRUE(steps.wait(10000));
    clock.Stop();
    // The expectations follow the number of steps actually seen. Step one reaches 200, and step
    // two would reach 400, so it wraps to 0 and drops the excess 40. With k = 3 the angle is 200
    // after one turn, so Toggle is false; with k = 4 it is 0 after two turns and Toggle is true.
    const int k = int(steps.count());
    EXPECT_EQ(clock.Angle(), k % 2 != 0 ? 200 : 0);
    EXPECT_EQ(clock.Toggle(), (k / 2) % 2 == 0);
}

} // namespace
