/*
 * Keeps each scheduled task as one JSON file, named by its UUID, in a directory tree where folder
 * paths written with backslashes map to subdirectories of the root. Reading runs from List or Load
 * through ReadFile to ParseTaskFile, which checks a file before a task comes out of it. Save,
 * Update and Delete first take the lock file in the root, then read the current state and change
 * it, so programs that share the store do not overwrite each other's changes. Readers take no lock
 * and rely on WriteFile replacing a file as a whole. No task is cached between calls. Results are
 * 0 or an HRESULT, with the text for the user in Error.
 */
#include "scheduler/TaskStore.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/Translate.h"
#include "platform/KnownFolders.h"
#include "platform/MemIniFile.h"
#include "platform/WinErrors.h"
#include "scheduler/TaskTime.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>
#include <QUuid>

namespace {

// Compared exactly when a task file is read: with another text here, the files already stored
// would be refused.
const QString FormatName = QStringLiteral("Quorvane6 scheduled task");
const QString Suffix = QStringLiteral(".task");
constexpr int FormatVersion = 1;
// With a try every 5 ms, a waiter makes at most about 2000 tries before it gives up after 10
// seconds.
constexpr int LockWaitMs = 10000;
constexpr int LockPollMs = 5;

// Lets a failing branch set the text and return the code in one statement. Callers test the result
// against 0, so WinCode must be an error code, not Success.
qint32 Failure(int WinCode, QString& Error, const QString& Message)
{
    Error = Message;
    return HResult::FromWin32(WinCode);
}

// The store's lock, held while a task file is read, changed and written.
class TStoreLock
{
public:
    // Only names the lock file; nothing is held until Acquire has returned 0.
    explicit TStoreLock(const QString& Root) : FLock(Root + QStringLiteral("/.lock")) {}

    // The folder comes first because the lock file lies in it: on the first use of a store there
    // is no root yet, and the lock could not be created.
    qint32 Acquire(const QString& Root, QString& Error)
    {
        if (!CreatePrivateDir(Root))
            return Failure(WinError::AccessDenied, Error,
                           SafeFormat(Tr("The folder of the scheduled tasks \"%s\" cannot be created: %s"), Root,
                                      ErrorText(HResult::FromWin32(WinError::AccessDenied))));
        // QLockFile's own wait doubles its pause up to seconds, so a program that saves again and again keeps the
        // lock from one that waits; a short, even pause gives the waiter its turn.
        const QDeadlineTimer deadline(LockWaitMs);
        // tryLock(0) returns at once, so the pause is the one below. Only LockFailedError, a lock
        // held elsewhere, is worth waiting for; another error, such as missing permission, would
        // not pass with time and ends the loop immediately.
        while (!FLock.tryLock(0)) {
            if (FLock.error() != QLockFile::LockFailedError || deadline.hasExpired())
                break;
            QThread::msleep(LockPollMs);
        }
        // The loop ends both on success and on a break, so the lock itself is asked. After a
        // break, the error tells a timeout (LockViolation) from a lock file that cannot be created
        // (AccessDenied).
        if (FLock.isLocked())
            return 0;
        if (FLock.error() == QLockFile::LockFailedError)
            return Failure(WinError::LockViolation, Error,
                           SafeFormat(Tr("The scheduled tasks are being changed by another program. %s"),
                                      ErrorText(HResult::FromWin32(WinError::LockViolation))));
        return Failure(WinError::AccessDenied, Error,
                       SafeFormat(Tr("The scheduled tasks in \"%s\" cannot be changed: %s"), Root,
                                  ErrorText(HResult::FromWin32(WinError::AccessDenied))));
    }

private:
    // Its destructor releases the lock, so a local TStoreLock covers the rest of the method, early
    // returns included.
    QLockFile FLock;
};

// Folder names become directory names, and the backslash separates the parts of a folder path, so
// a separator or a dot name would lead to another place than the one named. Blanks are trimmed for
// the empty test only: " a " is valid and keeps its blanks.
bool IsValidName(const QString& Name)
{
    return !Name.trimmed().isEmpty() && !Name.contains(u'\\') && !Name.contains(u'/') && Name != QStringLiteral(".") &&
           Name != QStringLiteral("..");
}

} // namespace

