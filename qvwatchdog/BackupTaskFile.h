#pragma once

// The backup task files (".buj") of the main program as the watchdog reads them: whether a task can be monitored
// and how a monitor task takes its settings from it. The watchdog copies files itself, so it accepts only tasks
// whose settings it carries out: separate files (no FTP), a destination of one folder per drive or of the full
// original structure, no encryption and no placeholder in the destination. Task files are only ever read.
//
// The folder list calls CheckTaskFile when a task is added (with a source list) or checked again (without one),
// and ReadTaskSettings when the window is shown, after a task was edited and whenever monitoring starts.
// Problems never raise: they come back as result codes and as lines for the log pane.

#include <QList>
#include <QString>
#include <functional>

class TMemIniFile;

namespace QvWatchdog {

class TMonTask;

// The results of CheckTaskFile.
enum TTaskCheck {
    tcAccepted = 0,
    tcConditionsNotMet = 1, // the task's settings cannot be carried out (GetConditionsText)
    tcNotFound = 2,         // the file does not exist
    tcUnreadable = 3        // the file cannot be read, or is no task file
};

// A usable source folder of a task and the index of its section ("Dir000" is 0).
struct TTaskSource
{
    QString Dir;
    int Index = 0;

    bool operator==(const TTaskSource&) const = default;
};

// Decides whether the task file FileName can be monitored. With Sources, the task must name at least one source
// section, and Sources receives every source folder that exists, in section order; sections and folders that are
// missing are skipped, so an accepted task may give an empty list, and so are sections beyond DirCount. Only the
// sections that the file holds are read, whatever its DirCount claims.
//
// Accepted are tasks with separate files, one folder per drive or the full original structure, no encryption,
// and an absolute destination without placeholders ("%date%"; a single "%" is a character of the name).
TTaskCheck CheckTaskFile(const QString& FileName, QList<TTaskSource>* Sources);

// The program-wide settings that a task's own keys fall back on.
struct TTaskDefaults
{
    QString DriveId;    // the drive-folder template
    QString NoCompress; // the comma list of extensions stored without compression
};

// Fills Task's settings and filters from its task file: 0 when read, 2 when the file or the source folder cannot be
// used; the task then becomes mtInvalid, otherwise its status stays as it is. Each problem is one line for
// AddToLog: "<task file>: <error>" for a file that cannot be read or holds no task, "Directory "<dir>" not
// specified in <task file>!" for a folder the task does not name, "Directory "<dir>" not found!" for one that
// does not exist. Filter texts that cannot be used are ignored (the filter lets everything pass). Sections and keys
// beyond DirCount or SubCount are stale and ignored, and those missing below it are skipped, without a word; a
// DirCount or SubCount that is no count is logged as a damaged file and counts nothing.
int ReadTaskSettings(TMonTask& Task, const TTaskDefaults& Defaults,
                     const std::function<void(const QString&)>& AddToLog);

// True when the destination of the opened task file holds a placeholder (two percent signs).
bool DestinationHasPlaceholder(const TMemIniFile& Task);

// "Separate directories for drives", "Full original directory structure", or "Invalid task configuration".
QString DestModeText(int DestMode);

// The explanation shown when FileName was refused with tcConditionsNotMet, four lines.
QString GetConditionsText(const QString& FileName);

// The error box's text for a task that was refused when it was added or edited; empty for tcAccepted.
QString TaskCheckText(TTaskCheck Result, const QString& FileName);

} // namespace QvWatchdog
