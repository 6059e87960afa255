#include "qvwatchdog/BackupThread.h"

#include "foundation/Clock.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/OrderedWork.h"
#include "foundation/PathUtils.h"
#include "foundation/QvIntegration.h"
#include "foundation/StringUtils.h"
#include "foundation/ThreadHandOff.h"
#include "foundation/Translate.h"
#include "platform/EntryKind.h"
#include "platform/FolderListing.h"
#include "platform/OpenFolder.h"
#include "platform/WinErrors.h"
#include "qvwatchdog/MonTask.h"
#include "transfer/FileCopy.h"
#include "transfer/FileErrors.h"
#include "transfer/XlFileUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <mutex>

namespace QvWatchdog {

namespace {

constexpr int CopyBufferSize = 0x80000;

bool IsWarningCode(int Code)
{
    return (static_cast<uint32_t>(Code) & 0xF00) == CopyError::ClassWarning;
}

// The outcome of one file.
struct TFileResult
{
    int Code = 0;
    int Versions = 0; // renames of the version rotation that were done
    QString Detail;   // the system's text behind a failure
    QString Refusal;  // why the file was not copied at all; empty when it was tried
};

TFileResult Refused(const QString& Why)
{
    TFileResult result;
    result.Refusal = Why;
    return result;
}

TFileOutcome OutcomeOf(const TFileResult& Result)
{
    // The copy routine refuses a link or special file it meets in place of the one looked at, as the look does.
    const int code = Result.Code & 0xFFF;
    if (!Result.Refusal.isEmpty() || code == CopyError::SourceLink || code == CopyError::NotRegular ||
        code == CopyError::TempName)
        return foRefused;
    return Result.Code == 0 || IsWarningCode(Result.Code) ? foCopied : foFailed;
}

// How the file Name is stored: the copy options and the suffix of the copy.
struct TStorage
{
    TCopyOptions Options;
    QString Suffix;
};

TStorage StorageOf(const TBackupJob& Job, const TMatchList& NoComp, const QString& Name)
{
    TStorage storage{{coOverwrite, coAttributes, coTimeStamp}, QString()};
    const bool exempt = NoComp.Contains(GetExtension(Name));
    if (Job.Compress == CompressGzip && !exempt) {
        storage.Options += coCompress;
        storage.Suffix = QStringLiteral(".gz");
    } else if (Job.Compress == CompressZip) {
        storage.Options += coZipCompress;
        if (!exempt)
            storage.Options += coCompress;
        storage.Suffix = QStringLiteral(".zip");
    }
    return storage;
}

// The name under which a new copy is written while the versions of the copy Final move up.
QString RotationTempName(const QString& Final)
{
    return Final + QStringLiteral(".tmp");
}

// The file beside Source whose backup the backup of Source would replace, or an empty text: a regular file of
// the same folder whose copy has the name of Source's copy, of one of its versions or of the name its new copy
// is written under while the versions move up. A file stored under its own name keeps that name against one that
// gets it through a suffix: in gzip mode "a.txt.gz", stored as it is, keeps "a.txt.gz" against "a.txt", and the
// backup of "a.txt" is the one refused.
QString ClashingFile(const TBackupJob& Job, const TMatchList& NoComp, const QString& Source)
{
    const QString folder = GetParentDir(Source);
    const QString name = QFileInfo(Source).fileName();
    const QString suffix = StorageOf(Job, NoComp, name).Suffix;
    QStringList written{name + suffix};
    for (int j = 1; j <= Job.Retain; ++j)
        written << BackupVersionName(name, j, suffix);
    if (Job.Retain > 0)
        written << RotationTempName(name + suffix);
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QString& target = written[i];
        // The names whose copy can be Target: Target stored as it is, or Target without the suffix it got.
        QStringList owners{target};
        for (const QString& packed : {QStringLiteral(".gz"), QStringLiteral(".zip")})
            if (target.endsWith(packed))
                owners << target.chopped(packed.size());
        for (const QString& owner : std::as_const(owners)) {
            if (owner == name || owner + StorageOf(Job, NoComp, owner).Suffix != target || (i == 0 && owner != target))
                continue;
            TEntryKind kind;
            if (QueryEntryKind(AddPath(folder, owner), kind) == 0 && kind == TEntryKind::Regular)
                return AddPath(folder, owner);
        }
    }
    return QString();
}

// Whether the missing Path is the name under which its folder lists an entry whose name on the disk is not valid
// UTF-8: such a name comes with replacement characters, and its bytes name no entry. A folder on the way may be
// the one whose name is not valid.
bool IsUndecodableName(const QString& Path)
{
    if (!Path.contains(QChar::ReplacementCharacter))
        return false;
    const QString folder = GetParentDir(Path);
    QStringList names;
    if (FolderListing::ReadNames(folder, names) != 0)
        return folder != Path && IsUndecodableName(folder);
    return names.contains(QFileInfo(Path).fileName());
}

QString ResultLine(const TBackupJob& Job, const QString& Source, const TFileResult& Result)
{
    QString line = LogDateTimeText() + QStringLiteral(" - ") + QStringLiteral("%1").arg(Job.Id, 2, 10, QChar(u'0')) +
                   QStringLiteral(": ") + VisibleName(Source) + QStringLiteral(" => ") + VisibleName(Job.Dest);
    if (Result.Versions > 0)
        line += QStringLiteral(" (+%1)").arg(Result.Versions);
    if (!Result.Refusal.isEmpty()) {
        line += QStringLiteral("\r\n  *** ") + VisibleName(Result.Refusal);
    } else if (Result.Code != 0) {
        line += QStringLiteral("\r\n  *** ") + CopyErrorText(static_cast<uint32_t>(Result.Code));
        if (!Result.Detail.isEmpty())
            line += QStringLiteral(" (") + VisibleName(Result.Detail) + u')';
    }
    return line;
}

// The access of the folders Below that are made in the destination for the copy of Source: the copy's path ends
// in the source's path below its drive, so each folder takes it from the source's folder as far above the file
// (a drive's folder from the drive's mount point).
TOpenFolder::TAccessOf MirroredAccess(const QString& Source, const QString& Below)
{
    const qsizetype count = Below.split(u'/', Qt::SkipEmptyParts).size();
    return [Source, count](qsizetype Index) -> std::optional<TOpenFolder::TAccess> {
        QString folder = Source;
        for (qsizetype up = count - Index; up > 0; --up)
            folder = QFileInfo(folder).path();
        TOpenFolder::TAccess access;
        if (TOpenFolder::ReadAccess(folder, access) != WinError::Success)
            return std::nullopt;
        return access;
    };
}

} // namespace