// FindFile relies on this too: a text that passes holds only hex digits and hyphens, so it can be
// appended to a path without leading out of the directory.
bool IsTaskId(const QString& Text)
{
    // QUuid reads the first UUID of a longer text and accepts braces and upper case; only the spelling it writes
    // back is one.
    const QUuid id = QUuid::fromString(Text);
    return !id.isNull() && id.toString(QUuid::WithoutBraces) == Text;
}

TTaskStore::TTaskStore(QString Root) : FRoot(Root.isEmpty() ? DefaultRoot() : std::move(Root)) {}

QString TTaskStore::DefaultRoot()
{
    return SpecialFolderPath(Csidl::AppData) + QStringLiteral("/Quorvane6/tasks");
}

// Empty parts are skipped, so "" and "\" both give the root, and "\A\B" gives the root followed by
// /A/B. The directory need not exist; callers check that.
QString TTaskStore::DirOf(const QString& FolderPath) const
{
    QString dir = FRoot;
    for (const QString& part : FolderPath.split(u'\\', Qt::SkipEmptyParts))
        dir += u'/' + part;
    return dir;
}

// Finds a task by id alone, whatever folder it is in. Empty means that the id is malformed or that
// no such file exists.
QString TTaskStore::FindFile(const QString& Id) const
{
    if (!IsTaskId(Id))
        return QString();
    const QString name = Id + Suffix;
    if (QFileInfo::exists(FRoot + u'/' + name))
        return FRoot + u'/' + name;
    // Breadth-first search: each directory taken from the front adds its subdirectories at the
    // end. Links are left out, since one that points to a parent would keep the search going
    // without end.
    QStringList dirs{FRoot};
    while (!dirs.isEmpty()) {
        const QDir dir(dirs.takeFirst());
        for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            if (QFileInfo::exists(sub.filePath() + u'/' + name))
                return sub.filePath() + u'/' + name;
            dirs << sub.filePath();
        }
    }
    return QString();
}

// Works on the bytes alone and leaves Folder unset; ReadFile derives that from the path. Task is
// assigned only after the last check, so a failure leaves the caller's value as it was.
qint32 ParseTaskFile(const QByteArray& Bytes, const QString& FileName, TStoredTask& Task, QString& Error)
{
    const QString id = QFileInfo(FileName).completeBaseName();
    // The id goes into the system's unit names and lines: a file named otherwise is none of ours.
    if (!IsTaskId(id))
        return Failure(WinError::InvalidData, Error,
                       SafeFormat(Tr("The file \"%s\" is not a scheduled task of Quorvane."), FileName));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(Bytes, &parseError);
    // For a document that is no object this gives an empty one, so it may come before the check.
    const QJsonObject json = doc.object();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return Failure(WinError::InvalidData, Error,
                       SafeFormat(Tr("The task file \"%s\" is damaged: %s"), FileName, parseError.errorString()));
    if (json.value(QStringLiteral("format")).toString() != FormatName)
        return Failure(WinError::InvalidData, Error,
                       SafeFormat(Tr("The file \"%s\" is not a scheduled task of Quorvane."), FileName));
    // A higher version may hold what this code would lose when writing the file back, so it is
    // refused. A missing version reads as 0 and passes.
    if (json.value(QStringLiteral("version")).toInt() > FormatVersion)
        return Failure(WinError::InvalidData, Error,
                       SafeFormat(Tr("The task file \"%s\" was written by a newer version of Quorvane."), FileName));
    TStoredTask task;
    task.Id = id;
    task.Name = json.value(QStringLiteral("name")).toString();
    // Missing fields get defaults: a task without "enabled" is enabled, one without "lastResult"
    // has not run.
    task.Enabled = json.value(QStringLiteral("enabled")).toBool(true);
    task.LastRunTime = IsoToDateTime(json.value(QStringLiteral("lastRunTime")).toString());
    task.LastResult = json.value(QStringLiteral("lastResult")).toInt(TaskHasNotRun);
    task.FileName = FileName;
    if (task.Name.isEmpty() || !TaskDataFromJson(json.value(QStringLiteral("definition")).toObject(), task.Definition))
        return Failure(WinError::InvalidData, Error,
                       SafeFormat(Tr("The task file \"%s\" is damaged: %s"), FileName, Tr("invalid task definition")));
    // A boundary that cannot be read would start a task before its time or never let it end.
    for (const auto& trigger : task.Definition.Triggers) {
        const std::pair<const char*, QString> boundaries[] = {{"startBoundary", trigger->StartBoundary},
                                                              {"endBoundary", trigger->EndBoundary}};
        // An empty boundary means none is set and passes; only a text that does not parse makes
        // the file damaged.
        for (const auto& [key, text] : boundaries)
            if (!text.isEmpty() && !IsoToDateTime(text).isValid())
                return Failure(
                    WinError::InvalidData, Error,
                    SafeFormat(Tr("The task file \"%s\" is damaged: %s"), FileName,
                               SafeFormat(Tr("Invalid value for \"%s\": \"%s\""), QString::fromLatin1(key), text)));
    }
    Task = std::move(task);
    return 0;
}

