/*
 * The tests run a TDirectoryWatch first on real temporary folders and then on a scripted source,
 * and compare the callbacks, recorded as short text lines, with the expected ones. A worker thread
 * reads changes from the source and hands them off; the main thread delivers them from its event
 * loop, so nothing is recorded while a test blocks without running that loop. Each test therefore
 * waits until the whole tree is watched before it changes anything, and then waits for the lines
 * it expects. The scripted source shares a mutex-guarded script with the test, which decides when
 * a read returns, fails or hangs.
 */
#include "qvwatchdog/DirectoryWatch.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/QvError.h"
#include "platform/DirChangeSources.h"
#include "platform/TermSignals.h"
#include "platform/WinErrors.h"
#include "tests/fakes/LogCapture.h"
#include "tests/fakes/ScopedInstall.h"
#include "tests/fakes/TestFiles.h"
#include "tests/fakes/TestLists.h"
#include "tests/fakes/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

using namespace QvWatchdog;

namespace {

// What a watcher reported: "A name" (Added, Removed, Modified, Old and New name of a rename) and "! code text".
struct TRecorder
{
    // The callbacks capture this, so the recorder must stay where it was built for as long as the
    // watcher may call them.
    explicit TRecorder(TDirectoryWatch& Watch)
    {
        // The enumerator's value picks the letter, 0 for A up to 4 for N, so TDirAction must keep
        // this order; Modified, for example, is 2 and gives M.
        Watch.OnNotify = [this](TDirectoryWatch&, int Id, TDirAction Action, const QString& Name) {
            Ids << Id;
            Lines << QStringLiteral("%1 %2").arg(QStringLiteral("ARMON").at(static_cast<int>(Action))).arg(Name);
        };
        // Errors go into the same list as changes, so a test can check their order among each
        // other. They add nothing to Ids.
        Watch.OnError = [this](TDirectoryWatch&, int Code, const QString& Text) {
            Lines << QStringLiteral("! %1 %2").arg(Code).arg(Text);
        };
        Watch.OnChange = [this](TDirectoryWatch&) { ++Changes; };
    }
    QStringList Lines;
    QList<int> Ids;
    int Changes = 0;
};

class DirectoryWatchTest : public ::testing::Test
{
protected:
    QString Path(const QString& Rel) const { return FRoot.filePath(Rel); }

    void Start(TDirectoryWatch& Watch)
    {
        // A change made before the tree is watched could be missed or found by the first reading,
        // so the tests touch the folder only after this wait. The method returns void because
        // ASSERT_TRUE needs that.
        Watch.SetDirectory(FRoot.path());
        Watch.Start();
        ASSERT_TRUE(WaitFor([&] { return Watch.TreeWatched(); }));
    }

    // The lines reported up to a marker folder made after the test's changes (the marker's own lines left
    // out), so that what comes late or twice shows.
    QStringList Settle(TRecorder& Recorder)
    {
        // The counter gives each call its own name, so a line of an earlier marker can't end the
        // wait too soon.
        const QString marker = QStringLiteral("marker-%1").arg(++FMarkers);
        EXPECT_TRUE(QDir().mkdir(Path(marker)));
        EXPECT_TRUE(WaitFor([&] { return Recorder.Lines.contains(QStringLiteral("A ") + marker); }));
        // The removal is waited for as well; otherwise its line could turn up among the results of
        // the next call.
        EXPECT_TRUE(QDir().rmdir(Path(marker)));
        EXPECT_TRUE(WaitFor([&] { return Recorder.Lines.contains(QStringLiteral("R ") + marker); }));
        // Copied and cleared together, so each call returns only what was reported since the one
        // before.
        QStringList lines = Recorder.Lines;
        Recorder.Lines.clear();
        lines.removeAll(QStringLiteral("A ") + marker);
        lines.removeAll(QStringLiteral("R ") + marker);
        return lines;
    }

