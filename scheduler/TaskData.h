#pragma once

// The data of a scheduled task's definition, field for field as the scheduler keeps it: numbers as the
// scheduler's numbers, date-times and durations as their ISO texts (scheduler/TaskTime.h). The wrappers of
// scheduler/WinTask.h read and write it; the store (scheduler/TaskStore.h) keeps it in a file per task.

#include <QJsonObject>
#include <QString>
#include <memory>
#include <vector>

struct TActionData
{
    int Type = 0; // 0 start a program, 5 file handler, 6 send an email, 7 display a message
    QString Id;
    QString Path;
    QString Arguments;
    QString WorkingDirectory;
};

struct TTriggerData
{
    int Type = 1; // the scheduler's trigger-type number
    QString Id;
    bool Enabled = true;
    QString StartBoundary;
    QString EndBoundary;
    QString ExecutionTimeLimit;
    QString RepetitionInterval;
    QString RepetitionDuration;
    bool StopAtDurationEnd = false;
    int DaysInterval = 1;
    int WeeksInterval = 1;
    int DaysOfWeek = 0;     // bit 0 Sunday .. bit 6 Saturday
    qint32 DaysOfMonth = 0; // bit 0 day 1 .. bit 30 day 31
    bool RunOnLastDayOfMonth = false;
    int WeeksOfMonth = 0; // bit 0 first .. bit 3 fourth week
    bool RunOnLastWeekOfMonth = false;
    int MonthsOfYear = 0; // bit 0 January .. bit 11 December
    QString RandomDelay;
    QString Delay;
    QString UserId;
    QString Subscription;
};

struct TTaskData
{
    // Registration information and the free data text.
    QString Author;
    QString Description;
    QString Documentation;
    QString Date;
    QString UserData;
    // Principal.
    QString UserId;
    QString GroupId;
    QString DisplayName;
    QString PrincipalId;
    int LogonType = 3; // interactive token: runs while the user is logged on
    int RunLevel = 0;  // 1 highest privileges
    // Settings, with the scheduler's defaults of a new definition.
    bool AllowDemandStart = true;
    bool AllowHardTerminate = true;
    int Compatibility = 4;
    QString DeleteExpiredTaskAfter;
    bool DisallowOnBatteries = true;
    QString ExecutionTimeLimit = QStringLiteral("PT72H");
    bool Hidden = false;
    int MultipleInstances = 2; // ignore a new start while one runs
    int Priority = 7;
    int RestartCount = 0;
    QString RestartInterval;
    bool RunIfMissed = false;
    bool RunOnlyIfIdle = false;
    bool RunOnlyIfNetwork = false;
    bool StopOnBatteries = true;
    bool WakeToRun = false;
    // Idle settings.
    QString IdleDuration = QStringLiteral("PT10M");
    QString WaitTimeout = QStringLiteral("PT1H");
    bool RestartOnIdle = false;
    bool StopOnIdleEnd = true;

    std::vector<std::shared_ptr<TActionData>> Actions;
    std::vector<std::shared_ptr<TTriggerData>> Triggers;
};

// A deep copy (the lists hold shared records).
TTaskData CopyTaskData(const TTaskData& Data);

QJsonObject TaskDataToJson(const TTaskData& Data);
// Fields missing from Json keep their defaults; false when Json is not a definition (wrong field types).
bool TaskDataFromJson(const QJsonObject& Json, TTaskData& Data);
