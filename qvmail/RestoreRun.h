#pragma once

// QvMail's restore of a profile's mail data, without widgets. The main window makes one per click of "Start
// restore" on its TBackupRun (profiles, backup folder, job, main program) and the dialogs it shows; Execute
// then finds the backup of the profile, asks where to restore it, writes the restore job (".rsj") and runs the
// main program with it and /restore. Data restored into another folder becomes the profile's folder in
// Thunderbird's "profiles.ini", but only after the main program reported success.

#include "qvmail/MailDialogs.h"

#include <QString>

namespace QvMail {

class TBackupRun;
struct TMailJobSettings;
struct TQvMailOptions;

// What a folder holds of a profile's backup, from its "prefs.js": 3 for "prefs.js.zip", 1 for "prefs.js.gz" or
// "prefs.js.gze", 0 for "prefs.js" itself, -1 when it holds none of them (no Thunderbird data).
int GetPrefsKind(const QString& Folder);

// Path of section Profile in the "bu-profiles.ini" FileName: where the profile lay when it was backed up. Empty
// when the file, the section or the key is missing or cannot be read.
QString ReadBackupProfilePath(const QString& FileName, const QString& Profile);

// The restore job of a backup job: the same name with extension "rsj".
QString RestoreJobFileName(const QString& BackupJobFile);

// Writes the restore job FileName: [Unicode] and [Restore] with Source, DestDir, ClearDest from ClearTarget,
// UnCompress from Kind, the log kind, log folder and drive template of Job and Options; its [Global] is erased.
// On failure the error box (ReportError) shows "Error saving task "<FileName>"!" and the result is false.
bool WriteRestoreJob(const QString& FileName, const QString& Source, const QString& Target, bool ClearTarget, int Kind,
                     const TMailJobSettings& Job, const TQvMailOptions& Options,
                     const std::function<void(const QString&)>& ReportError);

class TRestoreRun
{
public:
    // DocumentsDir: the home folder of the target picker.
    TRestoreRun(TBackupRun& Run, TMailDialogs Dialogs, QString DocumentsDir)
        : FRun(Run), FDialogs(std::move(Dialogs)), FDocumentsDir(std::move(DocumentsDir))
    {
    }

    enum TOutcome {
        roStopped,         // cancelled, refused or failed before the main program ran (the reason was shown)
        roRun,             // the main program ran on the profile's folder (its outcome was shown)
        roMovedProfile,    // it restored into another folder without error, which is now the profile's
        roNotMovedProfile, // it restored into another folder with an error: the profile stays where it was
    };

    // The whole restore, with its questions. The main program's result (TUnattendedStatus) goes to
    // MainResult, -1 while it did not run.
    TOutcome Execute();
    int MainResult() const { return FMainResult; }

    // Asks for a folder with Thunderbird data, starting at Folder, until one is chosen (true, in Folder) or
    // the picker is cancelled (false); a folder without data gives "No Thunderbird data found in "<folder>"!".
    bool SelectRestoreSource(QString& Folder) const;

private:
    // The backup to restore from: found through "bu-profiles.ini" of BackupDir or chosen by hand. False when
    // the user ends the restore.
    bool FindSource(const QString& BackupDir, const QString& Target, QString& Source) const;
    // The folder to restore to and whether it is cleared first; Other is set for another folder than the
    // profile's. False when the user ends the restore.
    bool ChooseTarget(const QString& BackupDir, QString& Target, bool& Clear, bool& Other) const;

    TBackupRun& FRun;
    TMailDialogs FDialogs;
    QString FDocumentsDir;
    int FMainResult = -1;
};

} // namespace QvMail