    // FRoot is the watched tree. FOutside is a second folder that is not part of it, for moves
    // across its border and for a change of directory.
    QTemporaryDir FRoot;
    QTemporaryDir FOutside;
    int FMarkers = 0;
};

TEST_F(DirectoryWatchTest, BurstsOfChangesArriveCompleteAndOnce)
{
    // Made before the watcher starts, so no line may report it as added.
    WriteBytes(Path(QStringLiteral("old/keep.txt")), "1");
    TDirectoryWatch watch(7);
    TRecorder recorder(watch);
    Start(watch);

    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        // Spreads the files over ten folders, 30 in each: i = 23 gives burst/d3/f23.txt. The
        // folders are new as well, so files can appear in one before it is watched; they must be
        // found all the same, and not twice.
        const QString name = QStringLiteral("burst/d%1/f%2.txt").arg(i % 10).arg(i);
        // An empty file is only created, not written to, so one A line is all that is expected for
        // it.
        WriteBytes(Path(name), QByteArray());
        expected << QStringLiteral("A ") + name;
    }
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("A burst/d%1").arg(i);
    // That makes 311 lines: 300 files, ten folders and burst itself.
    expected << QStringLiteral("A burst");
    QStringList lines = Settle(recorder);
    // The order between folders isn't fixed, so both lists are sorted. Duplicates are kept and
    // would make the comparison fail.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());

    // Renames, removals and moves in and out, in the folders made above.
    expected.clear();
    // Steps of ten pick files of d0 only: f0, f10 up to f90. Each move inside the tree must give
    // both an O and an N line.
    for (int i = 0; i < 100; i += 10) {
        ASSERT_TRUE(QFile::rename(Path(QStringLiteral("burst/d0/f%1.txt").arg(i)),
                                  Path(QStringLiteral("burst/d1/r%1.txt").arg(i))));
        expected << QStringLiteral("O burst/d0/f%1.txt").arg(i) << QStringLiteral("N burst/d1/r%1.txt").arg(i);
    }
    // These are f1, f11 up to f91, all in d1. The files just moved there are named r and don't
    // collide with them.
    for (int i = 1; i < 100; i += 10) {
        ASSERT_TRUE(QFile::remove(Path(QStringLiteral("burst/d%1/f%2.txt").arg(i % 10).arg(i))));
        expected << QStringLiteral("R burst/d%1/f%2.txt").arg(i % 10).arg(i);
    }
    WriteBytes(FOutside.filePath(QStringLiteral("in/x.txt")), "x");
    // A folder from outside has no old name in the tree, so it counts as added, and so does the
    // file it already holds. The file written next must come once, whether it is found by reading
    // the folder or by watching it.
    ASSERT_TRUE(QDir().rename(FOutside.filePath(QStringLiteral("in")), Path(QStringLiteral("old/in"))));
    WriteBytes(Path(QStringLiteral("old/in/y.txt")), QByteArray());
    // The reverse case: the new name lies outside the tree, so the move counts as a removal.
    ASSERT_TRUE(QFile::rename(Path(QStringLiteral("old/keep.txt")), FOutside.filePath(QStringLiteral("keep.txt"))));
    expected << QStringLiteral("A old/in") << QStringLiteral("A old/in/x.txt") << QStringLiteral("A old/in/y.txt")
             << QStringLiteral("R old/keep.txt");

    lines = Settle(recorder);
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(recorder.Ids.count(7), recorder.Ids.size());
}

