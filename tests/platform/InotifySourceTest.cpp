/*
 * Drives an inotify-based source against real folders and compares what it reports, as short text
 * lines, with the changes just made. A test builds its starting tree, opens the source and takes
 * the first read, which carries the walk over that tree. It then changes files and collects lines
 * until a marker folder made last shows up, so no test has to guess how long events take. Reads
 * run on the test's thread and may block, so a helper thread wakes the source when a deadline
 * passes. Overflow, a vanished root, waking and failed opens are covered as well.
 */
#include "platform/InotifySource.h"

#include "platform/WinErrors.h"
#include "tests/fakes/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr uint32_t AllFilters = 0x17F;
constexpr uint32_t NamesOnly = DirNotifyFilter::FileName | DirNotifyFilter::DirName;

// "A name" for a change (Added, Removed, Modified, Old and New name of a rename), "! kind code" for a fault.
QString Line(const TDirChange& Change)
{
    // The name of a fault is left out, so a test that cares about it has to check Name itself.
    if (Change.Fault != TDirFault::None)
        return QStringLiteral("! %1 %2").arg(static_cast<int>(Change.Fault)).arg(Change.Error);
    // Action is the index into the letters: 1 gives A, 2 R, 3 M, 4 O and 5 N. It must lie between
    // 0 and 5, as at() accepts no index outside the string.
    return QStringLiteral("%1 %2").arg(QStringLiteral("?ARMON").at(Change.Action)).arg(Change.Name);
}

QStringList Lines(const QList<TDirChange>& Changes)
{
    QStringList lines;
    for (const TDirChange& change : Changes)
        lines << Line(change);
    return lines;
}

// Reads from Source on the test's thread until Done holds for what was read, the source ends, or a generous
// deadline passes (the source is then woken, which ends it).
QList<TDirChange> ReadUntil(TInotifySource& Source, const std::function<bool(const QList<TDirChange>&)>& Done)
{
    std::mutex mutex;
    std::condition_variable finishedCv;
    bool finished = false;
    // Read may block for good when an expected change never comes, so the deadline needs a thread
    // of its own.
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers spurious wake-ups and the case that reading is over before this
        // thread starts to wait.
        if (!finishedCv.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }))
            Source.Wake();
    });
    QList<TDirChange> all;
    // Done is asked before the first read too, with an empty list.
    while (!Done(all)) {
        QList<TDirChange> batch;
        const bool more = Source.Read(batch);
        // Appended before the result is looked at, because the read that ends the source can still
        // deliver changes, such as the final fault.
        all += batch;
        if (!more)
            break;
    }
    {
        // Set under the mutex, so that the guard cannot miss it between testing the predicate and
        // going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    finishedCv.notify_all();
    // The guard refers to locals of this function and must be gone before they are.
    guard.join();
    return all;
}

class InotifySourceTest : public ::testing::Test
{
protected:
    QString Path(const QString& Rel) const { return FRoot.filePath(Rel); }

    // Call this after the starting tree is built: what exists by then is the baseline and gives no
    // lines. A test that uses Settle needs DirName in its filter, or the marker is never reported
    // and the wait runs into the deadline.
    void Start(uint32_t Filter = AllFilters, bool SubTree = true)
    {
        ASSERT_EQ(FSource.Open(FRoot.path(), Filter, SubTree, 32 * 532), WinError::Success);
        QList<TDirChange> changes;
        ASSERT_TRUE(FSource.Read(changes)); // the walk over the tree
        EXPECT_TRUE(changes.isEmpty()) << qPrintable(Lines(changes).join(u'|'));
    }

