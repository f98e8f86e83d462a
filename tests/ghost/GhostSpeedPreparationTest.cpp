// Slowing a clip down waits for denser ghosts: which ghosts are rebuilt, what is refused, and
// that the speed and the new ghosts arrive together as one undo step, or not at all.

#include "ghost/GhostSpeedPreparation.h"
#include "clips/ClipSpeedEditing.h"
#include "ghost/GhostReplayBuilder.h"
#include "model/Localization.h"
#include "render/RenderError.h"
#include "store/AnalysisJob.h"
#include "store/EditorStore.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zb {
namespace ghost_speed_preparation_test {

// The two points are the normalised foot positions at the first and last frame, so `first` also
// becomes the frame that `ghosts` reads back from the track.
RingTrack track(std::int64_t first, std::int64_t last) {
    return test::straightTrack(first, {0.4, 0.7}, last, {0.6, 0.7});
}

// Valid ghosts of `t` sampled every `step` frames for `speed`.
GhostReplayData ghosts(const RingTrack& t, std::int64_t step, double speed, double fps = 30) {
    // One sample and one camera entry are enough here, both at the track's first frame. Step, fps
    // and speed are stored as passed in, without checking them against each other, which lets a
    // test build data that does not fit the request.
    GhostReplayData data;
    const std::int64_t first = t.samples.front().frame;
    data.samples = {
        {.frame = first,
         .foot = {0.4, 0.7},
         .rect = {{0.38, 0.6}, {0.42, 0.7}},
         .png = Blob(std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0}),
         .cameraEpoch = 0}};
    data.camera = {{.frame = first, .values = GhostReplayTransform::identity().values, .epoch = 0}};
    data.sampleStepFrames = step;
    data.fps = fps;
    data.playbackSpeed = speed;
    return data;
}

// The data is marked as made for speed 1, the clip's own speed at the start, so `step` alone
// decides whether a slower speed finds the ghost too coarse.
Graphic ghost(std::int64_t first, std::int64_t last, std::int64_t step) {
    Graphic g = test::trackedGraphic(GraphicKind::ghostReplay, track(first, last));
    g.ghostReplayData = ghosts(*g.ringTrack, step, 1);
    return g;
}

