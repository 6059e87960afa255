/*
 * Runs one copy request on a pooled worker and lets its owner wait for, pause or cancel it. The
 * constructors differ only in how they build the request, and all end in the protected one, which
 * may start the job. start() queues a closure that calls Run(), and Run() calls CopyOneFile and
 * stores the result. The end is signalled through a TJobState that object and closure share,
 * because the owner may delete the object as soon as the job ends.
 */
#include "transfer/ExtFileTools.h"

#include "foundation/ThreadHandOff.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// The workers of all copy threads. A job never waits in a queue: while every worker is busy the pool starts
// another one, and a worker idle for a minute ends.
QThreadPool& CopyWorkers()
{
    // The pool is allocated once and never deleted, since QThreadPool's destructor would wait at
    // exit for every job still running.
    static QThreadPool* pool = [] {
        auto* workers = new QThreadPool;
        workers->setMaxThreadCount(std::numeric_limits<int>::max());
        workers->setExpiryTimeout(60000);
        return workers;
    }();
    return *pool;
}

// The request is completed here, before the base constructor gets it, because that constructor may
// start the job at once.
TCopyRequest GzipRequest(TCopyRequest Request, TEncryption* Encryption)
{
    Request.Compress = true;
    Request.Encryption = Encryption;
    return Request;
}

TCopyRequest OptionsRequest(TCopyRequest Request, TEncryption* Encryption, TCopyOptions Options)
{
    Request.Encryption = Encryption;
    // SetOptions reads StreamSource, so ForFile or ForDevice must have built the request first:
    // with coVerify and coOverwrite a device source takes only Overwrite.
    Request.SetOptions(Options);
    return Request;
}

} // namespace

// The end of a job, which the owner of the thread may wait for with a time limit.
struct TCopyThread::TJobState
{
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Started = false;
    std::atomic<bool> Finished{false};
};

TCopyThread::TCopyThread(TCopyRequest ARequest, bool ASuspend, Priority APriority)
    : FRequest(std::move(ARequest)), FPriority(APriority), FJob(std::make_shared<TJobState>())
{
    // The job may run before a derived constructor's body does, so a derived class must put what
    // the job needs into the request.
    if (!ASuspend)
        start();
}

TCopyThread::TCopyThread(const QString& ASourceName, const QString& ADestName, bool ASuspend, int ABufSize,
                         Priority APriority)
    : TCopyThread(TCopyRequest::ForFile(ASourceName, ADestName, ABufSize), ASuspend, APriority)
{
}

TCopyThread::TCopyThread(const TFileData& ASource, const QString& ADestName, bool ASuspend, Priority APriority)
    : TCopyThread(TCopyRequest::ForDevice(ASource, ADestName), ASuspend, APriority)
{
}

TCopyThread::~TCopyThread()
{
    if (isRunning()) {
        CancelThread();
        wait();
    }
}

void TCopyThread::start()
{
    {
        std::lock_guard<std::mutex> lock(FJob->Mutex);
        // A second start would run two jobs on the same request, token and result.
        if (FJob->Started)
            return;
        FJob->Started = true;
    }
    std::function<void()> work = [this, job = FJob] {
        TakeOver();
        const bool ownPriority = FPriority != QThread::InheritPriority && FPriority != NormalPriority;
        if (ownPriority)
            QThread::currentThread()->setPriority(FPriority);
        Run();
        if (ownPriority)
            QThread::currentThread()->setPriority(NormalPriority);
        // From here on the owner may delete the thread: only the shared state is touched.
        std::lock_guard<std::mutex> lock(job->Mutex);
        // Set under the mutex, so that a waiter cannot test the condition, miss the notification
        // and then sleep on.
        job->Finished = true;
        job->Ended.notify_all();
    };
    HandOver();
    CopyWorkers().start(std::move(work));
}

void TCopyThread::Run()
{
    // The owner's handler runs in the application's main thread.
    if (FOnProgress) {
        FRequest.OnProgress = [this](TFileAction Action, int64_t Count, bool SpeedLimit) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr || app->thread() == QThread::currentThread()) {
                FOnProgress(Action, Count, SpeedLimit);
                return;
            }
            // Blocking keeps this object alive during the handler, as the job cannot end before it
            // returns. Queued this way from the main thread itself, the call would deadlock, hence
            // the direct call above.
            QMetaObject::invokeMethod(
                app, [this, Action, Count, SpeedLimit] { FOnProgress(Action, Count, SpeedLimit); },
                Qt::BlockingQueuedConnection);
        };
    }
    FResult = CopyOneFile(FRequest, FToken);
    // Stored after FResult, so whoever sees Done() can read the whole result. isRunning() may
    // still be true for a moment, and the destructor then waits.
    FDone = true;
}

bool TCopyThread::wait(unsigned long Msecs)
{
    // A small file is done in a few dozen microseconds: looking again for a moment is cheaper than going to
    // sleep and being woken.
    const auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(std::min(Msecs * 1000, 200ul));
    while (FJob->Started && !FJob->Finished.load() && std::chrono::steady_clock::now() < spinEnd)
        std::this_thread::yield();
    std::unique_lock<std::mutex> lock(FJob->Mutex);
    const auto ended = [this] { return !FJob->Started || FJob->Finished; };
    // Handled apart because so long a time limit would overflow the deadline that wait_for
    // computes.
    if (Msecs == ULONG_MAX) {
        FJob->Ended.wait(lock, ended);
        return true;
    }
    return FJob->Ended.wait_for(lock, std::chrono::milliseconds(Msecs), ended);
}

bool TCopyThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(FJob->Mutex);
    return FJob->Started && !FJob->Finished;
}

void TCopyThread::SetPaused(bool Value)
{
    if (!Done())
        FToken.SetPaused(Value);
}

TGZipThread::TGZipThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption, bool ASuspend,
                         int ABufSize, Priority APriority)
    : TCopyThread(GzipRequest(TCopyRequest::ForFile(ASourceName, ADestName, ABufSize), AEncryption), ASuspend,
                  APriority)
{
}

TGZipThread::TGZipThread(const TFileData& ASource, const QString& ADestName, TEncryption* AEncryption, bool ASuspend,
                         Priority APriority)
    : TCopyThread(GzipRequest(TCopyRequest::ForDevice(ASource, ADestName), AEncryption), ASuspend, APriority)
{
}

// Goes through TGZipThread's inherited constructor, not GzipRequest, so Compress stays as the
// options set it.
TWinCopyThread::TWinCopyThread(const QString& ASourceName, const QString& ADestName, TEncryption* AEncryption,
                               TCopyOptions AOptions, bool ASuspend, int ABufSize, Priority APriority)
    : TGZipThread(OptionsRequest(TCopyRequest::ForFile(ASourceName, ADestName, ABufSize), AEncryption, AOptions),
                  ASuspend, APriority)
{
}

TWinCopyThread::TWinCopyThread(const TFileData& ASource, const QString& ADestName, TEncryption* AEncryption,
                               TCopyOptions AOptions, bool ASuspend, Priority APriority)
    : TGZipThread(OptionsRequest(TCopyRequest::ForDevice(ASource, ADestName), AEncryption, AOptions), ASuspend,
                  APriority)
{
}
