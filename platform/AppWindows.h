#pragma once

// The application windows on the desktop, as a task bar would show them. They come from the X11 window
// manager's client list (_NET_CLIENT_LIST), so they exist only where an X display is reachable (X11 or
// XWayland); native Wayland windows are not visible to other programs, and without a display the list is
// empty. The X client library is loaded when first needed, so the programs start where it is missing.

#include <QList>
#include <QString>

// An X11 window id.
using TWindowHandle = quint32;

struct TAppWindow
{
    TWindowHandle Handle = 0;
    qint64 Pid = 0; // the owning process (_NET_WM_PID), 0 when the window does not name it
    QString Title;  // at most MaxAppWindowTitle characters
};

namespace AppWindows {

constexpr int MaxAppWindowTitle = 1024;

// Fills Windows with every managed window that IsAppWindow accepts and that has a non-empty title.
// Returns false, with an empty list, when no X display is reachable or its window manager lists no clients.
bool List(QList<TAppWindow>& Windows);

// True when Window is a managed top-level window that belongs on the task bar: not owned by another window
// (WM_TRANSIENT_FOR), not marked to skip the task bar, and of the normal or dialog window type (utility,
// tool bar, menu, dock, desktop and splash windows are tool windows).
bool IsAppWindow(TWindowHandle Window);

} // namespace AppWindows