QString LogDateTimeText()
{
    const QDateTime now = Clock::currentDateTime();
    return LocaleDateText(now.date()) + u' ' + now.time().toString(QStringLiteral("HH:mm:ss"));
}

QString BackupTargetName(const TBackupJob& Job, const QString& Source)
{
    const QString base = Job.Drv.isEmpty() ? Job.Dest : AddPath(Job.Dest, DriveToFolderName(Job.Drv, Source));
    return AddPath(base, RemoveDrive(Source));
}

QString BackupVersionName(const QString& Target, int Number, const QString& Suffix)
{
    return InsertBeforeExtension(Target, QStringLiteral(".bak-%1").arg(Number)) + Suffix;
}

// What the worker and the object share. It outlives both, so that a worker let go by the object ends safely.
struct TBackupThread::TShared
{
    std::mutex Mutex;
    TBackupThread* Receiver = nullptr; // guarded by Mutex; null once the object has let the worker go
    bool Ended = false;                // guarded by Mutex: the worker has returned from its last step
    std::atomic<bool> Cancelled{false};
    std::atomic<quint64> Activity{0};
    // Cancels every copy of the run that is in progress.
    TCopyToken Token;
    // The destination, opened once by the first copy of the run; below it no name is looked up through a link.
    std::once_flag DestOpened;
    TOpenFolder::TPtr DestFolder;
    int DestCode = 0;

    // The open destination of Job, or null with the code why it could not be opened (DestCode).
    const TOpenFolder::TPtr& DestRoot(const TBackupJob& Job)
    {
        std::call_once(DestOpened, [&] {
            DestCode = TOpenFolder::OpenRoot(Job.Dest, true, DestFolder, TOpenFolder::TLinks::FollowOwn);
        });
        return DestFolder;
    }

    void Cancel()
    {
        Cancelled = true;
        Token.Cancel();
    }

