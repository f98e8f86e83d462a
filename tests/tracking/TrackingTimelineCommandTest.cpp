/*
 * Checks edits to the time span of a tracked graphic, made through the editor store: trims, moves,
 * refusals, failures and cancellation. The fixture replaces the store's tracker with a runner that
 * records its requests and can be held at a gate, so a test can look at the store while a job is
 * in progress. Edits that need no new positions are checked right after the call; the others need
 * finish() before their outcome is read.
 */
#include "canvas/CanvasTestSupport.h"

#include "canvas/GraphicTracks.h"
#include "render/RenderError.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "tracking/TrackingTimelineCommand.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace zb {
namespace tracking_timeline_command_test {

using test::CanvasFixture;
using Edit = TrackingTimelineEdit;

// The clip is source frames 0…299 of a 30 fps medium; the band follows a player standing at
// (0.3, 0.5) from frame 100 to frame 160.
struct TrackingTimelineCommandTest : ::testing::Test {
    CanvasFixture f;
    // Refers into f, so f has to stay declared before it: members are initialised in declaration
    // order.
    EditorStore& s = *f.store;
    std::mutex lock;
    std::vector<TrackingRunRequest> requests;
    // A run may finish once its index is below this value: 0 holds the first run, 1 releases it
    // but holds the second, and 1000 leaves the gate open.
    std::atomic<int> gate = 1000; // runs allowed to finish
    std::atomic<int> started = 0;

