#pragma once

// The triggers of a task definition (when a task starts) and their one-line descriptions. A trigger item
// reads and writes one trigger record of the definition; a property that does not belong to the trigger's
// kind reads as 0, false or an empty text, and writing it does nothing.

#include "scheduler/TaskData.h"

#include <QDateTime>
#include <QString>
#include <memory>

enum class TWinTaskTriggerType {
    ttEvent = 0,
    ttTime = 1,
    ttDaily = 2,
    ttWeekly = 3,
    ttMonthly = 4,
    ttMonthlyDow = 5,
    ttIdle = 6,
    ttRegistration = 7,
    ttBoot = 8,
    ttLogon = 9,
    ttSessionStateChange = 11,
    ttCustom = 12,
};

// The kind of a stored trigger-type number: 0 to 9 as they are, 11 session state change, anything else custom.
TWinTaskTriggerType TriggerTypeOfNumber(int Number);
QString TriggerTypeText(TWinTaskTriggerType Type);

class TWinTaskTrigger
{
public:
    explicit TWinTaskTrigger(std::shared_ptr<TTriggerData> Trigger);

    // Sets the start to now and the log-on user to UserId (log-on triggers only).
    void SetToDefault(const QString& UserId);

    TWinTaskTriggerType TriggerType() const { return FTriggerType; }
    QString TriggerTypeAsString() const { return TriggerTypeText(FTriggerType); }
    QString TriggerString() const;
    const std::shared_ptr<TTriggerData>& TaskTrigger() const { return FTrigger; }

    // Boundaries are written with a zone suffix while UseTimeZone is set; it starts as the stored start
    // boundary was written.
    bool UseTimeZone() const { return FTimeZone; }
    void SetUseTimeZone(bool Value) { FTimeZone = Value; }

    QDateTime StartTime() const;
    void SetStartTime(const QDateTime& Value);
    QDateTime EndTime() const;
    void SetEndTime(const QDateTime& Value);
    bool Enabled() const { return FTrigger->Enabled; }
    void SetEnabled(bool Value) { FTrigger->Enabled = Value; }
    QString Id() const { return FTrigger->Id; }
    void SetId(const QString& Value) { FTrigger->Id = Value; }
    // Seconds.
    quint32 ExecutionTimeLimit() const;
    void SetExecutionTimeLimit(quint32 Value);
    quint32 Interval() const;
    void SetInterval(quint32 Value);
    quint32 Duration() const;
    void SetDuration(quint32 Value);
    bool StopAtDurationEnd() const { return FTrigger->StopAtDurationEnd; }
    void SetStopAtDurationEnd(bool Value) { FTrigger->StopAtDurationEnd = Value; }

    int DaysInterval() const;
    void SetDaysInterval(int Value);
    int DaysOfWeek() const;
    void SetDaysOfWeek(int Value);
    int WeeksInterval() const;
    void SetWeeksInterval(int Value);
    qint32 DaysOfMonth() const;
    void SetDaysOfMonth(qint32 Value);
    bool RunOnLastDayOfMonth() const;
    void SetRunOnLastDayOfMonth(bool Value);
    // Bit 4 ("Last") is read from and written to the last-week flag.
    int WeeksOfMonth() const;
    void SetWeeksOfMonth(int Value);
    bool RunOnLastWeekOfMonth() const;
    void SetRunOnLastWeekOfMonth(bool Value);
    int MonthsOfYear() const;
    void SetMonthsOfYear(int Value);
    quint32 RandomDelay() const;
    void SetRandomDelay(quint32 Value);
    quint32 Delay() const;
    void SetDelay(quint32 Value);
    QString LogonUserId() const;
    void SetLogonUserId(const QString& Value);
    QString Subscription() const;
    void SetSubscription(const QString& Value);

private:
    bool Is(std::initializer_list<TWinTaskTriggerType> Kinds) const;

    std::shared_ptr<TTriggerData> FTrigger;
    TWinTaskTriggerType FTriggerType;
    bool FTimeZone = false;
};

// Pieces of the descriptions.
QString TimeText(const QTime& Time);
QString DaysOfWeekText(int Mask);
QString WeeksOfMonthText(int Mask);
QString DaysOfMonthText(qint32 Mask);
QString MonthsText(int Mask);
QString RepetitionText(quint32 Seconds);
QString FormatPlural(const QString& Singular, const QString& Plural, quint32 N);