    // Everything reported up to the creation of a marker folder that comes after all the test's changes, so that
    // a change reported twice or late shows; the marker's own lines are left out.
    QStringList Settle()
    {
        // The counter gives each call a new name, so a marker line cannot be mistaken for that of
        // an earlier call.
        const QString marker = QStringLiteral("marker-%1").arg(++FMarkers);
        EXPECT_TRUE(QDir().mkdir(Path(marker)));
        const QString markerLine = QStringLiteral("A ") + marker;
        QStringList lines = Lines(ReadUntil(FSource, [&](const QList<TDirChange>& all) {
            return std::any_of(all.begin(), all.end(), [&](const TDirChange& c) { return Line(c) == markerLine; });
        }));
        // Takes out one line only, so a marker reported twice stays in the result and fails the
        // test's comparison.
        EXPECT_TRUE(lines.removeOne(markerLine)) << qPrintable(lines.join(u'|'));
        QDir().rmdir(Path(marker));
        const QString removedLine = QStringLiteral("R ") + marker;
        // The marker's removal is read here as well; otherwise its line would turn up in the next
        // Settle.
        Lines(ReadUntil(FSource, [&](const QList<TDirChange>& all) {
            return std::any_of(all.begin(), all.end(), [&](const TDirChange& c) { return Line(c) == removedLine; });
        }));
        return lines;
    }

    // Both folders come from the same temporary location, so a tree can be moved between them by a
    // plain rename. FSource is declared after them and is therefore destroyed before they are
    // deleted.
    QTemporaryDir FRoot;
    QTemporaryDir FOutside;
    TInotifySource FSource;
    int FMarkers = 0;
};

TEST_F(InotifySourceTest, ReportsChangesOfFilesWithNamesRelativeToTheTree)
{
    WriteBytes(Path(QStringLiteral("sub/deep/old.txt")), "1");
    WriteBytes(Path(QStringLiteral("gone.txt")), "1");
    Start(NamesOnly | DirNotifyFilter::Size);

    // Written empty, so that only the creation is reported and no change of size follows it.
    WriteBytes(Path(QStringLiteral("new.txt")), "");
    QFile appended(Path(QStringLiteral("sub/deep/old.txt")));
    ASSERT_TRUE(appended.open(QIODevice::Append));
    appended.write("more");
    // QFile buffers the text; closing writes it out, which puts the modification before the
    // rename.
    appended.close();
    ASSERT_TRUE(QFile::rename(Path(QStringLiteral("sub/deep/old.txt")), Path(QStringLiteral("sub/moved.txt"))));
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("gone.txt"))));
    // Compared unsorted, since events must keep the order of the changes. A move between two
    // folders of the tree is one rename, O then N, not a removal and an addition.
    EXPECT_EQ(Settle().join(u'|'), QStringLiteral("A new.txt|M sub/deep/old.txt|O sub/deep/old.txt|N sub/moved.txt|"
                                                  "R gone.txt"));
}

TEST_F(InotifySourceTest, NewFoldersAreWatchedAtOnceAndTheirContentsReportedOnce)
{
    Start(NamesOnly);
    // A chain made in one go and written into at once, a copy of a tree and a tree moved in from outside: the
    // folders exist before their watches do, so their contents come from the listing or from events, never both.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("a/b/c/d"))));
    for (int i = 0; i < 50; ++i)
        WriteBytes(Path(QStringLiteral("a/b/c/d/f%1").arg(i)), "x");
    WriteBytes(FOutside.filePath(QStringLiteral("tree/x/in.txt")), "x");
    WriteBytes(FOutside.filePath(QStringLiteral("tree/top.txt")), "x");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), FOutside.filePath(QStringLiteral("tree")),
                                                       Path(QStringLiteral("copy"))}),
              0);
    ASSERT_TRUE(QDir().rename(FOutside.filePath(QStringLiteral("tree")), Path(QStringLiteral("moved"))));
    WriteBytes(Path(QStringLiteral("moved/x/later.txt")), "x");

    QStringList lines = Settle();
    QStringList expected{QStringLiteral("A a"),
                         QStringLiteral("A a/b"),
                         QStringLiteral("A a/b/c"),
                         QStringLiteral("A a/b/c/d"),
                         QStringLiteral("A copy"),
                         QStringLiteral("A copy/x"),
                         QStringLiteral("A copy/x/in.txt"),
                         QStringLiteral("A copy/top.txt"),
                         QStringLiteral("A moved"),
                         QStringLiteral("A moved/x"),
                         QStringLiteral("A moved/x/in.txt"),
                         QStringLiteral("A moved/top.txt"),
                         QStringLiteral("A moved/x/later.txt")};
    for (int i = 0; i < 50; ++i)
        expected << QStringLiteral("A a/b/c/d/f%1").arg(i);
    // Order is checked before sorting destroys it: a folder must be reported before what it holds.
    // A missing folder line would give -1 and pass here, but the full comparison below catches it.
    EXPECT_LT(lines.indexOf(QStringLiteral("A a/b/c")), lines.indexOf(QStringLiteral("A a/b/c/d/f0")));
    EXPECT_LT(lines.indexOf(QStringLiteral("A moved")), lines.indexOf(QStringLiteral("A moved/x/later.txt")));
    lines.sort();
    expected.sort();
    // 13 listed lines and 50 files make 63; a duplicate or a missing line changes the joined text.
    EXPECT_EQ(lines.join(u'|'), expected.join(u'|'));
}

