#pragma once

// Two jobs of one frame done at once: the two clips of a transition (their pictures, their
// players' cut-outs and their drawing), then what joins them (the bands of a blend), or the rows
// of a keyed frame. The second job goes to a free thread of Qt's global pool, the one the export's
// composers run on; when none is free the caller makes it after the first, so a busy pool never
// holds a frame up and nothing ever waits in the pool's queue. Whoever reaches the second job
// first claims it: a pool thread that has not woken by the time the caller is done with the first
// finds it taken, and the caller waits only for a job already running. The parts that follow are
// taken one at a time by whichever of the two threads is free, so a pool thread that starts late
// or loses its core holds the caller up by one part at most.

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

namespace alongside_detail {

// The error `job` ends with, if any.
template <class Job> std::exception_ptr caught(const Job& job) {
    try {
        job();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace alongside_detail

// Runs `here` on this thread and `there` on a free thread of the global pool at the same time,
// or after `here` when no pool thread is free or none has begun it by then; once both ran without
// an error, runs `then(i)` for every i in [0, parts), each once, on this thread and the pool's
// thread as each comes free. Either job may be empty. Returns once all of it ran; rethrows the
// first error (that of `here` when both fail), and runs no part after an error.
inline void alongside(const std::function<void()>& here, const std::function<void()>& there, int parts,
                      const std::function<void(int)>& then) {
    // Shared with the pool's task, which may still be unlocking it after the caller returns.
    struct Shared {
        std::atomic<bool> claimed{false};
        std::atomic<int> next{0}; // the next part to take
        std::mutex lock;
        std::condition_variable changed;
        bool thereDone = false;
        bool decided = false; // whether the parts run is known
        bool go = false;
        int partsDone = 0;
        std::exception_ptr thereError, partError;
    };
    auto shared = std::make_shared<Shared>();
    Shared& s = *shared;
    // Takes parts until none is left; `then` is only touched for a part taken, which the caller
    // waits for, so a late thread that finds none left never reaches a `then` that is gone.
    const auto takeParts = [](Shared& s, const std::function<void(int)>& then, int parts) {
        for (int i; (i = s.next.fetch_add(1)) < parts;) {
            const std::exception_ptr error = alongside_detail::caught([&] { then(i); });
            std::lock_guard guard(s.lock);
            if (error && !s.partError) s.partError = error;
            if (++s.partsDone == parts) s.changed.notify_all();
        }
    };
    const bool hasThere = bool(there); // read here: `there` may be gone when a late thread looks
    const bool started = QThreadPool::globalInstance()->tryStart([shared, &there, &then, parts, takeParts,
                                                                  hasThere] {
        Shared& s = *shared;
        if (hasThere && !s.claimed.exchange(true)) {
            const std::exception_ptr error = alongside_detail::caught(there);
            std::lock_guard guard(s.lock);
            s.thereError = error;
            s.thereDone = true;
            s.changed.notify_all();
        }
        if (parts <= 0) return;
        {
            // The caller is running: it decides as soon as its own job and this one are done.
            std::unique_lock guard(s.lock);
            s.changed.wait(guard, [&] { return s.decided; });
            if (!s.go) return;
        }
        takeParts(s, then, parts);
    });
    std::exception_ptr error = here ? alongside_detail::caught(here) : nullptr;
    if (!hasThere) {
        // nothing to claim
    } else if (started && s.claimed.exchange(true)) {
        std::unique_lock guard(s.lock);
        s.changed.wait(guard, [&] { return s.thereDone; });
        if (!error) error = s.thereError;
    } else if (!error) {
        error = alongside_detail::caught(there);
    }
    {
        std::lock_guard guard(s.lock);
        s.decided = true;
        s.go = !error && parts > 0;
        s.changed.notify_all();
    }
    if (!error && parts > 0) {
        takeParts(s, then, parts);
        std::unique_lock guard(s.lock);
        s.changed.wait(guard, [&] { return s.partsDone == parts; });
        error = s.partError;
    }
    if (error) std::rethrow_exception(error);
}

inline void alongside(const std::function<void()>& here, const std::function<void()>& there) {
    alongside(here, there, 0, {});
}

// Below this many pixels a picture is worked on by one thread: waking another costs more than
// sharing the rows saves.
inline constexpr std::int64_t sharedRowsPixels = std::int64_t(1) << 17;
// A shared picture goes out in this many stretches of rows, so that whichever thread is free
// takes the next one: a pool thread that wakes late, or shares its core, does less of the work.
inline constexpr std::int64_t sharedRowsStretches = 16;

// The stretch of rows a shared picture of `count` rows goes out in.
inline std::int64_t sharedRowsStretch(std::int64_t count) {
    return std::max<std::int64_t>((count + sharedRowsStretches - 1) / sharedRowsStretches, 1);
}

// Runs `here` and `there` as alongside() does, then `rows`(from, to) over stretches of the rows
// [0, count) on whichever thread is free, or once for all the rows of a picture of fewer than
// sharedRowsPixels pixels (`pixels`). Each call keeps whatever working state it needs of its own.
template <class Rows>
void alongsideThenRows(const std::function<void()>& here, const std::function<void()>& there,
                       std::int64_t pixels, std::int64_t count, const Rows& rows) {
    const std::int64_t stretch = sharedRowsStretch(count);
    if (pixels < sharedRowsPixels || count <= stretch) {
        if (here && there)
            alongside(here, there);
        else if (here || there)
            (here ? here : there)();
        rows(std::int64_t(0), count);
        return;
    }
    alongside(here, there, int((count + stretch - 1) / stretch),
              [&](int i) { rows(i * stretch, std::min((i + 1) * stretch, count)); });
}

// `rows`(from, to) over stretches of the rows [0, count) until all are done, here and on a pool
// thread (see alongsideThenRows).
template <class Rows> void sharedRows(std::int64_t pixels, std::int64_t count, const Rows& rows) {
    alongsideThenRows({}, {}, pixels, count, rows);
}

} // namespace zb