TEST_F(DirectoryWatchTest, ModificationsFollowTheActionsAndNamesUseSubFolders)
{
    WriteBytes(Path(QStringLiteral("sub/file.txt")), "1");
    TDirectoryWatch watch(1);
    TRecorder recorder(watch);
    Start(watch);
    // Emptying and writing are two changes, which may come as one record or two.
    WriteBytes(Path(QStringLiteral("sub/file.txt")), "22");
    QStringList lines = Settle(recorder);
    // One record or two would give one or two equal lines; after this both look the same.
    lines.removeDuplicates();
    EXPECT_EQ(lines.join(u'|'), QStringLiteral("M sub/file.txt"));

    watch.SetDirActions({TDirAction::waAdded, TDirAction::waRemoved});
    // The new set of actions restarts the watcher, so the test has to wait again before it writes.
    ASSERT_TRUE(WaitFor([&] { return watch.TreeWatched(); }));
    WriteBytes(Path(QStringLiteral("sub/file.txt")), "333");
    WriteBytes(Path(QStringLiteral("sub/new.txt")), "4444");
    // Neither the rewritten file nor the content of the new one may give an M line, as Modified is
    // no longer asked for.
    EXPECT_EQ(Settle(recorder).join(u'|'), QStringLiteral("A sub/new.txt"));
}

TEST_F(DirectoryWatchTest, SettingsRestartARunningWatcherOnlyWhenTheyChange)
{
    TDirectoryWatch watch(1);
    TRecorder recorder(watch);
    Start(watch);
    ASSERT_EQ(recorder.Changes, 2); // the folder set, the start

    // Spaces around the path are ignored, so this is the folder already set. The two calls below
    // also pass values the watcher already has, and none of the three may raise OnChange.
    watch.SetDirectory(QStringLiteral("  ") + FRoot.path() + QStringLiteral(" "));
    watch.SetWatchSubTree(true);
    watch.SetWatchOptions(AllWatchOptions);
    EXPECT_EQ(recorder.Changes, 2);
    EXPECT_TRUE(watch.TreeWatched());

    // Another folder: stopped, started and the change itself.
    watch.SetDirectory(FOutside.path());
    // The three calls come on top of the two counted before: 2 + 3 = 5.
    EXPECT_EQ(recorder.Changes, 5);
    EXPECT_EQ(watch.Directory(), FOutside.path());
    ASSERT_TRUE(WaitFor([&] { return watch.TreeWatched(); }));
    // Shows that the restarted watcher really looks at the new folder and names files relative to
    // it.
    WriteBytes(FOutside.filePath(QStringLiteral("there.txt")), QByteArray());
    EXPECT_TRUE(WaitFor([&] { return recorder.Lines.contains(QStringLiteral("A there.txt")); }));
}

TEST_F(DirectoryWatchTest, StartFailuresThrowTheTextsAndLeaveNothingRunning)
{
    TDirectoryWatch watch(1);
    try {
        watch.Start();
        // Reached only if Start returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no exception";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Please specify a directory to watch"));
    }
    const QString missing = Path(QStringLiteral("missing"));
    // Setting a folder that doesn't exist is accepted; the error comes from Start.
    watch.SetDirectory(missing);
    try {
        watch.Start();
        ADD_FAILURE() << "no exception";
    } catch (const EQvError& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("The folder \"%1\" cannot be watched: No such file or directory (ENOENT)").arg(missing));
    }
    EXPECT_FALSE(watch.Running());
}

TEST_F(DirectoryWatchTest, StopEndsTheWorkerAtOnceAndNothingArrivesAfterIt)
{
    TDirectoryWatch watch(1);
    TRecorder recorder(watch);
    Start(watch);
    // The event loop doesn't run between this write and Stop, so the change may have been read by
    // the worker but can't have been delivered yet.
    WriteBytes(Path(QStringLiteral("before.txt")), QByteArray());
    const auto started = std::chrono::steady_clock::now();
    watch.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the worker was not woken";
    EXPECT_FALSE(watch.Running());
    WriteBytes(Path(QStringLiteral("after.txt")), QByteArray());
    // Gives anything still queued its chance to arrive; the list must stay empty even so.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.Lines.join(u'|'), QString());
}

