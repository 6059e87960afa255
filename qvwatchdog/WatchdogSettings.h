#pragma once

// Where QvWatchdog keeps its files. The settings folder is the suite's, as for the other programs: it holds the
// settings file "QvWatchdog.ini" (the window's settings, the monitored folders and the files waiting for backup),
// the main program's "Quorvane.ini" that is read from there, and the day's logs when the main program names no
// log folder. Each user has a folder of his own; the program folder, which users cannot write to, holds nothing.

#include <QString>

inline constexpr char WatchdogIniFileName[] = "QvWatchdog.ini";

// The settings folder with a trailing "/": GetSettingsDirFromRegistry with the suite folder as default, created
// with its parents; the suite folder when that fails. When it holds no settings file yet, one is taken over, the
// first found of: the file beside the program (where the program kept it before), the suite folder's, the
// previous version's. What is taken over is copied: the old file stays where it is, and an existing settings
// file is never replaced.
QString LocateWatchdogSettings();
