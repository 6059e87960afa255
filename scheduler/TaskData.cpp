/*
 * Converts a task definition to and from JSON and makes independent copies of it. Three tables,
 * for the task, its actions and its triggers, pair each JSON key with a pointer to a record
 * member. Write and Read walk such a table, and the two JSON functions call them for the task's
 * own fields and then for the entries of both lists. Reading fills a local record first, so the
 * caller's definition changes only once the whole JSON has been accepted.
 */
#include "scheduler/TaskData.h"

#include <QJsonArray>

namespace {

// One table of the fields per record, so that writing and reading cannot disagree.
template <typename R> struct TField
{
    // The name under which the value is stored. After a rename, Read treats values saved under the
    // old key as missing and leaves the defaults in place.
    const char* Key;
    // Each table entry sets exactly one of these four member pointers. Write and Read choose the
    // conversion by testing which one is not null.
    QString R::*Text = nullptr;
    int R::*Number = nullptr;
    bool R::*Flag = nullptr;
    // For a 32-bit pattern: Read takes it in signed or unsigned form, so bit 31 may be set.
    qint32 R::*Mask = nullptr;
};

template <typename R> using TFields = std::vector<TField<R>>;

template <typename R> TField<R> Text(const char* Key, QString R::*M)
{
    return TField<R>{Key, M, nullptr, nullptr, nullptr};
}
template <typename R> TField<R> Number(const char* Key, int R::*M)
{
    return TField<R>{Key, nullptr, M, nullptr, nullptr};
}
template <typename R> TField<R> Flag(const char* Key, bool R::*M)
{
    return TField<R>{Key, nullptr, nullptr, M, nullptr};
}

// The lists of actions and triggers are not in this table; TaskDataToJson and TaskDataFromJson
// handle them. A new field of TTaskData needs an entry here, or it is lost on saving without any
// error.
const TFields<TTaskData>& TaskFields()
{
    using T = TTaskData;
    static const TFields<T> fields = {
        Text("author", &T::Author),
        Text("description", &T::Description),
        Text("documentation", &T::Documentation),
        Text("date", &T::Date),
        Text("userData", &T::UserData),
        Text("userId", &T::UserId),
        Text("groupId", &T::GroupId),
        Text("displayName", &T::DisplayName),
        Text("principalId", &T::PrincipalId),
        Number("logonType", &T::LogonType),
        Number("runLevel", &T::RunLevel),
        Flag("allowDemandStart", &T::AllowDemandStart),
        Flag("allowHardTerminate", &T::AllowHardTerminate),
        Number("compatibility", &T::Compatibility),
        Text("deleteExpiredTaskAfter", &T::DeleteExpiredTaskAfter),
        Flag("disallowStartIfOnBatteries", &T::DisallowOnBatteries),
        Text("executionTimeLimit", &T::ExecutionTimeLimit),
        Flag("hidden", &T::Hidden),
        Number("multipleInstances", &T::MultipleInstances),
        Number("priority", &T::Priority),
        Number("restartCount", &T::RestartCount),
        Text("restartInterval", &T::RestartInterval),
        Flag("startWhenAvailable", &T::RunIfMissed),
        Flag("runOnlyIfIdle", &T::RunOnlyIfIdle),
        Flag("runOnlyIfNetworkAvailable", &T::RunOnlyIfNetwork),
        Flag("stopIfGoingOnBatteries", &T::StopOnBatteries),
        Flag("wakeToRun", &T::WakeToRun),
        Text("idleDuration", &T::IdleDuration),
        Text("idleWaitTimeout", &T::WaitTimeout),
        Flag("restartOnIdle", &T::RestartOnIdle),
        Flag("stopOnIdleEnd", &T::StopOnIdleEnd),
    };
    return fields;
}

const TFields<TActionData>& ActionFields()
{
    using A = TActionData;
    static const TFields<A> fields = {
        Number("type", &A::Type),
        Text("id", &A::Id),
        Text("path", &A::Path),
        Text("arguments", &A::Arguments),
        Text("workingDirectory", &A::WorkingDirectory),
    };
    return fields;
}

const TFields<TTriggerData>& TriggerFields()
{
    using G = TTriggerData;
    // The entry for daysOfMonth is spelled out because none of the helpers above fills the Mask
    // pointer.
    static const TFields<G> fields = {
        Number("type", &G::Type),
        Text("id", &G::Id),
        Flag("enabled", &G::Enabled),
        Text("startBoundary", &G::StartBoundary),
        Text("endBoundary", &G::EndBoundary),
        Text("executionTimeLimit", &G::ExecutionTimeLimit),
        Text("repetitionInterval", &G::RepetitionInterval),
        Text("repetitionDuration", &G::RepetitionDuration),
        Flag("stopAtDurationEnd", &G::StopAtDurationEnd),
        Number("daysInterval", &G::DaysInterval),
        Number("weeksInterval", &G::WeeksInterval),
        Number("daysOfWeek", &G::DaysOfWeek),
        TField<G>{"daysOfMonth", nullptr, nullptr, nullptr, &G::DaysOfMonth},
        Flag("runOnLastDayOfMonth", &G::RunOnLastDayOfMonth),
        Number("weeksOfMonth", &G::WeeksOfMonth),
        Flag("runOnLastWeekOfMonth", &G::RunOnLastWeekOfMonth),
        Number("monthsOfYear", &G::MonthsOfYear),
        Text("randomDelay", &G::RandomDelay),
        Text("delay", &G::Delay),
        Text("userId", &G::UserId),
        Text("subscription", &G::Subscription),
    };
    return fields;
}

// Writes every field of the table, including empty texts and values equal to their defaults.
template <typename R> QJsonObject Write(const R& Record, const TFields<R>& Fields)
{
    QJsonObject json;
    for (const TField<R>& f : Fields) {
        const QString key = QString::fromLatin1(f.Key);
        if (f.Text)
            json.insert(key, Record.*f.Text);
        else if (f.Number)
            json.insert(key, Record.*f.Number);
        else if (f.Flag)
            json.insert(key, Record.*f.Flag);
        else
            json.insert(key, static_cast<qint64>(Record.*f.Mask));
    }
    return json;
}

// Stops at the first value of a wrong type, with the fields before it already assigned, so Record
// must be one that the caller can discard. Keys that the table does not know are ignored.
template <typename R> bool Read(const QJsonObject& Json, R& Record, const TFields<R>& Fields)
{
    for (const TField<R>& f : Fields) {
        const QJsonValue v = Json.value(QString::fromLatin1(f.Key));
        // Only a missing key keeps the default. A JSON null is not undefined and fails the type
        // checks below.
        if (v.isUndefined())
            continue;
        if (f.Text) {
            if (!v.isString())
                return false;
            Record.*f.Text = v.toString();
        } else if (f.Flag) {
            if (!v.isBool())
                return false;
            Record.*f.Flag = v.toBool();
        } else {
            if (!v.isDouble())
                return false;
            const double d = v.toDouble();
            // The range spans the smallest signed to the largest unsigned 32-bit number, which
            // also keeps the casts below within qint64. A fraction is cut off: 2.9 becomes 2.
            if (d < -2147483648.0 || d > 4294967295.0)
                return false;
            // A mask goes through quint32, so both spellings of one pattern give the same bits:
            // 4294967295 and -1 are both read as -1.
            if (f.Number)
                Record.*f.Number = static_cast<int>(static_cast<qint64>(d));
            else
                Record.*f.Mask = static_cast<qint32>(static_cast<quint32>(static_cast<qint64>(d)));
        }
    }
    return true;
}

} // namespace

