/*
 * Tests how tracking progress is worked out, shown as text and tied to the job that reports it.
 * The first tests use TrackingAnalysisState alone: cleaning of its input, the weighted fraction
 * and the detail text in two languages. The fixture tests then start jobs on an EditorStore with
 * beginTrackingJob, feed them through updateTrackingAnalysis or a worker given to runTrackingJob,
 * and read the result back from the store. Their common rule is that a report or result counts
 * only while its job is the store's current one and has not been stopped.
 */
#include "tracking/TrackingProgress.h"
#include "render/RenderError.h"
#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "tracking/TrackingJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zb {
namespace tracking_progress_test {

// NaN compares false with every number, so a plain range check can miss it. It serves here both as
// a bad duration and as a bad fraction.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TrackingAnalysisState, MakingCleansDurationsAndDropsLabelsThatDoNotMatch) {
    // Bad durations become 0 instead of being removed, so the list keeps its length and task
    // indexes still line up. One label for three tasks cannot be matched up, so the labels are
    // dropped altogether.
    const auto s = TrackingAnalysisState::make("op", {2, -1, kNaN}, std::vector<std::string>{"A"});
    EXPECT_EQ(s.sourceDurations, (std::vector<double>{2, 0, 0}));
    EXPECT_FALSE(s.taskLabels);
    EXPECT_EQ(s.taskIndex, 0);
    EXPECT_EQ(s.currentFraction, 0);
    EXPECT_TRUE(TrackingAnalysisState::make("op", {1, 1}, std::vector<std::string>{"A", "B"}).taskLabels);
}

TEST(TrackingAnalysisState, EachTaskWeighsByItsSecondsOfVideo) {
    struct Case {
        std::vector<double> durations;
        int task;
        double fraction;
        double expected;
    };
    // The fraction is the seconds of finished tasks plus the current share, over the total: half
    // of task 0 in {2, 6} gives 0.5 * 2 / 8 = 0.125. A total of 0 gives 0, not a division by zero,
    // and an index past the end counts every task as finished.
    const Case cases[] = {
        {{2, 6}, 0, 0.5, 0.125}, {{2, 6}, 1, 0, 0.25}, {{2, 6}, 1, 1, 1},  {{0, 0}, 1, 1, 0},
        {{}, 0, 1, 0},           {{2, 6}, 5, 1, 1},    {{4}, 0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        auto s = TrackingAnalysisState::make("op", c.durations);
        s.taskIndex = c.task;
        s.currentFraction = c.fraction;
        EXPECT_DOUBLE_EQ(s.fraction(), c.expected) << "task " << c.task << " at " << c.fraction;
    }
}

TEST(TrackingAnalysisState, DetailNamesTheTargetAndTheSecondsInBothLanguages) {
    // Seconds are those of the current task alone: 0.25 of its 4 gives 1.0 / 4.0. The text before
    // them depends on the state: a label wins over the 2/3 count, and a single task has neither.
    auto team = TrackingAnalysisState::make("op", {2, 4, 3});
    team.taskIndex = 1;
    team.currentFraction = 0.25;
    auto twoPoint = TrackingAnalysisState::make("op", {1, 2}, std::vector<std::string>{"A", "B"});
    twoPoint.taskIndex = 1;
    auto single = TrackingAnalysisState::make("op", {3});
    single.currentFraction = 0.5;
    auto outOfRange = single;
    outOfRange.taskIndex = 4;
    EXPECT_EQ(team.detail(), "2/3 対象 · 映像 1.0 / 4.0 秒を解析");
    EXPECT_EQ(twoPoint.detail(), "端点 B · 映像 0.0 / 2.0 秒を解析");
    EXPECT_EQ(single.detail(), "映像 1.5 / 3.0 秒を解析");
    // The same states are read again under English, which shows that detail() picks its language
    // when called, not when the state is made.
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(team.detail(), "2/3 targets · Analyzing 1.0 / 4.0 seconds");
    EXPECT_EQ(twoPoint.detail(), "Endpoint B · Analyzing 0.0 / 2.0 seconds");
    EXPECT_EQ(single.detail(), "Analyzing 1.5 / 3.0 seconds");
    EXPECT_EQ(outOfRange.detail(), "Analyzing 0.0 / 0.0 seconds");
}

// Member order matters: the store is made from the fixture and s refers to the store, so each must
// be declared after the one it needs.
struct TrackingJobTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    EditorStore& s = *store;
};