TEST_F(DirectoryWatchTest, TheWatchedFolderVanishingIsReported)
{
    // The watched folder sits inside its own temporary folder, so it can be removed while its
    // parent stays.
    QTemporaryDir parent;
    const QString root = parent.filePath(QStringLiteral("watched"));
    ASSERT_TRUE(QDir().mkpath(root));
    TDirectoryWatch watch(1);
    TRecorder recorder(watch);
    watch.SetDirectory(root);
    watch.Start();
    ASSERT_TRUE(WaitFor([&] { return watch.TreeWatched(); }));
    ASSERT_TRUE(QDir().rmdir(root));
    const QString line = QStringLiteral("! 3 The watched folder \"%1\" no longer exists.").arg(root);
    EXPECT_TRUE(WaitFor([&] { return recorder.Lines.contains(line); })) << qPrintable(recorder.Lines.join(u'|'));
}

// The watcher says nothing unless asked; the rule "qv.*=true" (as in QT_LOGGING_RULES) makes it tell which folder
// it watches, when the whole tree is watched, each change and why it stopped watching.
TEST_F(DirectoryWatchTest, ItsLogIsOffUntilARuleTurnsItOn)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES overrides the rules of the test";
    const char* const category = "qv.watchdog.watcher";
    // Takes a watcher through its whole life: start, one change, loss of the folder and
    // destruction on return. It runs once with logging off and once with it on, so both runs do
    // the same things.
    const auto watchAndRemove = [&](const QString& Root) {
        ASSERT_TRUE(QDir().mkpath(Root));
        TDirectoryWatch watch(4);
        TRecorder recorder(watch);
        watch.SetDirectory(Root);
        watch.Start();
        ASSERT_TRUE(WaitFor([&] { return watch.TreeWatched(); }));
        WriteBytes(Root + QStringLiteral("/new.txt"), "x");
        ASSERT_TRUE(WaitFor([&] { return recorder.Lines.contains(QStringLiteral("A new.txt")); }));
        ASSERT_TRUE(QDir(Root).removeRecursively());
        // Waits for the end of the watch to be reported before the watcher is destroyed, so the
        // log message about it has been written when the lambda returns.
        ASSERT_TRUE(WaitFor([&] { return recorder.Lines.join(u'|').contains(QStringLiteral("no longer exists")); }));
    };

    const TLogCapture log;
    watchAndRemove(Path(QStringLiteral("quiet")));
    EXPECT_EQ(log.Texts(QtInfoMsg, category), QStringList());
    EXPECT_EQ(log.Texts(QtDebugMsg, category), QStringList());

    // The rule holds until the end of the test. The capture began earlier and covers both runs,
    // but the first one was just shown to have logged nothing.
    const TScopedLogRules rules(QStringLiteral("qv.*=true"));
    const QString root = Path(QStringLiteral("told"));
    watchAndRemove(root);
    const QString info = log.Texts(QtInfoMsg, category).join(u'\n');
    for (const QString& expected :
         {QStringLiteral("Watcher 4 starts on ") + root, QStringLiteral("Watcher 4: every folder of ") + root,
          QStringLiteral("The watched folder \"%1\" no longer exists.").arg(root), QStringLiteral("Watcher 4 stopped")})
        EXPECT_TRUE(info.contains(expected)) << qPrintable(expected) << "\n" << qPrintable(info);
    // Single changes are logged at debug level, the course of the watch at info level.
    EXPECT_TRUE(log.Texts(QtDebugMsg, category).join(u'\n').contains(QStringLiteral("new.txt")));
}

// A source that hands out the batches a test gives it. With IgnoreWake it does not end when woken, as a worker
// stuck in a system call would not, until the test releases it.
struct TScript
{
    // Guards all the other fields once the worker runs, as the test and the worker both use them.
    // Both also wait on Cv, for different conditions, so every signal is a notify_all.
    std::mutex Mutex;
    std::condition_variable Cv;
    QList<QList<TDirChange>> Batches;
    bool IgnoreWake = false;
    bool Woken = false;
    bool Released = false;
    int Reads = 0; // calls of Read begun

