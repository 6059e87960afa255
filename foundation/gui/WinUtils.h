#pragma once

// Window helpers of the dialogs: placing a window at a screen point and keeping it inside the work area of
// its monitor, screen positions of a control's corners, fitting a form to a button, measuring text, and
// keyboard access to static texts.
//
// All pixel numbers are logical pixels. Qt maps them to the monitor's real pixels by itself, so scaling a
// 96-dpi design number to a monitor is the identity here, and the bitmaps, glyphs and list items that were
// rescaled for a monitor need no rescaling: icons are drawn at the monitor's resolution by Qt.
//
// Positioning works on X11 (and XWayland). Under a native Wayland session the compositor places top-level
// windows and ignores where a program moves them; the routines then still compute and set the position,
// and the compositor decides.

#include "foundation/WinUtils.h"

#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QAbstractButton;
class QScreen;
class QWidget;

// Value (a 96-dpi design number) on the form's monitor: the identity, as Qt scales logical pixels.
int ScaleForForm(int Value, const QWidget* Form);
int ScaleForMonitor(int Value, const QScreen* Monitor);
QPoint ScalePointForForm(const QPoint& Point, const QWidget* Form);
QPoint ScaleXYForForm(int X, int Y, const QWidget* Form);

// Keeps the rectangle (Left, Top, Width, Height) inside the work area of the monitor nearest to (Left, Top)
// (see the headless overload for the rules).
void KeepInWorkArea(int& Left, int& Top, int Height, int Width);
// The same for a window's frame; the window is moved there. Here and wherever a window is placed below
// (RestoreFormPos, PlaceFormAt, KeepFormInWorkAreaWhenShown), a window larger than the work area with its frame
// and those margins is first reduced to it, never below the least size of its layout; one that fits keeps its size.
void KeepFormInWorkArea(QWidget* Form);
// Puts the top-left corner of Form's frame at Pos, kept inside the work area of the monitor nearest to Pos. A
// window that has no frame yet (not shown, or not yet framed by the window manager) is put there again, with the
// size it then has, once it is shown and its frame is known: a window manager may place a new window by its
// client area, and only then are the frame's size and the window's final size known.
void RestoreFormPos(QWidget* Form, const QPoint& Pos);
// A window that has no position of its own yet is kept inside the work area where the window manager puts it,
// once it is shown with its frame; so it is restored where it first appeared.
void KeepFormInWorkAreaWhenShown(QWidget* Form);
// The position a window's settings keep, measured as RestoreFormPos takes it: the top-left corner of its frame,
// or, while a position given to RestoreFormPos still waits for the frame, that position.
QPoint SavedFormPos(const QWidget* Form);
// Resizes Form to its size hint, at least Wanted, but no larger than the work area of the monitor nearest to its
// position holds with the window's frame (before the window is shown, the frame that a window manager usually
// adds) and the margins of KeepInWorkArea, and no smaller than its layout's least size; then keeps it inside that
// work area.
void FitFormToWorkArea(QWidget* Form, const QSize& Wanted = QSize());

// Widens a window that is not shown yet so that a title bar shows its whole caption (set before): the caption
// in bold beside the window icon and the title bar's buttons; no wider than the work area of its monitor holds.
void FitFormToCaption(QWidget* Form);

// The work area of the monitor that PlaceFormAt puts Form on for Pos and Monitor; empty without a screen.
QRect PlacementWorkArea(const QWidget* Form, const QPoint& Pos, TDefaultMonitor Monitor = dmActiveForm);
// Places Form with its top-left corner at Pos (with AtBottom its bottom-left corner), kept inside the work
// area; a dialog not shown yet is first widened for its caption (FitFormToCaption) and kept inside again with
// its final size and frame once it is shown (as RestoreFormPos does). A negative coordinate centres it instead: on the
// window it belongs to (its parent's window, else the application's active window) when that is visible, else on the
// work area of a monitor: the primary one for dmDesktop and dmPrimary, else the monitor of that window or, without one,
// the primary.
void PlaceFormAt(QWidget* Form, const QPoint& Pos, bool AtBottom = false, TDefaultMonitor Monitor = dmActiveForm);

// Screen positions of a control's corners (right and bottom are the first pixels beyond the control). The
// parent maps the control's position to the screen; a control without parent gives its own coordinates.
QPoint TopLeftPos(const QWidget* Control);
QPoint TopRightPos(const QWidget* Control);
QPoint BottomLeftPos(const QWidget* Control);
QPoint BottomRightPos(const QWidget* Control);
QPoint TopLeftPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint TopRightPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint BottomLeftPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint BottomRightPosOffset(const QWidget* Control, const QPoint& Offset);
QPoint BottomLeftPosXY(const QWidget* Control, int X, int Y);
// The mouse position on the screen, plain and plus Offset.
QPoint GetCursorPoint();
QPoint GetCursorPointOffset(const QPoint& Offset);

// Client width := right edge of Button (in Form's coordinates) + Margin; FitClientToButton also sets the
// client height to the button's bottom edge + Margin.
void FitClientWidthToButton(QWidget* Form, const QWidget* Button, int Margin);
void FitClientToButton(QWidget* Form, const QWidget* Button, int Margin);

// Text measurement; lines are separated by CR LF.
int MaxLineWidth(const QString& Text, const QFontMetrics& Metrics);
int GetTextWidth(const QString& Text, const QFont& Font);
int GetMaxTextWidth(const QString& Text, const QFont& Font);
// 0 for an empty list.
int GetMaxListWidth(const QStringList& Strings, const QFont& Font);
// Width of the widest line, height of a line of the font times CountTextLines.
QSize GetTextSize(const QString& Text, const QFont& Font);
// Text (lines separated by CR LF or a lone LF) broken into lines no wider than Width: a line breaks after a blank
// or after a "/" (so that a long path breaks between its folders), the latest such place that fits; a word that
// is wider than Width on its own breaks between its characters. The blanks at a break are dropped.
QStringList WrapTextLines(const QString& Text, const QFontMetrics& Metrics, int Width);

// Sets a checkable button on and runs its click handlers.
void PressSpeedButton(QAbstractButton* Button);

// In the whole tree under Control, every label and every read-only edit becomes reachable with the Tab key
// (Value) or not (otherwise), so keyboard and screen-reader users can read them.
void SetStaticTabStops(QWidget* Control, bool Value);
