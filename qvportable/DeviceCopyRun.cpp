#include "qvportable/DeviceCopyRun.h"

#include "foundation/Clock.h"
#include "foundation/DestinationDrive.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LocaleDates.h"
#include "foundation/NumberUtils.h"
#include "foundation/OrderedWork.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvIntegration.h"
#include "foundation/ResolvedPath.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/FileAttributes.h"
#include "platform/FolderFiles.h"
#include "platform/WinErrors.h"
#include "transfer/FileErrors.h"
#include "transfer/HandleStream.h"
#include "transfer/XlFileUtils.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace QvPortable {

const char* const DefaultNoCompressTypes =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,odt,otp,ots,ott,pdf,png,"
    "pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {

// How often a wait looks whether the device still answers.
constexpr int StallCheckInterval = 50;
// How long one wait for a copy job lasts before the window's events are handled again (ms).
constexpr unsigned long CopyWaitStep = 5;
// How long a copy thread whose device read was given up on may take to end by itself before it is left to
// finish on its own.
constexpr int CancelGrace = 1000;

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A device file's stream as the copy thread reads it. It opens the file at its first use, in the copy's worker, so
// that a file costs the run one hand-over to a worker and back, and tells how long the open or read in progress
// has waited for the device. A device that keeps its files in a folder hands them to the copy inside the kernel;
// each such call counts as a read.
class TWatchedStream : public QIODevice, public TKernelCopySource
{
public:
    explicit TWatchedStream(const TPortableDeviceObject& Object) : FObject(Object)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    // Milliseconds that the open or read in progress has waited; 0 between them.
    int64_t Waiting() const
    {
        const int64_t since = FReadSince.load();
        return since == 0 ? 0 : SteadyMilliseconds() - since;
    }

    // Bytes read so far.
    int64_t Done() const { return FDone.load(); }

    int CopyTo(int Dest, int64_t Count, int64_t& Copied) override
    {
        Copied = 0;
        FReadSince.store(SteadyMilliseconds());
        // A file that cannot be opened has nothing to copy this way; the read that follows fails with the reason.
        const int rc = OpenSource() ? CopyInKernel(FSource.get(), Dest, Count, Copied) : WinError::NotSupported;
        FReadSince.store(0);
        FDone += Copied;
        return rc;
    }

    int FileHandle() const override { return OpenFileHandle(FSource.get()); }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        FReadSince.store(SteadyMilliseconds());
        const qint64 got = OpenSource() ? FSource->read(Data, MaxSize) : -1;
        FReadSince.store(0);
        if (got > 0)
            FDone += got;
        if (got < 0)
            setErrorString(FSource != nullptr ? FSource->errorString() : SystemErrorText(FOpenCode));
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Opens the device file once; false when it could not be opened (FOpenCode tells why).
    bool OpenSource()
    {
        if (FSource == nullptr && FOpenCode == HResult::Ok) {
            TFileStreamData data;
            try {
                FOpenCode = FObject.GetFileStream(data);
            } catch (...) {
                FOpenCode = HResult::Fail;
            }
            if (!HResult::Failed(FOpenCode) && data.FileStream == nullptr)
                FOpenCode = HResult::Fail;
            if (!HResult::Failed(FOpenCode))
                FSource = std::move(data.FileStream);
        }
        return FSource != nullptr;
    }

    const TPortableDeviceObject& FObject;
    std::shared_ptr<QIODevice> FSource;
    int32_t FOpenCode = HResult::Ok;
    std::atomic<int64_t> FReadSince{0};
    std::atomic<int64_t> FDone{0};
};

// Lets the event loop run until the copy job has ended, or until Stalled holds at one of its checks. True when
// the job has ended. The job is waited for in short steps, so that it is noticed at once when it ends.
bool WaitWithEvents(TWinCopyThread& Thread, const std::function<bool()>& Stalled)
{
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    while (!Thread.wait(CopyWaitStep)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, CopyWaitStep);
        if (sinceCheck.elapsed() >= StallCheckInterval) {
            if (Stalled())
                return false;
            sinceCheck.restart();
        }
    }
    return true;
}

// Copy jobs given up on while blocked in a call to the device. Each is deleted once that call has returned (looked
// at whenever a job is given up or a file is copied); until then the list keeps it.
std::vector<TWinCopyThread*>& AbandonedCopies()
{
    static auto* const list = new std::vector<TWinCopyThread*>;
    return *list;
}

