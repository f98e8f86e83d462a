/*
 * Drags a tracked graphic on one frame and checks how the rest of its track is then analysed
 * again. A drag writes the corrected position into the track at once, then starts a job that asks
 * the tracking runner for the frames from the playhead to the track's end. The answer is shifted
 * to start at the correction and joined to the untouched earlier part. The runner is a fake that
 * can be held, so the state during the job can be checked before the result arrives. Other cases
 * cover jobs that are not started, results that are dropped, failures, lost players, two-point
 * members and ghost replays.
 */
#include "canvas/CanvasTestSupport.h"

#include "canvas/CanvasDrag.h"
#include "canvas/GraphicTracks.h"
#include "render/RenderError.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "tracking/TrackingDragReanalysis.h"
#include "tracking/TrackingForwardEdit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace zb {
namespace tracking_drag_reanalysis_test {

using test::CanvasFixture;

const QSizeF kView(1280, 720);

// A player tracked standing at (0.3, 0.5) over source frames 0…200 of the clip (0…299 at 30 fps);
// the playhead is on frame 30.
struct TrackingDragReanalysisTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;
    // Filled by the runner without a lock, so tests read it once the job has ended or when none
    // was started.
    std::vector<TrackingRunRequest> requests;
    // While true, the runner stays in its wait loop and the test thread goes on. It has to be
    // atomic because both threads use it.
    std::atomic<bool> hold = false;

    void SetUp() override {
        s.choose(1);
        s.localTime = 1;
        // The drag is given the real preview and re-analysis functions; just the engine behind
        // them is faked below.
        s.canvasServices.trackingPreview = TrackingForwardEdit::preview;
        s.canvasServices.reanalyseTrackingAfterDrag = reanalyseTrackingAfterDrag;
        // The re-tracked player walks from wherever he was put 0.2 to the right by the end.
        s.trackingRunner = [this](const TrackingRunRequest& r, RingTrackingJob& job,
                                  const EditorStore::AnalysisProgress& progress) {
            requests.push_back(r);
            progress(1);
            // Checking for a stop as well lets a cancelled job end even if the test never clears
            // hold.
            while (hold && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The walk starts at x 0.5 whatever anchor was asked for, so a result that begins at
            // the correction proves that the track was shifted.
            return test::straightTrack(r.start, {0.5, 0.5}, r.end, {0.7, 0.5});
        };
    }
    Graphic& tracked(GraphicKind kind = GraphicKind::ring) {
        f.clip(1).graphics.push_back(
            test::trackedGraphic(kind, test::straightTrack(0, {0.3, 0.5}, 200, {0.3, 0.5})));
        return f.clip(1).graphics.back();
    }
    // Plays a whole gesture. When it returns, the correction is in the track and the job, if one
    // is due, has been started.
    void drag(Point from, Point to) {
        beginGraphicDrag(s, from, kView, std::nullopt, false);
        updateGraphicDrag(s, to);
        endGraphicDrag(s);
    }
    const RingTrack& track() { return *f.clip(1).graphics.at(0).ringTrack; }
    // Clear hold before calling this: the job cannot end while its runner is still waiting.
    bool finish() {
        return test::waitUntil([&] { return !s.trackingJob; });
    }
};

TEST_F(TrackingDragReanalysisTest, TheRestIsReTrackedFromTheCorrectionWithinTheDragsUndoStep) {
    // A copy, not a reference, so that it still holds the state before the drag when the undo is
    // checked.
    const Graphic before = tracked();
    hold = true;
    drag({0.3, 0.5}, {0.6, 0.5});
    ASSERT_TRUE(s.trackingJob);
    EXPECT_EQ(s.status, "移動した位置から、残りの区間を解析しています…");
    EXPECT_EQ(s.trackingAnalysis->operation, "修正位置から再解析中");
    // One task from frame 30 to frame 200: 170 frames at 30 fps, about 5.67 seconds of source.
    EXPECT_EQ(s.trackingAnalysis->sourceDurations, (std::vector<double>{170.0 / 30}));
    EXPECT_FALSE(s.trackingAnalysis->taskLabels);
    EXPECT_NEAR(track().position(30)->x, 0.6, 1e-9); // the correction is in at once
    hold = false;
    ASSERT_TRUE(finish());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, 30);
    EXPECT_EQ(requests[0].end, 200);
    EXPECT_NEAR(requests[0].anchor.x, 0.6, 1e-9);
    // Before the frame as it was; from it on the re-tracked path, starting at the correction.
    EXPECT_NEAR(track().position(10)->x, 0.3, 1e-9);
    EXPECT_NEAR(track().position(30)->x, 0.6, 1e-9);
    // The fake path ends at 0.7 and is shifted by 0.6 - 0.5 = 0.1, which gives 0.8.
    EXPECT_NEAR(track().position(200)->x, 0.8, 1e-9);
    EXPECT_EQ(s.status, "修正位置から先の追跡を更新しました • Ctrl+Zで移動前へ戻せます");
    // The drag and the result that came later share one step, so a single undo brings back the
    // graphic from before the drag.
    EXPECT_EQ(f.undoSteps(), 1u);
    s.undo();
    EXPECT_EQ(f.clip(1).graphics.at(0), before);
}

