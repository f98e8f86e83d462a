// Two jobs at once and the parts after them: every part runs once, after both jobs, whichever
// thread takes it, with the pool free or taken up; an error stops the parts and reaches the caller.
#include "render/Alongside.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zb {
namespace alongside_test {

// Holds every thread of the global pool until it goes out of scope.
class BusyPool {
public:
    BusyPool() {
        QThreadPool& pool = *QThreadPool::globalInstance();
        while (pool.tryStart([this] {
            std::unique_lock guard(lock_);
            ++running_;
            changed_.notify_all();
            changed_.wait(guard, [&] { return released_; });
        }))
            ++started_;
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return running_ == started_; });
    }
    ~BusyPool() {
        {
            std::lock_guard guard(lock_);
            released_ = true;
        }
        changed_.notify_all();
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int started_ = 0, running_ = 0;
    bool released_ = false;
};

constexpr int kParts = 16;

struct Outcome {
    std::array<std::atomic<int>, kParts> runs{};
    std::atomic<int> early{0}; // parts begun before both jobs had ended
    std::string error;
};

// One call with the jobs taking `hereMs` and `thereMs`; `failing` names the step that throws.
void runOnce(Outcome& o, int hereMs, int thereMs, const std::string& failing) {
    std::atomic<int> jobsDone{0};
    const auto job = [&](int ms, const char* name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (failing == name) throw std::runtime_error(name);
        ++jobsDone;
    };
    try {
        alongside([&] { job(hereMs, "here"); }, [&] { job(thereMs, "there"); }, kParts, [&](int i) {
            if (jobsDone != 2) ++o.early;
            ++o.runs[std::size_t(i)];
            if (failing == "part" && i == 3) throw std::runtime_error("part");
        });
    } catch (const std::runtime_error& e) {
        o.error = e.what();
    }
}

TEST(Alongside, EveryPartRunsOnceAfterBothJobsAndErrorsReachTheCaller) {
    struct Case {
        const char* failing;
        const char* expectedError;
        int expectedRuns; // of each part
    };
    const Case cases[] = {{"", "", 1}, {"here", "here", 0}, {"there", "there", 0}, {"part", "part", 1}};
    for (const bool busy : {false, true})
        for (const Case& c : cases)
            // The second job shorter, as long and longer than the first: the pool's thread takes
            // it, or finds it taken, at each point of the caller's own.
            for (const auto& [hereMs, thereMs] : {std::pair{2, 0}, std::pair{1, 1}, std::pair{0, 2}}) {
                SCOPED_TRACE(std::string(busy ? "busy pool, " : "free pool, ") + "failing " + c.failing + ", " +
                             std::to_string(hereMs) + " ms and " + std::to_string(thereMs) + " ms");
                std::optional<BusyPool> taken;
                if (busy) taken.emplace();
                Outcome o;
                runOnce(o, hereMs, thereMs, c.failing);
                EXPECT_EQ(o.error, c.expectedError);
                EXPECT_EQ(o.early, 0);
                for (const auto& r : o.runs)
                    EXPECT_EQ(r, c.expectedRuns);
            }
}

TEST(Alongside, ManyQuickCallsLeaveNoPartUndoneOrDoubled) {
    // Jobs too short for a pool thread to wake in time, so that it often arrives after the caller
    // has taken some parts, or all of them, or returned.
    for (int k = 0; k < 2000; ++k) {
        Outcome o;
        runOnce(o, 0, 0, "");
        ASSERT_EQ(o.early, 0);
        for (const auto& r : o.runs)
            ASSERT_EQ(r, 1);
    }
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace alongside_test
} // namespace zb