    void SetUp() override {
        s.choose(1);
        // A tracker that finds the player wherever the request says it stood, over the whole
        // range asked for; it waits at the gate before its result.
        s.trackingRunner = [this](const TrackingRunRequest& r, RingTrackingJob& job,
                                  const EditorStore::AnalysisProgress& progress) {
            const int index = started++;
            {
                std::lock_guard guard(lock);
                requests.push_back(r);
            }
            progress(0.5);
            // Stopping the job also ends the wait; without that check a cancelled run would never
            // leave a closed gate.
            while (index >= gate && !job.stopped())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job.throwIfStopped();
            progress(1);
            // Shifted by 0.1 so that new frames can be told from old ones: a player anchored at x
            // 0.3 is reported at 0.4.
            const Point at{r.anchor.x + 0.1, r.anchor.y};
            // A backward request has its start after its end, such as 100 → 60, while a track's
            // samples must ascend.
            RingTrack t = test::straightTrack(std::min(r.start, r.end), at, std::max(r.start, r.end), at);
            return t;
        };
    }
    // The reference points into the clip's vector, which a later add may reallocate. Tests that
    // need the original afterwards therefore keep a copy.
    Graphic& add(Graphic g) {
        f.clip(1).graphics.push_back(std::move(g));
        return f.clip(1).graphics.back();
    }
    Graphic& ring(std::int64_t from = 100, std::int64_t to = 160) {
        return add(
            test::trackedGraphic(GraphicKind::ring, test::straightTrack(from, {0.3, 0.5}, to, {0.3, 0.5})));
    }
    const Graphic& stored(std::size_t i = 0) { return f.clip(1).graphics.at(i); }
    bool edit(const Graphic& g, Edit mode, std::int64_t delta) {
        return editTrackingTimeline(s, g.id, f.clip(1).id, mode, delta);
    }
    // trackingJob is cleared whether the result was applied, dropped or failed, so the outcome has
    // to be checked separately.
    bool finish() {
        return test::waitUntil([&] { return !s.trackingJob; });
    }
    std::optional<TrackingTimelineSpan> span(std::size_t i = 0) {
        return TrackingTimelineSpan::of(stored(i), f.clip(1));
    }
};

// Cutting frames off needs no tracker, so the new span, status and undo step are there as soon as
// the call returns.
TEST_F(TrackingTimelineCommandTest, ShrinkingAppliesAtOnceAsOneUndoStep) {
    const struct {
        Edit mode;
        std::int64_t delta;
        TrackingTimelineSpan span;
    } cases[] = {{Edit::trimStart, 10, {110, 160}}, {Edit::trimEnd, -10, {100, 150}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        f.clip(1).graphics.clear();
        s.undoStack.clear();
        const Graphic g = ring();
        s.setRate(1);
        EXPECT_TRUE(edit(g, c.mode, c.delta));
        EXPECT_FALSE(s.trackingJob);
        EXPECT_EQ(s.rate(), 0);
        EXPECT_EQ(span(), c.span);
        EXPECT_EQ(s.status, "追跡素材の時間を変更しました • Ctrl+Zで戻せます");
        EXPECT_EQ(f.undoSteps(), 1u);
        EXPECT_TRUE(requests.empty());
        s.undo();
        EXPECT_EQ(stored(), g);
    }
}

// Growing or moving a tracked band keeps the frames it already has and tracks the missing ones
// outwards from the old edge. Moving 100–160 back by 20 tracks 100 → 80 and cuts off 141–160,
// giving 80–140.
TEST_F(TrackingTimelineCommandTest, ExtensionsAreTrackedFromTheOldEdgesOnOneJob) {
    // Per gesture: the runs asked for (start → end) and the band afterwards.
    const struct {
        Edit mode;
        std::int64_t delta;
        std::vector<std::pair<std::int64_t, std::int64_t>> runs;
        TrackingTimelineSpan span;
    } cases[] = {
        {Edit::trimEnd, 30, {{160, 190}}, {100, 190}},
        {Edit::trimStart, -40, {{100, 60}}, {60, 160}},
        {Edit::move, -20, {{100, 80}}, {80, 140}},
        {Edit::move, 25, {{160, 185}}, {125, 185}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode) * 1000 + c.delta);
        f.clip(1).graphics.clear();
        requests.clear();
        const Graphic g = ring();
        ASSERT_TRUE(edit(g, c.mode, c.delta));
        ASSERT_TRUE(s.trackingJob);
        EXPECT_EQ(s.trackingAnalysis->operation, "変更した区間を解析中");
        EXPECT_EQ(s.status, "変更した区間を解析しています…");
        ASSERT_EQ(s.trackingAnalysis->sourceDurations.size(), 1u);
        // Durations are seconds without a sign: the backward run 100 → 60 counts as 40 / 30 ≈
        // 1.33.
        EXPECT_DOUBLE_EQ(s.trackingAnalysis->sourceDurations[0],
                         std::abs(c.runs[0].second - c.runs[0].first) / 30.0);
        ASSERT_TRUE(finish());
        std::vector<std::pair<std::int64_t, std::int64_t>> runs;
        for (const auto& r : requests) {
            runs.emplace_back(r.start, r.end);
            EXPECT_EQ(r.anchor, (Point{0.3, 0.5})); // from the old edge's position
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(span(), c.span);
        EXPECT_EQ(s.status, "追跡素材の時間を変更しました • Ctrl+Zで戻せます");
        // Positions stay on their source frames: the old frames keep the player where he was,
        // the new ones come from the tracker.
        const RingTrack& t = *stored().ringTrack;
        // The tracker's shift shows which edge is new. After a move by 25 the band is 125–185:
        // frame 125 still has x 0.3, frame 185 has 0.4.
        EXPECT_NEAR(t.position(c.span.startFrame)->x, c.span.startFrame < 100 ? 0.4 : 0.3, 1e-9);
        EXPECT_NEAR(t.position(c.span.endFrame)->x, c.span.endFrame > 160 ? 0.4 : 0.3, 1e-9);
        s.undo();
        EXPECT_EQ(stored(), g);
    }
}

// Each member is extended by its own run within one job. A move by -30 turns 100–160 into 70–130
// and 110–130 into 80–100, so the runs are 100 → 70 and 110 → 80.
TEST_F(TrackingTimelineCommandTest, TeamMembersAreTrackedInMemberOrderWithTheirOwnProgress) {
    Graphic team = test::graphic(GraphicKind::teamRing);
    team.points = {{0.3, 0.5}, {0.6, 0.5}};
    team.ringTrack = test::straightTrack(100, {0.3, 0.5}, 160, {0.3, 0.5});
    team.teamTracks = std::vector<RingTrack>{test::straightTrack(110, {0.6, 0.5}, 130, {0.6, 0.5})};
    add(team);
    gate = 0;
    ASSERT_TRUE(edit(team, Edit::move, -30)); // each member gets 30 frames before its start
    ASSERT_EQ(s.trackingAnalysis->sourceDurations, (std::vector<double>{1.0, 1.0}));
    // The runner reports 0.5 before it waits at the gate. Half of the first of two equally long
    // tasks is 0.5 / 2 = 0.25.
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(s.trackingProgress - 0.25) < 1e-9; }, 5000));
    EXPECT_EQ(s.trackingAnalysis->taskIndex, 0);
    // Run 0 may finish now while run 1 waits at its own half: (1 + 0.5) / 2 = 0.75.
    gate = 1;
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(s.trackingProgress - 0.75) < 1e-9; }, 5000));
    EXPECT_EQ(s.trackingAnalysis->taskIndex, 1);
    gate = 2;
    ASSERT_TRUE(finish());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].start, 100);
    EXPECT_EQ(requests[0].end, 70);
    EXPECT_EQ(requests[1].start, 110);
    EXPECT_EQ(requests[1].end, 80);
    EXPECT_EQ(requests[1].anchor, (Point{0.6, 0.5}));
    EXPECT_EQ(span(), (TrackingTimelineSpan{70, 130}));
    EXPECT_EQ(f.undoSteps(), 1u);
}

