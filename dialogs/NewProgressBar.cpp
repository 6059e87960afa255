/*
 * Paints animated progress controls whose movement is one pixel offset, FProgressCurrent. The
 * timer in psOn, or Nudge in psNudge, calls Step, which advances the offset and asks for a
 * repaint; paintEvent then wraps the offset and draws from it. TNewProgressBar keeps this
 * machinery and replaces the painting, using the offset for its two moving styles and FPos, FMin
 * and FMax for the normal one. Changing the style goes through Reset, which picks the matching
 * status and starting offset.
 */
#include "dialogs/NewProgressBar.h"

#include "foundation/NumberUtils.h"

#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

TCustomProgress::TCustomProgress(QWidget* AOwner) : QWidget(AOwner)
{
    // The timer is a child of the control and goes with it. It is not started here, as the status
    // begins as psOff.
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(FProgressInterval);
    connect(FProgressTimer, &QTimer::timeout, this, &TCustomProgress::Step);
    resize(150, 14);
}

void TCustomProgress::Start()
{
    SetProgressStatus(psOn);
}

void TCustomProgress::Stop()
{
    SetProgressStatus(psOff);
}

void TCustomProgress::Pause(bool Paused)
{
    // The status stays psOn during a pause, so Start finds nothing to change and does not end the
    // pause; Pause(false) does.
    if (Paused)
        FProgressTimer->stop();
    else
        FProgressTimer->start();
}

void TCustomProgress::Nudge()
{
    if (FProgressStatus != psNudge)
        return;
    ++NudgeCounter;
    // With an interval of 10, calls 1 to 10 only count, and the 11th steps and starts over.
    if (NudgeCounter > FProgressInterval) {
        Step();
        NudgeCounter = 0;
    }
}

void TCustomProgress::SetProgressStatus(TProgressStatus Value)
{
    if (Value == FProgressStatus)
        return;
    FProgressStatus = Value;
    if (Value == psOn)
        FProgressTimer->start();
    else
        FProgressTimer->stop();
    if (Value == psNudge)
        NudgeCounter = 0;
    update();
}

void TCustomProgress::SetForeColor(TColor Value)
{
    FProgressForeColor = Value;
    update();
}

void TCustomProgress::SetBackColor(TColor Value)
{
    FProgressBackColor = Value;
    update();
}

void TCustomProgress::SetInterval(int Value)
{
    if (Value == FProgressInterval)
        return;
    FProgressInterval = Value;
    // A timer cannot wait a negative time; in psNudge the value is only a count.
    FProgressTimer->setInterval(std::max(Value, 0));
}

bool TCustomProgress::TimerEnabled() const
{
    return FProgressTimer->isActive();
}

void TCustomProgress::Step()
{
    // The offset just grows here. Where it wraps depends on the size and, in TNewProgressBar, on
    // the style and block width, so paintEvent does that before using it.
    FProgressCurrent += FIncr;
    Q_EMIT OnIncrement();
    update();
}

void TCustomProgress::paintEvent(QPaintEvent*)
{
    const int h = height();
    const int w = width();
    QPainter painter(this);
    painter.fillRect(rect(), TColorToQColor(FProgressBackColor));
    // Without height there are no stripes (and no stripe period to wrap the offset at).
    if (h < 1)
        return;
    // Stripes repeat every 2 * h pixels: at height 14 an offset of 28 shows the same picture as 0,
    // so the jump back is not seen.
    if (FProgressCurrent >= 2 * h)
        FProgressCurrent = 0;
    const QColor fore = TColorToQColor(FProgressForeColor);
    painter.setPen(fore);
    painter.setBrush(fore);
    for (int i = 0; i <= w + h; i += 2 * h) {
        const int x = i + FProgressCurrent;
        // At height 14 and x = 28 the corners are (14, 1), (28, 1), (14, 13) and (0, 13): a
        // slanted stripe as wide as the gap to the next one.
        const QPoint points[] = {{x - h, 1}, {x, 1}, {x - h, h - 1}, {x - 2 * h, h - 1}};
        painter.drawPolygon(points, 4);
    }
}

TNewProgressBar::TNewProgressBar(QWidget* AOwner) : TCustomProgress(AOwner)
{
    resize(151, 11);
    FProgressForeColor = 0xA07000;
    FProgressBackColor = clBtnFace;
}

void TNewProgressBar::Reset()
{
    switch (FStyle) {
    case npsReverse:
        SetProgressStatus(psOn);
        FProgressCurrent = 0;
        FBarFwd = true;
        break;
    case npsContinuous:
        SetProgressStatus(psOn);
        // The offset is the block's right end in this style, so a block of 50 enters with its
        // first 5 pixels.
        FProgressCurrent = FBarWidth / 10;
        break;
    case npsNormal:
        FPos = 0;
        SetProgressStatus(psOff);
        break;
    }
    update();
}

