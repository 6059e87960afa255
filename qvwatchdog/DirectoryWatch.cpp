#include "qvwatchdog/DirectoryWatch.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/QvError.h"
#include "foundation/ThreadHandOff.h"
#include "foundation/Translate.h"
#include "platform/DirChangeSources.h"
#include "platform/InotifySource.h"
#include "platform/WinErrors.h"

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

QString OpenFailureText(const QString& Directory, int Code)
{
    return SafeFormat(Tr("Error trying to create file handle for \"%s\". Error code: %d"), Directory, Code);
}

} // namespace

QString DirFaultText(const TDirChange& Fault)
{
    switch (Fault.Fault) {
    case TDirFault::WatchLimit:
        return SafeFormat(Tr("The folder \"%s\" is not watched: the limit of watches per user "
                             "(fs.inotify.max_user_watches = %d) is reached."),
                          Fault.Name, TInotifySource::MaxUserWatches());
    case TDirFault::CannotWatch:
        return OpenFailureText(Fault.Name, Fault.Error);
    case TDirFault::FolderGone:
        return SafeFormat(Tr("The watched folder \"%s\" no longer exists."), Fault.Name);
    case TDirFault::Overflow:
    case TDirFault::ReadFailed:
    case TDirFault::None:
        break;
    }
    return ErrorText(Fault.Error);
}

// The worker: reads the source until it ends or the watcher stops, and posts every batch to the watcher. What
// the worker and the watcher share outlives both, so that a worker left behind by Stop ends safely on its own.
class TDirWatchThread
{
public:
    TDirWatchThread(const QString& Directory, TDirectoryWatch* Receiver, int BufferSize, uint32_t Filter, bool SubTree,
                    quint64 Run)
        : FShared(std::make_shared<TShared>())
    {
        FShared->Source = DirChangeSources::Create();
        const int code = FShared->Source->Open(Directory, Filter, SubTree, BufferSize);
        if (code != WinError::Success) {
            qCInfo(lcWatcher, "%s cannot be watched: error %d", qUtf8Printable(Directory), code);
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

private:
    struct TShared
    {
        std::mutex Mutex;
        std::condition_variable Finished;
        bool Done = false;
        TDirectoryWatch* Receiver = nullptr; // null once the watcher has stopped
        std::unique_ptr<TDirChangeSource> Source;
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
                // The first batch also tells that the tree is watched, so it goes even when empty.
                if (first || !batch.isEmpty()) {
                    TDirectoryWatch* receiver = Shared->Receiver;
                    PostCall(receiver, [receiver, Run, batch] { receiver->Deliver(Run, batch); });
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
    qCInfo(lcWatcher, "Watcher %d starts on %s (sub-folders: %s, filter 0x%x)", FId, qUtf8Printable(FDirectory),
           FWatchSubTree ? "yes" : "no", static_cast<unsigned>(FWatchOptions.toInt()));
    FWatchThread =
        std::make_unique<TDirWatchThread>(FDirectory, this, FBufferSize * NotifyRecordSize,
                                          static_cast<uint32_t>(FWatchOptions.toInt()), FWatchSubTree, ++FRun);
    DoChange();
}

void TDirectoryWatch::Stop()
{
    if (!Running())
        return;
    FWatchThread.reset();
    qCInfo(lcWatcher, "Watcher %d stopped", FId);
    ++FRun;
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

void TDirectoryWatch::Deliver(quint64 Run, const QList<TDirChange>& Changes)
{
    if (Run != FRun || !Running())
        return;
    if (!FTreeWatched)
        qCInfo(lcWatcher, "Watcher %d: every folder of %s is watched", FId, qUtf8Printable(FDirectory));
    FTreeWatched = true;
    const QPointer<TDirectoryWatch> self(this);
    for (const TDirChange& change : Changes) {
        if (change.Fault == TDirFault::None) {
            DoNotify(change.Action, change.Name);
        } else {
            qCInfo(lcWatcher, "%s: %s (error %d)", qUtf8Printable(FDirectory), qUtf8Printable(DirFaultText(change)),
                   change.Error);
            if (OnError)
                OnError(*this, change.Error, DirFaultText(change));
        }
        // A handler may have stopped or restarted the watcher: the rest of the batch is no longer its.
        if (!self || Run != FRun)
            return;
    }
}

} // namespace QvWatchdog
