#pragma once

// Placeholders that the user may write, between percent signs, into folder and file names (backup
// destinations, log folders, task names), and the routines that fill the date, time, counter, user and
// folder ones. Names are written in lower case here and found in a text without regard to case; every
// occurrence is replaced. "Now" comes from the suite's clock (foundation/Clock.h), day and month names
// from the user's locale (the default QLocale).

#include <QString>

#include <array>

// Date placeholders.
inline constexpr std::array<const char*, 14> DatePlaceholders = {"%date%",   "%yaw%",  "%dow%",  "%ldow%",    "%dnw%",
                                                                 "%day%",    "%week%", "%dom%",  "%wom%",     "%month%",
                                                                 "%lmonth%", "%year%", "%user%", "%computer%"};

// Time, counter and name placeholders; "?" of a counter stands for the cycle length N ("%d#7%").
inline constexpr std::array<const char*, 11> TimePlaceholders = {"%time%",         "%hour%",   "%minute%", "%d#?%",
                                                                 "%w#?%",          "%m#?%",    "%v#?%",    "%username%",
                                                                 "%computername%", "%volume%", "%mode%"};

// Folder placeholders.
inline constexpr std::array<const char*, 11> FolderPlaceholders = {
    "%perspath%", "%apppath%",  "%profile%",      "%desktop%", "%favorites%", "%progfiles%",
    "%progpath%", "%username%", "%computername%", "%user%",    "%computer%"};

// Folder placeholders named like the original platform's environment variables.
inline constexpr std::array<const char*, 10> EnvFolderPlaceholders = {
    "%appdata%",      "%localappdata%",       "%allusersprofile%",   "%public%",
    "%programfiles%", "%commonprogramfiles%", "%programfiles(x86)%", "%commonprogramfiles(x86)%",
    "%programdata%",  "%userprofile%"};

// Placeholders of a task's log and result texts; the picker offers them, the task's own code fills them.
inline constexpr std::array<const char*, 8> TaskPlaceholders = {
    "%taskname%", "%username%", "%computername%", "%start%", "%end%", "%duration%", "%status%", "%computer%"};

// Placeholders of a portable device's folder names: the device, then the first twelve date placeholders.
inline constexpr std::array<const char*, 13> DevicePlaceholders = {"%device%", "%date%",   "%yaw%",  "%dow%", "%ldow%",
                                                                   "%dnw%",    "%day%",    "%week%", "%dom%", "%wom%",
                                                                   "%month%",  "%lmonth%", "%year%"};

// Text with the date, time, counter and name placeholders filled with the present values and "%volume%",
// "%mode%" and the unnumbered counters ("%d#?%" ...) removed. Counter is the number of the current run (the
// backup count); the counters "%d#N%", "%w#N%", "%m#N%" and "%v#N%" (N = 1, 2, ...) are filled only when it
// is above 0. They cycle through 1..N by the day of the year, the ISO week, the month and Counter, written
// with as many digits as N has (at most 3); an N that is not a number above 0 gives an empty text.
QString ReplaceDatePlaceholders(const QString& Text, int Counter);

// Text with the device placeholders filled: "%device%" with DeviceName, then the date placeholders among them as
// ReplaceDatePlaceholders fills them. Other placeholders stay as they are.
QString ReplaceDevicePlaceholders(const QString& Text, const QString& DeviceName);

// Text with the folder placeholders filled, each folder without a trailing delimiter; "%user%" and
// "%computer%" are removed.
QString ReplaceFolderPlaceholders(const QString& Text);

// What the placeholder button puts into Path at Pos: Placeholder, after a delimiter when it goes to the end of a
// path that does not end in one, so that "/backup/mail" gives "/backup/mail/%date%", a folder below "mail",
// never a name "mail2026-12-14" beside it. An empty path takes the placeholder alone.
QString PlaceholderInsertion(const QString& Path, qsizetype Pos, const QString& Placeholder);

// The leading folders of Path before the first one whose name holds "%", each followed by a delimiter
// ("/backup/%date%/mail" gives "/backup/"); Path itself when it holds no "%".
QString GetPathBeforePlaceholder(const QString& Path);

// S without any ".".
QString RemoveDots(const QString& S);
