#pragma once

// QvWatchdog's settings without a window: where it keeps its files, the keys of section [Config] of its settings
// file, and the interval as the window's controls show it.
//
// Where QvWatchdog keeps its files. The settings folder is the suite's, as for the other programs: it holds the
// settings file "QvWatchdog.ini" (the window's settings, the monitored folders and the files waiting for backup),
// the main program's "Quorvane.ini" that is read from there, and the day's logs when the main program names no
// log folder. Each user has a folder of his own; the program folder, which users cannot write to, holds nothing.

#include <QString>

class TMemIniFile;
class TUnicodeIniFile;

namespace QvWatchdog {

inline constexpr char WatchdogIniFileName[] = "QvWatchdog.ini";
// Beside the settings file: the file whose lock the running QvWatchdog holds.
inline constexpr char WatchdogLockFileName[] = "QvWatchdog.ini.lock";

// The settings folder with a trailing "/": GetSettingsDirFromRegistry with the suite folder as default, created
// with its parents; the suite folder when that fails. When it holds no settings file yet, one is taken over, the
// first found of: the file beside the program (where the program kept it before), the suite folder's, the
// previous version's. What is taken over is copied: the old file stays where it is, and an existing settings
// file is never replaced.
QString LocateWatchdogSettings();

// Section [Config] of the settings file. The controller (qvwatchdog/WatchdogController.h) reads and writes it with
// the monitored folders; the window copies its values into its controls and back.
struct TWatchdogConfig
{
    int Interval = 1800;   // seconds between timed runs; -1: no periodic backups
    bool WriteLog = false; // "Write log to file"
    // The window's place and size: Left and Top are written only when HasPosition (the window was placed or
    // shown); Width and Height are -1 when the file has none, and then not written.
    bool HasPosition = false;
    int Left = -1;
    int Top = -1;
    int Width = -1;
    int Height = -1;
    QString JobDir;       // where task files are chosen from: the documents folder's "Quorvane/" by default
    bool SysTray = false; // "Keep running in background"
};

TWatchdogConfig ReadWatchdogConfig(const TMemIniFile& Ini);
// Writes Config into [Config] and the program's name and version into [Unicode], keeping the file's other keys.
void WriteWatchdogConfig(TUnicodeIniFile& Ini, const TWatchdogConfig& Config);

// The interval as the window shows it: periodic or not, a unit and a value within the unit's range.
enum TIntervalUnit { iuSeconds = 0, iuMinutes = 1, iuHours = 2 };

struct TIntervalRange
{
    int Min;
    int Max;
    int Step;
    int Default; // the value set when the unit is chosen
    int Seconds; // seconds per unit
};

TIntervalRange IntervalRange(TIntervalUnit Unit);

struct TIntervalSetting
{
    bool Periodic = false;
    TIntervalUnit Unit = iuMinutes;
    int Value = 10; // within the unit's range
};

// The interval controls for the stored Interval (seconds; below 1: no periodic backups): above 7199 seconds it is
// cut to whole hours, else above 299 to whole minutes; whole hours are shown in hours, other values that are not
// whole minutes in seconds, the rest in minutes; the value is kept within the unit's range.
TIntervalSetting IntervalFromSeconds(int Seconds);
// -1 without periodic backups, else the value in seconds.
int IntervalSeconds(const TIntervalSetting& Setting);

} // namespace QvWatchdog
