#pragma once

// Two jobs of one frame done at once: the two clips of a transition (their pictures, their
// players' cut-outs and their drawing), the two halves of a blend or of a keyed frame. The second
// job goes to a free thread of Qt's global pool, the one the export's composers run on; when none
// is free the caller makes it after the first, so a busy pool never holds a frame up and nothing
// ever waits in the pool's queue. Whoever reaches the second job first claims it: a pool thread
// that has not woken by the time the caller is done with the first finds it taken, and the caller
// waits only for a job already running.

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace zb {

// Runs `here` on this thread and `there` on a free thread of the global pool at the same time,
// or after `here` when no pool thread is free or none has begun it by then. Returns once both ran; rethrows the first error
// (that of `here` when both fail).
inline void alongside(const std::function<void()>& here, const std::function<void()>& there) {
    // Shared with the pool's task, which may still be unlocking it after the wait below ends.
    struct Shared {
        std::atomic<bool> claimed{false};
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    const bool started = QThreadPool::globalInstance()->tryStart([shared, &there] {
        if (shared->claimed.exchange(true)) return; // the caller made it; `there` may be gone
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
        error = std::current_exception();
    }
    if (started && shared->claimed.exchange(true)) {
        std::unique_lock guard(shared->lock);
        shared->finished.wait(guard, [&] { return shared->done; });
        if (!error) error = shared->error;
    } else if (!error) {
        there();
    }
    if (error) std::rethrow_exception(error);
}

// Below this many pixels a picture is worked on by one thread: waking another costs more than
// sharing the rows saves.
inline constexpr std::int64_t sharedRowsPixels = std::int64_t(1) << 17;
// A shared picture goes out in this many stretches of rows, so that whichever thread is free
// takes the next one: a pool thread that wakes late, or shares its core, does less of the work.
inline constexpr std::int64_t sharedRowsStretches = 16;

// `rows`(from, to) over stretches of the rows [0, count) until all are done, here and alongside()
// (each thread taking the next stretch left), or once for all the rows of a picture of fewer than
// sharedRowsPixels pixels (`pixels`). Each call keeps whatever working state it needs of its own.
template <class Rows> void sharedRows(std::int64_t pixels, std::int64_t count, const Rows& rows) {
    const std::int64_t stretch =
        std::max<std::int64_t>((count + sharedRowsStretches - 1) / sharedRowsStretches, 1);
    if (pixels < sharedRowsPixels || count <= stretch) {
        rows(std::int64_t(0), count);
        return;
    }
    std::atomic<std::int64_t> next{0};
    const auto take = [&] {
        for (std::int64_t from; (from = next.fetch_add(stretch)) < count;)
            rows(from, std::min(from + stretch, count));
    };
    alongside(take, take);
}

} // namespace zb
