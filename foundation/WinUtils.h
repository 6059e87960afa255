#pragma once

// Window helpers that need no widgets: the work-area arithmetic behind the placement of every dialog, line
// counting for text measurement, logging off and shutting down, and the list of code pages with decoding
// in them. The routines that work on widgets, fonts and screens are in foundation/gui/WinUtils.h.
//
// Pixel numbers are logical pixels: Qt scales them to the monitor by itself, so the dialogs' 96-dpi design
// numbers (margins, sizes) are used as they stand on every monitor.

#include "foundation/DefaultMonitor.h"
#include "foundation/QvSettings.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

struct TPowerResult; // platform/Power.h

// Distance kept from the edges of the work area: 20 pixels, and 30 at the bottom.
constexpr int WorkAreaMargin = 20;
constexpr int WorkAreaBottomMargin = 30;

// Moves the rectangle (Left, Top, Width, Height) into WorkArea. In this order: a right edge beyond the work
// area's right puts it the margin left of that edge; a left edge left of the work area puts it the margin
// right of the work area's left; the same for the bottom (with the bottom margin) and then the top. So a
// rectangle larger than the work area ends at the top-left margin.
void KeepInWorkArea(const QRect& WorkArea, int& Left, int& Top, int Height, int Width);

// The index of the monitor rectangle that contains Point, else of the one nearest to it; -1 for no monitors.
int NearestMonitor(const QList<QRect>& Monitors, const QPoint& Point);

// 1 + the number of CR LF pairs in Text: an empty text is one line, a text ending with CR LF has an empty
// last line.
int CountTextLines(const QString& Text);

// Logs the user off (Flags without a shutdown bit) or shuts the computer down (EWX_SHUTDOWN 1, EWX_POWEROFF
// 8) or restarts it (EWX_REBOOT 2). With a Prompt, the user is asked first (Yes/No) and No gives false
// without doing anything. The force bits and Reason have no counterpart here: logind ends the session's
// programs itself, and there is no shutdown reason to record. Returns whether logind accepted the request;
// Failure, when given, receives the error code and the system's text of a refusal.
bool DoExitWindows(const QString& Prompt, unsigned Flags, unsigned Reason, TPowerResult* Failure = nullptr);

// Shuts the computer down, or restarts it when Reboot is set, at once; with a Prompt only after the user
// answered Yes. Reason has no counterpart here. Failure as with DoExitWindows.
bool DoShutdownSystem(const QString& Prompt, bool Reboot, unsigned Reason, TPowerResult* Failure = nullptr);

// The text of a refusal of logind: its own text, else the system's text of its error code.
QString PowerFailureText(const TPowerResult& Failure);

// Carries out the action after an unattended run: log off, shut down, restart or power off when Down asks for
// one, else suspend or hibernate when Suspend does. Returns the error line of a refusal ("Error on shutting down
// or logging off!" or "Error on suspending system!" with the system's text), empty when done or nothing asked.
QString PerformActionAfterRun(TDownMode Down, TSuspendMode Suspend);

namespace ExitFlags {
constexpr unsigned LogOff = 0x00;
constexpr unsigned Shutdown = 0x01;
constexpr unsigned Reboot = 0x02;
constexpr unsigned Force = 0x04;
constexpr unsigned PowerOff = 0x08;
constexpr unsigned ForceIfHung = 0x10;
} // namespace ExitFlags

// One entry of the code-page list: its text, "<name> - (<number>)", and the code-page number (0 for the
// heading entry).
struct TCodePageEntry
{
    QString Text;
    unsigned CodePage = 0;
};

// Fills List with the Windows code pages that this system can convert, sorted by their texts ignoring case.
// A non-empty FirstEntry is added as a blank followed by FirstEntry with the number 0, so it sorts first.
// Returns false and leaves List unchanged when no code page can be converted at all.
bool GetCodePageList(QList<TCodePageEntry>& List, const QString& FirstEntry);

// The name iconv knows a Windows code page by ("CP1252", "UTF-8", ...); empty for a code page the list
// does not know.
QByteArray CodePageIconvName(unsigned CodePage);

// Decodes Bytes in a Windows code page through iconv; false, with Text unchanged, for a code page the list does
// not know or bytes that are not valid in it.
bool DecodeCodePage(const QByteArray& Bytes, unsigned CodePage, QString& Text);
