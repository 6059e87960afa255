#pragma once

// The option vocabulary of the starter's command line, in one place for the program that reads it (QvStarter
// at its start) and for the dialog that edits the command lines of its shortcuts and scheduled tasks, so that
// the two cannot read one command line differently.
//
// A command line holds group names and options. An argument beginning with "-", or with "/" followed by a
// word that abbreviates a keyword below, is an option; any other argument (also an absolute path) is a group
// name. Keywords are tested in this order, the first match winning; a keyword may be shortened to any leading
// part, case ignored, and keywords with a value need the colon:
//   force, term, logmode:N, prompt, lockscreen, dark, end:WORD, suspend:WORD, ini:PATH, erractions:N
// /end: takes shutdown, lockdown (shut down and lock the screen first), logoff, restart or poweroff, tested in
// that order (so /end: alone is shutdown and /end:lo lockdown); /suspend: takes standby or hibernate.

#include <QString>
#include <QStringList>

enum class TStarterEnd { None, PowerOff, Shutdown, LogOff, Restart };
enum class TStarterSuspend { None, Standby, Hibernate };

struct TStarterOptions
{
    QStringList Groups;
    bool Force = false;
    bool Term = false;
    bool WriteLog = false;
    bool LogModeGiven = false; // /logmode: was there (WriteLog then says what it asked)
    bool Prompt = false;
    bool LockScreen = false;
    bool Dark = false;
    TStarterEnd End = TStarterEnd::None;
    TStarterSuspend Suspend = TStarterSuspend::None;
    QString IniPath;
    qint64 ErrActions = 0;
    // Options of no keyword above, as they were written: kept when the command line is built again.
    QStringList Other;
};

// The keywords in the order they are tested.
const QStringList& StarterOptionKeywords();

// Reads arguments as the program gets them.
TStarterOptions ParseStarterArguments(const QStringList& Args);
// Reads a command line kept as one text (a shortcut's or a scheduled task's arguments).
TStarterOptions ParseStarterOptions(const QString& CommandLine);

// The command line of Options: the group names (quoted when they hold a blank), each followed by one blank,
// then "/force", /ini:, /logmode:1, /lockscreen, /prompt, /suspend:, /end:, /term, /erractions: (when above
// 0), /dark and the other options kept from parsing.
QString BuildStarterOptions(const TStarterOptions& Options);
