#pragma once

// QvMail's settings without a window: where its settings folder, its settings file and its job folder lie, and
// section [Config] of the settings file. main() (through StartQvMail) calls Load once, before any window exists;
// an unattended run (/force) then runs on the TBackupRun that Load filled and never writes the settings. Without
// /force the main window takes the settings and the run, shows Config in its controls and, when it closes, puts
// its controls back into Config and calls Save.

#include "qvmail/BackupJob.h"

#include <QString>
#include <QStringList>

namespace QvMail {

class TBackupRun;

// Section [Config] of the settings file, in the order in which its keys are written. A key that is missing or
// unusable in the file keeps the value below.
struct TQvMailConfig
{
    int Top = 0;                // the window's position on the screen
    int Left = 0;               // (0, 0): where an unplaced window lies
    QString BackupDirectory;    // the backup folder as typed, placeholders and volume syntax kept
    QString MailProfile;        // the last profile's name
    bool BackupCalendar = true; // "Include calendar data"
    int WaitTime = 5;           // seconds of the status window, 1 to 99
    int StatusWindow = 1;       // index in the "Status window" list (TStatusWindowSettings::Prompt)
    QString ExcludedFiles = QString::fromLatin1(DefaultExcludedFiles);
    QString ExcludedTypes = QString::fromLatin1(DefaultExcludedTypes);

    bool operator==(const TQvMailConfig&) const = default;
};

// [Config] of the settings file FileName; a missing file gives the defaults. A number outside its range
// (WaitTime, StatusWindow) is brought into it as the window's controls would.
TQvMailConfig ReadQvMailConfig(const QString& FileName);

// Writes [Unicode] Program and Version and [Config] into FileName, keeping its other sections and the place of
// keys that were there. False with Error set to the write error's text when the file cannot be written.
bool WriteQvMailConfig(const QString& FileName, const TQvMailConfig& Config, QString& Error);

class TQvMailSettings
{
public:
    QString AppPath;      // the suite's folder under the application-data folder; empty when there is none
    QString UserPath;     // the documents folder, with a trailing delimiter
    QString SettingsDir;  // with a trailing delimiter; holds the settings file and the main program's
    QString MainIniName;  // the main program's "Quorvane.ini" in SettingsDir
    QString IniName;      // the own settings file
    QString ProgVersDate; // the executable's date, for the about box
    TQvMailConfig Config;

    // The start of QvMail before its window: program information, folders, the command line Args (without the
    // program), the main program and the Thunderbird profiles into Run; the settings folder (created),
    // the job folder, the settings file (copied or migrated from a former place when /ini: is not given) and
    // Config. Run then holds what an unattended run needs: its options, paths, profile, backup folder and the
    // job and status settings of Config. A missing volume of the backup folder is asked for.
    void Load(const QStringList& Args, TBackupRun& Run);

    // Writes Config into IniName; see WriteQvMailConfig.
    bool Save(QString& Error) const { return WriteQvMailConfig(IniName, Config, Error); }

    // The settings file for the /ini: value Value: without one SettingsDir + the program name + ".ini". The
    // value's folder placeholders are replaced; an absolute value that ends with a delimiter or has no
    // extension is a folder that receives the program name + ".ini"; an absolute value with an extension is
    // the file; a value without a delimiter names a file in SettingsDir (".ini" added without extension); any
    // other relative value gets ".ini" unless it ends with it and is taken from the current folder.
    QString ResolveIniName(const QString& Value) const;

    // The job folder, with a trailing delimiter, for the /taskdir: value TaskDir: TaskDir (folder placeholders
    // replaced) when that folder exists; else the main program's [Config] JobDir when MainIniName exists and
    // names an existing folder; else UserPath + "Quorvane/".
    QString ResolveJobDir(const QString& TaskDir) const;
};

} // namespace QvMail
