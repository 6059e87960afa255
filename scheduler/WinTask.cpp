/*
 * Translates the raw numbers and duration texts of a TTaskData record into the enums, hours,
 * minutes and seconds that callers work with, and back. TWinTask owns the record; its settings
 * refer to it, and its action and trigger items share the record's entries, so a change made
 * through one of them is in the record at once. A record handed to the constructor has no items
 * until Refresh runs.
 */
#include "scheduler/WinTask.h"

#include "foundation/Translate.h"
#include "scheduler/TaskTime.h"

#include <QJsonDocument>

TWinTaskCompatibility GetOsCompatibility()
{
    return TWinTaskCompatibility::tcWin10;
}

QString CompatibilityText(TWinTaskCompatibility Value)
{
    switch (Value) {
    case TWinTaskCompatibility::tcAT:
        return Tr("deprecated");
    case TWinTaskCompatibility::tcXP:
        return Tr("Windows XP");
    case TWinTaskCompatibility::tcVista:
        return Tr("Windows Vista");
    case TWinTaskCompatibility::tcWin7:
        return Tr("Windows 7");
    case TWinTaskCompatibility::tcWin10:
        break;
    }
    return Tr("Windows 10");
}

TWinTaskActionType TWinTaskAction::ActionType() const
{
    // A number the enum lacks reads as taExec, for example 3. CheckTaskCanRun therefore tests the
    // raw number and not this result.
    switch (FAction->Type) {
    case 5:
        return TWinTaskActionType::taCom;
    case 6:
        return TWinTaskActionType::taMail;
    case 7:
        return TWinTaskActionType::taMessage;
    default:
        return TWinTaskActionType::taExec;
    }
}

QString TWinTaskAction::ActionTypeAsString() const
{
    switch (ActionType()) {
    case TWinTaskActionType::taCom:
        return Tr("File handler");
    case TWinTaskActionType::taMail:
        return Tr("Send an email");
    case TWinTaskActionType::taMessage:
        return Tr("Display a message");
    case TWinTaskActionType::taExec:
        break;
    }
    return Tr("Start a program");
}

// The path, arguments and working directory accessors all pass through here, so on another kind of
// action reading throws as well as writing. Code that walks a mixed list checks ActionType first.
TActionData& TWinTaskAction::Exec() const
{
    if (ActionType() != TWinTaskActionType::taExec)
        throw ETaskError(Tr("Interface not supported"));
    return *FAction;
}

QString TWinTaskAction::GetPath() const
{
    return DequotePath(Exec().Path);
}

void TWinTaskAction::SetPath(const QString& Value)
{
    Exec().Path = Value;
}

QString TWinTaskAction::GetArguments() const
{
    return Exec().Arguments;
}

void TWinTaskAction::SetArguments(const QString& Value)
{
    Exec().Arguments = Value;
}

QString TWinTaskAction::GetWorkingDirectory() const
{
    return Exec().WorkingDirectory;
}

void TWinTaskAction::SetWorkingDirectory(const QString& Value)
{
    Exec().WorkingDirectory = Value;
}

quint32 TWinTaskIdleSettings::IdleDuration() const
{
    return DurationToSeconds(FData.IdleDuration);
}

void TWinTaskIdleSettings::SetIdleDuration(quint32 Seconds)
{
    FData.IdleDuration = SecondsToDuration(Seconds);
}

quint32 TWinTaskIdleSettings::WaitTimeout() const
{
    return DurationToSeconds(FData.WaitTimeout);
}

void TWinTaskIdleSettings::SetWaitTimeout(quint32 Seconds)
{
    FData.WaitTimeout = SecondsToDuration(Seconds);
}

TWinTaskCompatibility TWinTaskSettings::Compatibility() const
{
    const int n = FData.Compatibility;
    return n >= 0 && n <= 3 ? static_cast<TWinTaskCompatibility>(n) : TWinTaskCompatibility::tcWin10;
}