// A manual band gets its positions from its keys, so new frames need no tracker and a move is
// applied without a job.
TEST_F(TrackingTimelineCommandTest, ManualBandsMoveTheirKeysAtOnce) {
    RingTrack track = RingTrack::manual(100, 160, {0.3, 0.5});
    ASSERT_TRUE(track.setManualPosition(130, {0.4, 0.5}));
    const Graphic g = add(test::trackedGraphic(GraphicKind::ring, track));
    EXPECT_TRUE(edit(g, Edit::move, 20));
    EXPECT_FALSE(s.trackingJob);
    const RingTrack& moved = *stored().ringTrack;
    ASSERT_TRUE(moved.manualKeys);
    EXPECT_EQ(moved.manualKeys->front().frame, 120);
    EXPECT_EQ(moved.manualKeys->at(1).frame, 150);
    EXPECT_NEAR(moved.position(150)->x, 0.4, 1e-9);
    EXPECT_EQ(span(), (TrackingTimelineSpan{120, 180}));
}

TEST_F(TrackingTimelineCommandTest, RefusalsChangeNothing) {
    const Graphic g = ring();
    // This band already ends on the clip's last frame: extending it clamps to nothing.
    const Graphic atEnd =
        add(test::trackedGraphic(GraphicKind::ring, test::straightTrack(250, {0.5, 0.5}, 299, {0.5, 0.5})));
    const std::string status = s.status;
    s.setRate(1);
    EXPECT_FALSE(edit(g, Edit::move, 0));
    EXPECT_FALSE(edit(atEnd, Edit::trimEnd, 10));
    EXPECT_EQ(s.rate(), 1);                                                        // playback goes on
    EXPECT_FALSE(editTrackingTimeline(s, g.id, f.clip(0).id, Edit::trimEnd, -10)); // not the selected clip
    EXPECT_FALSE(editTrackingTimeline(s, Uuid::random(), f.clip(1).id, Edit::trimEnd, -10));
    s.exporting = true;
    // This trim would otherwise be applied at once, so the refusal comes from the exporting flag
    // and, further down, from the count of ring preparations.
    EXPECT_FALSE(edit(g, Edit::trimEnd, -10));
    s.exporting = false;
    s.ringPreparations = 1;
    EXPECT_FALSE(edit(g, Edit::trimEnd, -10));
    s.ringPreparations = 0;
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_EQ(s.status, status);

    // While a job runs, another call leaves it running.
    gate = 0;
    ASSERT_TRUE(edit(g, Edit::trimEnd, 20));
    const auto job = s.trackingJob;
    // Even a trim that needs no tracker is refused while a job runs.
    EXPECT_FALSE(edit(atEnd, Edit::trimStart, 5));
    EXPECT_EQ(s.trackingJob, job);
    gate = 1;
    ASSERT_TRUE(finish());
}