TEST_F(TrackingDragReanalysisTest, TheLastFrameOfTheTrackOrClipIsOnlyCorrected) {
    for (const bool clipEnds : {false, true}) {
        SCOPED_TRACE(clipEnds);
        f.clip(1).graphics.clear();
        tracked();
        // The end frame is exclusive: with 151 the last frame is 150, although the track itself
        // goes on to 200.
        if (clipEnds) f.clip(1).endFrame = 151;
        s.localTime = (clipEnds ? 150 : 200) / 30.0;
        test::LanguageScope english(DisplayLanguage::en);
        drag({0.3, 0.5}, {0.6, 0.5});
        EXPECT_FALSE(s.trackingJob);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(s.status, "Position corrected for this frame");
        EXPECT_NEAR(track().position(clipEnds ? 150 : 200)->x, 0.6, 1e-9);
    }
}

TEST_F(TrackingDragReanalysisTest, AResultForAnEditedDocumentIsDroppedAndTheCorrectionStays) {
    tracked();
    hold = true;
    drag({0.3, 0.5}, {0.6, 0.5});
    // Copied while the runner is held, so it has the correction but nothing from the new analysis.
    const RingTrack corrected = track();
    s.checkpoint(); // any undoable edit meanwhile
    hold = false;
    ASSERT_TRUE(finish());
    EXPECT_EQ(s.status, "編集内容が変わったため、再解析結果を適用しませんでした");
    EXPECT_EQ(track(), corrected);
}

// Covers two ways to fail: the runner throws, or it returns a track that cannot be joined. Both
// must keep the correction and put the reason after the same opening sentence.
TEST_F(TrackingDragReanalysisTest, FailuresKeepTheCorrectionAndSayWhy) {
    const struct {
        std::function<RingTrack(const TrackingRunRequest&)> runner;
        std::string japanese;
        std::string english;
    } cases[] = {
        {[](const TrackingRunRequest&) -> RingTrack {
             // The text is chosen when the runner is called, so one case serves both languages.
             throw RenderError(
                 L10n::choose("自動追跡には動画を読み込んでください。修正した位置は保存されています",
                              "Import a video for automatic tracking. Your corrected position has "
                              "been saved."));
         },
         "再解析できませんでした。修正した位置は保持しています。自動追跡には動画を読み込んでください。修正し"
         "た位置は保"
         "存されています",
         "Could not reanalyze. Your corrected position has been kept. Import a video for automatic tracking. "
         "Your "
         "corrected position has been saved."},
        // Frames that run backwards cannot be spliced into a valid track.
        {[](const TrackingRunRequest& r) {
             RingTrack t = test::straightTrack(r.start, {0.5, 0.5}, r.end, {0.5, 0.5});
             // Swaps the two frame numbers, so the samples read 200 and then 30.
             std::swap(t.samples[0].frame, t.samples[1].frame);
             return t;
         },
         "再解析できませんでした。修正した位置は保持しています。追跡結果の範囲を確認できませんでした",
         "Could not reanalyze. Your corrected position has been kept. Could not verify the tracking range"},
    };
    for (const bool english : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.english);
            // Lives for the whole round, so the drag, the job and the status check all use the
            // same language.
            std::optional<test::LanguageScope> language;
            if (english) language.emplace(DisplayLanguage::en);
            f.clip(1).graphics.clear();
            tracked();
            s.trackingRunner = [&c](const TrackingRunRequest& r, RingTrackingJob&,
                                    const EditorStore::AnalysisProgress&) { return c.runner(r); };
            drag({0.3, 0.5}, {0.6, 0.5});
            ASSERT_TRUE(finish());
            EXPECT_EQ(s.status, english ? c.english : c.japanese);
            EXPECT_NEAR(track().position(30)->x, 0.6, 1e-9);
        }
    }
}

