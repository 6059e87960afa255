#pragma once

#include <condition_variable>
#include <mutex>

// An event that stays signalled until it is reset: a worker waits on it before each block, so resetting it
// pauses the worker and setting it lets the worker go on. Any number of threads may wait at once.
class TManualResetEvent
{
public:
    explicit TManualResetEvent(bool InitialState) : FSignalled(InitialState) {}

    void SetEvent()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FSignalled = true;
        }
        FCondition.notify_all();
    }

    void ResetEvent()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = false;
    }

    bool IsSet() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FSignalled;
    }

    // Returns at once while the event is signalled, else blocks until it is set.
    void WaitFor()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FCondition.wait(lock, [this] { return FSignalled; });
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FCondition;
    bool FSignalled;
};
