// A running analysis against the store's own life and its playback: the store goes at once even
// while an engine is busy, and starting playback ends a pick or a run.

#include "canvas/CanvasTestSupport.h"
#include "store/HoldToPlay.h"
#include "tracking/TrackingPickMode.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zb {
namespace analysis_lifecycle_test {

using namespace std::chrono_literals;

// An engine that analyses one frame per millisecond until its job is stopped. It gives up after
// a grace period far longer than any test waits, so a store that never stops it fails the test
// instead of hanging it.
struct BlockingEngine {
    std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> sawStop = std::make_shared<std::atomic<bool>>(false);

    void install(EditorStore& store) const {
        store.trackingSeedRunner = [started = started,
                                    sawStop = sawStop](const Media&, std::int64_t start, std::int64_t end,
                                                       Point seed, RingTrackingJob& job, TrackingTarget,
                                                       const EditorStore::AnalysisProgress& progress) {
            *started = true;
            progress(0.1);
            const auto giveUp = std::chrono::steady_clock::now() + 5s;
            while (!job.stopped() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(1ms);
            *sawStop = job.stopped();
            job.throwIfStopped();
            return test::straightTrack(start, seed, end, seed);
        };
    }
};

struct AnalysisLifecycleTest : ::testing::Test {
    test::CanvasFixture f; // clip 1: frames 0…300 of a 30 fps medium
    BlockingEngine engine;

    AnalysisLifecycleTest() {
        f.store->choose(1);
        f.store->localTime = 1;
        engine.install(*f.store);
    }
    ~AnalysisLifecycleTest() override {
        if (f.store) f.store->cancelTracking();
        QThreadPool::globalInstance()->waitForDone();
    }

    void armRing() { activateTracking(*f.store, false, GraphicKind::ring, false); }
    // Arms ring tracking, clicks a player and waits until the engine runs.
    std::shared_ptr<RingTrackingJob> startRun() {
        armRing();
        trackPlayer(*f.store, {0.5, 0.5});
        const auto job = f.store->trackingJob;
        EXPECT_TRUE(job);
        EXPECT_TRUE(test::waitUntil([&] { return engine.started->load(); }));
        return job;
    }
};

TEST_F(AnalysisLifecycleTest, TheStoreGoesWithinAFrameOfARunningEngine) {
    const auto job = startRun();
    ASSERT_TRUE(job);

    f.store.reset();
    // The engine checks its job once per analysed frame and gives up on its own only after its
    // grace period: having seen the stop, it was stopped by the store going, not waited for.
    EXPECT_TRUE(job->stopped());
    EXPECT_TRUE(engine.sawStop->load());
}

TEST_F(AnalysisLifecycleTest, StartingPlaybackEndsAPickOrARun) {
    struct Start {
        const char* name;
        std::function<void(EditorStore&)> play;
    };
    const std::vector<Start> starts{
        {"Space", [](EditorStore& s) { s.togglePlayback(); }},
        {"L", [](EditorStore& s) { s.shuttle(1); }},
        {"J", [](EditorStore& s) { s.shuttle(-1); }},
        {"held arrow",
         [](EditorStore& s) {
             HoldToPlay hold(s, 0);
             hold.press(HoldToPlay::Arrow::right, false);
             ASSERT_TRUE(test::waitUntil([&] { return s.rate() != 0; }));
         }},
    };
    EditorStore& s = *f.store;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);

        armRing();
        ASSERT_TRUE(s.trackingPicking);
        start.play(s);
        EXPECT_NE(s.rate(), 0);
        EXPECT_FALSE(s.trackingPicking);
        s.setRate(0);

        *engine.started = false;
        const auto job = startRun();
        ASSERT_TRUE(job);
        start.play(s);
        EXPECT_NE(s.rate(), 0);
        EXPECT_TRUE(job->stopped());
        EXPECT_FALSE(s.trackingJob);
        EXPECT_FALSE(s.trackingAnalysis);
        EXPECT_EQ(s.trackingProgress, 0);
        s.setRate(0);
        s.localTime = 1;
        QThreadPool::globalInstance()->waitForDone();
    }
}

} // namespace analysis_lifecycle_test
} // namespace zb