// Takes the field itself by reference, so the integer setters share one test that avoids needless
// repaints.
void TNewProgressBar::SetAndRepaint(int& Field, int Value)
{
    if (Field == Value)
        return;
    Field = Value;
    update();
}

void TNewProgressBar::SetBarWidth(int Value)
{
    SetAndRepaint(FBarWidth, Value);
}

void TNewProgressBar::SetBorder(int Value)
{
    SetAndRepaint(FBorder, Value);
}

void TNewProgressBar::SetMax(int Value)
{
    SetAndRepaint(FMax, Value);
}

void TNewProgressBar::SetMin(int Value)
{
    SetAndRepaint(FMin, Value);
}

void TNewProgressBar::SetPosition(int Value)
{
    SetAndRepaint(FPos, Value);
}

void TNewProgressBar::SetFlat(bool Value)
{
    if (FFlat == Value)
        return;
    FFlat = Value;
    update();
}

void TNewProgressBar::SetTransparent(bool Value)
{
    if (FTrans == Value)
        return;
    FTrans = Value;
    update();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle Value)
{
    if (FStyle == Value)
        return;
    // Stored first, because Reset chooses the status and the starting offset by FStyle.
    FStyle = Value;
    Reset();
}

void TNewProgressBar::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();

    TColor background = FProgressBackColor;
    TColor bar = FProgressForeColor;
    if (!IsPlainStyleActive()) {
        background = GetStyleColor(TStyleColor::scPanel, FProgressBackColor);
        bar = GetStyleColor(TStyleColor::scComboBox, FProgressForeColor);
        // A bar that would hardly stand out from the panel takes the bar colour instead.
        if (ColorDistance(background, bar) < 50)
            bar = GetStyleSystemColor(FProgressForeColor);
    }
    // Comes after the contrast test, which therefore compares the bar with the style's panel
    // colour and not with this one.
    if (FTrans)
        background = QColorToTColor(palette().color(backgroundRole()));

    QPainter painter(this);
    painter.fillRect(rect(), TColorToQColor(background));
    constexpr int penWidth = 1;
    painter.setPen(QPen(TColorToQColor(GetStyleSystemColor(clBtnShadow)), penWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, w - 1, h - 1);
    if (!FFlat) {
        // Light lines over the right and bottom edges of the dark frame make the bar look sunken.
        painter.setPen(QPen(TColorToQColor(GetStyleSystemColor(clBtnHighlight)), penWidth));
        painter.drawLine(w - 1, 0, w - 1, h - 1);
        painter.drawLine(w - 1, h - 1, 0, h - 1);
    }

    // The block's distance from the edges. Height 11 and border 1 give 2, leaving 7 rows; a border
    // of 20 is cut to 11 / 2 - 1 = 4, leaving 3 rows, so a wide border does not hide the block.
    int a = penWidth + FBorder;
    if (a > h / 2)
        a = h / 2 - 1;

    const QColor barColor = TColorToQColor(bar);
    // The block spans [left, right) x [a, h - a); an inverted span paints nothing.
    auto fillBlock = [&](int Left, int Right) {
        if (Right > Left && h - a > a)
            painter.fillRect(QRect(Left, a, Right - Left, h - 2 * a), barColor);
    };
    switch (FStyle) {
    case npsNormal:
        // Min = Max gives -1 from MulDiv: an empty block.
        fillBlock(a, a + MulDiv(FPos - FMin, w - 2 * a, FMax - FMin));
        break;
    case npsReverse: {
        // Width 151 and a block of 50 turn at offset 99. With steps of 2 the last forward place is
        // 2 + 98 = 100; the offset then restarts at 0, now counted from the right, and the block
        // goes on at 151 - 50 - 2 = 99.
        if (FProgressCurrent >= w - FBarWidth - 2) {
            FProgressCurrent = 0;
            FBarFwd = !FBarFwd;
        }
        const int x = FBarFwd ? a + FProgressCurrent : w - FBarWidth - a - FProgressCurrent;
        fillBlock(x, x + FBarWidth);
        break;
    }
    case npsContinuous: {
        // The offset runs past the right edge until nearly the whole block has left: at width 151
        // and a block of 50 it wraps at 196. Offset 20 paints 2 to 20, offset 190 paints 140 to
        // 149, both ends being cut at the inner edge.
        if (FProgressCurrent >= w + FBarWidth - FBarWidth / 10)
            FProgressCurrent = FBarWidth / 10;
        const int right = std::min(FProgressCurrent, w - a);
        int left = FProgressCurrent - FBarWidth;
        if (left < 2)
            left = a;
        fillBlock(left, right);
        break;
    }
    }
}