TEST_F(TrackingJobTest, ReportsAreFilteredByJobTaskAndValue) {
    const auto job = beginTrackingJob(s, "op", {2, 6});
    ASSERT_EQ(s.trackingJob, job);
    ASSERT_TRUE(s.trackingAnalysis);
    struct Step {
        int task;
        double fraction;
        int expectedTask;
        double expectedFraction;
    };
    // Each row follows the one before it.
    const Step steps[] = {
        {0, 0.4, 0, 0.4},  // accepted
        {0, 0.3, 0, 0.4},  // never backwards within a task
        {0, 1.7, 0, 1.0},  // clamped
        {1, 0.2, 1, 0.2},  // the next task starts from its own report
        {0, 0.9, 1, 0.2},  // an earlier task is late: ignored
        {2, 0.5, 1, 0.2},  // no such task
        {1, kNaN, 1, 0.2}, // not a number
        {-1, 0.5, 1, 0.2}, // negative
    };
    for (const Step& step : steps) {
        updateTrackingAnalysis(s, job, step.task, step.fraction);
        EXPECT_EQ(s.trackingAnalysis->taskIndex, step.expectedTask) << step.task << " " << step.fraction;
        EXPECT_DOUBLE_EQ(s.trackingAnalysis->currentFraction, step.expectedFraction);
        // Checked after ignored rows too, so the store's overall value may never drift from the
        // state it is derived from.
        EXPECT_DOUBLE_EQ(s.trackingProgress, s.trackingAnalysis->fraction());
    }
    // Task 0 counts in full and task 1 at 0.2: (2 + 1.2) / 8 = 0.4.
    EXPECT_DOUBLE_EQ(s.trackingProgress, (2 + 0.2 * 6) / 8);

    // A job that is not the current one, or was stopped, changes nothing.
    const auto older = job;
    // Both jobs are called "op", so the older one is told apart by the job object, not by its
    // name.
    const auto newer = beginTrackingJob(s, "op", {2, 6});
    updateTrackingAnalysis(s, older, 1, 0.9);
    EXPECT_EQ(s.trackingAnalysis->currentFraction, 0);
    // Stopping the job directly leaves the analysis in the store, unlike cancelTracking(), so it
    // can still be read below.
    newer->stop();
    updateTrackingAnalysis(s, newer, 0, 0.9);
    EXPECT_EQ(s.trackingAnalysis->currentFraction, 0);
}

TEST_F(TrackingJobTest, CancellingEndsEveryTrackingInteractionAndStopsTheJob) {
    const auto job = beginTrackingJob(s, "op", {1});
    // Every field gets a value other than its cleared one, otherwise the checks after cancelling
    // would prove nothing.
    s.trackingPicking = true;
    s.teamPickingPoints = {{0.1, 0.1}};
    s.teamTrackingQueue = {{0.2, 0.2}};
    s.trackingAddTeam = true;
    s.trackingManualMode = true;
    s.trackingRepairID = Uuid::random();
    s.trackingRepairMember = 2;
    s.pendingMaterialPresetID = Uuid::random();
    // Taken before cancelling, because the test is that cancelling replaces this ID.
    const Uuid request = s.materialPresetRequestID;
    s.cancelTracking();
    EXPECT_TRUE(job->stopped());
    EXPECT_FALSE(s.trackingJob);
    EXPECT_FALSE(s.trackingAnalysis);
    EXPECT_EQ(s.trackingProgress, 0);
    EXPECT_FALSE(s.trackingPicking);
    EXPECT_TRUE(s.teamPickingPoints.empty());
    EXPECT_TRUE(s.teamTrackingQueue.empty());
    EXPECT_FALSE(s.trackingAddTeam);
    EXPECT_FALSE(s.trackingManualMode);
    EXPECT_FALSE(s.trackingRepairID);
    EXPECT_EQ(s.trackingRepairMember, 0);
    EXPECT_FALSE(s.pendingMaterialPresetID);
    EXPECT_NE(s.materialPresetRequestID, request); // a preset being prepared is ignored when it ends
    s.cancelTracking();                            // nothing running: still fine
}