int TWinTaskSettings::DeleteExpiredTaskAfter() const
{
    // Empty and zero differ: an empty text gives -1, PT0S gives 0. Part hours are dropped, so 5400
    // seconds read as 1.
    if (FData.DeleteExpiredTaskAfter.isEmpty())
        return -1;
    return static_cast<int>(DurationToSeconds(FData.DeleteExpiredTaskAfter) / 3600);
}

// 1193046 is the largest number of hours whose seconds fit quint32: times 3600 it makes
// 4294965600, and one hour more would wrap round to a short time. SetExecutionTimeLimit has the
// same cap.
void TWinTaskSettings::SetDeleteExpiredTaskAfter(int Hours)
{
    if (Hours < 0)
        FData.DeleteExpiredTaskAfter.clear();
    else if (Hours == 0)
        FData.DeleteExpiredTaskAfter = QStringLiteral("PT0S");
    else
        FData.DeleteExpiredTaskAfter = SecondsToDuration(static_cast<quint32>(std::min(Hours, 1193046)) * 3600);
}

quint32 TWinTaskSettings::ExecutionTimeLimit() const
{
    return DurationToSeconds(FData.ExecutionTimeLimit) / 3600;
}

void TWinTaskSettings::SetExecutionTimeLimit(quint32 Hours)
{
    FData.ExecutionTimeLimit = SecondsToDuration(std::min<quint32>(Hours, 1193046) * 3600);
}

TMultipleInstances MultipleInstancesOf(int Number)
{
    return Number >= 0 && Number <= 3 ? static_cast<TMultipleInstances>(Number) : TMultipleInstances::miParallel;
}

TMultipleInstances TWinTaskSettings::MultipleInstances() const
{
    return MultipleInstancesOf(FData.MultipleInstances);
}

TThreadPriority TWinTaskSettings::Priority() const
{
    switch (FData.Priority) {
    case 0:
        return TThreadPriority::tpTimeCritical;
    case 1:
        return TThreadPriority::tpHighest;
    case 2:
    case 3:
        return TThreadPriority::tpHigher;
    case 7:
    case 8:
        return TThreadPriority::tpLower;
    case 9:
        return TThreadPriority::tpLowest;
    case 10:
        return TThreadPriority::tpIdle;
    default:
        return TThreadPriority::tpNormal;
    }
}

void TWinTaskSettings::SetPriority(TThreadPriority Value)
{
    // Indexed by the enum's value, so the order must follow TThreadPriority from tpIdle to
    // tpTimeCritical. Priority maps each of these numbers back to the same enumerator, but a
    // stored 8, read as tpLower, is written back as 7.
    static const int numbers[] = {10, 9, 7, 5, 3, 1, 0};
    FData.Priority = numbers[static_cast<int>(Value)];
}

quint32 TWinTaskSettings::RestartInterval() const
{
    return DurationToSeconds(FData.RestartInterval) / 60;
}

void TWinTaskSettings::SetRestartInterval(quint32 Minutes)
{
    // 71582788 minutes make 4294967280 seconds, the last multiple of 60 that fits quint32.
    FData.RestartInterval = SecondsToDuration(std::min<quint32>(Minutes, 71582788) * 60);
}

TWinTask::TWinTask() = default;

TWinTask::TWinTask(TTaskData Data) : FData(std::move(Data)) {}

// Destroys the old items, so pointers from GetAction and GetTrigger are invalid afterwards. The
// new ones share the record's entries in the same order, so an index means the same in both lists.
void TWinTask::Refresh()
{
    FTriggers.clear();
    FActions.clear();
    for (const auto& t : FData.Triggers)
        FTriggers.push_back(std::make_unique<TWinTaskTrigger>(t));
    for (const auto& a : FData.Actions)
        FActions.push_back(std::make_unique<TWinTaskAction>(a));
}

QDateTime TWinTask::Date() const
{
    return IsoToDateTime(FData.Date);
}

void TWinTask::SetDate(const QDateTime& Value)
{
    FData.Date = DateTimeToIso(false, Value);
}

QString TWinTask::DateAsString() const
{
    return DateTimeToDisplay(Date());
}

