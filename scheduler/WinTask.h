#pragma once

// A scheduled task's definition: what it runs, when, as whom and under which conditions. TWinTask reads and
// writes a definition record (scheduler/TaskData.h) through the scheduler's numbers and texts; the lists of
// action and trigger items mirror the record as of the last Refresh, NewAction, NewTrigger or Delete... call.
// Changes reach the scheduler when the definition is registered (scheduler/WinTaskScheduler.h).

#include "foundation/QvError.h"
#include "scheduler/TaskData.h"
#include "scheduler/WinTaskTriggers.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

// Raised by an exec accessor on an action of another kind.
class ETaskError : public EQvError
{
public:
    using EQvError::EQvError;
};

enum class TLogonType { ltNone, ltPassword, ltS4U, ltToken, ltGroup, ltService, ltTokenPassword };
enum class TWinTaskActionType { taExec = 0, taCom = 5, taMail = 6, taMessage = 7 };
enum class TWinTaskCompatibility { tcAT, tcXP, tcVista, tcWin7, tcWin10 };
enum class TMultipleInstances { miParallel, miQueue, miIgnoreNew, miStopExisting };
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

TWinTaskCompatibility GetOsCompatibility();
// The policy of a stored number: 0 to 3 as they are, anything else parallel.
TMultipleInstances MultipleInstancesOf(int Number);
QString CompatibilityText(TWinTaskCompatibility Value);

class TWinTaskAction
{
public:
    explicit TWinTaskAction(std::shared_ptr<TActionData> Action) : FAction(std::move(Action)) {}

    TWinTaskActionType ActionType() const;
    QString ActionTypeAsString() const;
    QString Id() const { return FAction->Id; }
    void SetId(const QString& Value) { FAction->Id = Value; }
    const std::shared_ptr<TActionData>& TaskAction() const { return FAction; }

    // Exec actions only; others raise ETaskError. The path reads without enclosing quotes.
    QString GetPath() const;
    void SetPath(const QString& Value);
    QString GetArguments() const;
    void SetArguments(const QString& Value);
    QString GetWorkingDirectory() const;
    void SetWorkingDirectory(const QString& Value);

private:
    TActionData& Exec() const;

    std::shared_ptr<TActionData> FAction;
};

class TWinTaskIdleSettings
{
public:
    explicit TWinTaskIdleSettings(TTaskData& Data) : FData(Data) {}
    quint32 IdleDuration() const;
    void SetIdleDuration(quint32 Seconds);
    quint32 WaitTimeout() const;
    void SetWaitTimeout(quint32 Seconds);
    bool RestartOnIdle() const { return FData.RestartOnIdle; }
    void SetRestartOnIdle(bool Value) { FData.RestartOnIdle = Value; }
    bool StopOnIdleEnd() const { return FData.StopOnIdleEnd; }
    void SetStopOnIdleEnd(bool Value) { FData.StopOnIdleEnd = Value; }

private:
    TTaskData& FData;
};

class TWinTaskSettings
{
public:
    explicit TWinTaskSettings(TTaskData& Data) : FData(Data), FIdleSettings(Data) {}

    bool AllowDemandStart() const { return FData.AllowDemandStart; }
    void SetAllowDemandStart(bool Value) { FData.AllowDemandStart = Value; }
    bool AllowHardTerminate() const { return FData.AllowHardTerminate; }
    void SetAllowHardTerminate(bool Value) { FData.AllowHardTerminate = Value; }
    TWinTaskCompatibility Compatibility() const;
    void SetCompatibility(TWinTaskCompatibility Value) { FData.Compatibility = static_cast<int>(Value); }
    // Hours; -1 never delete, 0 at once.
    int DeleteExpiredTaskAfter() const;
    void SetDeleteExpiredTaskAfter(int Hours);
    bool DisallowOnBatteries() const { return FData.DisallowOnBatteries; }
    void SetDisallowOnBatteries(bool Value) { FData.DisallowOnBatteries = Value; }
    // Hours; 0 no limit.
    quint32 ExecutionTimeLimit() const;
    void SetExecutionTimeLimit(quint32 Hours);
    bool Hidden() const { return FData.Hidden; }
    void SetHidden(bool Value) { FData.Hidden = Value; }
    TWinTaskIdleSettings& IdleSettings() { return FIdleSettings; }
    TMultipleInstances MultipleInstances() const;
    void SetMultipleInstances(TMultipleInstances Value) { FData.MultipleInstances = static_cast<int>(Value); }
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority Value);
    quint32 RestartCount() const { return static_cast<quint32>(std::max(FData.RestartCount, 0)); }
    void SetRestartCount(quint32 Value) { FData.RestartCount = static_cast<int>(std::min<quint32>(Value, 0x7FFFFFFF)); }
    // Minutes.
    quint32 RestartInterval() const;
    void SetRestartInterval(quint32 Minutes);
    bool RunIfMissed() const { return FData.RunIfMissed; }
    void SetRunIfMissed(bool Value) { FData.RunIfMissed = Value; }
    bool RunOnlyIfIdle() const { return FData.RunOnlyIfIdle; }
    void SetRunOnlyIfIdle(bool Value) { FData.RunOnlyIfIdle = Value; }
    bool RunOnlyIfNetwork() const { return FData.RunOnlyIfNetwork; }
    void SetRunOnlyIfNetwork(bool Value) { FData.RunOnlyIfNetwork = Value; }
    bool StopOnBatteries() const { return FData.StopOnBatteries; }
    void SetStopOnBatteries(bool Value) { FData.StopOnBatteries = Value; }
    bool WakeToRun() const { return FData.WakeToRun; }
    void SetWakeToRun(bool Value) { FData.WakeToRun = Value; }

