#pragma once

// Called by main() before the QApplication is made. A program started without a display (from a timer, a
// service or a remote shell: neither DISPLAY nor WAYLAND_DISPLAY is set) would otherwise fail to start its
// QApplication; it runs on the offscreen platform instead, unless QT_QPA_PLATFORM already names a platform.
// It also connects the message boxes to their dialog window, which shows them when there is a display and
// leaves them to standard error and the log otherwise (see foundation/ShowMessageDlg.h).
void PrepareDisplayPlatform();
