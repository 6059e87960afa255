#include "qvwatchdog/DirectoryWatch.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/QvError.h"
#include "foundation/StringUtils.h"
#include "foundation/ThreadHandOff.h"
#include "foundation/Translate.h"
#include "platform/DirChangeSources.h"
#include "platform/InotifySource.h"
#include "platform/WinErrors.h"
#include "qvwatchdog/ChangeHandOff.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace QvWatchdog {

namespace {

// What a watcher does: its starts and stops, the moment its whole tree is watched, every failure it reports and
// (debug) every change it passes on or drops.
Q_LOGGING_CATEGORY(lcWatcher, "qv.watchdog.watcher", QtWarningMsg)

// One record of the original notification buffer: its header and a name of 260 UTF-16 characters.
constexpr int NotifyRecordSize = 532;
constexpr auto StopWait = std::chrono::milliseconds(3000);
// The main thread hands the changes on in slices of at most this many, or this long, and lets its event loop
// run between them: a flood of changes never keeps a signal, a timer or the session's end waiting.
constexpr qsizetype SliceChanges = 256;
constexpr qint64 SliceMs = 50;

QString OpenFailureText(const QString& Directory, int Code)
{
    return SafeFormat(Tr("The folder \"%s\" cannot be watched: %s"), VisibleName(Directory), SystemErrorMsg(Code));
}

} // namespace

QString DirFaultText(const TDirChange& Fault)
{
    switch (Fault.Fault) {
    case TDirFault::WatchLimit:
        return SafeFormat(Tr("The folder \"%s\" is not watched: the limit of watches per user "
                             "(fs.inotify.max_user_watches = %d) is reached."),
                          VisibleName(Fault.Name), TInotifySource::MaxUserWatches());
    case TDirFault::CannotWatch:
        return OpenFailureText(Fault.Name, Fault.Error);
    case TDirFault::FolderGone:
        return SafeFormat(Tr("The watched folder \"%s\" no longer exists."), VisibleName(Fault.Name));
    case TDirFault::Overflow:
        return SafeFormat(Tr("Too many changes at once in \"%s\": the folder is read again to find them."),
                          VisibleName(Fault.Name));
    case TDirFault::ReadFailed:
        return SafeFormat(Tr("The changes in \"%s\" cannot be read: %s"), VisibleName(Fault.Name),
                          SystemErrorMsg(Fault.Error));
    case TDirFault::None:
        break;
    }
    return SystemErrorMsg(Fault.Error);
}

// The worker: reads the source until it ends or the watcher stops and adds what it reads to the hand-off, which
// the watcher takes in the main thread. One call at a time is on its way to the watcher: the worker posts one
// when the hand-off was idle, and the watcher goes on taking until it finds the hand-off empty. What the worker
// and the watcher share outlives both, so that a worker left behind by Stop ends safely on its own.
class TDirWatchThread
{
public:
    TDirWatchThread(const QString& Directory, TDirectoryWatch* Receiver, int BufferSize, uint32_t Filter, bool SubTree,
                    qsizetype HandOffLimit, quint64 Run)
        : FShared(std::make_shared<TShared>())
    {
        FShared->HandOff = TChangeHandOff(HandOffLimit);
        FShared->Source = DirChangeSources::Create();
        const int code = FShared->Source->Open(Directory, Filter, SubTree, BufferSize);
        if (code != WinError::Success) {
            qCInfo(lcWatcher, "%s cannot be watched: %s", qUtf8Printable(Directory),
                   qUtf8Printable(SystemErrorMsg(code)));
            if (code == WinError::NoSystemResources) {
                TDirChange fault;
                fault.Fault = TDirFault::WatchLimit;
                fault.Name = Directory;
                throw EQvError(DirFaultText(fault));
            }
            throw EQvError(OpenFailureText(Directory, code));
        }
        FShared->Receiver = Receiver;
        FThread = std::thread(&TDirWatchThread::Execute, FShared, Run);
    }