qint32 TTaskStore::ReadFile(const QString& FileName, TStoredTask& Task, QString& Error) const
{
    // Only a regular file is read, never through a link: a FIFO put in the store would hold the run for good. A
    // file larger than any task file is damaged, and is not read into memory.
    QByteArray bytes;
    if (const int code = ReadRegularFile(FileName, bytes, TFilePlace::Shared); code != WinError::Success)
        return Failure(code, Error,
                       SafeFormat(code == WinError::FileTooLarge ? Tr("The task file \"%s\" is damaged: %s")
                                                                 : Tr("The task file \"%s\" cannot be read: %s"),
                                  FileName, SystemErrorMsg(code)));
    TStoredTask task;
    if (const qint32 code = ParseTaskFile(bytes, FileName, task, Error))
        return code;
    // With the root /r, the file /r/A/B/x.task gives "A/B" and so the folder "\A\B"; a file
    // directly in /r gives "." and so "\". The copy is needed because replace changes the string
    // in place.
    const QString rel = QDir(FRoot).relativeFilePath(QFileInfo(FileName).path());
    task.Folder = rel == QStringLiteral(".") ? QStringLiteral("\\") : u'\\' + QString(rel).replace(u'/', u'\\');
    Task = std::move(task);
    return 0;
}

// Writes to Task.FileName, so the caller must have set it. The caller also holds the lock, which
// is not taken here.
qint32 TTaskStore::WriteFile(const TStoredTask& Task, QString& Error) const
{
    QJsonObject json;
    json.insert(QStringLiteral("format"), FormatName);
    json.insert(QStringLiteral("version"), FormatVersion);
    json.insert(QStringLiteral("name"), Task.Name);
    json.insert(QStringLiteral("enabled"), Task.Enabled);
    json.insert(QStringLiteral("lastRunTime"), DateTimeToIso(false, Task.LastRunTime));
    json.insert(QStringLiteral("lastResult"), Task.LastResult);
    json.insert(QStringLiteral("definition"), TaskDataToJson(Task.Definition));
    // QSaveFile writes a temporary file and renames it over the old one in commit. A reader
    // without the lock sees the old or the new content, never half of it, and a failed write
    // leaves the old file in place.
    QSaveFile file(Task.FileName);
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(json).toJson()) >= 0 && file.commit())
        return 0;
    // The temporary file is created in the same directory, so a directory that is not writable
    // stops the save even where the task file itself is writable.
    const bool denied =
        !QFileInfo(QFileInfo(Task.FileName).path()).isWritable() || file.error() == QFileDevice::PermissionsError;
    return Failure(denied ? WinError::AccessDenied : WinError::WriteFault, Error,
                   SafeFormat(Tr("The scheduled task \"%s\" cannot be saved: %s"), Task.Name, file.errorString()));
}

