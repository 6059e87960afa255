#pragma once

// Independent items of work done several at a time, their results handed on in the items' order: a run that copies
// many files keeps every core busy, and its log lines and counts still come out as if the files had been done one
// after the other. Header-only.
//
// RunInOrder calls Work for the items 0 .. Count - 1 on up to Workers threads at once (the calling thread is one of
// them) and returns when every item it started has ended. Each result goes to Publish in the order of the items:
// whichever worker ends the item that completes the run of results from the start publishes them, one at a time,
// never two at once. No item starts once Stopped holds or Publish has returned false; the items started before
// are still published (once Publish has returned false, no longer), so what comes out is always the results of the
// first items and nothing after a gap. Work and Publish must not throw: on a helper thread an exception would end the
// program. A helper the system cannot start leaves its share to the workers that run.

#include <QThread>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// The workers a run uses where the caller does not say: one per core, at most eight, since beyond that the disks,
// not the cores, set the pace.
inline int DefaultWorkerCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

template <typename TResult>
void RunInOrder(int Count, int Workers, const std::function<TResult(int Index)>& Work,
                const std::function<bool(int Index, TResult& Result)>& Publish, const std::function<bool()>& Stopped)
{
    std::mutex mutex;
    std::vector<std::optional<TResult>> results(static_cast<size_t>(std::max(Count, 0)));
    int next = 0;            // the next item to start, guarded by mutex
    int published = 0;       // the next item to publish, guarded by mutex
    bool publishing = false; // a worker is publishing, guarded by mutex
    bool refused = false;    // Publish returned false, guarded by mutex

    const auto worker = [&] {
        for (;;) {
            int index = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next >= Count || refused || Stopped())
                    return;
                index = next++;
            }
            TResult result = Work(index);
            std::unique_lock<std::mutex> lock(mutex);
            results[static_cast<size_t>(index)] = std::move(result);
            // One worker publishes at a time; a worker that finds another at it leaves its result to that one.
            if (publishing)
                continue;
            publishing = true;
            while (!refused && published < Count && results[static_cast<size_t>(published)].has_value()) {
                TResult ready = std::move(*results[static_cast<size_t>(published)]);
                results[static_cast<size_t>(published)].reset();
                const int at = published++;
                lock.unlock();
                const bool goOn = Publish(at, ready);
                lock.lock();
                if (!goOn)
                    refused = true;
            }
            publishing = false;
        }
    };

    std::vector<std::thread> helpers;
    const int helperCount = std::min(Workers, Count) - 1;
    try {
        for (int i = 0; i < helperCount; ++i)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // Out of threads: the calling thread and the helpers started so far do all the items.
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
}
