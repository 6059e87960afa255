#pragma once

// QvStarter's settings without a window: where its settings folder and settings file lie, the groups of task
// files, the mail settings and the window's place, all in one settings file. The program's start calls Locate
// (after the command line was read) and Load once, before any window exists; an unattended run then runs on
// the groups that Load filled and never writes the file. The main window shows the groups and mail settings in
// its controls, puts its controls back into them and calls Save when it closes and before every run it starts.
//
// The window and the unattended runs that its shortcuts and scheduled tasks start must read the same file:
// a relative registry value IniPath lies in the application-data folder (never in the current folder), and
// what a shortcut passes as /ini: is the value this run was given (IniOption), not the folder it names.

#include "qvstarter/StarterMailData.h"
#include "qvstarter/TaskProperties.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TStarterSettings
{
public:
    QString AppPath;      // the suite folder under the application-data folder
    QString UserPath;     // the documents folder
    QString ProgPath;     // the program-files folder
    QString JobDir;       // the main program's default task folder: documents folder + "Quorvane/"
    QString QvPath;       // the main program; empty when not found
    QString ProgVersDate; // the executable's date, for the about box

    QString SettingsDir; // with a trailing delimiter; holds the main program's settings file and the log
    QString MainIniName; // the main program's "Quorvane.ini" in SettingsDir
    QString IniName;     // the own settings file
    QString AIniPath;    // the folder of IniName when /ini: named an absolute place, else empty
    QString IniArg;      // the /ini: value as given; empty without one

    // Section [Config]. Top and Left are missing when the file has none (the window keeps its own place).
    std::optional<int> Top;
    std::optional<int> Left;
    int Height = 0; // the window's client size, written only
    int Width = 0;
    QString LastTask; // name of the group shown last
    QString LastDir;  // folder of the last task file added
    int TaskIndex = -1;

    QvStarter::TMailData MailData;
    QList<TTaskProperties> Groups;
    // Set by Load: the lines saying that a count of the file cannot be read (a damaged file), for the window to show
    // and the unattended run to log as errors.
    QStringList Damage;
    // Set by Load: how many group sections and task files such a count left out. They are not read, and Save
    // would erase them: the window asks before it saves over them.
    int LeftOut = 0;
    // Set by Load when the settings file exists but cannot be read: the text that says so. The file is then
    // left as it is.
    QString ReadError;

    // The program information (its name and version, which the run's messages, log and mail carry), the
    // folders, the main program, the settings folder (created with its parents; AppPath when that fails)
    // and the settings file for the /ini: value IniValue; without one the file is copied from the suite folder
    // or migrated from the previous version's folder when it does not exist. Sets the suite's settings folder
    // and main settings file (QvGlobals).
    void Locate(const QString& IniValue);
    // The settings file and AIniPath for the /ini: value Value (folder placeholders replaced): an absolute
    // value that ends with a delimiter or has no extension is a folder that receives the program name + ".ini",
    // any other absolute value is the file, and AIniPath is the file's folder; a relative value is a file in
    // AppPath (".ini" added when it has no extension) and AIniPath stays empty. An empty value gives the program
    // name + ".ini" in SettingsDir.
    void ResolveIniName(const QString& Value);
    // What a shortcut or scheduled task passes as /ini: so that its run reads this run's settings file.
    const QString& IniOption() const { return IniArg; }

    // Reads IniName: the window's place, [Mail], LastTask (unless CommandLineGroup, the first group named on
    // the command line, is given), LastDir and the groups [Task00] ... up to TaskCount, then TaskIndex. A
    // missing file gives no groups and the defaults. Task files are kept whether they exist now or not (a
    // network share or removable disk may be away); an empty entry is skipped, a leading "#" disables one. Only
    // the group sections and task file keys that the file holds are read; those beyond TaskCount or Count are
    // stale (a list that became shorter leaves them) and ignored, and those missing below it are skipped, without
    // a word. A TaskCount or Count that is no valid count is one line of Damage, and the entries it leaves out are
    // counted in LeftOut.
    void Load(const QString& CommandLineGroup);
    // Writes the settings file, keeping sections it does not write ([Applications]); erases [Global] and the
    // sections of groups beyond the list's end. A group without a name is given its section's name. The file
    // is written for its owner only when it holds a password. False with Error set to the write error's text.
    bool Save(QString& Error);

    // The index of the group named Name, compared without regard to case; -1 when there is none.
    int IndexOfGroup(const QString& Name) const;
};

// The settings file's section of the group at Index: "Task" and the index with at least two digits.
QString TaskSectionName(int Index);
