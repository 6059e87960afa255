#pragma once

// The two ways to start QvMail's unattended backup of a profile without opening the window, without widgets: a
// desktop shortcut and a scheduled task. Both start QvMail itself with the profile's name (one argument, quoted
// where it holds a blank) followed by the status options and /force. The window (qvmail/gui/MainForm) fills the
// run from its controls, shows the shortcut dialog (qvmail/gui/DesktopIconDialog) on the options that
// ParseShortcutOptions reads and BuildShortcutOptions writes back, and calls CreateBackupShortcut; for a task it
// hands ScheduleBackupTask the scheduled-task wizard's calls.

#include "qvmail/BackupRun.h"
#include "qvmail/MailDialogs.h"

#include <QString>
#include <functional>

namespace QvMail {

// The action after the backup, as the shortcut dialog lists it.
enum TShortcutAction { saNone, saStandby, saHibernate, saLogoff, saRestart, saShutdown, saLockDown, saHybrid };

// The options of a shortcut's command line as the shortcut dialog shows them.
struct TShortcutOptions
{
    // "Status window": 0 "Not visible", 1 "Close automatically", 2 "Always wait for prompt", 3 "Wait for prompt
    // only on errors", 4 "Show only on errors".
    int Status = 1;
    TShortcutAction Action = saNone;
    bool NoSplash = true;
    bool ActionChangeable = true;
    bool Parallel = false;
    qint64 ErrorActions = 0;
    // The options the dialog does not show, in their order, each after a blank and quoted where it holds a blank,
    // so that they are written back as they came.
    QString Passed;
};

// Reads Options (split by the suite's quoting rules): "/end:", "/suspend:" and "/prompt:" (their words matched by
// their leading part; another word drops the option), "/hide"; every other option is kept in Passed as "/" and
// its word, also when it began with "-". Arguments that are no options are dropped.
TShortcutOptions ParseShortcutOptions(const QString& Options);
// The command line's options: /prompt:, /parallel, /hide, /noaction (neither changeable nor parallel), the action,
// /erractions: (above 0), then the passed options.
QString BuildShortcutOptions(const TShortcutOptions& Options);

// QvMail's arguments for the unattended backup of Profile: the profile as one argument, then Options.
QString QvMailBackupArguments(const QString& Profile, const QString& Options);

// A desktop shortcut as the dialog edits it.
struct TBackupShortcut
{
    QString Name;
    QString Description;
    QString Options;
};

// The defaults for the run's profile: "Backup " and the job file's name, the description "Thunderbird mail
// backup: " and the profile's display name, and the status options of the window.
TBackupShortcut DefaultBackupShortcut(const TBackupRun& Run);

// Makes the desktop shortcut Shortcut that starts Program (QvMail) for the run's profile: an existing shortcut of
// the name is replaced only when the question is answered Yes; the destination is created and the job written
// (TBackupRun::PrepareJob); the shortcut's working folder is the job folder. Failures are shown through the
// run's error box; false for them and for a No. A failed shortcut leaves the written job in place.
bool CreateBackupShortcut(TBackupRun& Run, const TBackupShortcut& Shortcut, const QString& Program);

// The scheduled-task wizard's calls that ScheduleBackupTask needs. Tasks are numbered from 1.
struct TQvMailTaskWizard
{
    // The number of the profile's task (found by its free data "Qv-Mail-" and the profile), 0 when there is none;
    // the scheduler's folder is read again first.
    std::function<int(const QString& Profile)> FindTask;
    // "Status: ...", "Last run time: ...", "Next run time: ..." of a task.
    std::function<QString(int Task)> TaskStatus;
    std::function<void(int Task)> RunTask;
    std::function<void(int Task)> DeleteTask;
    // The wizard on task number Task (0: a new one) for Profile with QvMail's arguments Options; true when it
    // must run again because the account's logon failed.
    std::function<bool(int Task, const QString& Profile, const QString& Options)> Execute;
};

// The button for a scheduled backup task of the run's profile. Unavailable: the text shown when the scheduler
// cannot be reached (empty when it can). The destination and job are prepared first; an existing task of the
// profile is run, edited or removed as the choice box (Dialogs.Choose) says, else the wizard makes one.
void ScheduleBackupTask(TBackupRun& Run, const TMailDialogs& Dialogs, const TQvMailTaskWizard& Wizard,
                        const QString& Unavailable);

} // namespace QvMail
