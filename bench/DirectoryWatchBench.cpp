// Measures the directory watcher end to end, through TDirectoryWatch and the main thread's event loop:
//
//   directory_watch_bench tree FOLDER COUNT     makes COUNT folders below FOLDER (50 at the top, the rest below
//                                              them), each with one small file
//   directory_watch_bench start FOLDER          time until every folder below FOLDER is watched, and memory
//   directory_watch_bench latency FOLDER N      N changes of files, each timed from the write to its name
//                                              reaching the main thread
//   directory_watch_bench burst FOLDER N        N files created as fast as possible; counts what arrived
//
// Each prints one line of "key=value" pairs for bench/watch_vs_inotifywait.sh.

#include "bench/ResidentMemory.h"
#include "qvwatchdog/DirectoryWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace QvWatchdog;

namespace {

using Clock = std::chrono::steady_clock;

bool WriteFile(const QString& Name, const QByteArray& Bytes, QIODevice::OpenMode Mode = QIODevice::WriteOnly)
{
    QFile file(Name);
    return file.open(Mode) && file.write(Bytes) == Bytes.size();
}

int MakeTree(const QString& Folder, int Count)
{
    const int top = 50;
    int made = 0;
    for (int i = 0; i < top && made < Count; ++i) {
        const QString topName = QStringLiteral("%1/d%2").arg(Folder).arg(i, 2, 10, QLatin1Char('0'));
        QDir().mkpath(topName);
        WriteFile(topName + QStringLiteral("/file.txt"), "x");
        ++made;
    }
    for (int j = 0; made < Count; ++j)
        for (int i = 0; i < top && made < Count; ++i) {
            const QString name = QStringLiteral("%1/d%2/e%3")
                                     .arg(Folder)
                                     .arg(i, 2, 10, QLatin1Char('0'))
                                     .arg(j, 4, 10, QLatin1Char('0'));
            QDir().mkdir(name);
            WriteFile(name + QStringLiteral("/file.txt"), "x");
            ++made;
        }
    std::printf("folders=%d\n", made);
    return 0;
}

// Runs the event loop until Done or the time is up. The loop sleeps between events, as the application's does
// (a loop that only polls would take a core from the watcher's worker); the timer wakes it for conditions that
// another thread sets.
bool WaitFor(const std::function<bool()>& Done, int Seconds)
{
    const auto deadline = Clock::now() + std::chrono::seconds(Seconds);
    QTimer tick;
    tick.start(20);
    while (!Done() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return Done();
}

int Start(const QString& Folder)
{
    const long before = RssKiB();
    TDirectoryWatch watch(1);
    watch.SetDirectory(Folder);
    const auto started = Clock::now();
    watch.Start();
    if (!WaitFor([&] { return watch.TreeWatched(); }, 600))
        return 1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const long after = RssKiB();
    std::printf("start_ms=%.1f rss_kib=%ld rss_added_kib=%ld\n", ms, after, after - before);
    return 0;
}

int Latency(const QString& Folder, int Count)
{
    const int files = 100;
    for (int i = 0; i < files; ++i)
        WriteFile(QStringLiteral("%1/f%2.txt").arg(Folder).arg(i), "x");
    TDirectoryWatch watch(1);
    watch.SetDirectory(Folder);
    watch.SetWatchOptions(woFileName | woDirName | woSize | woLastWrite | woCreation);
    watch.Start();
    if (!WaitFor([&] { return watch.TreeWatched(); }, 60))
        return 1;

    std::mutex mutex;
    std::condition_variable arrived;
    QString expected;
    Clock::time_point written;
    bool seen = false;
    std::vector<double> latencies;
    watch.OnNotify = [&](TDirectoryWatch&, int, TDirAction Action, const QString& Name) {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        if (Action == TDirAction::waModified && Name == expected && !seen) {
            latencies.push_back(std::chrono::duration<double, std::milli>(now - written).count());
            seen = true;
            arrived.notify_all();
        }
    };
    int missed = 0;
    bool done = false;
    std::thread writer([&] {
        for (int i = 0; i < Count; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i % files);
            std::unique_lock<std::mutex> lock(mutex);
            expected = name;
            seen = false;
            written = Clock::now();
            lock.unlock();
            WriteFile(Folder + QLatin1Char('/') + name, "y", QIODevice::Append);
            lock.lock();
            if (!arrived.wait_for(lock, std::chrono::seconds(5), [&] { return seen; }))
                ++missed;
            seen = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    });
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return done;
        },
        3600);
    writer.join();
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty() ? -1.0 : latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))];
    };
    std::printf("changes=%d missed=%d median_ms=%.3f p90_ms=%.3f p99_ms=%.3f max_ms=%.3f\n", Count, missed, at(0.5),
                at(0.9), at(0.99), at(1.0));
    return 0;
}

int Burst(const QString& Folder, int Count)
{
    QDir().mkpath(Folder + QStringLiteral("/burst"));
    TDirectoryWatch watch(1);
    watch.SetDirectory(Folder);
    watch.Start();
    if (!WaitFor([&] { return watch.TreeWatched(); }, 60))
        return 1;
    QHash<QString, int> added;
    int overflows = 0;
    int errors = 0;
    watch.OnNotify = [&](TDirectoryWatch&, int, TDirAction Action, const QString& Name) {
        if (Action == TDirAction::waAdded && Name.startsWith(QLatin1String("burst/")))
            ++added[Name];
    };
    watch.OnError = [&](TDirectoryWatch&, int Code, const QString&) { ++(Code == 1022 ? overflows : errors); };

    const auto started = Clock::now();
    std::thread writer([&] {
        for (int i = 0; i < Count; ++i)
            WriteFile(QStringLiteral("%1/burst/n%2").arg(Folder).arg(i), QByteArray());
    });
    const bool complete = WaitFor([&] { return added.size() >= Count; }, 300);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    writer.join();
    // Anything reported twice would come soon after the last one.
    WaitFor([] { return false; }, 1);
    int twice = 0;
    for (const int n : std::as_const(added))
        twice += n > 1;
    std::printf("created=%d reported=%lld missing=%lld twice=%d overflows=%d errors=%d complete=%d seconds=%.2f\n",
                Count, static_cast<long long>(added.size()), static_cast<long long>(Count - added.size()), twice,
                overflows, errors, complete ? 1 : 0, seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s tree|start|latency|burst FOLDER [COUNT]\n", argv[0]);
        return 2;
    }
    const QString mode = args.at(1);
    const QString folder = QDir(args.at(2)).absolutePath();
    const int count = args.value(3).toInt();
    if (mode == QLatin1String("tree"))
        return MakeTree(folder, count);
    if (mode == QLatin1String("start"))
        return Start(folder);
    if (mode == QLatin1String("latency"))
        return Latency(folder, count);
    if (mode == QLatin1String("burst"))
        return Burst(folder, count);
    return 2;
}
