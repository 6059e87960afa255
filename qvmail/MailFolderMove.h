#pragma once

// QvMail's move of a profile's mail folder to another place, without widgets. The main window makes one per
// click of "Move mail data" on its TBackupRun and the dialogs it shows. The folder is copied in a worker
// thread while the caller's events go on (so the window stays alive and its Cancel button works), every file
// of the copy is compared with its original, then Thunderbird's "profiles.ini" (and "installs.ini" where it
// names the profile) is pointed at the copy, and only then the former folder is emptied of what was copied; it
// stays as an empty folder. A refusal, a failure or a cancel before "profiles.ini" was written removes the copy
// and the folders made for it and leaves the profile and Thunderbird's files as they were. Thunderbird is looked for
// again before "profiles.ini" is written and before the former folder goes: found before the entry is written, the copy
// goes; found after, both folders stay.

#include "qvmail/MailDialogs.h"

#include <QString>
#include <atomic>

class TOpenFolder;

namespace QvMail {

class TBackupRun;

class TMailFolderMove
{
public:
    // DocumentsDir: where the start folder "Mail" of the picker lies.
    TMailFolderMove(TBackupRun& Run, TMailDialogs Dialogs, QString DocumentsDir)
        : FRun(Run), FDialogs(std::move(Dialogs)), FDocumentsDir(std::move(DocumentsDir))
    {
    }

    enum TPhase { mpCopying, mpUpdating, mpRemoving };
    // Told on the caller's thread, several times a second while the copy runs and at each new phase: Done
    // of Total bytes copied (Total -1 while the folder is still measured). Cancel has its effect only
    // while the phase is mpCopying.
    std::function<void(TPhase Phase, qint64 Done, qint64 Total)> Progress;

    // The whole move with its questions; true when the profile now lies in the folder chosen.
    bool Execute();

    // The move into Target, without questions: checks, copy, profile entry, removal, and the message of the
    // outcome. True when the profile now lies in Target (a former folder that could not be removed wholly,
    // or that stays because Thunderbird was started meanwhile, is shown; the move stands).
    bool MoveTo(const QString& Target);

    // Stops the copy; from any thread.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }

private:
    // The text why Target cannot take the profile's open folder Source; empty when it can.
    QString CheckTarget(const TOpenFolder& Source, const QString& Target) const;

    TBackupRun& FRun;
    TMailDialogs FDialogs;
    QString FDocumentsDir;
    std::atomic<bool> FCancelled{false};
};

} // namespace QvMail
