#pragma once

// What a scheduled task made by the scheduled-task wizard runs, and the command line of the main program's
// tasks as a value: the wizard's settings page shows it, ParseTaskOptions reads a task's arguments into it
// and BuildTaskOptions / BuildTaskArguments write it back.
//
// The action decides the program (the main program for the task-file actions, QvStarter and QvMail for
// theirs), the task's name and free data text, and the first option of the command line.

#include <QString>
#include <QStringList>

enum class TQvAction { paBackup, paRestore, paCleanup, paSchedule, paVerify, paStarter, paQvMail };

// The word that marks the action's tasks in their free data text ("Backup", ..., "Qv-Mail").
QString QvActionWord(TQvAction Action);
// The task-file extension (".buj", ".rsj", ".cuj", ".vfj"); empty for the actions without task files.
QString QvActionExtension(TQvAction Action);
// The translated action text ("Backup", "Alternating schedule", "Start backups", ...).
QString QvActionText(TQvAction Action);
// The translated label of the task field ("Tasks (Backup):", "Thunderbird mail profile:", ...).
QString QvActionTaskLabel(TQvAction Action);
// The free data text of the action's tasks: the word alone for the task-file actions, else word-Task.
QString QvActionUserData(TQvAction Action, const QString& Task);
// Whether the task runs the main program with options of the settings page (not QvStarter or QvMail).
bool RunsMainProgram(TQvAction Action);

struct TTaskOptions
{
    TQvAction Action = TQvAction::paBackup;
    // The task files, comma text as the task field shows it: entries relative to the task-file folder where
    // they lie in it, quoted when they hold a blank or a comma.
    QString Tasks;
    QString IniFile;
    bool Hide = true;
    bool Parallel = false;
    int Prompt = 1;   // wait, delay, quiet, error, silent
    int Wait = 3;     // seconds, 1 .. 99
    int Priority = 0; // normal, low, high
    int LogMode = 0;  // as in task, short, long, verbose
    int End = 0;      // none, standby, hibernate, logoff, shutdown, restart
    qint64 ErrActions = 0;
    // Options of no keyword of the page, as they will be written again (quoted where they hold a blank).
    QString UserOptions;
};

// The options of Options, each after a blank: the action's first option, /hide, /parallel, /prompt:, /wait:
// (for "delay" and "error"), /erractions:, /speed:, /ini: (WithIni and given), /logmode:, /suspend: or /end:.
QString BuildTaskOptions(const TTaskOptions& Options, bool WithIni);

// Reads a task's arguments into Options (its Action, which "/force", "/clean", ... change, and the page's
// fields; Tasks and UserOptions are replaced). An argument beginning with "-" is an option, and so is one
// beginning with "/" unless the part before its first ":" holds another "/": "/home/u/x.buj" is a task file,
// "/ini:/home/u/x.ini" an option. Task files are shown relative to TaskDir. Options whose word or value the page
// does not know go to UserOptions unchanged.
void ParseTaskOptions(const QString& Args, const QString& TaskDir, TTaskOptions& Options);

// The entries of the task field (split at commas outside quotes, quotes removed, blanks trimmed).
QStringList TaskFileEntries(const QString& Tasks);
// An entry as the task field shows it: relative to TaskDir where it lies in it, quoted when it holds a blank
// or a comma.
QString TaskFieldEntry(const QString& TaskDir, const QString& File);

// The whole argument text of a main-program task: for paSchedule the schedule's name, else every task file
// made absolute against TaskDir, then BuildTaskOptions with the ini file, then the user options.
QString BuildTaskArguments(const TTaskOptions& Options, const QString& TaskDir);
