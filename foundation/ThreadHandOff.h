#pragma once

// What one thread hands to another through Qt - a queued call, a job for a thread pool - is ordered by locks inside
// the Qt library. ThreadSanitizer sees only the locks of instrumented code, and the system's Qt is not instrumented:
// it would take everything handed over that way for a race, and a real race among the reports would go unseen.
// The hand-offs of the threaded code therefore go through the two ways below, which show their order to the
// sanitizer; outside a ThreadSanitizer build they are the plain Qt calls.
//
// - PostCall(Receiver, Call) runs Call in Receiver's thread through its event queue, as a queued
//   QMetaObject::invokeMethod does.
// - For a job given to a thread pool, the owner calls HandOver() once the job is made, just before it gives it
//   away, and the job calls TakeOver() first thing, before it reads anything of its own.

#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

#ifdef QV_THREAD_SANITIZER
#include <mutex>

namespace ThreadHandOffDetail {
// Held by the sender while it gives something away - makes and queues a call, gives a job to the pool - and taken
// by the receiver before it reads anything: the order of the two is then one the sanitizer sees.
inline std::mutex Posting;
} // namespace ThreadHandOffDetail

inline void HandOver()
{
    std::lock_guard<std::mutex> lock(ThreadHandOffDetail::Posting);
}

inline void TakeOver()
{
    std::lock_guard<std::mutex> lock(ThreadHandOffDetail::Posting);
}

template <typename TCall> void PostCall(QObject* Receiver, TCall&& Call)
{
    std::lock_guard<std::mutex> lock(ThreadHandOffDetail::Posting);
    QMetaObject::invokeMethod(
        Receiver,
        [call = std::forward<TCall>(Call)]() mutable {
            TakeOver();
            call();
        },
        Qt::QueuedConnection);
}
#else
inline void HandOver() {}
inline void TakeOver() {}

template <typename TCall> void PostCall(QObject* Receiver, TCall&& Call)
{
    QMetaObject::invokeMethod(Receiver, std::forward<TCall>(Call), Qt::QueuedConnection);
}
#endif
