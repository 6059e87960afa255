#pragma once

// Reports the changes inside one folder (by default with all its sub-folders) as calls in the main thread.
//
// The monitoring creates one TDirectoryWatch per watched folder, sets its folder and events and calls Start;
// a worker thread then waits for the system's change records (platform/DirChangeSource.h) and hands them to the
// main thread (qvwatchdog/ChangeHandOff.h: merged by name and bounded), where OnNotify, OnError and OnRescan run
// in slices between which the event loop runs. Names are relative to the folder, with "/"
// between sub-folders. Everything here is called in the main thread; the handlers may call Stop or change the
// settings, but must not destroy the watcher.
//
// Failures inside the worker never throw: an overflow of the system's queue (1022, after which the changes found
// by walking the tree are reported), a reached watch limit, a folder that cannot be watched and the watched
// folder vanishing reach OnError with their code and text. More changes than the hand-off keeps are an overflow
// too (1022): the folders whose changes were dropped then reach OnRescan, to be read again by the handler.

#include "platform/DirChangeSource.h"
#include "qvwatchdog/ChangeHandOff.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace QvWatchdog {

// One kind of change to be reported, as its notify-filter bit.
enum TWatchOption : unsigned {
    woFileName = DirNotifyFilter::FileName,
    woDirName = DirNotifyFilter::DirName,
    woAttributes = DirNotifyFilter::Attributes,
    woSize = DirNotifyFilter::Size,
    woLastWrite = DirNotifyFilter::LastWrite,
    woLastAccess = DirNotifyFilter::LastAccess,
    woCreation = DirNotifyFilter::Creation,
    woSecurity = DirNotifyFilter::Security,
};
Q_DECLARE_FLAGS(TWatchOptions, TWatchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWatchOptions)

inline constexpr TWatchOptions AllWatchOptions = TWatchOptions(woFileName | woDirName | woAttributes | woSize |
                                                               woLastWrite | woLastAccess | woCreation | woSecurity);

// The kind of a reported change: the system's action code minus 1.
enum class TDirAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };

class TDirActions
{
public:
    constexpr TDirActions() = default;
    constexpr TDirActions(std::initializer_list<TDirAction> Actions)
    {
        for (const TDirAction action : Actions)
            FBits |= Bit(action);
    }
    static constexpr TDirActions All()
    {
        return {TDirAction::waAdded, TDirAction::waRemoved, TDirAction::waModified, TDirAction::waRenamedOld,
                TDirAction::waRenamedNew};
    }
    constexpr bool Contains(TDirAction Action) const { return FBits & Bit(Action); }
    constexpr bool operator==(const TDirActions&) const = default;

private:
    static constexpr unsigned Bit(TDirAction Action) { return 1u << static_cast<unsigned>(Action); }
    unsigned FBits = 0;
};

class TDirWatchThread;

class TDirectoryWatch : public QObject
{
public:
    using TFileChangeNotifyEvent =
        std::function<void(TDirectoryWatch& Sender, int ChgNotId, TDirAction Action, const QString& FileName)>;
    using TOnError = std::function<void(TDirectoryWatch& Sender, int ErrorCode, const QString& ErrorMessage)>;
    using TNotifyEvent = std::function<void(TDirectoryWatch& Sender)>;
    // Folder: relative to the watched folder, "" for the watched folder itself.
    using TRescanEvent = std::function<void(TDirectoryWatch& Sender, int ChgNotId, const QString& Folder)>;

    // AId comes back with every change. Nothing runs yet.
    explicit TDirectoryWatch(int AId);
    ~TDirectoryWatch() override;

    // Starts the worker; nothing when it runs already. Throws EQvError with "Please specify a directory to
    // watch" for an empty folder, and with the system's text when the folder cannot be watched.
    void Start();
    // Ends the worker and waits for it at most 3000 ms; a worker that has not ended by then (it is inside a
    // system call that does not return) ends on its own later and reports nothing more. Nothing when stopped.
    void Stop();
    bool Running() const { return FWatchThread != nullptr; }
    // True once the running worker watches every folder of the tree: from then on no change is missed.
    bool TreeWatched() const { return Running() && FTreeWatched; }
    // True while changes read by the worker have not all been handed on to the handlers yet.
    bool Busy() const;

    // Changing one of these restarts a running watcher.
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool Value);
    TWatchOptions WatchOptions() const { return FWatchOptions; }
    void SetWatchOptions(TWatchOptions Value);
    TDirActions DirActions() const { return FDirActions; }
    void SetDirActions(TDirActions Value);
    // Trimmed; the same folder (compared as paths are here: with regard to case) changes nothing.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);
    // Records of 532 bytes read from the system at once; takes effect at the next start.
    int BufferSize() const { return FBufferSize; }
    void SetBufferSize(int Value) { FBufferSize = Value; }
    // The most changes waiting in the hand-off to the main thread; takes effect at the next start.
    qsizetype HandOffLimit() const { return FHandOffLimit; }
    void SetHandOffLimit(qsizetype Value) { FHandOffLimit = Value; }

    TFileChangeNotifyEvent OnNotify;
    TNotifyEvent OnChange;
    TOnError OnError;
    TRescanEvent OnRescan;

protected:
    virtual void DoChange();
    virtual void DoNotify(int Action, const QString& FileName);

private:
    friend class TDirWatchThread;
    // Runs in the main thread for the worker of run Run: hands on one slice of what the worker handed off, and
    // calls itself again until the hand-off is empty.
    void Deliver(quint64 Run);
    void DoError(const TDirChange& Fault);
    void Restart();

    TWatchOptions FWatchOptions = AllWatchOptions;
    TDirActions FDirActions = TDirActions::All();
    bool FWatchSubTree = true;
    std::unique_ptr<TDirWatchThread> FWatchThread;
    int FId;
    int FBufferSize = 32;
    qsizetype FHandOffLimit = TChangeHandOff::DefaultLimit;
    QString FDirectory;
    // Counts the starts, so that batches of an earlier worker still queued are dropped.
    quint64 FRun = 0;
    bool FTreeWatched = false;
    // What was taken from the hand-off and how much of it was handed on.
    TChangeHandOff::TBatch FWork;
    qsizetype FWorkDone = 0;
};

// The text of a failure that a change source reports, as OnError gets it.
QString DirFaultText(const TDirChange& Fault);

} // namespace QvWatchdog