    // Copies Source, reached from the folder Root without a link, to the path Write below the open folder Dest.
    TFileResult RunCopy(const QString& Root, const QString& Source, const TOpenFolder::TPtr& Dest, const QString& Write,
                        TCopyOptions Options, const TOpenFolder::TAccessOf& FolderAccess)
    {
        TFileResult result;
        if (Cancelled.load()) {
            result.Code = CopyError::UserBreak | CopyError::OpCopy;
            return result;
        }
        TCopyRequest request = TCopyRequest::ForFile(Source, Dest, Write, CopyBufferSize);
        request.SetOptions(Options);
        request.SourceRoot = Root;
        request.DestFolderAccess = FolderAccess;
        // Every block that moves shows that the copy is alive; the count is all the handler does.
        request.OnProgress = [this](TFileAction, int64_t, bool) { ++Activity; };
        const TCopyResult copy = CopyOneFile(request, Token);
        result.Code = copy.ErrorCode;
        result.Detail = copy.SysErrorMsg;
        return result;
    }

    // Copies one file of the job and moves its versions up; refuses what is not a regular file of its own.
    TFileResult BackupFile(const TBackupJob& Job, const TMatchList& NoComp, const QString& Source)
    {
        TEntryKind kind;
        QueryEntryKind(Source, kind);
        if (kind == TEntryKind::Link)
            return Refused(Tr("Not copied - a symbolic link, which is not followed"));
        if (kind == TEntryKind::Directory || kind == TEntryKind::Special)
            return Refused(Tr("Not copied - not a regular file"));
        if (kind == TEntryKind::Missing && IsUndecodableName(Source))
            return Refused(Tr("Not copied - the file name is not valid UTF-8"));
        const QString other = ClashingFile(Job, NoComp, Source);
        if (!other.isEmpty())
            return Refused(SafeFormat(Tr("Not copied - its backup would replace the backup of \"%s\""), other));

        const QString target = BackupTargetName(Job, Source);
        const TOpenFolder::TPtr& root = DestRoot(Job);
        if (root == nullptr)
            return FolderFailed(FolderErrorText(DestCode, Job.Dest));
        const TStorage storage = StorageOf(Job, NoComp, Source);
        const QString& suffix = storage.Suffix;
        // The copy's folder and name below the destination; the copy routine makes the folder once it has
        // accepted the source, so that a source it refuses leaves nothing behind.
        const QString path = RelativePath(Job.Dest, target);
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString below = slash < 0 ? QString() : path.first(slash);
        const QString name = path.sliced(slash + 1);
        if (name.isEmpty())
            return FolderFailed(SafeFormat(Tr("\"%s\" lies outside the destination \"%s\""), target, Job.Dest));
        const QString final = name + suffix;
        // An existing copy is looked at, and its versions moved, in its open folder.
        TOpenFolder::TPtr copies;
        QString failed;
        const int rc = root->OpenPath(below, false, copies, failed);
        if (rc != WinError::Success && rc != WinError::FileNotFound && rc != WinError::PathNotFound)
            return FolderFailed(FolderErrorText(rc, failed));
        TEntryKind existing = TEntryKind::Missing;
        if (copies != nullptr)
            (void)copies->Kind(final, existing);
        // Without versions the copy routine replaces the old copy in one step itself.
        const bool rotate = Job.Retain > 0 && existing == TEntryKind::Regular;
        const QString write = rotate ? RotationTempName(final) : final;
        TFileResult result =
            RunCopy(Job.Base, Source, root, AddPath(below, write), storage.Options, MirroredAccess(Source, below));
        if (!rotate || (result.Code != 0 && !IsWarningCode(result.Code)))
            return result;

        int moved = 0;
        for (int j = Job.Retain; j >= 2 && moved == 0; --j) {
            const QString older = BackupVersionName(name, j - 1, suffix);
            if (copies->Kind(older, existing) != WinError::Success || existing != TEntryKind::Regular)
                continue;
            moved = copies->Rename(older, BackupVersionName(name, j, suffix), true);
            if (moved == 0)
                ++result.Versions;
        }
        const QString first = BackupVersionName(name, 1, suffix);
        if (moved == 0) {
            moved = copies->Rename(final, first, true);
            if (moved == 0) {
                ++result.Versions;
                moved = copies->Rename(write, final, true);
                // The previous copy goes back under its name rather than leaving none there.
                if (moved != 0 && copies->Rename(first, final, true) == 0)
                    --result.Versions;
            }
        }
        if (moved != 0) {
            (void)copies->Remove(write);
            result.Code = CopyError::RenameTemp;
            result.Detail = SystemErrorText(moved);
        }
        return result;
    }