    ~TDirWatchThread()
    {
        FShared->Source->Wake();
        std::unique_lock<std::mutex> lock(FShared->Mutex);
        FShared->Receiver = nullptr;
        if (FShared->Finished.wait_for(lock, StopWait, [this] { return FShared->Done; })) {
            lock.unlock();
            FThread.join();
        } else {
            qCWarning(lcWatcher, "The watcher did not end within %lld ms; it ends on its own",
                      static_cast<long long>(StopWait.count()));
            FThread.detach();
        }
    }

    TDirWatchThread(const TDirWatchThread&) = delete;
    TDirWatchThread& operator=(const TDirWatchThread&) = delete;

    bool HandOffEmpty() const
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        return FShared->HandOff.IsEmpty();
    }

    // What was handed off since the last call; when that is nothing the hand-off is idle, and the worker posts
    // a call again for what it adds next.
    TChangeHandOff::TBatch Take()
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        if (FShared->HandOff.IsEmpty())
            FShared->Posted = false;
        return FShared->HandOff.Take();
    }

private:
    struct TShared
    {
        std::mutex Mutex;
        std::condition_variable Finished;
        bool Done = false;
        TDirectoryWatch* Receiver = nullptr; // null once the watcher has stopped
        std::unique_ptr<TDirChangeSource> Source;
        TChangeHandOff HandOff;
        bool Posted = false; // a call to the watcher is on its way or the watcher is still taking
    };

    static void Execute(std::shared_ptr<TShared> Shared, quint64 Run)
    {
        bool first = true;
        for (;;) {
            QList<TDirChange> batch;
            const bool more = Shared->Source->Read(batch);
            {
                std::lock_guard<std::mutex> lock(Shared->Mutex);
                if (!Shared->Receiver)
                    break;
                for (const TDirChange& change : std::as_const(batch))
                    Shared->HandOff.Add(change);
                // The first call also tells that the tree is watched, so it goes even without a change.
                if ((first || !Shared->HandOff.IsEmpty()) && !Shared->Posted) {
                    Shared->Posted = true;
                    TDirectoryWatch* receiver = Shared->Receiver;
                    PostCall(receiver, [receiver, Run] { receiver->Deliver(Run); });
                }
            }
            first = false;
            if (!more)
                break;
        }
        std::lock_guard<std::mutex> lock(Shared->Mutex);
        Shared->Done = true;
        Shared->Finished.notify_all();
    }

    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};

TDirectoryWatch::TDirectoryWatch(int AId) : FId(AId) {}

TDirectoryWatch::~TDirectoryWatch()
{
    Stop();
}

void TDirectoryWatch::Start()
{
    if (FDirectory.isEmpty())
        throw EQvError(Tr("Please specify a directory to watch"));
    if (Running())
        return;
    FTreeWatched = false;
    FWork = {};
    FWorkDone = 0;
    qCInfo(lcWatcher, "Watcher %d starts on %s (sub-folders: %s, filter 0x%x)", FId, qUtf8Printable(FDirectory),
           FWatchSubTree ? "yes" : "no", static_cast<unsigned>(FWatchOptions.toInt()));
    FWatchThread = std::make_unique<TDirWatchThread>(FDirectory, this, FBufferSize * NotifyRecordSize,
                                                     static_cast<uint32_t>(FWatchOptions.toInt()), FWatchSubTree,
                                                     FHandOffLimit, ++FRun);
    DoChange();
}

bool TDirectoryWatch::Busy() const
{
    return Running() && (FWorkDone < FWork.Changes.size() || !FWork.Rescan.isEmpty() || !FWatchThread->HandOffEmpty());
}

void TDirectoryWatch::Stop()
{
    if (!Running())
        return;
    FWatchThread.reset();
    qCInfo(lcWatcher, "Watcher %d stopped", FId);
    ++FRun;
    FWork = {};
    FWorkDone = 0;
    DoChange();
}

