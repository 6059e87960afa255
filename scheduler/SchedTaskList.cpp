/*
 * Turns the tasks of the scheduler's folder into display rows and remembers the state of each task
 * to detect later changes. Load fills both lists in one pass; StatesChanged compares the folder
 * with the remembered states, and Task leads from a row's FolderIndex back to the task object. The
 * rows hold copies of the texts, so they stay readable after a refresh, but their indexes fit only
 * the folder they were loaded from.
 */
#include "scheduler/SchedTaskList.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/Translate.h"

#include <QCollator>

namespace {

constexpr int ResultLineLength = 50;

// Fills each line with as many words as fit and breaks only at spaces, so a word longer than
// Length gets a line of its own. With Length 6, "aaa bb cccc" gives "aaa bb" (3 + 1 + 2 = 6 still
// fits) and "cccc". Runs of spaces shrink to one.
QString WrapLines(const QString& Text, int Length)
{
    QStringList lines;
    QString line;
    for (const QString& word : Text.split(u' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > Length) {
            lines << line;
            line.clear();
        }
        line += line.isEmpty() ? word : u' ' + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(u'\n');
}

// The text for a task without next run time: what starts it, by its first trigger.
QString StartEventText(TWinRegisteredTask& Task)
{
    const TWinTaskTrigger* first = Task.Definition().GetTrigger(0);
    if (!first)
        return QString();
    switch (first->TriggerType()) {
    case TWinTaskTriggerType::ttEvent:
        return Tr("on wake up");
    case TWinTaskTriggerType::ttLogon:
        return Tr("on log in");
    case TWinTaskTriggerType::ttBoot:
        return Tr("on startup");
    default:
        return QString();
    }
}

// Reduces a result of any size to the -1, 0 or 1 that Compare promises; QCollator guarantees only
// the sign.
int Sign(int Value)
{
    return (Value > 0) - (Value < 0);
}

} // namespace

bool TaskRunFailed(qint32 LastResult)
{
    return LastResult != 0 && LastResult != TaskHasNotRun;
}

QString TaskResultText(qint32 LastResult)
{
    // A program's exit code has 8 bits; larger values are the scheduler's own codes.
    const QString text = LastResult > 0 && LastResult < 256
                             ? SafeFormat(Tr("The program ended with exit code %d."), LastResult)
                             : SystemErrorMsg(LastResult);
    return WrapLines(text, ResultLineLength);
}

TSchedTaskList::TSchedTaskList(TWinTaskScheduler& Scheduler, QString Filter)
    : FScheduler(Scheduler), FFilter(std::move(Filter))
{
}

int TSchedTaskList::Load(bool Refresh)
{
    FRows.clear();
    FLastStatus.clear();
    // Without Refresh the folder is read only if there is none yet; otherwise the rows are rebuilt
    // from the loaded tasks and FProblems keeps the texts of the last reading.
    if (Refresh || !FScheduler.TaskFolder()) {
        FScheduler.Refresh();
        FProblems = FScheduler.TaskFolder()->SkippedFiles();
        if (FScheduler.TaskFolder()->ErrorCode() != 0)
            FProblems << FScheduler.TaskFolder()->ErrorMessage();
    }
    const TWinTaskFolder& folder = *FScheduler.TaskFolder();
    for (int i = 0; i < folder.TaskCount(); ++i) {
        TWinRegisteredTask& task = *folder.GetTask(i);
        const TWinTaskStatus status = task.Status();
        // Recorded before the filter, so that position i here is task i of the folder, as
        // StatesChanged expects.
        FLastStatus.push_back(status);
        if (task.IndexOfApp(FFilter) < 0)
            continue;
        TSchedTaskRow row;
        row.FolderIndex = i;
        row.Name = task.TaskName();
        row.Status = status;
        row.StatusText = task.StatusAsString();
        row.LastRunText = task.LastRunTimeAsString();
        if (row.LastRunText.isEmpty())
            row.LastRunText = Tr("Not yet run");
        row.NextRunText = task.NextRunTimeAsString();
        // While the scheduler does not answer, an empty next run time stays empty instead of
        // naming a start event.
        if (row.NextRunText.isEmpty() && Connected())
            row.NextRunText = StartEventText(task);
        row.LastResult = task.LastResult();
        FRows.push_back(row);
    }
    return static_cast<int>(FRows.size());
}

bool TSchedTaskList::StatesChanged() const
{
    const TWinTaskFolder* folder = FScheduler.TaskFolder();
    // The size check also keeps the index into FLastStatus below within range.
    if (!folder || static_cast<size_t>(folder->TaskCount()) != FLastStatus.size())
        return true;
    for (int i = 0; i < folder->TaskCount(); ++i)
        if (folder->GetTask(i)->Status() != FLastStatus[static_cast<size_t>(i)])
            return true;
    return false;
}

// Returns a position in Rows(), not a folder index: if only the folder's task 2 passes the filter,
// its row is 0 and its FolderIndex 2.
int TSchedTaskList::RowOfTask(const QString& Name) const
{
    for (size_t i = 0; i < FRows.size(); ++i)
        if (QString::compare(FRows[i].Name, Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

TWinRegisteredTask* TSchedTaskList::Task(int FolderIndex) const
{
    const TWinTaskFolder* folder = FScheduler.TaskFolder();
    return folder ? folder->GetTask(FolderIndex) : nullptr;
}

int TSchedTaskList::Compare(const TSchedTaskRow& A, const TSchedTaskRow& B, int Column)
{
    switch (Column) {
    case 0:
    case 1: {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return Sign(Column == 0 ? collator.compare(A.Name, B.Name) : collator.compare(A.StatusText, B.StatusText));
    }
    case 2:
        // Compared as points in time, since as plain text "10:00" would sort before "9:00".
        return CompareDateTimeStrings(A.LastRunText, B.LastRunText);
    case 3:
        return CompareDateTimeStrings(A.NextRunText, B.NextRunText);
    default:
        // An unknown column makes all rows equal.
        return 0;
    }
}
