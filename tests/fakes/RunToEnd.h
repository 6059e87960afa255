#pragma once

// Running work that might never end (a loop bounded by a damaged count), for tests that show it does end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

// Runs Work on a thread of its own and waits for it at most a minute, far longer than it takes, so that no
// verdict rests on the machine's speed. Work that has not ended by then cannot be stopped: the test program ends
// at once with a failure naming What. An exception of Work is raised here.
inline void RunToEnd(const char* What, const std::function<void()>& Work)
{
    std::packaged_task<void()> task(Work);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
        std::fprintf(stderr, "%s did not end within a minute\n", What);
        std::fflush(stderr);
        std::_Exit(1);
    }
    worker.join();
    done.get();
}
