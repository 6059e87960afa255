#pragma once

// QvMail's backup run and its unattended run, without widgets: TQvMailSettings::Load fills the state below at
// start-up; for an unattended run StartQvMail then calls CheckForce and no window is ever built, otherwise the
// main window takes the run, keeps the state in step with its controls and calls the routines. A backup writes the
// job file, leaves "bu-profiles.ini" in the destination and runs the main program with the job; the unattended
// run then logs off, shuts down or suspends the computer as the command line asked.

#include "qvmail/BackupJob.h"
#include "qvmail/ProfileList.h"
#include "qvmail/QvMailCommandLine.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The window's "Status window" page, numbered as its list: 0 "Wait for prompt", 1 "Close automatically",
// 2 "Not visible", 3 "Wait only on error", 4 "Not visible except on errors".
struct TStatusWindowSettings
{
    int Prompt = 1;
    int Seconds = 5;    // 1 to 99
    bool OnTop = false; // "Show always on top": not kept between runs
};
// The number of entries of that list.
constexpr int StatusPromptCount = 5;

// Writes [Profile] Path = ProfileDir into Folder's "bu-profiles.ini" (kept otherwise), so that a restore finds
// where the profile lay. Returns false with Error set to the write error's text when the file cannot be written.
bool WriteBackupProfileInfo(const QString& Folder, const QString& Profile, const QString& ProfileDir, QString& Error);

// Seconds after which a message box of an unattended run closes by itself when a display shows it, so that a
// run from a shortcut or timer never waits for nobody.
constexpr int UnattendedBoxDelay = 60;

class TBackupRun
{
public:
    TQvMailOptions Options; // the command line
    TProfileList Profiles;  // Thunderbird's profiles
    bool ProfFound = false; // Profiles were found
    QString MailProfile;    // the profile's name in Profiles
    QString QvPath;         // the main program; empty when not found
    QString JobDir;         // the job folder, with a trailing delimiter
    QString RealDir;        // the destination as typed, with its volume name resolved
    TMailJobSettings Job;   // the job as the window holds it
    TStatusWindowSettings Status;

    // Where the window's boxes appear, when the window is shown; nothing while it is not (an unattended run).
    std::function<std::optional<QPoint>()> DialogPosition;

    // The error box: at the window's dialog position while the window is shown; otherwise centred and with the
    // program's display name and a line break before Text, so that a box or a line on standard error from an
    // unattended run says which program it comes from.
    void ReportError(const QString& Text) const;

    // Shows the message of the first prerequisite of a backup that fails and returns false: profiles found,
    // the main program found, the job folder exists or can be created.
    bool CheckPrerequisites() const;

    // The job file of MailProfile, named after the profile as the list spells it.
    QString JobFileName() const;

    // Runs a backup with the job JobFile: destination, job, "bu-profiles.ini", then the main program. Returns
    // the result of RunQuorvane, or -1 when the run stopped before (its error was shown) or another run is
    // still being waited for (nothing is shown then).
    int StartBackup(const QString& JobFile, bool Unattended);

    // The status options of the main program's command line: /prompt:, /wait: for "delay" and "error",
    // /status:, /hide and /force. An unattended run takes the prompt and seconds of the command line, a run from
    // the window those of Status.
    QString BuildStatusOptions(bool Unattended) const;

    // Starts CommandLine (program first, then its arguments) and waits for it with the events processed; shows
    // the outcome. Returns 0 for success, the main program's error class (the low byte of its exit code; a
    // death by signal S gives 128 + S, which reads as "Unexpected error"), 7 when it could not be started and
    // 8 when its end could not be read.
    int RunQuorvane(const QStringList& CommandLine);

    // Whether a backup waits for the main program.
    bool IsRunning() const { return FRunning; }

    // With /force: the unattended run and true (the program then ends without showing its window); else false.
    bool CheckForce();

    // The action that the command line asked for after an unattended run: log off, shut down, restart, power
    // off, or else standby or hibernate. A refusal is shown with the system's text.
    void PerformActionAfterRun() const;

private:
    bool FRunning = false;
};
