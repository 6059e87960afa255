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

namespace QvMail {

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

// "Destination: No directory specified!", for a backup folder left empty.
QString NoDestinationText();

// Makes the folder Dir with its missing parents: an empty text, else "Could not create directory:" with the folder
// and the cause of the step that failed (". Read-only file system (EROFS)").
QString CreateDirectory(const QString& Dir);

// Writes [Profile] Path = ProfileDir into Folder's "bu-profiles.ini" (kept otherwise), so that a restore finds
// where the profile lay. Returns false with Error set to the write error's text when the file cannot be written.
bool WriteBackupProfileInfo(const QString& Folder, const QString& Profile, const QString& ProfileDir, QString& Error);

// The exit status of an unattended run, so that the timer, task or script that started it can tell a failed
// backup and its cause. 1 to 6 are the main program's error classes (see GetBackupResultText).
enum TUnattendedStatus : int {
    usDone = 0,            // the main program ran the backup without error
    usMainNotStarted = 7,  // the main program could not be started
    usMainEndUnknown = 8,  // its end could not be read
    usMainOtherExit = 9,   // it ended with an exit code that is no error class
    usMainKilled = 10,     // it was ended by a signal
    usNoMainProgram = 11,  // the main program was not found
    usNoProfiles = 12,     // no Thunderbird profile was found
    usNoJobFolder = 13,    // the job folder cannot be created
    usUnknownProfile = 14, // the profile is not one of Thunderbird's
    usProfileDirGone = 15, // the profile's folder does not exist (any more)
    usNoDestination = 16,  // no backup folder given, or it cannot be created
    usJobNotWritten = 17,  // the job file cannot be written
    usNoPassword = 19,     // the job encrypts with a fixed password but holds none
};

// Seconds after which a message box of an unattended run closes by itself when a display shows it, so that a
// run from a shortcut or timer never waits for nobody.
constexpr int UnattendedBoxDelay = 60;

class TBackupRun
{
public:
    TQvMailOptions Options;                // the command line
    TProfileList Profiles;                 // Thunderbird's profiles
    bool ProfFound = false;                // Profiles were found
    QString TbDir;                         // Thunderbird's folder, which holds "profiles.ini"
    TTbEncoding TbEnc = TTbEncoding::Utf8; // the encoding "profiles.ini" was read in
    QString MailProfile;                   // the profile's name in Profiles
    QString QvPath;                        // the main program; empty when not found
    QString JobDir;                        // the job folder, with a trailing delimiter
    QString RealDir;                       // the destination as typed, with its volume name resolved
    TMailJobSettings Job;                  // the job as the window holds it
    TStatusWindowSettings Status;

    // Where the window's boxes appear, when the window is shown; nothing while it is not (an unattended run).
    std::function<std::optional<QPoint>()> DialogPosition;

    // The error box: at the window's dialog position while the window is shown; otherwise centred and with the
    // program's display name and a line break before Text, so that a box or a line on standard error from an
    // unattended run says which program it comes from.
    void ReportError(const QString& Text) const;

    // Shows the message of the first prerequisite of a backup that fails and returns false: profiles found,
    // the main program found, the job folder exists or can be created. Failure (when given) receives the
    // failure's TUnattendedStatus.
    bool CheckPrerequisites(int* Failure = nullptr) const;

    // Reads Thunderbird's profiles again from TbDir. Shows "No Thunderbird profiles found!" when there is none,
    // or "Profile "<name>" not found!" when MailProfile is no longer one of them, and returns false; otherwise
    // Job.ProfileDir follows the list and the result is true. With AcceptVanished a profile that
    // "profiles.ini" still names but whose folder is gone passes too, with that folder (a restore recreates it).
    bool CheckProfile(bool AcceptVanished = false);

    // The job file of MailProfile, named after the profile as the list spells it.
    QString JobFileName() const;

    // Runs a backup with the job JobFile: destination, job, "bu-profiles.ini", then the main program. Returns
    // the result of RunQuorvane, usNoPassword, usNoDestination or usJobNotWritten when the run
    // stopped before (its error was shown), or -1 when another run is still being waited for (nothing is shown
    // then).
    int StartBackup(const QString& JobFile, bool Unattended);

    // What a backup needs before the main program can run it, also for a shortcut or a scheduled task that runs it
    // later: the destination (RealDir, or /backupdir: of an unattended run, with its placeholders replaced) is
    // created with its parents into Dest and the job JobFile is written. A job that encrypts with a fixed password
    // but holds none is refused before anything is created. Returns usDone, or usNoPassword, usNoDestination
    // or usJobNotWritten after the error was shown.
    int PrepareJob(const QString& JobFile, bool Unattended, QString& Dest);

    // The status options of the main program's command line: /prompt:, /wait: for "delay" and "error",
    // /status:, /hide and /force. An unattended run takes the prompt and seconds of the command line, a run from
    // the window those of Status.
    QString BuildStatusOptions(bool Unattended) const;

    // Starts CommandLine (program first, then its arguments) and waits for it with the events processed; shows
    // the outcome. Returns the TUnattendedStatus: 0 for success, the main program's error class 1 to 6,
    // usMainOtherExit for any other exit code and usMainKilled for a death by signal (both read as
    // "Unexpected error"), usMainNotStarted when it could not be started and usMainEndUnknown when its end could
    // not be read.
    int RunQuorvane(const QStringList& CommandLine);

    // Whether a backup waits for the main program.
    bool IsRunning() const { return FRunning; }

    // With /force: the unattended run and its exit status (the program then ends with it, without showing its
    // window); else nothing. When the backup cannot start for want of a profile, its folder or a prerequisite,
    // the action after the run is not taken: the run could never back up anything as the task stands. Nor is it
    // after an error of a class that /erractions: names.
    std::optional<int> CheckForce();

    // The action that the command line asked for after an unattended run: log off, shut down, restart, power
    // off, or else standby or hibernate. A refusal is shown with the system's text.
    void PerformActionAfterRun() const;

private:
    bool FRunning = false;
};

} // namespace QvMail
