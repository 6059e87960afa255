#pragma once

// The watchdog's countdown clock: a small round face that fills up clockwise from twelve o'clock as the backup
// interval passes. Interval is the value one full turn stands for; the main window raises Position every second
// towards it. At a full turn the face starts again from twelve o'clock with the two colours swapped, so a second
// turn shows the other colour growing; Reset returns to the first colour.
//
// The clock keeps the progress controls' status and timer: in psOn the timer advances the hand by Increment
// degrees per step, which the main window does not use (it sets Position itself, with the status psNudge or
// psOff).

#include "dialogs/NewProgressBar.h"

namespace QvWatchdog {

// The hand's angle in whole degrees (0 at twelve o'clock, clockwise) for Position out of Interval, rounded; a
// full turn or more gives 360 or more. Nothing has elapsed for a position or an interval that is not above 0.
int ClockAngle(int Position, int Interval);
// The position that Angle stands for out of Interval, rounded; 0 for an interval that is not above 0.
int ClockPosition(int Angle, int Interval);
// The diameter of the coloured disc inside a face Height pixels high: odd, so that its centre lies on a pixel.
int ClockDiscSize(int Height);

class TClkProgress : public TCustomProgress
{
    Q_OBJECT

public:
    explicit TClkProgress(QWidget* AOwner = nullptr);

    // Back to twelve o'clock in the first colour.
    void Reset();

    int Position() const;
    // Repaints only when the hand moves. A full turn or more starts the face again with the colours swapped.
    void SetPosition(int Value);

    // The hand's angle in degrees, 0..359.
    int Angle() const { return FProgressCurrent; }
    // True while the fore colour is the elapsed one (the first turn, and after Reset).
    bool Toggle() const { return FToggle; }
    // A flat face (the default) or a raised one.
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // A hand at a full turn or beyond goes back to twelve o'clock and the colours swap. This happens when the
    // hand moves, not when the face is painted, so that every turn swaps the colours once however often the
    // face is painted.
    void WrapTurn();

    bool FToggle = true;
    bool FFlat = true;
};

} // namespace QvWatchdog