    // Waits, without running the event loop, until the worker has handed off every batch added and waits in
    // its next read; the bound only guards against a hang.
    bool AllRead()
    {
        std::unique_lock<std::mutex> lock(Mutex);
        // Reads runs ahead of Taken only while a read is waiting. After the first batch is taken
        // both are 1, which is not enough, as the worker may still be handing it off; the next
        // Read makes it 2 against 1.
        return Cv.wait_for(lock, std::chrono::seconds(30), [this] { return Batches.isEmpty() && Reads > Taken; });
    }
    int Taken = 0;

    void Add(QList<TDirChange> Batch)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Batches << std::move(Batch);
        Cv.notify_all();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Released = true;
        Cv.notify_all();
    }
};

// Shares ownership of the script, so a worker that outlives the watcher still has valid state to
// wait on.
class TScriptedSource : public TDirChangeSource
{
public:
    explicit TScriptedSource(std::shared_ptr<TScript> Script) : FScript(std::move(Script)) {}
    // Succeeds for any path, so the folder named in these tests need not exist.
    int Open(const QString&, uint32_t, bool, int) override { return WinError::Success; }
    bool Read(QList<TDirChange>& Changes) override
    {
        std::unique_lock<std::mutex> lock(FScript->Mutex);
        // Counted before the wait and signalled at once, because AllRead looks for a read that has
        // begun but taken nothing.
        ++FScript->Reads;
        FScript->Cv.notify_all();
        FScript->Cv.wait(lock, [this] {
            return FScript->Released || !FScript->Batches.isEmpty() || (FScript->Woken && !FScript->IgnoreWake);
        });
        // The end goes before the batches: once woken or released, a source hands out nothing
        // more, even if batches are queued. With IgnoreWake a woken source keeps waiting until a
        // batch or Release comes, and then ends here too.
        if (FScript->Released || FScript->Woken)
            return false;
        Changes = FScript->Batches.takeFirst();
        ++FScript->Taken;
        return true;
    }
    void Wake() override
    {
        std::lock_guard<std::mutex> lock(FScript->Mutex);
        // Stays set for good, so one script serves one run of a watcher.
        FScript->Woken = true;
        FScript->Cv.notify_all();
    }

private:
    std::shared_ptr<TScript> FScript;
};

class TScriptedFactory : public TDirChangeSourceFactory
{
public:
    // Each source gets the same script, which lets the test steer a source it never sees.
    std::unique_ptr<TDirChangeSource> Create() override { return std::make_unique<TScriptedSource>(Script); }
    std::shared_ptr<TScript> Script = std::make_shared<TScript>();
};

TDirChange Fault(TDirFault Kind, int Code, const QString& Name = QStringLiteral("/data/sub"))
{
    TDirChange change;
    change.Fault = Kind;
    change.Error = Code;
    change.Name = Name;
    return change;
}

// A watcher of "/data" on a scripted source, with its recorder; Start lets it through its first, empty batch.
struct TScriptedWatch
{
    // The directory is set after the recorder is attached, so the recorder counts that change as
    // well.
    explicit TScriptedWatch(int Id) : Watch(Id), Recorder(Watch) { Watch.SetDirectory(QStringLiteral("/data")); }
    bool Start()
    {
        Watch.Start();
        // Gets the worker past its first Read without a change, so the recorder has no lines yet
        // when a test begins.
        Factory.Script->Add({});
        return WaitFor([this] { return Watch.TreeWatched(); });
    }
    // The order of the members matters: the factory is installed before the watcher exists, and on
    // destruction the watcher goes before the installation and the factory it uses.
    TScriptedFactory Factory;
    TScopedInstall<DirChangeSources> Install{&Factory};
    TDirectoryWatch Watch;
    TRecorder Recorder;
};