private:
    TTaskData& FData;
    TWinTaskIdleSettings FIdleSettings;
};

class TWinTask
{
public:
    // A new definition with the scheduler's defaults.
    TWinTask();
    explicit TWinTask(TTaskData Data);
    TWinTask(const TWinTask&) = delete;
    TWinTask& operator=(const TWinTask&) = delete;

    // Fills the action and trigger lists from the definition.
    void Refresh();

    QString Author() const { return FData.Author; }
    void SetAuthor(const QString& Value) { FData.Author = Value; }
    QString Description() const { return FData.Description; }
    void SetDescription(const QString& Value) { FData.Description = Value; }
    QString Documentation() const { return FData.Documentation; }
    void SetDocumentation(const QString& Value) { FData.Documentation = Value; }
    QDateTime Date() const;
    void SetDate(const QDateTime& Value);
    QString DateAsString() const;
    QString UserData() const { return FData.UserData; }
    void SetUserData(const QString& Value) { FData.UserData = Value; }
    QString UserId() const { return FData.UserId; }
    void SetUserId(const QString& Value) { FData.UserId = Value; }
    QString GroupId() const { return FData.GroupId; }
    void SetGroupId(const QString& Value) { FData.GroupId = Value; }
    QString DisplayName() const { return FData.DisplayName; }
    void SetDisplayName(const QString& Value) { FData.DisplayName = Value; }
    QString Id() const { return FData.PrincipalId; }
    void SetId(const QString& Value) { FData.PrincipalId = Value; }
    TLogonType LogonType() const;
    void SetLogonType(TLogonType Value) { FData.LogonType = static_cast<int>(Value); }
    bool HighestRunLevel() const { return FData.RunLevel == 1; }
    void SetHighestRunLevel(bool Value) { FData.RunLevel = Value ? 1 : 0; }
    QString CompatibilityAsString() const { return CompatibilityText(FSettings.Compatibility()); }
    // The whole definition as the text the store keeps; writing replaces it (false for a text that is no
    // definition, which changes nothing) and refreshes the lists.
    QString XmlText() const;
    bool SetXmlText(const QString& Text);

    TWinTaskSettings& Settings() { return FSettings; }
    const TWinTaskSettings& Settings() const { return FSettings; }
    int ActionCount() const { return static_cast<int>(FActions.size()); }
    int TriggerCount() const { return static_cast<int>(FTriggers.size()); }
    TWinTaskAction* GetAction(int Index) const;
    TWinTaskTrigger* GetTrigger(int Index) const;
    int SelectedAction() const { return FSelectedAction; }

    TWinTaskAction* NewAction(TWinTaskActionType ActionType);
    bool DeleteAction(int Index);
    TWinTaskTrigger* NewTrigger(TWinTaskTriggerType TriggerType);
    bool DeleteTrigger(int Index);
    // The first exec action whose path ends with AppFilter (case ignored); -1 if none. Selects it.
    int IndexOfApp(const QString& AppFilter);
    int IndexOfNextExecAction(int FromIndex);

    const TTaskData& Data() const { return FData; }

private:
    TTaskData FData;
    TWinTaskSettings FSettings{FData};
    std::vector<std::unique_ptr<TWinTaskAction>> FActions;
    std::vector<std::unique_ptr<TWinTaskTrigger>> FTriggers;
    int FSelectedAction = -1;
};
