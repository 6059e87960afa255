#pragma once

// The suite's scheduled tasks of one program as the dialog "Select Scheduled Task" lists them
// (scheduler/gui/SelectSchedTaskDialog.h): the tasks of the scheduler's current folder whose program path ends
// with a filter, each with the texts of its row, and the states of all tasks of the folder to notice a change
// made outside the program.
//
// The list holds folder indexes and task names only: reading the folder again frees its task objects. Who
// calls: the dialog loads the list when it opens, after a change it made and when its timer sees a state
// change; it reads the rows and asks the folder for the task of a row.

#include "scheduler/WinTaskScheduler.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TSchedTaskRow
{
    int FolderIndex = -1;
    QString Name;
    TWinTaskStatus Status = TWinTaskStatus::tsUnknown;
    QString StatusText;
    QString LastRunText;
    QString NextRunText;
    qint32 LastResult = TaskHasNotRun;
};

// Whether a task's last run failed: any result but 0 and "has not run yet". Exit codes of programs are
// failures as well as the scheduler's error codes.
bool TaskRunFailed(qint32 LastResult);
// The text of a failed run's result, in lines of at most 50 characters where words allow.
QString TaskResultText(qint32 LastResult);

class TSchedTaskList
{
public:
    // Filter: the end of the program path that listed tasks run (case ignored).
    TSchedTaskList(TWinTaskScheduler& Scheduler, QString Filter);

    // Lists the tasks again; with Refresh the folder is read from the store first. Returns the number of rows.
    int Load(bool Refresh);
    // Whether the state of a task of the folder differs from its state at the last Load, or a task came or went.
    bool StatesChanged() const;

    const std::vector<TSchedTaskRow>& Rows() const { return FRows; }
    // The row of the task Name, or -1.
    int RowOfTask(const QString& Name) const;
    // What kept tasks from the list at the last Load: the texts of unreadable task files and of a folder that
    // could not be read.
    const QStringList& Problems() const { return FProblems; }
    // Whether the system's scheduler answers; without it tasks are listed from the store and do not start.
    bool Connected() const { return FScheduler.IsRunning(); }
    const QString& Filter() const { return FFilter; }
    // The task of the folder at FolderIndex; nullptr when there is none.
    TWinRegisteredTask* Task(int FolderIndex) const;

    // -1, 0 or 1 as A sorts before, with or after B by Column: 0 name and 1 status (case ignored, in the
    // user's language), 2 last and 3 next run time (a text that is no date-time sorts first).
    static int Compare(const TSchedTaskRow& A, const TSchedTaskRow& B, int Column);

private:
    TWinTaskScheduler& FScheduler;
    QString FFilter;
    std::vector<TSchedTaskRow> FRows;
    std::vector<TWinTaskStatus> FLastStatus;
    QStringList FProblems;
};
