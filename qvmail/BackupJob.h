#pragma once

// QvMail's backup job: a task file of the main program (".buj") that backs up one Thunderbird profile. QvMail
// writes it before every backup and reads part of it back into its window; QvStarter, QvWatchdog and the main
// program read it too, so its sections and keys stay as they are.

#include "mail/MailData.h"
#include "qvmail/QvMailCommandLine.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace QvMail {

// The default lists of the window's "Selections" page.
inline constexpr char DefaultExcludedFiles[] = "parent.lock,global-messages-db.sqlite";
inline constexpr char DefaultExcludedTypes[] = "SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK";

// The job's state as the main window holds it in its controls and fields.
struct TMailJobSettings
{
    QString ProfileDir;  // the profile folder (MailDir)
    QString Destination; // the backup folder as typed (DestDir), placeholders and volume syntax kept
    QString Note;        // the task note (TaskNote); empty: the default note is written and kept here
    QString DriveId;     // drive folder template of the job; empty: the language's template
    TMailMode MailMode = mmNone;
    TMailData MailData;
    bool Calendar = true;       // "Include calendar data"
    bool NoCompression = false; // "No compression"
    bool Encrypt = false;       // "Encrypt files"
    int CryptMode = 0;          // encryption mode as read from the job
    bool FixPassword = false;   // "Use fixed password"
    QByteArray CryptPwd;        // the fixed password
    int LogKind = 0;            // "Log file": 0 "Short", 1 "Long"
    int SyncMode = 0;           // "Synchronize backup directory" (0 off)
    bool UseRecycler = false;   // "Move deleted files to the trash"
    QString ExcludedFiles = QString::fromLatin1(DefaultExcludedFiles);
    QString ExcludedTypes = QString::fromLatin1(DefaultExcludedTypes);
    int BackupCount = 1; // counter for the date placeholders; kept up by the main program, only read here

    bool operator==(const TMailJobSettings&) const = default;
};

// Shows an error text to the user; WriteBackupJob's default is ErrorDialog.
using TJobErrorReporter = std::function<void(const QString& Text)>;

// Whether the job encrypts with a fixed password but holds none: a backup of it would be encrypted with an empty
// password. A stored password that does not decode is none.
bool MissingFixedPassword(const TMailJobSettings& Settings);
// "Task "<JobFile>" encrypts with a fixed password, but no password is set!"
QString MissingPasswordText(const QString& JobFile);

// JobDir + "tb-" + ProfileName + ".buj", with every character of the name that is not allowed in a file name
// (control characters and " * / : < > ? \ |) replaced by "_".
QString GetJobFileName(const QString& JobDir, const QString& ProfileName);

// Writes the job JobFile from Settings. An existing job keeps the sections and keys that the main program added;
// [Mail] is written anew at the end of the file. With Unattended, Options.BuDir (when given) replaces the
// destination and Options.LogMode (when 0 or more) the log kind; Options.LogDir and Options.ExcludedDirs hold in
// every run. An empty Settings.Note becomes the default note. A job that stores a password is written for its
// owner alone (mode 0600). Returns true when the job was written; otherwise ReportError (ErrorDialog when empty)
// shows "Error saving task "<JobFile>"!" once, the former file stays as it was and the result is false. Nothing is
// raised. The caller clears its "changed" flag after a write.
bool WriteBackupJob(const QString& JobFile, TMailJobSettings& Settings, bool Unattended, const TQvMailOptions& Options,
                    const TJobErrorReporter& ReportError = {});

// Reads Note, DriveId, BackupCount, NoCompression, MailData, MailMode, Encrypt, CryptMode, FixPassword, CryptPwd,
// LogKind, SyncMode and UseRecycler from JobFile into Settings (the other fields are the window's own). Missing or
// unusable values give their defaults; a stored password that does not decode is none (empty).
// False, and Settings unchanged, when JobFile does not exist.
bool LoadJobSettings(const QString& JobFile, TMailJobSettings& Settings);

// Sets the values that LoadJobSettings reads to those of a job that holds none of them: what a profile without a
// job starts with (encryption, compression, mail report and synchronisation off, a short log).
void NewJobSettings(TMailJobSettings& Settings);

} // namespace QvMail