TLogonType TWinTask::LogonType() const
{
    const int n = FData.LogonType;
    return n >= 1 && n <= 6 ? static_cast<TLogonType>(n) : TLogonType::ltNone;
}

QString TWinTask::XmlText() const
{
    return QString::fromUtf8(QJsonDocument(TaskDataToJson(FData)).toJson(QJsonDocument::Indented));
}

// The text is JSON in spite of the name. Parsing into a local record keeps the current definition
// intact on failure.
bool TWinTask::SetXmlText(const QString& Text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8());
    TTaskData data;
    if (!doc.isObject() || !TaskDataFromJson(doc.object(), data))
        return false;
    // Assigned into the existing member, because FSettings holds a reference to it and so shows
    // the new values without being rebuilt.
    FData = std::move(data);
    Refresh();
    return true;
}

TWinTaskAction* TWinTask::GetAction(int Index) const
{
    return Index >= 0 && Index < ActionCount() ? FActions[static_cast<size_t>(Index)].get() : nullptr;
}

TWinTaskTrigger* TWinTask::GetTrigger(int Index) const
{
    return Index >= 0 && Index < TriggerCount() ? FTriggers[static_cast<size_t>(Index)].get() : nullptr;
}

TWinTaskAction* TWinTask::NewAction(TWinTaskActionType ActionType)
{
    auto data = std::make_shared<TActionData>();
    data->Type = static_cast<int>(ActionType);
    FData.Actions.push_back(data);
    FActions.push_back(std::make_unique<TWinTaskAction>(data));
    FSelectedAction = ActionCount() - 1;
    return FActions.back().get();
}

bool TWinTask::DeleteAction(int Index)
{
    if (Index < 0 || Index >= ActionCount())
        return true;
    // item refers to the pointer inside the FActions object, so the record's entry must be erased
    // first, while that object still exists. Pointers are compared, not contents, so a second
    // action with equal values stays.
    const auto& item = FActions[static_cast<size_t>(Index)]->TaskAction();
    std::erase(FData.Actions, item);
    FActions.erase(FActions.begin() + Index);
    return true;
}

TWinTaskTrigger* TWinTask::NewTrigger(TWinTaskTriggerType TriggerType)
{
    auto data = std::make_shared<TTriggerData>();
    data->Type = static_cast<int>(TriggerType);
    FData.Triggers.push_back(data);
    FTriggers.push_back(std::make_unique<TWinTaskTrigger>(data));
    // The defaults reach the record too, although the entry was added before, since both lists
    // share it.
    FTriggers.back()->SetToDefault(FData.UserId);
    return FTriggers.back().get();
}

bool TWinTask::DeleteTrigger(int Index)
{
    if (Index < 0 || Index >= TriggerCount())
        return true;
    const auto& item = FTriggers[static_cast<size_t>(Index)]->TaskTrigger();
    std::erase(FData.Triggers, item);
    FTriggers.erase(FTriggers.begin() + Index);
    return true;
}

int TWinTask::IndexOfApp(const QString& AppFilter)
{
    FSelectedAction = -1;
    for (int i = 0; i < ActionCount(); ++i) {
        const TWinTaskAction& a = *FActions[static_cast<size_t>(i)];
        // The type test must come first, as GetPath throws on other kinds. An empty AppFilter
        // matches the first exec action.
        if (a.ActionType() == TWinTaskActionType::taExec && a.GetPath().endsWith(AppFilter, Qt::CaseInsensitive)) {
            FSelectedAction = i;
            break;
        }
    }
    return FSelectedAction;
}

int TWinTask::IndexOfNextExecAction(int FromIndex)
{
    FSelectedAction = -1;
    // FromIndex itself is searched, so a caller continues with the last result plus 1: with exec
    // actions at 0 and 2, a start of 1 gives 2 and a start of 3 gives -1.
    for (int i = std::max(FromIndex, 0); i < ActionCount(); ++i) {
        if (FActions[static_cast<size_t>(i)]->ActionType() == TWinTaskActionType::taExec) {
            FSelectedAction = i;
            break;
        }
    }
    return FSelectedAction;
}