TEST_F(InotifySourceTest, RenamedFoldersAreRemappedAndFoldersMovedOutDropped)
{
    WriteBytes(Path(QStringLiteral("a/inner/f.txt")), "x");
    Start(NamesOnly);

    ASSERT_TRUE(QDir().rename(Path(QStringLiteral("a")), Path(QStringLiteral("b"))));
    // The inner folder gets no rename line of its own, so this name comes out right only if the
    // paths below the renamed folder were changed along with it.
    WriteBytes(Path(QStringLiteral("b/inner/g.txt")), "x");
    EXPECT_EQ(Settle().join(u'|'), QStringLiteral("O a|N b|A b/inner/g.txt"));

    // Moved out: what it held leaves the tree with it, and later changes out there are not reported.
    ASSERT_TRUE(QDir().rename(Path(QStringLiteral("b/inner")), FOutside.filePath(QStringLiteral("inner"))));
    WriteBytes(FOutside.filePath(QStringLiteral("inner/h.txt")), "x");
    QStringList lines = Settle();
    // Sorted, as no order is asked of the removals here. The list includes g.txt, which came after
    // the start, so the source has to keep its picture of the tree up to date.
    lines.sort();
    EXPECT_EQ(lines.join(u'|'), QStringLiteral("R b/inner|R b/inner/f.txt|R b/inner/g.txt"));

    // Deleted with its contents: each removal once, the contents first.
    WriteBytes(Path(QStringLiteral("b/c/d.txt")), "x");
    EXPECT_EQ(Settle().join(u'|'), QStringLiteral("A b/c|A b/c/d.txt"));
    ASSERT_TRUE(QDir(Path(QStringLiteral("b"))).removeRecursively());
    EXPECT_EQ(Settle().join(u'|'), QStringLiteral("R b/c/d.txt|R b/c|R b"));
}

TEST_F(InotifySourceTest, AnOverflowIsAnsweredByAWalkThatReportsWhatChanged)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int queueLimit = limitFile.readAll().trimmed().toInt();
    // Text that is no number gives 0 and skips the test, as does a limit that would mean making
    // too many files.
    if (queueLimit <= 0 || queueLimit > 100000)
        GTEST_SKIP() << "event queue of " << queueLimit << " events";
    WriteBytes(Path(QStringLiteral("keep.txt")), "1");
    WriteBytes(Path(QStringLiteral("drop.txt")), "1");
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("burst"))));
    Start(NamesOnly | DirNotifyFilter::Size);

    // Nothing is read while the files are made, so the queue overflows for sure.
    const int count = queueLimit + 100;
    for (int i = 0; i < count; ++i)
        WriteBytes(Path(QStringLiteral("burst/f%1").arg(i)), QByteArray());
    // Grows from 1 byte to 7, so a walk can tell the change by the size even when its event was
    // lost.
    WriteBytes(Path(QStringLiteral("keep.txt")), "changed");
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("drop.txt"))));

    const QStringList lines = Settle();
    EXPECT_EQ(lines.count(QStringLiteral("! 1 1022")), 1);
    // Counting per line in one pass avoids searching the whole list for each of thousands of
    // files. The number of keys shows that none is missing, the values that none came twice.
    QHash<QString, int> added;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("A burst/f")))
            ++added[line];
    EXPECT_EQ(added.size(), count);
    int twice = 0;
    for (const int n : std::as_const(added))
        twice += n > 1;
    EXPECT_EQ(twice, 0);
    // Only its presence is required: unlike the additions and the removal, this line may come more
    // than once.
    EXPECT_TRUE(lines.contains(QStringLiteral("M keep.txt")));
    EXPECT_EQ(lines.count(QStringLiteral("R drop.txt")), 1);
}