TEST(DirectoryWatchFaults, FaultsReachOnErrorWithTheirTextsAndOddCodesAreDropped)
{
    TScriptedWatch w(3);
    ASSERT_TRUE(w.Start());
    // Eight entries go in and six lines come out. Actions 0 and 6 lie outside the known 1 to 5 and
    // vanish without an error; the faults keep their place between the changes.
    w.Factory.Script->Add({{DirAction::Added, QStringLiteral("a.txt")},
                           {0, QStringLiteral("zero")},
                           {6, QStringLiteral("six")},
                           Fault(TDirFault::Overflow, WinError::NotifyEnumDir),
                           {DirAction::Modified, QStringLiteral("b.txt")},
                           Fault(TDirFault::WatchLimit, WinError::NoSystemResources),
                           Fault(TDirFault::CannotWatch, WinError::AccessDenied),
                           Fault(TDirFault::FolderGone, WinError::PathNotFound, QStringLiteral("/data"))});
    ASSERT_TRUE(WaitFor([&] { return w.Recorder.Lines.size() == 6; }));
    EXPECT_EQ(w.Recorder.Lines.at(0), QStringLiteral("A a.txt"));
    EXPECT_EQ(w.Recorder.Lines.at(1), QStringLiteral("! 1022 Too many changes at once in \"/data/sub\": the folder is "
                                                     "read again to find them."));
    EXPECT_EQ(w.Recorder.Lines.at(2), QStringLiteral("M b.txt"));
    EXPECT_TRUE(w.Recorder.Lines.at(3).startsWith(QStringLiteral("! 1450 The folder \"/data/sub\" is not watched")));
    EXPECT_TRUE(w.Recorder.Lines.at(3).contains(QStringLiteral("fs.inotify.max_user_watches")));
    EXPECT_EQ(w.Recorder.Lines.at(4),
              QStringLiteral("! 5 The folder \"/data/sub\" cannot be watched: Permission denied (EACCES)"));
    EXPECT_EQ(w.Recorder.Lines.at(5), QStringLiteral("! 3 The watched folder \"/data\" no longer exists."));
    // Only the two delivered changes carry the watcher's id; the four faults came through OnError,
    // which has none.
    EXPECT_EQ(w.Recorder.Ids, (QList<int>{3, 3}));
}

TEST(DirectoryWatchFaults, AWorkerThatDoesNotEndIsLeftAfterTheWaitAndReportsNothingMore)
{
    TScriptedWatch w(1);
    // Set before Start, while there is no worker yet that could read it, so it needs no lock.
    w.Factory.Script->IgnoreWake = true;
    ASSERT_TRUE(w.Start());

    const auto started = std::chrono::steady_clock::now();
    w.Watch.Stop();
    const auto waited = std::chrono::steady_clock::now() - started;
    // Stop has to give the worker nearly three seconds before it leaves it behind. The upper bound
    // shows that it doesn't wait for it without end.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_FALSE(w.Watch.Running());

    // The batch the stuck worker still gets is not delivered, and the worker then ends on its own.
    std::weak_ptr<TScript> script = w.Factory.Script;
    w.Factory.Script->Add({{DirAction::Added, QStringLiteral("late.txt")}});
    w.Factory.Script->Release();
    // Drops the test's own reference, so from here on the script lives only as long as the
    // worker's source. When the weak pointer expires, the source is gone and the worker has
    // finished with it. Factory.Script is null after this and must not be used.
    w.Factory.Script.reset();
    EXPECT_TRUE(WaitFor([&] { return script.expired(); }));
    EXPECT_EQ(w.Recorder.Lines.join(u'|'), QString());
}