// A file that cannot be read does not fail the listing: its text goes to Problems, which is
// appended to, while Tasks is cleared first. A missing root is an empty store and gives 0; any
// other missing folder is an error.
qint32 TTaskStore::List(const QString& FolderPath, std::vector<TStoredTask>& Tasks, QStringList& Problems,
                        QString& Error) const
{
    Tasks.clear();
    const QDir dir(DirOf(FolderPath));
    if (!dir.exists())
        return FolderPath.split(u'\\', Qt::SkipEmptyParts).isEmpty()
                   ? 0
                   : Failure(WinError::FileNotFound, Error,
                             SafeFormat(Tr("The task folder \"%s\" does not exist."), FolderPath));
    const QFileInfoList files = dir.entryInfoList({u'*' + Suffix}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : files) {
        TStoredTask task;
        QString problem;
        if (ReadFile(info.filePath(), task, problem) == 0)
            Tasks.push_back(std::move(task));
        else
            Problems << problem;
    }
    std::stable_sort(Tasks.begin(), Tasks.end(), [](const TStoredTask& a, const TStoredTask& b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
    return 0;
}

qint32 TTaskStore::ListFolders(const QString& FolderPath, QStringList& Names, QString& Error) const
{
    const QDir dir(DirOf(FolderPath));
    if (!dir.exists() && !FolderPath.split(u'\\', Qt::SkipEmptyParts).isEmpty())
        return Failure(WinError::FileNotFound, Error,
                       SafeFormat(Tr("The task folder \"%s\" does not exist."), FolderPath));
    Names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    return 0;
}

// Creates a task or replaces the definition of the one with that name. Names match without regard
// to case, so saving "backup" over "Backup" keeps the id, file, enabled state and last run, and
// takes the new spelling.
qint32 TTaskStore::Save(const QString& FolderPath, const QString& Name, const TTaskData& Definition, TStoredTask& Saved,
                        QString& Error)
{
    if (!IsValidName(Name))
        return Failure(WinError::InvalidName, Error,
                       SafeFormat(Tr("\"%s\" cannot be the name of a scheduled task."), Name));
    TStoreLock lock(FRoot);
    if (const qint32 code = lock.Acquire(FRoot, Error))
        return code;
    const QString dir = DirOf(FolderPath);
    if (!QFileInfo(dir).isDir())
        return Failure(WinError::PathNotFound, Error,
                       SafeFormat(Tr("The task folder \"%s\" does not exist."), FolderPath));
    std::vector<TStoredTask> tasks;
    QStringList problems;
    // Done under the lock: otherwise two programs could both miss the name and create it twice.
    // Damaged files in the folder do not stop the save.
    if (const qint32 code = List(FolderPath, tasks, problems, Error))
        return code;
    TStoredTask task;
    const auto same = std::find_if(tasks.begin(), tasks.end(), [&](const TStoredTask& t) {
        return QString::compare(t.Name, Name, Qt::CaseInsensitive) == 0;
    });
    if (same != tasks.end()) {
        task = *same;
    } else {
        task.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        task.FileName = dir + u'/' + task.Id + Suffix;
        task.Folder = FolderPath.isEmpty() ? QStringLiteral("\\") : FolderPath;
    }
    task.Name = Name;
    task.Definition = CopyTaskData(Definition);
    if (const qint32 code = WriteFile(task, Error))
        return code;
    Saved = std::move(task);
    return 0;
}

// Takes no lock itself, because Delete calls it while holding one.
qint32 TTaskStore::Find(const QString& FolderPath, const QString& Name, TStoredTask& Task, QString& Error) const
{
    std::vector<TStoredTask> tasks;
    QStringList problems;
    if (const qint32 code = List(FolderPath, tasks, problems, Error))
        return code;
    for (TStoredTask& t : tasks) {
        if (QString::compare(t.Name, Name, Qt::CaseInsensitive) == 0) {
            Task = std::move(t);
            return 0;
        }
    }
    return Failure(WinError::FileNotFound, Error, ErrorText(HResult::FromWin32(WinError::FileNotFound)));
}

// Without the lock, an Update that had already read the task could write its file again after the
// removal and bring the task back.
qint32 TTaskStore::Delete(const QString& FolderPath, const QString& Name, TStoredTask& Deleted, QString& Error)
{
    TStoreLock lock(FRoot);
    if (const qint32 code = lock.Acquire(FRoot, Error))
        return code;
    TStoredTask task;
    if (const qint32 code = Find(FolderPath, Name, task, Error))
        return code;
    QFile file(task.FileName);
    if (!file.remove())
        return Failure(WinError::AccessDenied, Error,
                       SafeFormat(Tr("The scheduled task \"%s\" cannot be deleted: %s"), Name, file.errorString()));
    Deleted = std::move(task);
    return 0;
}

qint32 TTaskStore::Load(const QString& Id, TStoredTask& Task, QString& Error) const
{
    const QString file = FindFile(Id);
    if (file.isEmpty())
        return Failure(WinError::FileNotFound, Error, SafeFormat(Tr("The scheduled task %s does not exist."), Id));
    return ReadFile(file, Task, Error);
}

// Change runs while the lock is held, so it must not call Save, Delete or Update: a second lock on
// the same file fails even within one process, and the call would wait 10 seconds and return
// LockViolation. Changing Id or FileName there is no way to rename a task, as the file is written
// where FileName points.
qint32 TTaskStore::Update(const QString& Id, const std::function<void(TStoredTask&)>& Change, QString& Error)
{
    TStoreLock lock(FRoot);
    if (const qint32 code = lock.Acquire(FRoot, Error))
        return code;
    TStoredTask task;
    if (const qint32 code = Load(Id, task, Error))
        return code;
    Change(task);
    return WriteFile(task, Error);
}

qint32 TTaskStore::SetEnabled(const QString& Id, bool Enabled, QString& Error)
{
    return Update(
        Id, [&](TStoredTask& t) { t.Enabled = Enabled; }, Error);
}

// An invalid Start or an absent Result leaves the stored value alone, so the start and the result
// of a run can be recorded by separate calls. A Result of 0 is a value and is stored.
qint32 TTaskStore::RecordRun(const QString& Id, const QDateTime& Start, std::optional<qint32> Result, QString& Error)
{
    return Update(
        Id,
        [&](TStoredTask& t) {
            if (Start.isValid())
                t.LastRunTime = Start;
            if (Result)
                t.LastResult = *Result;
        },
        Error);
}

qint32 TTaskStore::CreateFolder(const QString& FolderPath, const QString& Name, QString& Error)
{
    if (!IsValidName(Name))
        return Failure(WinError::InvalidName, Error, ErrorText(HResult::FromWin32(WinError::InvalidName)));
    const QString dir = DirOf(FolderPath) + u'/' + Name;
    // Needed because mkpath also succeeds for a directory that exists already. A plain file of
    // that name counts as existing too.
    if (QFileInfo::exists(dir))
        return Failure(WinError::AlreadyExists, Error, ErrorText(HResult::FromWin32(WinError::AlreadyExists)));
    // Creates missing parents as well: "B" in "\A" makes both when A is not there yet.
    if (!QDir().mkpath(dir))
        return Failure(WinError::AccessDenied, Error, ErrorText(HResult::FromWin32(WinError::AccessDenied)));
    return 0;
}

qint32 TTaskStore::DeleteFolder(const QString& FolderPath, const QString& Name, QString& Error)
{
    QDir dir(DirOf(FolderPath));
    // The name check keeps "..", or a name with a slash, from reaching a directory outside this
    // folder.
    if (!IsValidName(Name) || !dir.exists(Name))
        return Failure(WinError::FileNotFound, Error, ErrorText(HResult::FromWin32(WinError::FileNotFound)));
    // Only an empty folder goes: the tasks in it stay until they are deleted one by one.
    if (!dir.rmdir(Name))
        return Failure(WinError::DirNotEmpty, Error, ErrorText(HResult::FromWin32(WinError::DirNotEmpty)));
    return 0;
}
