/*
 * Runs one job on the calling thread while a free pool thread runs the other, and comes back only
 * when neither is still running. Both sides meet in a shared record whose flag and error are
 * guarded by one mutex.
 */
#include "render/Alongside.h"

#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace zb {

void alongside(const std::function<void()>& here, const std::function<void()>& there) {
    // Shared with the pool's task, which may still be unlocking it after the wait below ends.
    struct Shared {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    // tryStart refuses instead of queueing when no thread is free. Capturing `there` by reference
    // holds because a started task is waited for below.
    const bool started = QThreadPool::globalInstance()->tryStart([shared, &there] {
        std::exception_ptr error;
        try {
            there();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard guard(shared->lock);
        shared->error = error;
        shared->done = true;
        shared->finished.notify_all();
    });
    std::exception_ptr error;
    try {
        here();
    } catch (...) {
        // Held back until the wait is over: unwinding now could destroy `there` while the pool
        // still runs it.
        error = std::current_exception();
    }
    if (started) {
        std::unique_lock guard(shared->lock);
        shared->finished.wait(guard, [&] { return shared->done; });
        if (!error) error = shared->error;
    } else if (!error) {
        there();
    }
    if (error) std::rethrow_exception(error);
}

} // namespace zb
