#pragma once

// The scheduler service as the programs see it: the folder of tasks, the registered tasks with their state,
// and registering, deleting, running and stopping tasks. The store (scheduler/TaskStore.h) holds the tasks;
// the backend (scheduler/TaskBackend.h) makes them run. Nothing here raises: operations return result codes
// (0, or a system error wrapped as a result code) and keep the text of a failure.
//
// Only what can run here is registered: tasks that run as the logged-on user without raised privileges, with
// triggers of the kinds the system's timers can start. The rest is refused with the codes the callers know:
// another account or the highest privileges with 0x8007052F (account restrictions), waking the computer and
// impossible trigger values with 0x80070057 (invalid parameter), other trigger and action kinds with
// 0x80070032 (not supported).

#include "scheduler/TaskBackend.h"
#include "scheduler/TaskStore.h"
#include "scheduler/WinTask.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

enum class TWinTaskStatus { tsUnknown, tsReady, tsQueued, tsRunning, tsDisabled };
QString TaskStatusText(TWinTaskStatus Status);

// What the user is told when the task TaskName was saved while no scheduler runs tasks.
QString TaskNotScheduledText(const QString& TaskName);

// The suite's code for a missing Task Scheduler 2.0.
constexpr qint32 SchedNotAvailable = static_cast<qint32>(0xA0001322u);

// 0 when Task can be registered here to run as User; else the refusal code and its text.
qint32 CheckTaskCanRun(const TTaskData& Task, const QString& User, QString& Message);

class TWinTaskScheduler;

class TWinRegisteredTask
{
public:
    TWinRegisteredTask(TWinTaskScheduler& Scheduler, TStoredTask Task);

    const QString& TaskName() const { return FStored.Name; }
    int TaskIndex() const { return FIndex; }
    void SetTaskIndex(int Index) { FIndex = Index; }
    TWinTask& Definition() { return FTask; }
    const QString& Id() const { return FStored.Id; }

    // Refills the definition's trigger and action lists.
    void Refresh() { FTask.Refresh(); }
    qint32 Run();
    qint32 Stop();
    bool Enabled() const { return FStored.Enabled; }
    qint32 SetEnabled(bool Value);
    // The text of the last failed Run, Stop or SetEnabled.
    const QString& ErrorMessage() const { return FErrMsg; }

    TWinTaskStatus Status() const;
    // The status as the user reads it; an enabled task that no scheduler runs says so.
    QString StatusAsString() const;
    QDateTime LastRunTime() const { return FStored.LastRunTime; }
    QString LastRunTimeAsString() const;
    QDateTime NextRunTime() const;
    QString NextRunTimeAsString() const;
    qint32 LastResult() const { return FStored.LastResult; }
    // The starts of the schedule since the last run (or, before the first, since the task was registered) up to now
    // that did not come, while the task does not run; at most MaxMissedRuns.
    int NumberOfMissedRuns() const;
    static constexpr int MaxMissedRuns = 9999;
    QString Path() const;
    QString Xml() const { return FTask.XmlText(); }
    int IndexOfApp(const QString& AppFilter) { return FTask.IndexOfApp(AppFilter); }

private:
    TWinTaskScheduler& FScheduler;
    TStoredTask FStored;
    TWinTask FTask;
    int FIndex = -1;
    QString FErrMsg;
};

class TWinTaskSubFolder
{
public:
    TWinTaskSubFolder(QString Name, QString Path) : FName(std::move(Name)), FPath(std::move(Path)) {}
    const QString& Name() const { return FName; }
    const QString& Path() const { return FPath; }

private:
    QString FName;
    QString FPath;
};

class TWinTaskFolder
{
public:
    TWinTaskFolder(TWinTaskScheduler& Scheduler, QString Path);

    // Reads the folder's tasks and sub-folders again. Task files that cannot be read are skipped and named in
    // SkippedFiles; the other tasks are listed all the same.
    qint32 Refresh();

    int IndexOfTask(const QString& TaskName) const;
    int IndexOfFolder(const QString& FolderName) const;
    // Registers ATask as TaskName (replacing a task of that name); the new index of the task, or -1.
    int RegisterTask(const QString& TaskName, TWinTask& ATask, QString Username, QString Password);
    bool DeleteTask(const QString& TaskName);
    int CreateFolder(const QString& AName);
    bool DeleteFolder(const QString& AName);

    quint32 ErrorCode() const { return FErrorCode; }
    const QString& ErrorMessage() const { return FErrMsg; }
    const QStringList& SkippedFiles() const { return FSkipped; }
    QString FolderName() const;
    const QString& FolderPath() const { return FPath; }
    int FolderCount() const { return static_cast<int>(FFolders.size()); }
    int TaskCount() const { return static_cast<int>(FTasks.size()); }
    int NumberOfTasks() const { return TaskCount(); }
    TWinRegisteredTask* GetTask(int Index) const;
    TWinTaskSubFolder* GetFolder(int Index) const;

private:
    void SetError(qint32 Code, const QString& Message);
    void ClearError();

    TWinTaskScheduler& FScheduler;
    QString FPath;
    std::vector<std::unique_ptr<TWinRegisteredTask>> FTasks;
    std::vector<std::unique_ptr<TWinTaskSubFolder>> FFolders;
    QStringList FSkipped;
    QString FErrMsg;
    quint32 FErrorCode = 0;
};

class TWinTaskScheduler
{
public:
    // Store and Backend default to the user's store and the backend of this session.
    explicit TWinTaskScheduler(std::unique_ptr<TTaskBackend> Backend = nullptr, TTaskStore Store = TTaskStore());
    ~TWinTaskScheduler();
    TWinTaskScheduler(const TWinTaskScheduler&) = delete;
    TWinTaskScheduler& operator=(const TWinTaskScheduler&) = delete;

    // Connects and reads the folder Path: 0, or SchedServiceNotRunning when the system's scheduler does not
    // answer (the tasks are still read from the store), or the folder's failure. Expired tasks of the folder whose
    // deletion time passed (while the computer was off, when their timer could not delete them) are deleted.
    qint32 Init();
    qint32 Refresh();
    std::unique_ptr<TWinTask> NewTask() const;
    // Whether the system's scheduler answers.
    bool IsRunning() const { return FBackend->Connected(); }

    const QString& Path() const { return FFolder; }
    qint32 SetPath(const QString& Value);
    TWinTaskFolder* TaskFolder() const { return FTaskFolder.get(); }

    TTaskStore& Store() { return FStore; }
    TTaskBackend& Backend() { return *FBackend; }

private:
    // Deletes the expired tasks of the folder whose deletion time has come.
    void DeleteExpiredTasks();

    std::unique_ptr<TTaskBackend> FBackend;
    TTaskStore FStore;
    QString FFolder = QStringLiteral("\\");
    std::unique_ptr<TWinTaskFolder> FTaskFolder;
};

// Creates the scheduler of this session into Scheduler and connects it. The object is created even where
// the system's scheduler does not answer (the result is then SchedServiceNotRunning): the programs keep
// listing and editing the stored tasks, which run once a scheduler is there.
qint32 CreateTaskScheduler(std::unique_ptr<TWinTaskScheduler>& Scheduler);