void TDirectoryWatch::Restart()
{
    if (Running()) {
        Stop();
        Start();
    }
    DoChange();
}

void TDirectoryWatch::SetWatchSubTree(bool Value)
{
    if (Value == FWatchSubTree)
        return;
    FWatchSubTree = Value;
    Restart();
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions Value)
{
    if (Value == FWatchOptions)
        return;
    FWatchOptions = Value;
    Restart();
}

void TDirectoryWatch::SetDirActions(TDirActions Value)
{
    if (Value == FDirActions)
        return;
    FDirActions = Value;
    Restart();
}

void TDirectoryWatch::SetDirectory(const QString& Value)
{
    const QString directory = Value.trimmed();
    if (directory == FDirectory)
        return;
    FDirectory = directory;
    Restart();
}

void TDirectoryWatch::DoChange()
{
    if (OnChange)
        OnChange(*this);
}

void TDirectoryWatch::DoNotify(int Action, const QString& FileName)
{
    if (!OnNotify || Action < 1 || Action > 5)
        return;
    const auto action = static_cast<TDirAction>(Action - 1);
    const bool wanted = FDirActions.Contains(action);
    qCDebug(lcWatcher, "%s: action %d on %s%s", qUtf8Printable(FDirectory), Action, qUtf8Printable(FileName),
            wanted ? "" : " (not reported)");
    if (wanted)
        OnNotify(*this, FId, action, FileName);
}

void TDirectoryWatch::Deliver(quint64 Run)
{
    if (Run != FRun || !Running())
        return;
    if (!FTreeWatched)
        qCInfo(lcWatcher, "Watcher %d: every folder of %s is watched", FId, qUtf8Printable(FDirectory));
    FTreeWatched = true;
    if (FWorkDone >= FWork.Changes.size() && FWork.Rescan.isEmpty()) {
        FWork = FWatchThread->Take();
        FWorkDone = 0;
        if (FWork.IsEmpty())
            return;
    }
    const QPointer<TDirectoryWatch> self(this);
    // A handler may have stopped or restarted the watcher: the rest is no longer its.
    const auto gone = [&] { return !self || Run != FRun; };
    QElapsedTimer slice;
    slice.start();
    for (qsizetype n = 0; FWorkDone < FWork.Changes.size() && n < SliceChanges && slice.elapsed() < SliceMs; ++n) {
        const TDirChange change = FWork.Changes.at(FWorkDone++);
        if (change.Fault == TDirFault::None)
            DoNotify(change.Action, change.Name);
        else
            DoError(change);
        if (gone())
            return;
    }
    if (FWorkDone >= FWork.Changes.size() && !FWork.Rescan.isEmpty()) {
        // More changes came than the hand-off keeps: as after an overflow of the system's queue, the folders
        // concerned are read again.
        TDirChange overflow;
        overflow.Fault = TDirFault::Overflow;
        overflow.Error = WinError::NotifyEnumDir;
        overflow.Name = FDirectory;
        DoError(overflow);
        const QStringList folders = std::exchange(FWork.Rescan, QStringList());
        for (const QString& folder : folders) {
            if (gone())
                return;
            qCInfo(lcWatcher, "Watcher %d reads \"%s\" of %s again", FId, qUtf8Printable(folder),
                   qUtf8Printable(FDirectory));
            if (OnRescan)
                OnRescan(*this, FId, folder);
        }
        if (gone())
            return;
    }
    // The next slice, or the next take, comes after what else waits in the event loop.
    QMetaObject::invokeMethod(
        this, [this, Run] { Deliver(Run); }, Qt::QueuedConnection);
}

void TDirectoryWatch::DoError(const TDirChange& Fault)
{
    const QString text = DirFaultText(Fault);
    qCInfo(lcWatcher, "%s: %s", qUtf8Printable(FDirectory), qUtf8Printable(text));
    if (OnError)
        OnError(*this, Fault.Error, text);
}

} // namespace QvWatchdog