TEST_F(TrackingJobTest, CancellingStopsTheEngineAtItsNextFrameAndDropsItsCompletion) {
    // Shared between the worker and the test thread, hence atomic. The value -1 means the loop has
    // not yet seen the stop flag.
    std::atomic<int> framesAfterStop{-1};
    std::atomic<bool> running{false};
    bool completed = false, failed = false;
    const auto job = beginTrackingJob(s, "op", {10});
    runTrackingJob(
        s, job,
        [&, progress = trackingProgressReporter(s, job, 0)](RingTrackingJob& j) {
            running = true;
            // With 200 microseconds of sleep per frame the full loop takes at least 20 seconds,
            // leaving ample time to cancel it midway.
            for (int frame = 0; frame < 100000; ++frame) {
                if (j.stopped() && framesAfterStop < 0) framesAfterStop = 0;
                j.throwIfStopped(); // the engine's once-per-frame test
                progress(frame / 100000.0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return 1;
        },
        [&](EditorStore&, int) { completed = true; },
        [&](EditorStore&, const std::string&) { failed = true; });
    // Frame 0 reports 0, so a value above 0 means a later report has reached the store and the job
    // is truly under way.
    ASSERT_TRUE(test::waitUntil([&] { return running && s.trackingProgress > 0; }));
    s.cancelTracking();
    EXPECT_FALSE(s.trackingAnalysis); // the panel goes at once
    // The worker holds references to locals of this test, so it must end before they go out of
    // scope. Processing events afterwards gives queued callbacks their chance to run; without
    // that, the checks for no callback could pass too early.
    StoreTasks::waitForAll(&s);
    QCoreApplication::processEvents();
    EXPECT_EQ(framesAfterStop, 0); // it threw on the first frame it read the flag
    EXPECT_FALSE(completed);
    EXPECT_FALSE(failed); // the stopped job is no longer current: no message
    EXPECT_FALSE(s.trackingAnalysis);
    EXPECT_EQ(s.trackingProgress, 0);
}

TEST_F(TrackingJobTest, OnlyTheCurrentJobsResultArrives) {
    std::vector<int> results;
    std::vector<std::string> failures;
    const auto first = beginTrackingJob(s, "op", {1});
    // This job succeeds, so only its having been replaced can keep the 1 out of results.
    runTrackingJob(
        s, first, [](RingTrackingJob&) { return 1; }, [&](EditorStore&, int r) { results.push_back(r); },
        [](EditorStore&, const std::string&) {});
    const auto second = beginTrackingJob(s, "op", {1}); // replaces the first before it lands
    runTrackingJob(
        s, second, [](RingTrackingJob&) -> int { throw RenderError("boom"); },
        [&](EditorStore&, int r) { results.push_back(r); },
        [&](EditorStore&, const std::string& m) { failures.push_back(m); });
    StoreTasks::waitForAll(&s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.empty());
    // Comparing the whole list also shows that the failure arrived just once, with the exception's
    // text unchanged.
    EXPECT_EQ(failures, std::vector<std::string>{"boom"});
}

} // namespace tracking_progress_test
} // namespace zb