TEST_F(InotifySourceTest, AFolderIsModifiedByItsPermissionsNotByItsTimesOrEntries)
{
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("sub"))));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("same"))));
    Start(NamesOnly | DirNotifyFilter::Attributes);

    // A new entry alters the modification time of sub, which must not give a line for sub itself.
    WriteBytes(Path(QStringLiteral("sub/new.txt")), "");
    const timespec times[2] = {{1000000, 0}, {1000000, 0}};
    // Setting times raises the same kind of inotify event as chmod does, so the event alone does
    // not tell the two apart.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Path(QStringLiteral("same"))).constData(), times, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("sub"))).constData(), 0711), 0);
    EXPECT_EQ(Settle().join(u'|'), QStringLiteral("A sub/new.txt|M sub"));
}

TEST_F(InotifySourceTest, FiltersChooseWhatIsReported)
{
    WriteBytes(Path(QStringLiteral("sub/f.txt")), "1");
    WriteBytes(Path(QStringLiteral("top.txt")), "1");
    Start(DirNotifyFilter::DirName, false);
    // Left out for different reasons: new.txt and dir/inner lie below a subfolder, top.txt changes
    // only its content, and file.txt is a file while only folder names were asked for.
    WriteBytes(Path(QStringLiteral("sub/new.txt")), "");
    WriteBytes(Path(QStringLiteral("top.txt")), "22");
    WriteBytes(Path(QStringLiteral("file.txt")), "");
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("dir/inner"))));
    // Without the sub-tree only the folder's own entries count, and only folders with this filter.
    EXPECT_EQ(Settle().join(u'|'), QStringLiteral("A dir"));
}

TEST_F(InotifySourceTest, TheWatchedFolderVanishingEndsTheSourceWithAFault)
{
    QTemporaryDir parent;
    const QString root = parent.filePath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    TInotifySource source;
    ASSERT_EQ(source.Open(root, NamesOnly, true, 0), WinError::Success);
    QList<TDirChange> changes;
    ASSERT_TRUE(source.Read(changes));
    ASSERT_TRUE(QDir(root).removeRecursively());
    // Done never holds, so this reads until the source ends by itself; the deadline would end it
    // without the expected fault.
    changes = ReadUntil(source, [](const QList<TDirChange>&) { return false; });
    ASSERT_FALSE(changes.isEmpty());
    // The contents are still reported as removed before the fault, which comes last and carries
    // the watched folder's path as its name.
    EXPECT_EQ(Lines(changes).join(u'|'), QStringLiteral("R sub|! 4 3"));
    EXPECT_EQ(changes.constLast().Name, root);
    EXPECT_FALSE(source.Read(changes));
}

TEST_F(InotifySourceTest, WakeEndsAWaitingReadAndEveryLaterOne)
{
    Start();
    std::thread waker([this] {
        // The pause lets Read reach its wait first. Should Wake win the race, Read must return
        // false all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FSource.Wake();
    });
    QList<TDirChange> changes;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FSource.Read(changes));
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // A change made after the wake must neither revive the source nor be delivered.
    WriteBytes(Path(QStringLiteral("after.txt")), "");
    EXPECT_FALSE(FSource.Read(changes));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(InotifySourceTest, OpenFailuresReturnTheErrorCode)
{
    WriteBytes(Path(QStringLiteral("file")), "x");
    struct Case
    {
        const char* folder;
        int expected;
    };
    const Case cases[] = {{"missing", WinError::FileNotFound}, {"file", WinError::Directory}};
    for (const Case& c : cases) {
        TInotifySource source;
        EXPECT_EQ(source.Open(Path(QLatin1String(c.folder)), AllFilters, true, 0), c.expected) << c.folder;
        QList<TDirChange> changes;
        // A source that failed to open must end a read at once instead of waiting for events that
        // cannot come.
        EXPECT_FALSE(source.Read(changes)) << c.folder;
    }
}

} // namespace