struct GhostSpeedTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = test::medium(30, 10'000);
    const test::LanguageScope english{DisplayLanguage::en};
    // What the fake builder was asked, and how long it waits before answering.
    std::mutex lock;
    std::vector<double> asked;
    // Atomic because the test changes it while the fake builder polls it.
    std::atomic<bool> hold{false};

    // Each test starts with one clip at normal speed whose only ghost covers frames 0 to 100,
    // sampled every 8 frames. The default builder answers exactly what was requested; a test that
    // wants a bad answer calls `useRunner` again.
    void SetUp() override {
        Segment clip = test::videoClip(m, 0, 3000);
        clip.graphics = {ghost(0, 100, 8)};
        store->project = test::withHolds(test::timeline({m}, {clip}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        useRunner([](const RingTrack& t, double speed, std::int64_t step) { return ghosts(t, step, speed); });
    }

    // A builder answering with `make(track, speed, step of that speed)`.
    void useRunner(std::function<GhostReplayData(const RingTrack&, double, std::int64_t)> make) {
        // `make` is captured by value because the runner outlives this call.
        store->ghostReplayRunner = [this, make](const Media& media, const RingTrack& t, RingTrackingJob&,
                                                double speed, const EditorStore::AnalysisProgress& progress) {
            // Keeps the job unfinished for as long as a test needs to look at the state in
            // between. A test that sets `hold` must clear it again, or the builder never answers.
            while (hold)
                QThread::msleep(2);
            {
                // Recorded only after the wait, so a non-empty `asked` proves that the builder was
                // released. The lock is needed because a test may read the list while the builder
                // is still running.
                const std::lock_guard guard(lock);
                asked.push_back(speed);
            }
            progress(1);
            return make(t, speed, GhostReplayBuilder::step(speed, media.fps));
        };
    }
    Segment& clip() { return store->project.segments[0]; }
    // The job pointer is cleared once the job has ended, whether it succeeded or failed, so the
    // tests check the speed and status separately.
    bool finished() {
        return test::waitUntil([&] { return !store->trackingJob; });
    }
};

TEST_F(GhostSpeedTest, OnlyGhostsSampledTooCoarselyForTheNewSpeedAreRebuilt) {
    // Sampled every 8 frames at 30 fps: 50 % needs 4, 90 % needs ceil(6.75) = 7, 110 % needs 9.
    const struct {
        double speed;
        // True means a rebuild was started, nullopt that the present ghosts will do, and false
        // that the change is refused.
        std::optional<bool> answer;
    } cases[] = {{0.5, true}, {0.9, true}, {1.1, std::nullopt}, {2, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(prepareGhostsForClipSpeed(*store, 0, c.speed, c.speed * 100), c.answer) << c.speed;
        // Ends the job that the first two cases start, so that the next case does not meet one
        // still running.
        store->cancelTracking();
    }
    // No ghost material, or one without ghosts or without a track: nothing to do.
    clip().graphics[0].ghostReplayData.reset();
    EXPECT_EQ(prepareGhostsForClipSpeed(*store, 0, 0.5, 50), std::nullopt);
    clip().graphics = {test::graphic(GraphicKind::ring)};
    EXPECT_EQ(prepareGhostsForClipSpeed(*store, 0, 0.5, 50), std::nullopt);
    // There is no clip to prepare at this index, and that counts as a refusal rather than as
    // nothing to do.
    EXPECT_EQ(prepareGhostsForClipSpeed(*store, 1, 0.5, 50), false);
}

TEST_F(GhostSpeedTest, RefusedWithoutAValidTrackOrBeyondSixtySeconds) {
    // The ghost data stays while its track loses all samples, so there is something to rebuild but
    // nothing to rebuild it from.
    clip().graphics[0].ringTrack->samples.clear();
    // Emptied first so that the check below shows this refusal to be silent, unlike the one for
    // length.
    store->status.clear();
    EXPECT_EQ(prepareGhostsForClipSpeed(*store, 0, 0.5, 50), false);
    EXPECT_EQ(store->status, "");

    // 900 frames at 30 fps and 50 % play for exactly 60 s; one frame more is refused.
    clip().graphics = {ghost(0, 900, 8)};
    EXPECT_EQ(prepareGhostsForClipSpeed(*store, 0, 0.5, 50), true);
    // Without this the job of the accepted 900 frames would still be there when the last line
    // checks that the refusal started none.
    store->cancelTracking();
    clip().graphics = {ghost(0, 901, 8)};
    // 901 frames / 30 fps / 0.5 is about 60.07 s.
    EXPECT_EQ(prepareGhostsForClipSpeed(*store, 0, 0.5, 50), false);
    EXPECT_EQ(store->status, "The ghost section would exceed 60 seconds at this speed. Shorten it first.");
    EXPECT_FALSE(store->trackingJob);
}

TEST_F(GhostSpeedTest, TheSpeedWaitsForTheGhostsAndOneUndoRestoresBoth) {
    // Two ghosts: only the one sampled every 8 frames needs rebuilding for 50 %.
    clip().graphics.push_back(ghost(0, 60, 2));
    // Copies, not references: the rebuild replaces the ghosts in the clip, and the comparisons
    // below need them as they were.
    const Graphic coarse = clip().graphics[0];
    const Graphic fine = clip().graphics[1];
    const std::size_t steps = store->undoStack.size();
    // Set before the speed change, so the checks on the waiting state cannot race with a builder
    // that answers at once.
    hold = true;
    ASSERT_TRUE(setClipSpeed(*store, 50, clip().id));
    // The request was accepted, yet the clip keeps its old speed until the ghosts are there.
    EXPECT_EQ(clip().speed, 1);
    ASSERT_TRUE(store->trackingAnalysis);
    EXPECT_EQ(store->trackingAnalysis->operation, "Preparing ghosts for slower playback");
    // One source for two ghosts: the one with step 2 is already denser than the 4 that 50 % needs.
    EXPECT_EQ(store->trackingAnalysis->sourceDurations.size(), 1u);
    EXPECT_EQ(store->status, "Preparing denser ghosts. The speed will change when ready.");
    hold = false;
    ASSERT_TRUE(finished());

    EXPECT_EQ(clip().speed, 0.5);
    EXPECT_EQ(clip().graphics[0].ghostReplayData->sampleStepFrames, 4);
    EXPECT_EQ(clip().graphics[0].ghostReplayData->playbackSpeed, 0.5);
    // The whole graphic is compared, so the fine ghost must also keep its stored playback speed of
    // 1.
    EXPECT_EQ(clip().graphics[1], fine);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(store->status, "Video speed changed to 50% • Ghosts updated • Ctrl+Z to undo");
    // Speed and ghosts share one step; with two, a single undo would leave a slow clip with coarse
    // ghosts or the reverse.
    EXPECT_EQ(store->undoStack.size(), steps + 1);
    EXPECT_FALSE(store->trackingAnalysis);

    store->undo();
    EXPECT_EQ(clip().speed, 1);
    EXPECT_EQ(clip().graphics[0], coarse);
}

TEST_F(GhostSpeedTest, AnEditWhileTheGhostsAreBuiltCancelsTheSpeedChange) {
    hold = true;
    ASSERT_TRUE(setClipSpeed(*store, 50, clip().id));
    store->setSelectedGraphic(clip().graphics[0].id);
    // Changes only the size, not the track or the speed, and does so while the builder is still
    // held. Even such an edit makes the pending result stale.
    store->editGraphic([](Graphic& g) { g.size = 1.4; });
    hold = false;
    ASSERT_TRUE(finished());
    EXPECT_EQ(clip().speed, 1);
    // The builder did answer with step 4, but its result was dropped together with the speed.
    EXPECT_EQ(clip().graphics[0].ghostReplayData->sampleStepFrames, 8);
    EXPECT_EQ(store->status, "Speed change cancelled because the edit changed.");
}

TEST_F(GhostSpeedTest, AFailedOrUnsuitableRebuildLeavesTheSpeed) {
    const struct {
        // The three builders throw, return step 5 where 4 was asked for, and return ghosts marked
        // for speed 1 instead of 0.5. The last two show that an answer is validated before it is
        // applied.
        std::function<GhostReplayData(const RingTrack&, double, std::int64_t)> make;
        std::string status;
    } cases[] = {
        {[](const RingTrack&, double, std::int64_t) -> GhostReplayData { throw RenderError("No luck."); },
         "The speed was not changed because ghost preparation failed.No luck."},
        {[](const RingTrack& t, double speed, std::int64_t step) { return ghosts(t, step + 1, speed); },
         "The speed was not changed because ghost preparation failed.The project format or edit range is "
         "invalid."},
        {[](const RingTrack& t, double, std::int64_t step) { return ghosts(t, step, 1); },
         "The speed was not changed because ghost preparation failed.The project format or edit range is "
         "invalid."},
    };
    for (const auto& c : cases) {
        useRunner(c.make);
        // Each failure leaves the clip at speed 1 with its 8-frame ghost, so the next case can
        // make the same request again.
        const std::size_t steps = store->undoStack.size();
        ASSERT_TRUE(setClipSpeed(*store, 50, clip().id));
        ASSERT_TRUE(finished());
        EXPECT_EQ(clip().speed, 1);
        EXPECT_EQ(store->status, c.status);
        EXPECT_EQ(store->undoStack.size(), steps);
    }
}

TEST_F(GhostSpeedTest, AStoppedRebuildAppliesNothingAndSaysNothing) {
    hold = true;
    ASSERT_TRUE(setClipSpeed(*store, 50, clip().id));
    // Cancelled while the builder is still waiting, so its answer arrives for a job that has
    // already been given up.
    store->cancelTracking();
    // A marker text: any message written by the late result would replace it.
    store->status = "before";
    hold = false;
    test::waitUntil([&] {
        const std::lock_guard guard(lock);
        return !asked.empty();
    });
    // The condition never holds, so this waits for the full limit. An answer that is wrongly
    // applied needs this time to show up.
    test::waitUntil([] { return false; }, 300); // let the result arrive
    EXPECT_EQ(clip().speed, 1);
    EXPECT_EQ(store->status, "before");
}

} // namespace ghost_speed_preparation_test
} // namespace zb
