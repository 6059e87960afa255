#include "foundation/OrderedWork.h"

#include <QDeadlineTimer>
#include <QString>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Waits until Done holds, at most 30 seconds (a bound against a hang, not a measure of speed); true when it holds.
template <typename TDone> bool WaitUntil(TDone Done)
{
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!Done() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Done();
}

QString ResultOf(int Index)
{
    return QStringLiteral("item %1").arg(Index);
}

// Every item is done once, on up to Workers threads at once, and its result comes out in the list's order, one
// Publish at a time, even where the first item ends last.
TEST(OrderedWork, EveryResultComesOnceInTheListsOrderWhicheverItemEndsFirst)
{
    struct Case
    {
        int Count;
        int Workers;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {3, 8}, {100, 1}, {100, 4}};
    for (const Case& c : cases) {
        std::atomic<int> running{0};
        std::atomic<int> mostRunning{0};
        std::atomic<int> started{0};
        std::atomic<bool> publishing{false};
        bool firstWaited = true;
        QStringList published;
        const int sideBySide = std::min(c.Count, c.Workers);
        RunInOrder<QString>(
            c.Count, c.Workers,
            [&](int Index) {
                const int now = ++running;
                for (int most = mostRunning.load(); now > most && !mostRunning.compare_exchange_weak(most, now);) {
                }
                ++started;
                // The first item ends only once the other workers have each started one.
                if (Index == 0 && sideBySide > 1)
                    firstWaited = WaitUntil([&] { return started.load() >= sideBySide; });
                --running;
                return ResultOf(Index);
            },
            [&](int Index, QString& Result) {
                EXPECT_FALSE(publishing.exchange(true));
                EXPECT_EQ(Index, published.size());
                published << Result;
                publishing = false;
                return true;
            },
            [] { return false; });
        QStringList expected;
        for (int i = 0; i < c.Count; ++i)
            expected << ResultOf(i);
        EXPECT_EQ(published, expected) << c.Count << " items, " << c.Workers << " workers";
        EXPECT_TRUE(firstWaited) << c.Count << " items, " << c.Workers << " workers";
        EXPECT_LE(mostRunning.load(), c.Workers);
        EXPECT_EQ(started.load(), c.Count);
    }
}

// A refusal of Publish and a stop end the run: no item starts after them, and what came out is the results of the
// first items without a gap (after a stop, every item started before it; after a refusal, none after the refused).
TEST(OrderedWork, ARefusalOrAStopStartsNoFurtherItemAndLeavesNoGap)
{
    constexpr int Count = 200;
    constexpr int Workers = 4;
    constexpr int Last = 5; // the item whose publication refuses or stops
    for (const bool refuse : {true, false}) {
        std::atomic<bool> ended{false};
        std::atomic<int> started{0};
        QStringList published;
        RunInOrder<QString>(
            Count, Workers,
            [&](int Index) {
                ++started;
                // Items after Last end only once it is out, so that the workers cannot run through the list first.
                if (Index > Last)
                    WaitUntil([&] { return ended.load(); });
                return ResultOf(Index);
            },
            [&](int Index, QString& Result) {
                published << Result;
                if (Index == Last)
                    ended = true;
                return !(refuse && Index == Last);
            },
            [&] { return ended.load(); });
        // Beside the publishing worker, the others may each have started one item after Last.
        EXPECT_LE(started.load(), Last + Workers) << (refuse ? "refused" : "stopped");
        QStringList expected;
        for (int i = 0; i < (refuse ? Last + 1 : started.load()); ++i)
            expected << ResultOf(i);
        EXPECT_EQ(published, expected) << (refuse ? "refused" : "stopped");
    }
}

} // namespace
