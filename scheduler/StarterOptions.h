#pragma once

// The option vocabulary of the starter's command line, in one place for the program that reads it (QvStarter
// at its start) and for the dialogs that edit the command lines of its shortcuts and scheduled tasks, so that
// the two cannot read one command line differently.
//
// A command line holds group names and options. An argument beginning with "-", or with "/" followed by a
// word that abbreviates one of StarterOptionKeywords, is an option; any other argument (also an absolute path)
// is a group name, kept as it stands: a name holding a "," is one name. Empty arguments are skipped. Keywords
// are tested in this order, the first match winning; a keyword may be shortened to any leading part, case
// ignored, and keywords with a value need the colon:
//   lang:X, force, term, logmode:N, prompt, lockscreen, dark, end:WORD, suspend:WORD, ini:PATH, erractions:N
// "/lang:" and its abbreviations ("/l:de", "/:de") belong to the program's start-up, which reads them first;
// so does "/portable". Both are kept in Other. "/" or "-" alone is /force.
// /end: takes shutdown, lockdown (shut down and lock the screen first), logoff, restart or poweroff, tested in
// that order (so /end:lo is lockdown); /suspend: takes standby or hibernate. An empty or unknown word after
// /end: or /suspend: selects nothing, since an action on the computer must never be a guess: the option is
// kept in IgnoredOptions and an earlier /end: or /suspend: stays. Later options overwrite earlier ones.

#include <QString>
#include <QStringList>

enum class TStarterEnd { None, PowerOff, Shutdown, LogOff, Restart };
enum class TStarterSuspend { None, Standby, Hibernate };

struct TStarterOptions
{
    QStringList Groups;
    bool Force = false;
    bool Term = false;         // terminate the desktop's programs before the run
    bool WriteLog = false;     // append the run log to the starter's log file
    bool LogModeGiven = false; // /logmode: was there (WriteLog then says what it asked)
    bool Prompt = false;       // ask for the action after the run before it starts
    bool LockScreen = false;   // lock the session before the run
    bool Dark = false;
    TStarterEnd End = TStarterEnd::None;
    TStarterSuspend Suspend = TStarterSuspend::None;
    QString IniPath;
    qint64 ErrActions = 0; // error-action mask; the program itself does not evaluate it
    // Options of no keyword above (the start-up's included), as they were written: kept when the command line
    // is built again.
    QStringList Other;
    // "/end:" and "/suspend:" options as they were written whose word was empty or unknown: they selected
    // nothing and are not written again.
    QStringList IgnoredOptions;
};

// The words that make an argument beginning with "/" an option, in the order they are tested ("portable"
// only makes it an option).
const QStringList& StarterOptionKeywords();

// Reads arguments as the program gets them.
TStarterOptions ParseStarterArguments(const QStringList& Args);
// Reads a command line kept as one text (a shortcut's or a scheduled task's arguments).
TStarterOptions ParseStarterOptions(const QString& CommandLine);

// The command line of Options: the group names (quoted when they hold a blank), each followed by one blank,
// then "/force", /ini:, /logmode:1, /lockscreen, /prompt, /suspend:, /end:, /term, /erractions: (when above
// 0), /dark and the other options kept from parsing.
QString BuildStarterOptions(const TStarterOptions& Options);