void SweepAbandonedCopies()
{
    std::erase_if(AbandonedCopies(), [](TWinCopyThread* Thread) {
        if (Thread->isRunning())
            return false;
        delete Thread;
        return true;
    });
}

void Abandon(TWinCopyThread* Thread)
{
    SweepAbandonedCopies();
    AbandonedCopies().push_back(Thread);
}

QString DateTimeText(const QDateTime& DateTime)
{
    return LocaleDateText(DateTime.date()) + u' ' + DateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

// The text of a failed copy: the system's text behind it, else the copy code's own.
QString CopyFailureText(const TWinCopyThread& Thread)
{
    // The system's text may be the device's own.
    return Thread.SysErrorMsg().isEmpty() ? CopyErrorText(static_cast<uint32_t>(Thread.ErrorCode()))
                                          : VisibleName(Thread.SysErrorMsg());
}

QString NoAnswerText(int Timeout)
{
    return SafeFormat(Tr("The portable device did not answer within %u seconds"), (Timeout + 999) / 1000);
}

// Name as the name of one file or folder: "/", "\" and control characters become "_", and "." and ".." (the
// folder itself and its parent) as many "_". Everything else stays as the device names it, so that copies keep
// the names they had.
QString OneFileName(const QString& Name)
{
    if (!IsNotDotDir(Name))
        return QString(Name.size(), u'_');
    QString result = Name;
    for (QChar& c : result) {
        if (c.unicode() < 32 || c == u'/' || c == u'\\')
            c = u'_';
    }
    return result;
}

// Where Path leads: made absolute, cleaned, and the links of its existing part resolved, so that a folder of the
// destination that is a link to elsewhere shows where a copy into it would land.
QString LeadsTo(const QString& Path)
{
    return ResolvedPath(ExpandFilePath(Path));
}

QString ErrorLine(const QString& Text)
{
    return QStringLiteral("  *** ") + Text;
}

// The summary of a selected folder: the files copied, and those that the overwrite rule left alone and those that
// failed, where there are any.
QString SummaryText(const TDeviceRunResult& Counts)
{
    QString text =
        FormatCountText(Tr("No files copied"), Tr("1 file copied"), Tr("%u files copied"), Counts.Copied, true);
    if (Counts.Skipped > 0)
        text +=
            QStringLiteral(", ") + FormatCountText(QString(), Tr("1 skipped"), Tr("%u skipped"), Counts.Skipped, true);
    if (Counts.Failed > 0)
        text += QStringLiteral(", ") + FormatCountText(QString(), Tr("1 failed"), Tr("%u failed"), Counts.Failed, true);
    return text;
}

// The line of a file whose copy failed; the error line naming its path follows.
QString FailedLine(const QString& Name)
{
    return QStringLiteral("- ") + Tr("Failed") + QStringLiteral(": ") + VisibleName(Name);
}

} // namespace

TDeviceCopyRun::TDeviceCopyRun()
    : NoCompress(QString::fromLatin1(DefaultNoCompressTypes).split(u',')),
      TmPeriod(DefaultTimePeriod(Clock::currentDateTime().date()))
{
}

TDeviceCopyRun::~TDeviceCopyRun() = default;

// A copy that goes, and the lines of the run that come after its result.
struct TDeviceCopyRun::TPendingCopy
{
    std::unique_ptr<TWinCopyThread> Thread;
    std::shared_ptr<TWatchedStream> Stream;
    QString Target;
    // The file's own line, its name and size for the progress shown while it goes.
    QString Line;
    QString Name;
    int64_t Size = 0;
    QList<std::pair<QString, int>> Lines;
};

void TDeviceCopyRun::AddLogLine(const QString& Text, int Indent)
{
    if (!FPending.empty()) {
        FPending.back()->Lines.append({Text, Indent});
        return;
    }
    EmitLogLine(Text, Indent);
}

void TDeviceCopyRun::EmitLogLine(const QString& Text, int Indent)
{
    FLog.append(QString(Indent, u' ') + Text);
    if (OnLogLine)
        OnLogLine(Text, Indent);
}

bool TDeviceCopyRun::SetFilter(bool Regular, TFilterMode Mode, const QString& Text)
{
    Filter.SetRegular(Regular);
    Filter.SetMode(Mode);
    try {
        Filter.SetFilter(Text);
    } catch (const EFilterError& e) {
        FilterError = e.Message();
        return false;
    }
    FilterError.clear();
    return true;
}

bool TDeviceCopyRun::FileSelected(const QString& Name, const QDateTime& LastWrite) const
{
    return Filter.MatchesFilter(Name) && InTimeSlot(TmPeriod, LastWrite, FToday);
}

