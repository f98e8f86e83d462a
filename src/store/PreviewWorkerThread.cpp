/*
 * Keeps one thread fed from a queue: post appends under the lock and signals, and run sleeps until
 * there is a job or a stop, then takes the oldest. Stopping is checked before the queue, so the
 * destructor's join waits for at most the job already running.
 */
#include "store/PreviewWorkerThread.h"

#include <QLoggingCategory>

#include <exception>

#include <pthread.h>

Q_LOGGING_CATEGORY(lcPreview, "zembrolite.preview", QtCriticalMsg)

namespace zb {

// thread_ is declared last, so the lock, condition and queue that run uses are already constructed
// when it starts.
PreviewWorkerThread::PreviewWorkerThread() : thread_([this] { run(); }) {}

PreviewWorkerThread::~PreviewWorkerThread() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void PreviewWorkerThread::post(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void PreviewWorkerThread::run() {
    // Thread names are limited to 15 characters.
    pthread_setname_np(pthread_self(), "zembrolite.prev");
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A job reports its own failures; anything that still escapes must not end the thread.
        try {
            // Called with the lock released, so post never waits for a render and a job may itself
            // post.
            job();
        } catch (const std::exception& e) {
            qCWarning(lcPreview, "preview job failed: %s", e.what());
        } catch (...) {
            qCWarning(lcPreview, "preview job failed");
        }
    }
}

} // namespace zb