    // A copy that fails since its folder cannot be used: Detail says why.
    static TFileResult FolderFailed(const QString& Detail)
    {
        TFileResult result;
        result.Code = CopyError::Create | CopyError::OpCopy;
        result.Detail = Detail;
        return result;
    }

    // Path, below Root, as the names that lead to it from Root; empty when it does not begin with Root.
    static QString RelativePath(const QString& Root, const QString& Path)
    {
        const QString root = AddPathDelimiter(Root);
        return Path.startsWith(root) ? Path.sliced(root.size()) : QString();
    }
};

TBackupThread::TBackupThread(TBackupJob Job, TFileEvent OnFile, TDoneEvent OnDone)
    : FJob(std::move(Job)), FOnFile(std::move(OnFile)), FOnDone(std::move(OnDone)), FShared(std::make_shared<TShared>())
{
    FShared->Receiver = this;
    FThread = std::thread(&TBackupThread::Execute, FShared, FJob);
}

TBackupThread::~TBackupThread()
{
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Receiver = nullptr;
        ended = FShared->Ended;
    }
    FShared->Cancel();
    // A worker still busy is not waited for: it may hang in a system call for good.
    if (ended)
        FThread.join();
    else
        FThread.detach();
}

// Job is the thread's own copy, which its workers read side by side. It is reached through a const reference only:
// its lists share their data with the object's copy, and a non-const access such as Files[Index] would detach
// them, which writes the list that the other workers are reading.
void TBackupThread::Execute(std::shared_ptr<TShared> Shared, const TBackupJob& Job)
{
    TMatchList noComp;
    noComp.SetCommaText(Job.NoComp);
    const std::function<TFileResult(int)> work = [&](int Index) {
        TFileResult result;
        // A worker must not throw (foundation/OrderedWork.h): a failure of any kind ends this file's copy, with
        // what the system said, and the job goes on.
        try {
            result = Shared->BackupFile(Job, noComp, AddPath(Job.Base, Job.Files[Index]));
        } catch (const std::exception& Error) {
            result.Code = CopyError::Write | CopyError::OpCopy;
            result.Detail = QString::fromLocal8Bit(Error.what());
        } catch (...) {
            result.Code = CopyError::Write | CopyError::OpCopy;
        }
        ++Shared->Activity;
        return result;
    };
    const std::function<bool(int, TFileResult&)> publish = [&](int Index, TFileResult& Result) {
        // The line is made under the lock: once the object has let the worker go, nothing of the program's
        // (the clock, the texts) is touched any more.
        std::lock_guard<std::mutex> lock(Shared->Mutex);
        TBackupThread* receiver = Shared->Receiver;
        if (receiver == nullptr)
            return false;
        const QString& name = Job.Files[Index];
        const TFileReport report{name, ResultLine(Job, AddPath(Job.Base, name), Result), OutcomeOf(Result)};
        PostCall(receiver, [receiver, report] { receiver->Deliver(report); });
        return true;
    };
    RunInOrder<TFileResult>(static_cast<int>(Job.Files.size()), Job.Workers > 0 ? Job.Workers : DefaultWorkerCount(),
                            work, publish, [&Shared] { return Shared->Cancelled.load(); });
    std::lock_guard<std::mutex> lock(Shared->Mutex);
    if (TBackupThread* receiver = Shared->Receiver)
        PostCall(receiver, [receiver] { receiver->Finish(); });
    Shared->Ended = true;
}

void TBackupThread::Cancel()
{
    FShared->Cancel();
}

quint64 TBackupThread::Activity() const
{
    return FShared->Activity.load();
}

void TBackupThread::Deliver(const TFileReport& Report)
{
    if (Report.Outcome != foCopied)
        FFailed.append(Report.Name);
    if (FOnFile)
        FOnFile(Report);
}

void TBackupThread::Finish()
{
    FFinished = true;
    if (FOnDone)
        FOnDone(*this);
}

} // namespace QvWatchdog