TDeviceRunResult TDeviceCopyRun::BackupSelectedFolders()
{
    FResult = TDeviceRunResult();
    FDeviceGone = false;
    FToday = Clock::currentDateTime().date();
    if (Device == nullptr || SelectedFolders.isEmpty()) {
        AddLogLine(Tr("No directory selected"), 0);
        FResult.Stopped = true;
        return FResult;
    }
    if (!FilterError.isEmpty()) {
        AddLogLine(Tr("Filter") + QStringLiteral(": ") + FilterError, 0);
        FResult.Stopped = true;
        return FResult;
    }
    if (Destination.trimmed().isEmpty()) {
        AddLogLine(Tr("Destination") + QStringLiteral(": ") + Tr("No directory specified!"), 0);
        FResult.Stopped = true;
        return FResult;
    }
    FRunning = true;
    // The device's name is one folder name, whatever characters the device gives it.
    const QString deviceName = Device->DeviceName();
    const QString deviceFolder = MakeValidFileName(deviceName, u'_');
    if (deviceFolder != deviceName && Destination.contains(QLatin1String(DevicePlaceholders[0]), Qt::CaseInsensitive))
        LogRenamed(deviceName, deviceFolder, 2);
    const QString base = ReplaceDevicePlaceholders(Destination, deviceFolder);
    FDestination = LeadsTo(base);
    FDestPath = QDir::cleanPath(ExpandFilePath(base));
    FTargets.clear();
    // A destination whose disk is away is not filled on another disk in its place. The disk is judged by the
    // folder the user picked, the destination's part before its first placeholder: the folders a device's name
    // or the day fill in are new ones on another day, and made below it.
    const QString fixed = GetPathBeforePlaceholder(Destination);
    const QString picked = fixed.isEmpty() ? FDestPath : QDir::cleanPath(ExpandFilePath(fixed));
    if (!DestinationReady(picked, false, DestDrive)) {
        AddLogLine(ErrorLine(SafeFormat(Tr("Drive \"%s\" not ready!"),
                                        VisibleName(DestinationDriveName(picked, QString(), DestDrive)))),
                   0);
        FResult.Stopped = true;
        FRunning = false;
        return FResult;
    }
    // The destination is opened once, as the user named it; below it a link is followed only where it is the
    // user's own (platform/OpenFolder.h).
    if (const int rc = TOpenFolder::OpenRoot(FDestPath, true, FDestRoot, TOpenFolder::TLinks::FollowOwn);
        rc != WinError::Success) {
        AddLogLine(ErrorLine(VisibleName(base) + QStringLiteral(": ") + SystemErrorText(HResult::FromWin32(rc))), 0);
        FResult.Stopped = true;
        FRunning = false;
        return FResult;
    }
    try {
        for (const int index : SelectedFolders) {
            const TPortableDeviceObject* object = Device->Content()->GetObject(index);
            if (object == nullptr)
                continue;
            if (object->UnreadableName()) {
                RefuseUnreadable(*object);
                continue;
            }
            const TDeviceRunResult before = FResult;
            // The device's folders are mirrored name by name: no name can stand for more than one folder.
            QString below;
            for (const QString& name : object->PathNames())
                below = AddPath(below, TargetName(name, 2));
            const QString dest = AddPath(base, below);
            AddLogLine(Tr("Destination directory") + QStringLiteral(": ") + VisibleName(dest), 2);
            CopyFolder(index, dest, below, QString());
            TDeviceRunResult counts;
            counts.Copied = FResult.Copied - before.Copied;
            counts.Skipped = FResult.Skipped - before.Skipped;
            counts.Failed = FResult.Failed - before.Failed;
            AddLogLine(SummaryText(counts), 2);
            if (FDeviceGone) {
                AddLogLine(Tr("Backup stopped: the portable device does not answer"), 2);
                FResult.Stopped = true;
                break;
            }
        }
    } catch (const std::exception& e) {
        // The copies that go end first, so that the message comes after their lines.
        WaitForCopies(0);
        // A failing device call ends the run with its message in the log, never in a box.
        const auto* error = dynamic_cast<const EQvError*>(&e);
        AddLogLine(ErrorLine(VisibleName(error != nullptr ? error->Message() : QString::fromLocal8Bit(e.what()))), 0);
        FResult.Stopped = true;
    }
    FDestRoot.reset();
    (void)NoteDestinationDrive(picked, DestDrive);
    FRunning = false;
    return FResult;
}

