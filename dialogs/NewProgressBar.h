#pragma once

// Progress controls driven by a timer. TCustomProgress is the base: a status (running, stopped or stepped by
// Nudge), a timer that steps an offset in pixels, and diagonal stripes that move to the right. Controls
// derived from it (the progress bar below, the watchdog's countdown clock) paint the offset their own way.
// TNewProgressBar shows a position between a minimum and a maximum or, while the length of some work is
// unknown, a block that bounces back and forth or runs across.
//
// Colours are the suite's 0x00BBGGRR values (foundation/gui/StyleUtils.h). Everything runs in the main
// thread: the timer ticks arrive through the event loop, so a caller working in the main thread must let
// events through for the animation to move.

#include "foundation/gui/StyleUtils.h"

#include <QWidget>

class QTimer;

enum TProgressStatus { psOn, psOff, psNudge };
enum TNewProgressBarStyle { npsNormal, npsReverse, npsContinuous };

class TCustomProgress : public QWidget
{
    Q_OBJECT

public:
    explicit TCustomProgress(QWidget* AOwner = nullptr);

    // Status psOn / psOff.
    void Start();
    void Stop();
    // Stops (true) or resumes (false) the timer without changing the status.
    void Pause(bool Paused);
    // In psNudge: one step after every Interval + 1 calls; otherwise nothing.
    void Nudge();

    TProgressStatus ProgressStatus() const { return FProgressStatus; }
    // An unchanged value is ignored; the timer runs exactly in psOn, and psNudge starts counting anew.
    void SetProgressStatus(TProgressStatus Value);

    TColor ForeColor() const { return FProgressForeColor; }
    void SetForeColor(TColor Value);
    TColor BackColor() const { return FProgressBackColor; }
    void SetBackColor(TColor Value);
    // Timer interval in ms; in psNudge the number of Nudge calls per step minus one.
    int Interval() const { return FProgressInterval; }
    void SetInterval(int Value);
    // Pixels added to the offset per step.
    int Increment() const { return FIncr; }
    void SetIncrement(int Value) { FIncr = Value; }

    // The animation offset in pixels.
    int Current() const { return FProgressCurrent; }
    bool TimerEnabled() const;

Q_SIGNALS:
    // After every step.
    void OnIncrement();

protected:
    void paintEvent(QPaintEvent* Event) override;
    // One step of the animation.
    void Step();

    TProgressStatus FProgressStatus = psOff;
    QTimer* FProgressTimer;
    TColor FProgressForeColor = 0xFF0000;
    TColor FProgressBackColor = 255;
    int FProgressInterval = 10;
    int FProgressCurrent = 0;
    int FIncr = 2;
    int NudgeCounter = 0;
};

class TNewProgressBar : public TCustomProgress
{
    Q_OBJECT

public:
    explicit TNewProgressBar(QWidget* AOwner = nullptr);

    // Starts the animation anew: reverse and continuous run (psOn) from their first place; a normal bar goes
    // back to position 0 and stops (psOff).
    void Reset();

    TColor BarColor() const { return ForeColor(); }
    void SetBarColor(TColor Value) { SetForeColor(Value); }
    int BarWidth() const { return FBarWidth; }
    void SetBarWidth(int Value);
    int Border() const { return FBorder; }
    void SetBorder(int Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    int Min() const { return FMin; }
    void SetMin(int Value);
    int Position() const { return FPos; }
    void SetPosition(int Value);
    TNewProgressBarStyle Style() const { return FStyle; }
    // A different style is stored and the bar Reset.
    void SetStyle(TNewProgressBarStyle Value);
    // The background is the control's own colour (that of its parent).
    bool Transparent() const { return FTrans; }
    void SetTransparent(bool Value);

    // The moving block's direction in the reverse style.
    bool BarForward() const { return FBarFwd; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void SetAndRepaint(int& Field, int Value);

    int FBarWidth = 50;
    int FBorder = 1;
    int FPos = 0;
    int FMin = 0;
    int FMax = 100;
    bool FBarFwd = true;
    bool FFlat = true;
    bool FTrans = true;
    TNewProgressBarStyle FStyle = npsNormal;
};