TEST_F(TrackingDragReanalysisTest, ALostResultAsksToCheckTheTrack) {
    tracked();
    s.trackingRunner = [](const TrackingRunRequest& r, RingTrackingJob&,
                          const EditorStore::AnalysisProgress&) {
        // Samples stop at frame 150 while 200 was requested, as when the player is lost on the
        // way.
        RingTrack t = test::straightTrack(r.start, {0.5, 0.5}, r.end - 50, {0.5, 0.5});
        t.requestedEnd = r.end;
        t.lost = true;
        return t;
    };
    drag({0.3, 0.5}, {0.6, 0.5});
    ASSERT_TRUE(finish());
    EXPECT_EQ(s.status, "修正位置から解析しました。途中で見失った位置を確認してください");
    EXPECT_TRUE(track().lost);
}

TEST_F(TrackingDragReanalysisTest, TwoPointMembersLabelTheirTask) {
    for (const std::int64_t member : {0, 1}) {
        f.clip(1).graphics.clear();
        Graphic arrow = test::graphic(GraphicKind::simpleArrow);
        arrow.points = {{0.3, 0.5}, {0.6, 0.5}};
        arrow.ringTrack = test::straightTrack(0, {0.3, 0.5}, 200, {0.3, 0.5});
        // Member 0 is the graphic's ringTrack and member 1 is the first entry of teamTracks.
        arrow.teamTracks = std::vector<RingTrack>{test::straightTrack(0, {0.6, 0.5}, 200, {0.6, 0.5})};
        f.clip(1).graphics.push_back(arrow);
        hold = true;
        // Called directly, without a drag, so the anchor is the member's own position at frame 30:
        // x 0.3 for A and 0.6 for B.
        reanalyseTrackingAfterDrag(s, arrow, member, 30);
        ASSERT_TRUE(s.trackingAnalysis);
        EXPECT_EQ(s.trackingAnalysis->taskLabels, (std::vector<std::string>{member == 0 ? "A" : "B"}));
        hold = false;
        ASSERT_TRUE(finish());
        // The re-tracked walk of 0.2, starting where the member stood at frame 30.
        EXPECT_NEAR(trackAt(f.clip(1).graphics[0], member)->position(200)->x, member == 0 ? 0.5 : 0.8, 1e-9);
        requests.clear();
    }
}

TEST_F(TrackingDragReanalysisTest, GhostReplaysSplitProgressAndTakeNewGhosts) {
    tracked(GraphicKind::ghostReplay);
    std::atomic<bool> ghostHold = true;
    s.ghostReplayRunner = [&](const Media&, const RingTrack& track, RingTrackingJob& job, double,
                              const EditorStore::AnalysisProgress& progress) {
        progress(0.5);
        while (ghostHold && !job.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        GhostReplayData data;
        data.fps = 30;
        // Stores the last frame of the track it was given, so the check at the end can tell that
        // the graphic holds the data made here.
        data.sampleStepFrames = track.samples.back().frame;
        return data;
    };
    drag({0.3, 0.5}, {0.6, 0.5});
    // Tracking done (35 %) and half the ghosts (another 32.5 %).
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(s.trackingProgress - 0.675) < 1e-9; }, 5000));
    EXPECT_EQ(s.trackingAnalysis->operation, "残像を切り抜いています");
    EXPECT_EQ(s.status, "過去のフレームから選手の姿を切り抜いています…");
    ghostHold = false;
    ASSERT_TRUE(finish());
    ASSERT_TRUE(f.clip(1).graphics[0].ghostReplayData);
    EXPECT_EQ(f.clip(1).graphics[0].ghostReplayData->sampleStepFrames, 200);
}

TEST_F(TrackingDragReanalysisTest, ManualTracksAndMissingMaterialsAreNotReTracked) {
    Graphic& g = tracked();
    g.ringTrack->manualKeys =
        std::vector<RingTrackSample>{{.frame = 0, .foot = {0.3, 0.5}}, {.frame = 200, .foot = {0.3, 0.5}}};
    // A copy, because the graphic it came from is cleared from the clip below.
    const Graphic manual = g;
    reanalyseTrackingAfterDrag(s, manual, 0, 30);
    EXPECT_FALSE(s.trackingJob);
    f.clip(1).graphics.clear();
    // The same graphic is now gone from the clip, so there is nothing to write a result to and no
    // job starts.
    reanalyseTrackingAfterDrag(s, manual, 0, 30);
    EXPECT_FALSE(s.trackingJob);
    const Graphic other = tracked();
    reanalyseTrackingAfterDrag(s, other, 1, 30); // no such member
    EXPECT_FALSE(s.trackingJob);
    EXPECT_TRUE(requests.empty());
}

} // namespace tracking_drag_reanalysis_test
} // namespace zb