void TDeviceCopyRun::CopyFolder(int Index, const QString& BaseDir, const QString& BaseBelow, const QString& SubDir)
{
    const QString targetDir = AddPath(BaseDir, SubDir);
    const QString targetBelow = AddPath(BaseBelow, SubDir);
    const TPortableDeviceObject* object = Device->Content()->GetObject(Index);
    if (object == nullptr || !InsideDestination(targetDir, *object))
        return;
    // A folder that cannot be created (or is a link) shows in the errors of the copies into it. The folders below
    // the destination mirror the device's, the last one this object: each made is no more open than its source.
    const qsizetype levels = targetBelow.split(u'/', Qt::SkipEmptyParts).size();
    const auto accessOf = [&](qsizetype Level) -> std::optional<TOpenFolder::TAccess> {
        const TPortableDeviceObject* source = object;
        for (qsizetype up = levels - 1 - Level; up > 0 && source != nullptr; --up)
            source = Device->Content()->GetObject(source->ParentIndex());
        return source != nullptr ? source->Access() : std::nullopt;
    };
    TOpenFolder::TPtr folder;
    QString failed;
    (void)FDestRoot->OpenPath(targetBelow, true, folder, failed, accessOf);
    FToday = Clock::currentDateTime().date();

    // Storages below the device node are folders too, so that selecting the device copies all of it.
    for (int i = 0; i < object->ChildCount(); ++i) {
        const TPortableDeviceObject* child = object->GetChild(i);
        if (child == nullptr || (child->ObjectType() != otFolder && child->ObjectType() != otRoot))
            continue;
        if (child->UnreadableName()) {
            RefuseUnreadable(*child);
            continue;
        }
        CopyFolder(child->Index(), BaseDir, BaseBelow, AddPath(SubDir, TargetName(child->DisplayName(), 2)));
        if (FDeviceGone)
            return;
    }

    AddLogLine(Tr("Subdirectory") + QStringLiteral(": ") + VisibleName(object->DisplayPath()), 2);
    if (OnFolder)
        OnFolder(object->DisplayPath());

    for (int i = 0; i < object->ChildCount(); ++i) {
        const TPortableDeviceObject* child = object->GetChild(i);
        if (child == nullptr || (child->ObjectType() != otFile && child->ObjectType() != otUnknown))
            continue;
        const QString name = child->DisplayName();
        const QDateTime written = child->LastWriteTime();
        if (!FileSelected(name, written))
            continue;
        // Links and special files are never read from a device: not copied, so they count as failed.
        if (child->ObjectType() == otUnknown) {
            AddLogLine(QStringLiteral("- ") + Tr("Skipped") + QStringLiteral(": ") + VisibleName(name) +
                           QStringLiteral(" (") + Tr("no regular file") + u')',
                       4);
            ++FResult.Failed;
            continue;
        }
        if (child->UnreadableName()) {
            RefuseUnreadable(*child);
            continue;
        }

        QString fileName = TargetName(name, 4);
        const bool compress = Compress && !NoCompress.contains(GetExtension(name), Qt::CaseInsensitive);
        if (AsZip)
            fileName += QStringLiteral(".zip");
        else if (compress)
            fileName += QStringLiteral(".gz");
        const QString target = AddPath(targetDir, fileName);
        if (!InsideDestination(target, *child) || !ClaimTarget(target, *child))
            continue;
        TCopyOptions options{coOverwrite, coTimeStamp};
        if (AsZip)
            options += coZipCompress;
        if (compress)
            options += coCompress;

        // What is there is looked at in the open folder; a link of that name is replaced, never followed.
        TEntryKind kind = TEntryKind::Missing;
        if (folder != nullptr)
            (void)folder->Kind(fileName, kind);
        const bool exists = kind == TEntryKind::Regular;
        bool copy = true;
        if (exists && Overwrite == owNever)
            copy = false;
        else if (exists && Overwrite == owWhenOlder) {
            int64_t msecs = 0;
            copy = folder->LastWriteTime(fileName, msecs) != WinError::Success ||
                   QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()) < written.toUTC();
        }
        if (!copy) {
            AddLogLine(QStringLiteral("- ") + Tr("Skipped") + QStringLiteral(": ") + VisibleName(name), 4);
            ++FResult.Skipped;
            continue;
        }
        // One file at a time until the device has delivered one.
        const int workers = FResult.Copied > 0 ? (Workers > 0 ? Workers : DefaultWorkerCount()) : 1;
        WaitForCopies(static_cast<size_t>(workers - 1));
        if (FDeviceGone)
            return;
        // The file's line tells what happened once the copy has ended; until then only its progress shows.
        StartCopy(*child, target, AddPath(targetBelow, fileName), options,
                  QStringLiteral("+ ") + (exists ? Tr("Updated") : Tr("Copied")) + QStringLiteral(": ") +
                      VisibleName(name));
    }
    WaitForCopies(0);
}

