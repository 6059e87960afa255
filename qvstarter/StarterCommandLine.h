#pragma once

// QvStarter's command line: the groups to run, the unattended run (/force) and what it does around the groups
// (terminate programs, lock the screen, write the log, the action on the computer afterwards), and the settings
// file (/ini:). The keywords and their values are listed once, here, so that everything that reads or writes a
// QvStarter command line (its desktop shortcuts and scheduled tasks) uses the same words.
//
// An argument beginning with "-" is an option, and so is one beginning with "/" whose word (up to the first
// ":") is a leading part of one of StarterOptionWords; every other argument, an absolute path included, is the
// name of a group. Options are matched by their leading part, case ignored, against StarterKeywords in their
// order, the first match winning ("/" or "-" alone is /force); later options overwrite earlier ones.

#include "foundation/QvSettings.h"

#include <QString>
#include <QStringList>

namespace StarterKeyword {
// The keywords in the order they are tested. A keyword with a value needs its ":".
inline constexpr char Force[] = "force";
inline constexpr char Term[] = "term";
inline constexpr char LogMode[] = "logmode"; // :N, N not 0 (or no number) writes the log
inline constexpr char Prompt[] = "prompt";   // ask for the action after the run before it starts
inline constexpr char LockScreen[] = "lockscreen";
inline constexpr char Dark[] = "dark";
inline constexpr char End[] = "end";         // :WORD of EndWords
inline constexpr char Suspend[] = "suspend"; // :WORD of SuspendWords
inline constexpr char Ini[] = "ini";         // :settings file or folder
// Written into the suite's scheduled tasks and accepted without effect here.
inline constexpr char ErrActions[] = "erractions";
// The start-up's language options, read before the program's own.
inline constexpr char Lang[] = "lang";
inline constexpr char Portable[] = "portable";

// The words after "/end:", in the order they are tested: "lockdown" before "logoff", so "/end:lo" locks the
// screen and shuts down. "lockdown" is "shutdown" with the screen locked during the run.
inline constexpr const char* EndWords[] = {"shutdown", "lockdown", "logoff", "restart", "poweroff"};
inline constexpr TDownMode EndModes[] = {dmShutdown, dmShutdown, dmLogOff, dmRestart, dmPowerOff};
inline constexpr int LockdownWord = 1;
// The words after "/suspend:".
inline constexpr const char* SuspendWords[] = {"standby", "hibernate"};
inline constexpr TSuspendMode SuspendModes[] = {smStandby, smHibernate};
} // namespace StarterKeyword

struct TStarterOptions
{
    QStringList Groups;                // the group names, in the order given
    bool Force = false;                // the unattended run
    bool TermProgs = false;            // terminate the desktop's programs before the run
    bool WriteLog = false;             // append the run log to the starter's log file
    bool ActPrompt = false;            // ask for the action after the run before it starts
    bool LockScreen = false;           // lock the session before the run
    bool UseDarkMode = false;          // /dark
    TDownMode LogOffMode = dmNone;     // /end:
    TSuspendMode SuspendMode = smNone; // /suspend:
    QString IniPath;                   // /ini: as given
    QStringList IgnoredOptions;        // "/end:" and "/suspend:" options as given whose word selected nothing
};

// Every word that makes an argument beginning with "/" an option, in the order they are tested.
QStringList StarterOptionWords();

// Reads Args (the arguments without the program itself). An empty or unknown word after "/end:" or "/suspend:"
// changes nothing, since shutting the computer down for it would be a guess; such options are kept in
// IgnoredOptions. Other options that match no keyword are ignored. "/lang:" and its abbreviations are left to the
// start-up.
TStarterOptions ReadStarterCommandLine(const QStringList& Args);