// A crop needs a position at its new edge. Trimming 30 frames off the start puts that edge at 130,
// inside the gap, so nothing is stored and the status gives the reason.
TEST_F(TrackingTimelineCommandTest, ImmediateCropAtAGapSaysWhyAndKeepsTheBand) {
    RingTrack track = test::straightTrack(100, {0.3, 0.5}, 120, {0.3, 0.5});
    track.samples.push_back({.frame = 140, .foot = {0.3, 0.5}});
    track.samples.push_back({.frame = 160, .foot = {0.3, 0.5}});
    track.breaks = std::vector<std::int64_t>{140}; // no position from 121 to 139
    track.requestedEnd = 160;
    const Graphic g = add(test::trackedGraphic(GraphicKind::ring, track));
    EXPECT_FALSE(edit(g, Edit::trimStart, 30));
    EXPECT_EQ(s.status,
              "指定した開始・終了位置では追跡対象を確認できません。位置を修正してから再試行してください。");
    EXPECT_EQ(stored(), g);
    EXPECT_EQ(f.undoSteps(), 0u);
}

// A track that stops short and a runner that throws end alike: the graphic stays as it was, and
// the status gives the reason after a common opening.
TEST_F(TrackingTimelineCommandTest, FailuresKeepTheMaterialAndSayWhy) {
    const Graphic g = ring();
    // The tracker loses the player ten frames before the new end.
    s.trackingRunner = [](const TrackingRunRequest& r, RingTrackingJob&,
                          const EditorStore::AnalysisProgress&) {
        // Asked for 160 → 190, the track ends at 180 while requestedEnd still says 190.
        RingTrack t = test::straightTrack(r.start, r.anchor, r.end - 10, r.anchor);
        t.requestedEnd = r.end;
        t.lost = true;
        return t;
    };
    {
        test::LanguageScope english(DisplayLanguage::en);
        ASSERT_TRUE(edit(g, Edit::trimEnd, 30));
        ASSERT_TRUE(finish());
        EXPECT_EQ(s.status,
                  "The timing change could not complete; the original material was kept. Tracking could "
                  "not reach the new edge. The original interval was kept; check the subject and try "
                  "again.");
    }
    EXPECT_EQ(stored(), g);
    EXPECT_EQ(f.undoSteps(), 0u);
    s.trackingRunner = [](const TrackingRunRequest&, RingTrackingJob&,
                          const EditorStore::AnalysisProgress&) -> RingTrack {
        throw RenderError("見失いました");
    };
    ASSERT_TRUE(edit(g, Edit::trimEnd, 30));
    ASSERT_TRUE(finish());
    EXPECT_EQ(s.status, "時間変更を完了できなかったため、元の素材を保持しました。見失いました");
    EXPECT_EQ(stored(), g);
}

// A result is tied to the document the job started from: changing a different graphic meanwhile is
// enough to have it dropped.
TEST_F(TrackingTimelineCommandTest, AResultIsDroppedWhenTheDocumentChangedMeanwhile) {
    const Graphic g = ring();
    add(test::graphic(GraphicKind::arrow));
    gate = 0;
    ASSERT_TRUE(edit(g, Edit::trimEnd, 30));
    s.setSelectedGraphic(stored(1).id);
    s.editGraphic([](Graphic& other) { other.size = 2; }); // an undoable edit of another material
    gate = 1;
    ASSERT_TRUE(finish());
    EXPECT_EQ(s.status, "編集内容が変わったため、解析結果を適用しませんでした");
    EXPECT_EQ(stored(), g);
    EXPECT_EQ(f.undoSteps(), 1u); // only the other edit
}