// Two folders swapped two thousand times, a log written all along, then more new names than the hand-off keeps,
// all read before the main thread takes anything: each name comes once with what its changes amount to, and
// what went beyond the bound is one overflow with the folders to read again.
TEST(DirectoryWatchFaults, AFloodIsMergedByNameAndWhatGoesBeyondTheBoundIsReadAgainOnce)
{
    TScriptedWatch w(2);
    QStringList rescans;
    w.Watch.OnRescan = [&](TDirectoryWatch&, int Id, const QString& Folder) {
        rescans << QStringLiteral("%1 %2").arg(Id).arg(Folder);
    };
    // Set before the worker starts, so the bound holds from the first batch on.
    w.Watch.SetHandOffLimit(100);
    ASSERT_TRUE(w.Start());

    for (int i = 0; i < 2000; ++i)
        w.Factory.Script->Add({{DirAction::RenamedOld, QStringLiteral("A")},
                               {DirAction::RenamedNew, QStringLiteral("tmp")},
                               {DirAction::RenamedOld, QStringLiteral("B")},
                               {DirAction::RenamedNew, QStringLiteral("A")},
                               {DirAction::RenamedOld, QStringLiteral("tmp")},
                               {DirAction::RenamedNew, QStringLiteral("B")},
                               {DirAction::Modified, QStringLiteral("log.txt")}});
    w.Factory.Script->Add(
        {{DirAction::Added, QStringLiteral("new.txt")}, {DirAction::Modified, QStringLiteral("new.txt")}});
    for (int i = 0; i < 300; ++i)
        w.Factory.Script->Add({{DirAction::Added, QStringLiteral("many/d%1/f%2.txt").arg(i % 3).arg(i)}});
    // This wait must not run the event loop: if the main thread took changes in between, the
    // hand-off would be emptied and might never reach its bound.
    ASSERT_TRUE(w.Factory.Script->AllRead());
    ASSERT_TRUE(WaitFor([&] { return !rescans.isEmpty(); }));
    // Runs the loop once more, so a second overflow or a repeated folder would still be recorded
    // before the comparison.
    QCoreApplication::processEvents();

    QStringList expected = {QStringLiteral("N A"), QStringLiteral("O tmp"), QStringLiteral("N B"),
                            QStringLiteral("M log.txt"), QStringLiteral("A new.txt")};
    // Five names already take places in the bound of 100, so 95 of the 300 new files fit: i = 0 to
    // 94.
    for (int i = 0; i < 95; ++i)
        expected << QStringLiteral("A many/d%1/f%2.txt").arg(i % 3).arg(i);
    expected << QStringLiteral("! 1022 Too many changes at once in \"/data\": the folder is read again to find them.");
    EXPECT_EQ(w.Recorder.Lines, expected);
    // The folders come in the order in which they first lost a file: i = 95 falls in d2, 96 in d0
    // and 97 in d1. Later losses add nothing.
    EXPECT_EQ(rescans, L({"2 many/d2", "2 many/d0", "2 many/d1"}));
}

// The main thread hands a flood on in slices with its event loop between them: a SIGTERM that comes while ten
// thousand changes wait is answered long before the last of them.
TEST(DirectoryWatchFaults, ATerminationRequestIsAnsweredWhileChangesAreQueued)
{
    TScriptedWatch w(1);
    ASSERT_TRUE(w.Start());
    constexpr int Changes = 10000;
    QList<TDirChange> flood;
    for (int i = 0; i < Changes; ++i)
        flood.append({DirAction::Added, QStringLiteral("f%1.txt").arg(i)});
    w.Factory.Script->Add(flood);
    // The whole flood must be waiting before the signal is raised, or a small count could just
    // mean that few changes had been read.
    ASSERT_TRUE(w.Factory.Script->AllRead());

    // Must exist before the signal is raised, since SIGTERM ends the process by default.
    TTermSignalWatch termSignals;
    // Minus one means the signal hasn't been answered; zero is a valid result, when it is answered
    // before the first change.
    qsizetype handedOnAtSignal = -1;
    QObject::connect(&termSignals, &TTermSignalWatch::Terminated, [&] { handedOnAtSignal = w.Recorder.Lines.size(); });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return handedOnAtSignal >= 0; }));
    // The count at the signal must be under 5000 of the 10000 changes.
    EXPECT_LT(handedOnAtSignal, Changes / 2);
    // The request doesn't discard what is queued: the rest still arrives, and the last line shows
    // that the order was kept.
    ASSERT_TRUE(WaitFor([&] { return w.Recorder.Lines.size() == Changes; }));
    EXPECT_EQ(w.Recorder.Lines.constLast(), QStringLiteral("A f%1.txt").arg(Changes - 1));
}

} // namespace
