#pragma once

// A group of the main program's task files that QvStarter runs under one user account, with the options passed
// to the main program when the group runs. The settings (qvstarter/StarterSettings.h) read and write the groups;
// the main window edits them and the run starts them.

#include <QList>
#include <QString>

// One task file of a group; a disabled one stays in the group but is not run.
struct TTaskFile
{
    QString FileName; // full path
    bool Enabled = true;

    bool operator==(const TTaskFile&) const = default;
};

class TTaskProperties
{
public:
    explicit TTaskProperties(const QString& ADesc = QString());

    QString Desc;      // the group's name, shown in the group list and used on the command line
    QString User;      // user account, optionally "domain\user"
    QString AltLogDir; // log folder passed to the main program as /logdir:; empty: the main program's own
    // The fixed password as the settings file keeps it (encrypted, crypto/Crypt.h); empty when none. It stays so in
    // memory and is decoded only where it is used. A text that does not decode (damaged, or written under another
    // key) is written back as it is until a new password is set, so that loading and saving never erase it.
    QString StoredPwd;
    bool PwdPrompt = true;
    bool NoSplash = false;
    bool PlaySound = false;
    bool ParProc = false; // one main-program process per task file, all at the same time
    bool RunAs = false;   // "Run as administrator" (/elevate)
    int Index = 0;        // position in the group list when the group was added
    int Delay = 5;        // status display time in seconds (/wait:)
    int StartDelay = 0;   // seconds between the starts of a parallel run
    int Status = 1;       // status-window mode 0..4
    QList<TTaskFile> Tasks;

    // Desc and Index stay; everything else takes the values of a group made in the window.
    void Reset();
    void ClearTasks() { Tasks.clear(); }
    // Appends a task file and returns its index.
    int AddTask(const QString& AFilename, bool AEnabled);
    bool IsChecked(int AIndex) const { return Tasks.at(AIndex).Enabled; }
    void RemoveTask(int AIndex) { Tasks.removeAt(AIndex); }
    bool HasPassword() const { return !StoredPwd.isEmpty(); }
    // The fixed password in plain text (empty for none), in a string of the caller's own that the caller wipes
    // (platform/SecretMemory.h) once it is used. A stored text that does not decode is no password: empty.
    QString Password() const;
    // A new fixed password (empty for none); it replaces an unreadable stored one.
    void SetPassword(const QString& APwd);
};