QString TDeviceCopyRun::TargetName(const QString& Name, int Indent)
{
    const QString fileName = OneFileName(Name);
    if (fileName != Name)
        LogRenamed(Name, fileName, Indent);
    return fileName;
}

void TDeviceCopyRun::LogRenamed(const QString& Name, const QString& FileName, int Indent)
{
    AddLogLine(QStringLiteral("* ") +
                   SafeFormat(Tr("The name \"%s\" is stored as \"%s\""), VisibleName(Name), VisibleName(FileName)),
               Indent);
}

void TDeviceCopyRun::RefuseUnreadable(const TPortableDeviceObject& Object)
{
    AddLogLine(ErrorLine(SafeFormat(Tr("\"%s\" is not copied: its name is not valid UTF-8"),
                                    VisibleName(Object.DisplayPath()))),
               0);
    ++FResult.Failed;
}

bool TDeviceCopyRun::InsideDestination(const QString& Path, const TPortableDeviceObject& Object)
{
    // The names as written: a link below the destination is judged where it is opened.
    if (IsSubPath(FDestPath, QDir::cleanPath(ExpandFilePath(Path))))
        return true;
    AddLogLine(ErrorLine(SafeFormat(Tr("\"%s\" is not copied: \"%s\" lies outside the destination \"%s\""),
                                    VisibleName(Object.DisplayPath()), VisibleName(Path), VisibleName(FDestination))),
               0);
    ++FResult.Failed;
    return false;
}

bool TDeviceCopyRun::ClaimTarget(const QString& Target, const TPortableDeviceObject& Object)
{
    const QString key = LeadsTo(Target);
    const auto claimed = FTargets.constFind(key);
    if (claimed == FTargets.constEnd() || *claimed == Object.Index()) {
        FTargets.insert(key, Object.Index());
        return true;
    }
    const TPortableDeviceObject* other = Device->Content()->GetObject(*claimed);
    AddLogLine(ErrorLine(SafeFormat(Tr("\"%s\" is not copied: its copy \"%s\" would replace that of \"%s\""),
                                    VisibleName(Object.DisplayPath()), VisibleName(Target),
                                    VisibleName(other != nullptr ? other->DisplayPath() : QString()))),
               0);
    ++FResult.Failed;
    return false;
}

void TDeviceCopyRun::StartCopy(const TPortableDeviceObject& Object, const QString& Target, const QString& Below,
                               TCopyOptions Options, const QString& Line)
{
    TFileData source;
    Object.GetFileData(source, false);
    // The attribute is set through the open copy, with the others.
    if (ArchiveBit)
        source.FileAttr |= FileAttribute::Archive;
    auto pending = std::make_unique<TPendingCopy>();
    pending->Stream = std::make_shared<TWatchedStream>(Object);
    pending->Target = Target;
    pending->Line = Line;
    pending->Name = Object.DisplayName();
    pending->Size = Object.Size();
    source.StreamData.FileStream = pending->Stream;
    SweepAbandonedCopies();
    TPendingCopy& added = *FPending.emplace_back(std::move(pending));
    // The first copy that goes shows its progress from nothing on.
    if (FPending.size() == 1)
        ReportProgress();
    added.Thread = std::make_unique<TWinCopyThread>(source, Below, nullptr, Options, true);
    added.Thread->SetDestRoot(FDestRoot);
    added.Thread->start();
}

void TDeviceCopyRun::WaitForCopies(size_t MaxGoing)
{
    const int timeout = DeviceTimeout;
    const auto stalled = [this, timeout] {
        ReportProgress();
        return std::any_of(FPending.begin(), FPending.end(),
                           [timeout](const auto& Pending) { return Pending->Stream->Waiting() > timeout; });
    };
    while (!FPending.empty()) {
        // Whatever has ended in order goes out at once; the rest is waited for only beyond MaxGoing.
        if (FPending.front()->Thread->Done() || FPending.size() > MaxGoing) {
            if (!WaitWithEvents(*FPending.front()->Thread, stalled)) {
                GiveUpCopies();
                return;
            }
            PublishFirstCopy();
            continue;
        }
        return;
    }
}

