#pragma once

// QvPortable's settings without a window: where its settings folder, its settings file and the job folder lie,
// its command line, and its settings file's [Config], [FileFilter] and [TimeSlot] sections.
//
// main() (through StartQvPortable) calls Load once, before any window exists. The main window shows Config in its
// controls and, when it closes, puts its controls back into Config and calls Save; the destination history (the
// section [Destination]) and the filter dialog's history ([FileFilter]) live in the same file and are written by
// the window's history combo and the filter dialog. An unattended run (/force /close) keeps what the window keeps
// when it closes after running a task: SaveTask.

#include "foundation/DestinationDrive.h"
#include "qvportable/DeviceTask.h"
#include "qvportable/QvPortableCommandLine.h"

#include <QString>
#include <QStringList>

namespace QvPortable {

// The settings file's name of the destination history and its length.
inline const QString DestinationSection = QStringLiteral("Destination");
constexpr int DestinationHistoryCount = 15;
// The section of the filter dialog's history.
inline const QString FilterHistorySection = QStringLiteral("FileFilter");

struct TQvPortableConfig
{
    bool HasPosition = false; // Top and Left were in the file
    int Top = 0;
    int Left = 0;
    TCopySettings Copy;
    // The disk that the destination of the last copy lay on (qvportable/DeviceCopyRun.h), kept in [Config].
    TDestinationDrive DestDrive;
    // The message for a settings file that exists but could not be read ("Error reading from" with the cause; all
    // values are the defaults then), or for a filter mode that could not be read; the filter and the slot are then
    // the default ones.
    QString Error;
    // The line for the log when a time slot value could not be read and the slot was set to "All"; everything
    // read before it stays.
    QString SlotNote;
};

// The settings file FileName; a missing file gives the defaults.
TQvPortableConfig ReadQvPortableConfig(const QString& FileName);
// Writes [Unicode] Program and Version, [Config] Top and Left (when HasPosition) and the copy settings into
// FileName, keeping its other sections. False with Error set to the write error's text when the file cannot be written.
bool WriteQvPortableConfig(const QString& FileName, const TQvPortableConfig& Config, QString& Error);

class TQvPortableSettings
{
public:
    QString AppPath;      // the suite's folder under the application-data folder; empty when there is none
    QString UserPath;     // the documents folder, with a trailing delimiter
    QString SettingsDir;  // with a trailing delimiter; holds the settings file, the logs and "Quorvane.ini"
    QString MainIniName;  // the main program's "Quorvane.ini" in SettingsDir
    QString IniName;      // the own settings file
    QString JobDir;       // where task files lie by default, with a trailing delimiter
    QString QvPath;       // the main program, for the about box; empty when not found
    QString ProgVersDate; // the executable's date, for the about box
    TQvPortableOptions Options;
    TQvPortableConfig Config;

    // The start of QvPortable before its window: program information, folders (the settings folder created), the
    // job folder, the command line Args (without the program) and the settings file.
    void Load(const QStringList& Args);

    bool Save(QString& Error) const { return WriteQvPortableConfig(IniName, Config, Error); }
    // After a run of Task: its copy settings become Config's and its destination the newest entry of the
    // destination history, both written, so that the window starts with them next time as it does after closing.
    // False with Error set when the file cannot be written.
    bool SaveTask(const TDeviceTask& Task, QString& Error);

    // The job folder: the main program's [Config] JobDir when MainIniName exists and that folder exists, else
    // UserPath + "Quorvane/"; absolute and with a trailing delimiter.
    QString ResolveJobDir() const;
};

} // namespace QvPortable
