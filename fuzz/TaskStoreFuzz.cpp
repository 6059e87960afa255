// The task store's reader on any bytes: the JSON of a task file and the definition in it, then what the programs
// and the systemd units derive from a task that reads. A task the store reads must read again once written back,
// and its unit files must consist of the units' own lines only: nothing of the input may start a line there.

#include "scheduler/SystemdBackend.h"
#include "scheduler/TaskCalendar.h"
#include "scheduler/TaskStore.h"
#include "scheduler/WinTask.h"
#include "scheduler/WinTaskScheduler.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckUnitText(const QString& Text)
{
    static const QRegularExpression line(
        QStringLiteral("^(|\\[(Unit|Service|Timer|Install)\\]|(Description|ConditionACPower|Type|ExecStart|"
                       "OnStartupSec|OnBootSec|OnCalendar|Persistent|RandomizedDelaySec|AccuracySec|Unit|WantedBy)="
                       "[^\\x00-\\x1F\\x7F]*)$"));
    for (const QString& l : Text.split(u'\n'))
        if (!line.match(l).hasMatch())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    TStoredTask task;
    QString error;
    if (ParseTaskFile(bytes, QStringLiteral("/store/0b8e3a64-0f5c-4bd4-9a56-f3bb0d1a3c11.task"), task, error) != 0)
        return 0;

    const QJsonObject written = TaskDataToJson(task.Definition);
    TTaskData again;
    if (!TaskDataFromJson(written, again) || TaskDataToJson(again) != written)
        std::abort();

    const TTaskData& def = task.Definition;
    QString message;
    CheckTaskCanRun(def, QString(), message);
    const QDateTime now(QDate(2024, 3, 4), QTime(12, 0));
    NextRunTime(def, now);
    AcceptsElapse(def, now, TElapseSource::Calendar);
    AcceptsElapse(def, now, TElapseSource::Startup);
    IsExpired(def, now);
    for (const auto& trigger : def.Triggers)
        CalendarExpressions(*trigger);
    TWinTask wrapped(CopyTaskData(def));
    wrapped.Refresh();
    wrapped.XmlText();

    CheckUnitText(TSystemdTaskBackend::TimerText(task));
    CheckUnitText(TSystemdTaskBackend::StartupTimerText(task));
    CheckUnitText(TSystemdTaskBackend::ServiceText(task, QStringLiteral("/usr/bin/qv-task-run")));
    return 0;
}