void TDeviceCopyRun::PublishFirstCopy()
{
    const std::unique_ptr<TPendingCopy> pending = std::move(FPending.front());
    FPending.pop_front();
    const TWinCopyThread& thread = *pending->Thread;
    if (thread.ErrorCode() != 0) {
        EmitLogLine(FailedLine(pending->Name), 4);
        EmitLogLine(ErrorLine(VisibleName(pending->Target) + QStringLiteral(": ") + CopyFailureText(thread)), 0);
        ++FResult.Failed;
    } else {
        EmitLogLine(pending->Line, 4);
        ++FResult.Copied;
    }
    PassOnLines(pending->Lines);
}

void TDeviceCopyRun::PassOnLines(const QList<std::pair<QString, int>>& Lines)
{
    // The lines that came after a copy belong in front of the next copy's result.
    if (!FPending.empty())
        FPending.front()->Lines = Lines + FPending.front()->Lines;
    else
        for (const auto& [text, indent] : Lines)
            EmitLogLine(text, indent);
}

void TDeviceCopyRun::GiveUpCopies()
{
    // The open or read that does not return ends its copy (and deletes what it wrote) whenever it does.
    for (const auto& pending : FPending)
        pending->Thread->CancelThread();
    const QDeadlineTimer grace(CancelGrace);
    while (!FPending.empty()) {
        TPendingCopy& pending = *FPending.front();
        const bool ended = WaitWithEvents(*pending.Thread, [&grace] { return grace.hasExpired(); });
        if (ended && pending.Thread->ErrorCode() == 0) {
            PublishFirstCopy();
            continue;
        }
        if (!ended)
            Abandon(pending.Thread.release());
        EmitLogLine(FailedLine(pending.Name), 4);
        EmitLogLine(ErrorLine(VisibleName(pending.Target) + QStringLiteral(": ") + NoAnswerText(DeviceTimeout)), 0);
        ++FResult.Failed;
        const auto lines = pending.Lines;
        FPending.pop_front();
        PassOnLines(lines);
    }
    FDeviceGone = true;
}

void TDeviceCopyRun::ReportProgress() const
{
    if (OnProgress && !FPending.empty()) {
        const TPendingCopy& first = *FPending.front();
        OnProgress(first.Name, first.Stream->Done(), first.Size);
    }
}

QString TDeviceCopyRun::HeaderLine()
{
    return GetProgramNameText(4);
}

void TDeviceCopyRun::BeginUnattended(const QString& TaskFile)
{
    FStartTime = Clock::currentDateTime();
    AddLogLine(QString(25, u'='), 0);
    AddLogLine(QStringLiteral("==> ") + Tr("Start") + QStringLiteral(": ") + DateTimeText(FStartTime) +
                   QStringLiteral(" - ") + Tr("Backup task") + QStringLiteral(": ") +
                   VisibleName(QFileInfo(TaskFile).fileName()),
               0);
}

void TDeviceCopyRun::EndUnattended()
{
    const QDateTime end = Clock::currentDateTime();
    const qint64 seconds = std::max<qint64>(0, FStartTime.secsTo(end));
    const QString elapsed = ZeroPaddedStr(2, seconds / 3600) + u':' + ZeroPaddedStr(2, seconds / 60 % 60) + u':' +
                            ZeroPaddedStr(2, seconds % 60);
    AddLogLine(QStringLiteral("==> ") + Tr("Backup finished") + QStringLiteral(": ") + DateTimeText(end) +
                   QStringLiteral(" (") + elapsed + u')',
               0);
}

QString TDeviceCopyRun::LogFileName(const QString& SettingsDir, const QString& TaskFile)
{
    return AddPath(SettingsDir,
                   QStringLiteral("pv-") + ChangeExtension(QFileInfo(TaskFile).fileName(), QStringLiteral("log")));
}

bool TDeviceCopyRun::SaveLogFile(const QString& SettingsDir, const QString& TaskFile, QString& Error) const
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : FLog)
        bytes += (line + QStringLiteral("\r\n")).toUtf8();
    // The settings lie on the device when the program runs from there: a link there is not followed.
    const QString name = LogFileName(SettingsDir, TaskFile);
    if (const int code = FolderFiles::WriteWhole(name, bytes, FolderFiles::PlaceOfFile(name), false);
        code != WinError::Success) {
        Error = SystemErrorMsg(code);
        return false;
    }
    return true;
}

} // namespace QvPortable