TTaskData CopyTaskData(const TTaskData& Data)
{
    // This copies the shared pointers only; until the loops replace them, both definitions refer
    // to the same records. The loops dereference each entry, so neither list may hold a null
    // pointer.
    TTaskData copy = Data;
    for (auto& a : copy.Actions)
        a = std::make_shared<TActionData>(*a);
    for (auto& t : copy.Triggers)
        t = std::make_shared<TTriggerData>(*t);
    return copy;
}

QJsonObject TaskDataToJson(const TTaskData& Data)
{
    QJsonObject json = Write(Data, TaskFields());
    QJsonArray actions;
    for (const auto& a : Data.Actions)
        actions.append(Write(*a, ActionFields()));
    QJsonArray triggers;
    for (const auto& t : Data.Triggers)
        triggers.append(Write(*t, TriggerFields()));
    // The list keys share one object with the task's fields, so no entry of TaskFields may be
    // called actions or triggers.
    json.insert(QStringLiteral("actions"), actions);
    json.insert(QStringLiteral("triggers"), triggers);
    return json;
}

bool TaskDataFromJson(const QJsonObject& Json, TTaskData& Data)
{
    TTaskData data;
    if (!Read(Json, data, TaskFields()))
        return false;
    const QJsonValue actions = Json.value(QStringLiteral("actions"));
    const QJsonValue triggers = Json.value(QStringLiteral("triggers"));
    // A missing list is accepted and gives an empty one, since toArray of an undefined value is an
    // empty array. Any other type, null included, rejects the definition.
    if (!(actions.isArray() || actions.isUndefined()) || !(triggers.isArray() || triggers.isUndefined()))
        return false;
    for (const QJsonValue& v : actions.toArray()) {
        auto a = std::make_shared<TActionData>();
        // One bad entry rejects the whole definition instead of being skipped. An empty object is
        // valid and gives an action with its defaults.
        if (!v.isObject() || !Read(v.toObject(), *a, ActionFields()))
            return false;
        data.Actions.push_back(a);
    }
    for (const QJsonValue& v : triggers.toArray()) {
        auto t = std::make_shared<TTriggerData>();
        if (!v.isObject() || !Read(v.toObject(), *t, TriggerFields()))
            return false;
        data.Triggers.push_back(t);
    }
    // Reached only when everything was read, so after a failure Data still holds what it held
    // before the call.
    Data = std::move(data);
    return true;
}
