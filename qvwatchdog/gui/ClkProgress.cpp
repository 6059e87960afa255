/*
 * Draws a round clock face whose elapsed part grows clockwise, and converts between a position in
 * an interval and the hand's angle. The angle is kept in the base class's FProgressCurrent;
 * SetPosition and the base class's timer both move it, and both pass through WrapTurn, which
 * starts the next turn. paintEvent only reads the angle and the colour flag.
 */
#include "qvwatchdog/gui/ClkProgress.h"

#include "foundation/NumberUtils.h"

#include <QPainter>

namespace QvWatchdog {

int ClockAngle(int Position, int Interval)
{
    if (Position <= 0 || Interval <= 0)
        return 0;
    // 450 of 1800 gives 90, a quarter turn.
    return MulDiv(Position, 360, Interval);
}

int ClockPosition(int Angle, int Interval)
{
    if (Interval <= 0)
        return 0;
    return MulDiv(Angle, Interval, 360);
}

int ClockDiscSize(int Height)
{
    // The largest odd number below Height: 26 gives 25 and 31 gives 29.
    return (Height - 1) % 2 != 0 ? Height - 1 : Height - 2;
}

TClkProgress::TClkProgress(QWidget* AOwner) : TCustomProgress(AOwner)
{
    resize(26, 26);
    FProgressForeColor = 0x000000;
    FProgressBackColor = 0xFFFFFF;
    // The progress controls' own timer advances the hand too.
    connect(this, &TCustomProgress::OnIncrement, this, &TClkProgress::WrapTurn);
}

void TClkProgress::Reset()
{
    FProgressCurrent = 0;
    FToggle = true;
    update();
}

int TClkProgress::Position() const
{
    return ClockPosition(FProgressCurrent, FProgressInterval);
}

void TClkProgress::SetPosition(int Value)
{
    // Angles are compared, not positions: with an interval of 3600 a degree stands for 10 seconds,
    // so nine of ten one-second steps need no repaint.
    const int angle = ClockAngle(Value, FProgressInterval);
    if (angle == FProgressCurrent)
        return;
    FProgressCurrent = angle;
    WrapTurn();
    update();
}

void TClkProgress::SetFlat(bool Value)
{
    if (FFlat == Value)
        return;
    FFlat = Value;
    update();
}

void TClkProgress::WrapTurn()
{
    if (FProgressCurrent < 360)
        return;
    FProgressCurrent = 0;
    FToggle = !FToggle;
}

void TClkProgress::paintEvent(QPaintEvent*)
{
    const int h = height();
    if (h < 3)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor face = TColorToQColor(GetStyleSystemColor(clBtnFace));
    const QColor shadow = TColorToQColor(GetStyleSystemColor(clBtnShadow));
    if (FFlat) {
        painter.setPen(shadow);
        painter.setBrush(face);
        painter.drawEllipse(QRectF(0.5, 0.5, h - 1, h - 1));
    } else {
        const QColor highlight = TColorToQColor(GetStyleSystemColor(clBtnHighlight));
        painter.setPen(shadow);
        painter.setBrush(shadow);
        painter.drawEllipse(QRectF(0.5, 0.5, h - 2, h - 2));
        painter.setPen(highlight);
        painter.setBrush(highlight);
        painter.drawEllipse(QRectF(1.5, 1.5, h - 2, h - 2));
    }

    const QColor fore = TColorToQColor(FProgressForeColor);
    const QColor back = TColorToQColor(FProgressBackColor);
    // In a second turn the back colour grows over a face full of the fore colour, just as the
    // first turn left it.
    const QColor& elapsed = FToggle ? fore : back;
    const QColor& remaining = FToggle ? back : fore;
    const int d = ClockDiscSize(h);
    const QRectF disc(1.5, 1.5, d - 2, d - 2);
    painter.setPen(face);
    if (FProgressCurrent > 0) {
        painter.setBrush(elapsed);
        painter.drawEllipse(disc);
    }
    // The part not yet elapsed runs counter-clockwise from twelve o'clock to the hand (at twelve o'clock the whole
    // disc); Qt counts angles counter-clockwise from three o'clock in sixteenths of a degree.
    painter.setBrush(remaining);
    // At 90 degrees the pie spans 270 degrees and leaves the quarter from twelve to three o'clock
    // in the elapsed colour beneath.
    if (FProgressCurrent == 0)
        painter.drawEllipse(disc);
    else
        painter.drawPie(disc, 90 * 16, (360 - FProgressCurrent) * 16);
}

} // namespace QvWatchdog
