#pragma once

// True when assistive technology (a screen reader) follows the program's windows: the desktop's
// accessibility bus has asked the GUI application for accessibility information. False without a GUI
// application object, so headless callers may ask too.
bool IsScreenReaderActive();
