#pragma once

// Two jobs of one frame done at once: the two clips of a transition (their pictures,
// their players' cut-outs and their drawing), then what joins them (the bands of a blend). The
// second job goes to a free thread of Qt's global pool, the one the export's composers run on;
// when none is free the caller makes it after the first, so a busy pool never holds a frame up and
// nothing ever waits in the pool's queue. Whoever reaches the second job first claims it: a pool
// thread that has not woken by the time the caller is done with the first finds it taken, and the
// caller waits only for a job already running. The parts that follow are taken one at a time by
// whichever of the two threads is free, so a pool thread that starts late or loses its core holds
// the caller up by one part at most.

#include <QThreadPool>

#include <atomic>
#include <condition_variable>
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
// thread as each comes free. Returns once all of it ran; rethrows the first error (that of `here`
// when both fail), and runs no part after an error.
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
    const bool started = QThreadPool::globalInstance()->tryStart([shared, &there, &then, parts, takeParts] {
        Shared& s = *shared;
        if (!s.claimed.exchange(true)) {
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
    std::exception_ptr error = alongside_detail::caught(here);
    if (started && s.claimed.exchange(true)) {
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

} // namespace zb
