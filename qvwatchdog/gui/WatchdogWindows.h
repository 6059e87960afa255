#pragma once

// The watchdog's small windows and its countdown clock behind the main window's seams (TWatchdogWindows). The
// program passes them to StartQvWatchdog; tests put their own answers instead.

#include "qvwatchdog/gui/DirectMain.h"

namespace QvWatchdog {

TWatchdogWindows WatchdogWindows();

} // namespace QvWatchdog