TEST_F(TrackingTimelineCommandTest, CancellingLeavesTheDocumentAndSaysNothingMore) {
    const Graphic g = ring();
    gate = 0;
    ASSERT_TRUE(edit(g, Edit::trimEnd, 30));
    // Waits until the runner has been entered, so the cancellation meets a run in progress rather
    // than one not yet begun.
    ASSERT_TRUE(test::waitUntil([&] { return started == 1; }));
    // The gate stays closed, so the run can leave its wait only through job.stopped().
    s.cancelTracking();
    s.status = "cancelled";
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.status, "cancelled");
    EXPECT_EQ(stored(), g);
    EXPECT_EQ(f.undoSteps(), 0u);
}

// Both end frames count: 100–1900 is 1801 frames or 60.03 s at 30 fps, and extending it by 3 gives
// 1804 frames or 60.13 s, over the limit.
TEST_F(TrackingTimelineCommandTest, GhostReplaysAreRebuiltOnAJobAndLimitedToSixtySeconds) {
    // 60.0 seconds of timeline pass; 60.1 do not.
    f.clip(1).endFrame = 3000;
    const Graphic ghost =
        add(test::ghostReplay(test::straightTrack(100, {0.3, 0.5}, 1900, {0.3, 0.5}), 100, 1900));
    std::vector<RingTrack> ghostTracks;
    s.ghostReplayRunner = [&](const Media&, const RingTrack& track, RingTrackingJob&, double speed,
                              const EditorStore::AnalysisProgress& progress) {
        progress(1);
        ghostTracks.push_back(track);
        GhostReplayData data;
        data.fps = 30;
        data.playbackSpeed = speed;
        return data;
    };
    EXPECT_FALSE(edit(ghost, Edit::trimEnd, 3));
    EXPECT_EQ(s.status, "ゴーストリプレイは1素材60秒までです。区間を分けて追加してください。");
    EXPECT_FALSE(s.trackingJob);

    // Shrinking a ghost replay still runs a job, with one last task for the ghosts.
    EXPECT_TRUE(edit(ghost, Edit::trimStart, 10));
    ASSERT_TRUE(s.trackingJob);
    // A single duration means no tracking run, just the ghost task over the 1791 frames 110–1900,
    // which is 59.7 s.
    EXPECT_EQ(s.trackingAnalysis->sourceDurations, (std::vector<double>{1791.0 / 30}));
    ASSERT_TRUE(finish());
    ASSERT_EQ(ghostTracks.size(), 1u);
    EXPECT_EQ(ghostTracks[0], *stored().ringTrack);
    EXPECT_EQ(stored().ringTrack->samples.front().frame, 110);
    ASSERT_TRUE(stored().ghostReplayData);
    EXPECT_EQ(stored().ghostReplayData->fps, 30);

    // Without a ghost builder the material keeps no ghosts for its new frames.
    s.ghostReplayRunner = nullptr;
    EXPECT_TRUE(edit(stored(), Edit::trimEnd, -10));
    ASSERT_TRUE(finish());
    EXPECT_EQ(stored().ringTrack->samples.back().frame, 1890);
    // Ghosts built for 110–1900 would no longer match a track that ends at 1890, so they are
    // removed.
    EXPECT_FALSE(stored().ghostReplayData);
}

// A graphic with a pitchTrack is handed to the store's editPitchTimeline callback, whose return
// value becomes the result; with none set the edit is refused.
TEST_F(TrackingTimelineCommandTest, PitchAnchoredBandsGoToThePitchEdit) {
    Graphic space = test::graphic(GraphicKind::space);
    space.pitchTrack = PitchSpaceTrack{};
    add(space);
    EXPECT_FALSE(edit(space, Edit::move, 10)); // nothing installed to carry it out
    std::vector<std::int64_t> asked;
    s.editPitchTimeline = [&](EditorStore&, const Uuid& id, const Uuid& clip, Edit mode, std::int64_t delta) {
        EXPECT_EQ(id, space.id);
        EXPECT_EQ(clip, f.clip(1).id);
        EXPECT_EQ(mode, Edit::trimEnd);
        asked.push_back(delta);
        return true;
    };
    EXPECT_TRUE(edit(space, Edit::trimEnd, -7));
    EXPECT_EQ(asked, (std::vector<std::int64_t>{-7}));
}

} // namespace tracking_timeline_command_test
} // namespace zb
