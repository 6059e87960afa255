#pragma once

// The store of the scheduled tasks, the one truth about them: a file per task (JSON, "<id>.task") under
// $XDG_CONFIG_HOME/Quorvane6/tasks/, sub-folders of the scheduler as sub-folders there. Every change is a
// read, modify and write of one file under the store's lock, written to a temporary file first and renamed
// over the old one, so that two programs (and the run helper) saving at once lose nothing and a failure
// never leaves a half-written task. A file that cannot be read as a task is reported and left as it is.
//
// Results are the scheduler's result codes: 0, or a system error wrapped as a result code (0x8007xxxx); the
// message is then the text for the user. A file whose name is not a task id and ".task" is no task of the store.

#include "scheduler/TaskData.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The last result of a task that has not run yet.
constexpr qint32 TaskHasNotRun = 0x00041303;

// Whether Text is a task id as the store makes them: a UUID in its canonical spelling, lower case without braces
// ("0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11"). Only such a text becomes a file or unit name; anything else names no
// task.
bool IsTaskId(const QString& Text);

struct TStoredTask
{
    QString Id;     // the file's base name (IsTaskId); the only thing the system's units know of the task
    QString Name;   // unique within its folder, case ignored
    QString Folder; // "\" or "\Name\..."
    bool Enabled = true;
    TTaskData Definition;
    QDateTime LastRunTime;             // invalid: never started
    qint32 LastResult = TaskHasNotRun; // the exit code of the last run
    QString FileName;
};

// Reads Bytes, the content of the task file FileName, into Task: the id and FileName from the file's name, the
// name, state and definition from the content; Folder is the store's to set. A result code, with Error the text
// for the user, when the file's name is no task id and ".task" or the content is no readable task.
qint32 ParseTaskFile(const QByteArray& Bytes, const QString& FileName, TStoredTask& Task, QString& Error);

class TTaskStore
{
public:
    // Root empty: the user's store.
    explicit TTaskStore(QString Root = QString());

    static QString DefaultRoot();
    const QString& Root() const { return FRoot; }

    // The tasks of FolderPath in the order of their names. A file that is no readable task adds a line to
    // Problems and is skipped; the others are listed all the same. A missing folder lists nothing.
    qint32 List(const QString& FolderPath, std::vector<TStoredTask>& Tasks, QStringList& Problems,
                QString& Error) const;
    qint32 ListFolders(const QString& FolderPath, QStringList& Names, QString& Error) const;

    // Saves Definition as the task Name of FolderPath: the task of that name (case ignored) keeps its id,
    // state and enabled flag; else a new task is made. Saved receives the task as stored.
    qint32 Save(const QString& FolderPath, const QString& Name, const TTaskData& Definition, TStoredTask& Saved,
                QString& Error);
    // The task Name of FolderPath (case ignored).
    qint32 Find(const QString& FolderPath, const QString& Name, TStoredTask& Task, QString& Error) const;
    // Removes the task Name; Deleted receives it.
    qint32 Delete(const QString& FolderPath, const QString& Name, TStoredTask& Deleted, QString& Error);
    // The task of Id in any folder.
    qint32 Load(const QString& Id, TStoredTask& Task, QString& Error) const;
    qint32 SetEnabled(const QString& Id, bool Enabled, QString& Error);
    // Records a start (Start valid) and/or a result.
    qint32 RecordRun(const QString& Id, const QDateTime& Start, std::optional<qint32> Result, QString& Error);

    qint32 CreateFolder(const QString& FolderPath, const QString& Name, QString& Error);
    qint32 DeleteFolder(const QString& FolderPath, const QString& Name, QString& Error);

private:
    QString DirOf(const QString& FolderPath) const;
    QString FindFile(const QString& Id) const;
    qint32 ReadFile(const QString& FileName, TStoredTask& Task, QString& Error) const;
    qint32 WriteFile(const TStoredTask& Task, QString& Error) const;
    qint32 Update(const QString& Id, const std::function<void(TStoredTask&)>& Change, QString& Error);

    QString FRoot;
};
