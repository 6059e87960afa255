#pragma once

// QvMail's command line: the profile to back up, the unattended run (/force) with its destination, job and
// log settings, the status window of the main program, and the action on the computer after the run.
//
// An argument beginning with "-" is an option, and so is one beginning with "/" whose word (up to the first
// ":") is a leading part of one of QvMailOptionWords; every other argument, an absolute path included, is a
// name: the first one is the mail profile, the others are ignored. Options are matched by their leading part,
// case ignored, against the keywords in the order of the table in the .cpp; the first match wins, unknown
// options are ignored and later options overwrite earlier ones. The start-up's "/lang:" is tested first, as
// the start-up does, so that a shortened keyword ("/l:de") means the same to both.

#include "foundation/QvSettings.h"

#include <QString>
#include <QStringList>

namespace QvMail {

struct TQvMailOptions
{
    QString MailProfile;               // the first argument that is no option
    bool Force = false;                // /force (a lone "/" or "-" too): the unattended run
    QString IniName;                   // /ini: own settings file, as given
    QString JobDir;                    // /taskdir: job folder, as given
    QString BuDir;                     // /backupdir: destination of the unattended run
    int LogMode = -1;                  // /logmode: log kind; 0 for a value that is no number, -1 when not given
    QString LogDir;                    // /logdir: with its folder placeholders replaced and a trailing delimiter
    bool UseDarkMode = false;          // /dark
    QString ExcludedDirs;              // /exclude: further folder masks, a comma list
    TDownMode LogOffMode = dmNone;     // /end:
    bool LockScreen = false;           // /end:lockdown: lock the session before the run
    TSuspendMode SuspendMode = smNone; // /suspend:
    int WaitDelay = 5;                 // /wait: seconds of the status window; 5 for a value that is no number
    int StatusPrompt = 1;              // /prompt: 0 wait, 1 delay, 2 quiet, 3 error, 4 silent
    int ErrorActions = 0;              // /erractions: the error classes (scheduler/ErrorActions.h) that skip the action
    QStringList IgnoredOptions;        // arguments as given whose word selected nothing ("/end:", "/end:hybrid")
};

// The words that make an argument beginning with "/" an option: QvMail's own keywords, the start-up's
// language options (/lang:, /portable) and the options of the suite's shortcuts that QvMail accepts
// without acting on them (/hide, /parallel, /noaction, /status:).
QStringList QvMailOptionWords();

// Reads Args (the arguments without the program itself). An empty word after "/end:", "/suspend:" or
// "/prompt:" selects nothing, and an unknown word after "/end:" or "/suspend:" neither: such an option changes
// nothing and is kept in IgnoredOptions. "/lang:" and its abbreviations are left to the start-up.
TQvMailOptions ReadQvMailCommandLine(const QStringList& Args);

// Writes a line "Option "<argument>" ignored" to standard error for each of Options.IgnoredOptions; for an
// unattended run, where no window shows what the command line did.
void ReportIgnoredOptions(const TQvMailOptions& Options);

} // namespace QvMail
