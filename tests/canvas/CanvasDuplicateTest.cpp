/*
 * Walks a copy-by-drag through its whole life: a press starts it, each move repositions the copy,
 * and the release records one undo step. The first group drives those calls on an EditorStore and
 * checks the graphics, selection, status and undo count together. The geometry group passes
 * graphics straight to the functions that shift them and checks how the offset is limited. The
 * last group replaces the store's runners, because releasing a copy of a tracked graphic also
 * starts a background analysis whose result is applied later.
 */
#include "CanvasTestSupport.h"

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasDuplicate.h"
#include "canvas/CanvasDuplicateGeometry.h"
#include "canvas/CanvasSelection.h"
#include "render/RenderError.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace zb {
namespace canvas_duplicate_test {

using test::CanvasFixture;

// Pointer positions are fractions of this view, so n points across are written as n / 1280.
const QSizeF kView(1280, 720);

struct CanvasDuplicateTest : ::testing::Test {
    CanvasFixture f;
    // A reference into f, so it has to stay declared after f: members are initialized in
    // declaration order.
    EditorStore& s = *f.store;
    Uuid sourceID;

    void SetUp() override {
        // The arrow's first point lies at {0.2, 0.5}, the position where most drags below press.
        // It goes into the clip directly, which leaves the undo count at 0.
        Graphic arrow = test::graphic(GraphicKind::arrow);
        arrow.points = {{0.2, 0.5}, {0.4, 0.5}};
        sourceID = arrow.id;
        f.clip().graphics.push_back(arrow);
    }
    // Looks the graphic up on every call instead of keeping a reference, since adding a copy can
    // reallocate the vector. Index 0 stays correct because copies are appended behind it.
    const Graphic& source() const { return s.project.segments[0].graphics[0]; }
};

TEST_F(CanvasDuplicateTest, ReleaseWithoutMovingChangesNothing) {
    // The last argument selects duplicating: the press alone sets canvasDuplicateDrag, before a
    // copy exists.
    beginGraphicDrag(s, {0.2, 0.5}, kView, std::nullopt, true);
    ASSERT_TRUE(s.canvasDuplicateDrag);
    updateGraphicDrag(s, {0.2 + 2.0 / 1280, 0.5}); // under 3 points
    endGraphicDrag(s);
    EXPECT_FALSE(s.canvasDuplicateDrag);
    // Below the movement threshold no copy is made, so the release has nothing to record and the
    // original selection stands.
    EXPECT_EQ(f.clip().graphics.size(), 1u);
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_EQ(s.selectedGraphic(), sourceID);
    EXPECT_EQ(s.status, "Alt＋ドラッグで素材を複製 · Escで取消");
}

TEST_F(CanvasDuplicateTest, CopyFollowsThePointerAndIsOneUndoStep) {
    beginGraphicDrag(s, {0.2, 0.5}, kView, std::nullopt, true);
    updateGraphicDrag(s, {0.3, 0.6});
    updateGraphicDrag(s, {0.25, 0.55});
    ASSERT_EQ(f.clip().graphics.size(), 2u);
    EXPECT_EQ(f.undoSteps(), 0u); // nothing recorded while it runs
    const Graphic copy = f.clip().graphics.back();
    EXPECT_NE(copy.id, sourceID);
    // The copy is placed by the offset between press and current pointer: 0.2 + (0.25 - 0.2) =
    // 0.25. Adding up the offsets of both moves would give 0.2 + 0.1 + 0.05 = 0.35.
    EXPECT_NEAR(copy.points[0].x, 0.25, 1e-9);
    EXPECT_EQ(source().points[0], (Point{0.2, 0.5}));
    // The copy is the sole selection while the drag still runs, so the source must have been
    // dropped from the set.
    EXPECT_EQ(s.timelineSelection, (std::set{TimelineSelectionID::graphic(f.clip().id, copy.id)}));
    endGraphicDrag(s);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(s.selectedGraphic(), copy.id);
    EXPECT_EQ(s.status, "素材を複製しました · ⌘Zで戻せます");
    s.undo();
    EXPECT_EQ(f.clip().graphics.size(), 1u);
    s.redo();
    EXPECT_EQ(f.clip().graphics.size(), 2u);
}

// The threshold matters once only. The first move covers 0.1 * 1280 = 128 points and creates the
// copy; returning to the press position leaves it there with a zero offset, which is why the
// points can be compared exactly.
TEST_F(CanvasDuplicateTest, MovingBackKeepsACopyOnTheSource) {
    beginGraphicDrag(s, {0.2, 0.5}, kView, std::nullopt, true);
    updateGraphicDrag(s, {0.3, 0.5});
    updateGraphicDrag(s, {0.2, 0.5});
    endGraphicDrag(s);
    ASSERT_EQ(f.clip().graphics.size(), 2u);
    EXPECT_EQ(f.clip().graphics[1].points, source().points);
}

// While a drag runs, undo and redo act as a cancel and leave the history alone. Each round ends in
// the state it started from, with one graphic and the source selected, so the three ways can share
// one fixture.
TEST_F(CanvasDuplicateTest, EscapeUndoAndRedoDuringTheDragTakeTheCopyAway) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        beginGraphicDrag(s, {0.2, 0.5}, kView, std::nullopt, true);
        updateGraphicDrag(s, {0.3, 0.6});
        ASSERT_EQ(f.clip().graphics.size(), 2u);
        if (way == 0) s.cancelCanvasDuplicateDrag();
        if (way == 1) s.undo();
        if (way == 2) s.redo();
        EXPECT_EQ(f.clip().graphics.size(), 1u);
        EXPECT_FALSE(s.canvasDuplicateDrag);
        EXPECT_EQ(s.selectedGraphic(), sourceID);
        EXPECT_EQ(s.status, "複製を取り消しました");
        EXPECT_EQ(f.undoSteps(), 0u);
    }
}

TEST_F(CanvasDuplicateTest, AStaleDragIsCancelledAtTheNextMove) {
    beginGraphicDrag(s, {0.2, 0.5}, kView, std::nullopt, true);
    updateGraphicDrag(s, {0.3, 0.6});
    // Set behind the drag's back. The next move notices that the store can no longer be edited,
    // and it ends the drag and removes the copy instead of moving it.
    s.exporting = true;
    updateGraphicDrag(s, {0.35, 0.6});
    EXPECT_FALSE(s.canvasDuplicateDrag);
    EXPECT_EQ(f.clip().graphics.size(), 1u);
    s.exporting = false;

    // Another edit took a checkpoint meanwhile: the copy it changed is left alone.
    beginGraphicDrag(s, {0.2, 0.5}, kView, std::nullopt, true);
    updateGraphicDrag(s, {0.3, 0.6});
    // After a checkpoint the copy belongs to someone else's edit, so the next move ends the drag
    // without removing it. Two graphics remain here, against one in the export case above.
    s.checkpoint();
    f.clip().graphics.back().size = 2;
    updateGraphicDrag(s, {0.35, 0.6});
    EXPECT_FALSE(s.canvasDuplicateDrag);
    EXPECT_EQ(f.clip().graphics.size(), 2u);
}

TEST_F(CanvasDuplicateTest, APressOnTheSelectedHandleDuplicatesTheSelectedMaterial) {
    Graphic ring = test::graphic(GraphicKind::ring);
    ring.points = {{0.4, 0.5}};
    f.clip().graphics.push_back(ring); // frontmost, over the arrow's second point
    // With the arrow selected, a press on its second point takes the arrow although the ring lies
    // in front at the same spot. Selection outranks stacking order only on the handle itself.
    s.setSelectedGraphic(sourceID);
    beginCanvasDuplicateDrag(s, {0.4, 0.5}, kView, std::nullopt);
    ASSERT_TRUE(s.canvasDuplicateDrag);
    EXPECT_EQ(s.canvasDuplicateDrag->original.id, sourceID);
    s.cancelCanvasDuplicateDrag();

    s.setSelectedGraphic(sourceID);
    // 12 / 1280 puts the press at x = 0.409375, too far from the handle for the selection to win,
    // so the ordinary hit test picks the ring in front.
    beginCanvasDuplicateDrag(s, {0.4 + 12.0 / 1280, 0.5}, kView, std::nullopt); // 12 points from the handle
    ASSERT_TRUE(s.canvasDuplicateDrag);
    EXPECT_EQ(s.canvasDuplicateDrag->original.id, ring.id);
}

// ---------------------------------------------------------------------------- geometry

TEST(CanvasDuplicateGeometryTest, TrackedMaterialsStopAtTheFrameEdge) {
    const CanvasServices services = CanvasServices::plainGeometry();
    const Segment clip = test::videoClip(test::medium(30), 0, 300);
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(0, {0.5, 0.5}, 100, {0.8, 0.5}));
    const Graphic far = CanvasDuplicateGeometry::moved(ring, {0.5, 0.5}, {1.5, 0.5}, clip, services);
    EXPECT_NEAR(far.ringTrack->samples[1].foot.x, 1.0, 1e-12);
    EXPECT_NEAR(far.points[0].x, 0.7, 1e-12);
    // A pointer that is not a number returns the graphic unchanged; otherwise NaN would spread
    // into every coordinate.
    EXPECT_EQ(CanvasDuplicateGeometry::moved(ring, {0.5, 0.5}, {NAN, 0.5}, clip, services), ring);
}

TEST(CanvasDuplicateGeometryTest, EmptySetsBoundNothing) {
    // Team tracks only, no points and no samples on one of them: nothing to read a minimum from.
    Graphic g = test::graphic(GraphicKind::teamRing);
    g.points.clear();
    g.teamTracks = std::vector<RingTrack>{RingTrack{}};
    // The call has to get through a track without samples and still keep its entry, so the number
    // of team tracks does not change.
    const Graphic moved = CanvasDuplicateGeometry::translatedTracking(g, 0.25, -0.1);
    EXPECT_EQ(moved.teamTracks->size(), 1u);

    Graphic erase = test::graphic(GraphicKind::playerErase);
    erase.points.clear();
    // The cover is what shows the applied offset, as there are no points to look at: 0.5 + 0.2 =
    // 0.7 across and 0.5 + 0.1 = 0.6 down.
    erase.pitchCover =
        PlayerPitchCover{.source = {{0.1, 0.1}, {0.2, 0.2}}, .center = {0.5, 0.5}, .size = {0.1, 0.1}};
    const Graphic shifted =
        CanvasDuplicateGeometry::moved(erase, {0, 0}, {0.2, 0.1}, Segment{}, CanvasServices::plainGeometry());
    EXPECT_NEAR(shifted.pitchCover->center.x, 0.7, 1e-12); // zero points: the offset is unchanged
    EXPECT_NEAR(shifted.pitchCover->center.y, 0.6, 1e-12);
}

TEST(CanvasDuplicateGeometryTest, GhostRectanglesStayWithinThree) {
    Graphic ghost = test::ghostReplay(test::straightTrack(0, {0.5, 0.5}, 30, {0.5, 0.5}), 0, 30);
    ghost.points = {{0.5, 0.5}};
    ghost.ghostReplayData->samples = {
        GhostReplaySample{.frame = 0, .foot = {0.5, 0.5}, .rect = {{0.4, 0.3}, {2.9, 0.7}}}};
    // Filled in beforehand so that the last check proves the shift clears it.
    ghost.ringTrack->lastBox = NormalizedRect{};
    const Graphic moved = CanvasDuplicateGeometry::translatedTracking(ghost, 0.4, 0);
    ASSERT_EQ(moved.ghostReplayData->samples.size(), 1u);
    EXPECT_NEAR(moved.ghostReplayData->samples[0].rect[1].x, 3.0, 1e-12);
    EXPECT_NEAR(moved.ghostReplayData->samples[0].foot.x, 0.6, 1e-12);
    // The camera is expressed around the moved player: identity stays identity.
    EXPECT_EQ(moved.ghostReplayData->camera[0].values, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(moved.ringTrack->lastBox);
}

TEST(CanvasDuplicateGeometryTest, PlayerEraseStopsAtItsBoxAndDropsTheCutout) {
    Graphic erase = test::graphic(GraphicKind::playerErase);
    // The right side of the box, x = 0.9, limits the move. The pointer asks for 0.35 and gets 0.1,
    // and the third point follows by the same amount, from 0.85 to 0.95.
    erase.points = {{0.8, 0.4}, {0.9, 0.6}, {0.85, 0.5}};
    erase.playerCutoutPNG = Blob(std::vector<std::uint8_t>(3, 1));
    const Graphic moved = CanvasDuplicateGeometry::moved(erase, {0.85, 0.5}, {1.2, 0.5}, Segment{},
                                                         CanvasServices::plainGeometry());
    EXPECT_NEAR(moved.points[1].x, 1.0, 1e-12);
    EXPECT_NEAR(moved.points[2].x, 0.95, 1e-12);
    EXPECT_FALSE(moved.playerCutoutPNG);
}

// The arrow's first point stays where the source has it while everything after it shifts by 0.1.
// The arrow therefore grows from 0.15 to 0.25 in length, with its end at 0.7 and the waypoint at
// 0.8.
TEST(CanvasDuplicateGeometryTest, PlayerMoveKeepsTheArrowStart) {
    Graphic move = test::graphic(GraphicKind::playerMove);
    move.points = {{0.4, 0.4}, {0.5, 0.6}, {0.45, 0.5}};
    move.moveArrowPoints = std::vector<Point>{{0.45, 0.5}, {0.6, 0.5}};
    move.moveWaypoints = std::vector<Point>{{0.7, 0.5}};
    const Graphic moved = CanvasDuplicateGeometry::moved(move, {0.45, 0.5}, {0.55, 0.5}, Segment{},
                                                         CanvasServices::plainGeometry());
    EXPECT_EQ(moved.moveArrowPoints->at(0), (Point{0.45, 0.5}));
    EXPECT_NEAR(moved.moveArrowPoints->at(1).x, 0.7, 1e-12);
    EXPECT_NEAR(moved.moveWaypoints->at(0).x, 0.8, 1e-12);
}

// ---------------------------------------------------------------------------- re-analysis

struct CanvasDuplicateReanalysisTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;

    // Puts a graphic with a motionless track over frames 0 to 200 into clip 1 and sets the
    // playhead inside it, so that part of the track lies ahead to be analysed again. The returned
    // reference is good only until the next graphic is added, which includes any copy made by a
    // drag.
    Graphic& tracked(GraphicKind kind) {
        s.choose(1);
        Graphic g = test::trackedGraphic(kind, test::straightTrack(0, {0.3, 0.5}, 200, {0.3, 0.5}));
        if (kind == GraphicKind::ghostReplay) {
            GhostReplayData data;
            data.fps = 30;
            data.samples = {GhostReplaySample{.frame = 0,
                                              .foot = {0.3, 0.5},
                                              .rect = {{0.28, 0.4}, {0.32, 0.5}},
                                              .png = Blob({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0})}};
            data.camera = {GhostReplayCameraSample{.frame = 0, .values = {1, 0, 0, 0, 1, 0, 0, 0, 1}}};
            g.ghostReplayData = data;
        }
        f.clip(1).graphics.push_back(g);
        s.localTime = 1; // frame 30
        return f.clip(1).graphics.back();
    }
    // A runner that follows whoever stands at the anchor, reporting half-way and done.
    void installRunners() {
        s.trackingRunner = [](const TrackingRunRequest& r, RingTrackingJob&,
                              const EditorStore::AnalysisProgress& p) {
            p(0.5);
            p(1);
            return test::straightTrack(r.start, r.anchor, r.end, r.anchor);
        };
        s.ghostReplayRunner = [](const Media&, const RingTrack&, RingTrackingJob&, double,
                                 const EditorStore::AnalysisProgress& p) {
            p(1);
            return GhostReplayData{};
        };
    }
    void duplicateTo(Point from, Point to) {
        beginGraphicDrag(s, from, kView, std::nullopt, true);
        updateGraphicDrag(s, to);
        endGraphicDrag(s);
    }
};

TEST_F(CanvasDuplicateReanalysisTest, TheCopyFollowsItsNewPlaceWithinTheSameUndoStep) {
    tracked(GraphicKind::ring);
    installRunners();
    duplicateTo({0.3, 0.5}, {0.6, 0.5});
    ASSERT_TRUE(s.trackingJob);
    EXPECT_EQ(s.trackingAnalysis->operation, "複製した位置から解析中");
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    const Graphic& copy = f.clip(1).graphics.back();
    EXPECT_NEAR(copy.ringTrack->position(0)->x, 0.6, 1e-9);   // before the playhead: as moved
    EXPECT_NEAR(copy.ringTrack->position(100)->x, 0.6, 1e-9); // from the playhead: re-tracked
    EXPECT_EQ(s.status, "複製した素材の追跡を更新しました · ⌘Zで複製を戻せます");
    // The new track joins the step that the release recorded, so a single undo removes the copy
    // along with its analysis.
    EXPECT_EQ(f.undoSteps(), 1u);
    s.undo();
    EXPECT_EQ(f.clip(1).graphics.size(), 1u);
}

TEST_F(CanvasDuplicateReanalysisTest, AResultForAChangedClipIsDropped) {
    tracked(GraphicKind::ring);
    installRunners();
    duplicateTo({0.3, 0.5}, {0.6, 0.5});
    ASSERT_TRUE(s.trackingJob);
    // A full copy of the graphic as the drag left it. Comparing against it later shows that no
    // field took anything from the analysis.
    const Graphic moved = f.clip(1).graphics.back();
    f.clip(1).speed = 2; // a timing edit lands while the analysis runs
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    EXPECT_EQ(f.clip(1).graphics.back(), moved);
    // The status still reports the plain duplicate, as a dropped result is not announced.
    EXPECT_EQ(s.status, "素材を複製しました · ⌘Zで戻せます");
}

TEST_F(CanvasDuplicateReanalysisTest, UndoWhileItRunsRemovesTheCopyAndSaysNothing) {
    tracked(GraphicKind::ring);
    std::atomic<bool> release = false;
    s.trackingRunner = [&](const TrackingRunRequest& r, RingTrackingJob& job,
                           const EditorStore::AnalysisProgress&) {
        // Holds the worker so that the undo below surely arrives during the analysis. Checking
        // stopped() lets it leave as soon as the job is cancelled.
        while (!release && !job.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return test::straightTrack(r.start, r.anchor, r.end, r.anchor);
    };
    duplicateTo({0.3, 0.5}, {0.6, 0.5});
    const std::string status = s.status;
    s.undo();
    release = true;
    // The worker reads release through a reference, so it must finish before this function
    // returns. Processing events afterwards delivers a result that may be queued, and the checks
    // below would catch it if it touched the clip or the status.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.clip(1).graphics.size(), 1u);
    EXPECT_EQ(s.status, status);
}

TEST_F(CanvasDuplicateReanalysisTest, GhostCopiesSplitProgressBetweenTrackingAndGhosts) {
    tracked(GraphicKind::ghostReplay);
    std::atomic<int> step = 0;
    // Keeps a runner at its half-way report until the test has read the progress; without it the
    // value could be overwritten before anyone looks.
    const auto waitFor = [&](int n, RingTrackingJob& job) {
        while (step < n && !job.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    s.trackingRunner = [&](const TrackingRunRequest& r, RingTrackingJob& job,
                           const EditorStore::AnalysisProgress& p) {
        p(0.5);
        waitFor(1, job);
        return test::straightTrack(r.start, r.anchor, r.end, r.anchor);
    };
    s.ghostReplayRunner = [&](const Media&, const RingTrack&, RingTrackingJob& job, double,
                              const EditorStore::AnalysisProgress& p) {
        p(0.5);
        waitFor(2, job);
        return GhostReplayData{};
    };
    duplicateTo({0.3, 0.5}, {0.6, 0.5});
    ASSERT_TRUE(s.trackingJob);
    // Tracking is the first 35 %, rebuilding the ghosts the other 65 %.
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(s.trackingProgress - 0.175) < 1e-9; }, 5000));
    step = 1;
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(s.trackingProgress - 0.675) < 1e-9; }, 5000));
    step = 2;
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
}

TEST_F(CanvasDuplicateReanalysisTest, NoAnalysisForFreezesManualTracksOrTracksEndingAtThePlayhead) {
    // Manual keys.
    Graphic& g = tracked(GraphicKind::ring);
    // Keys set by hand are kept as they are: the copy is shifted and no job starts, even though
    // the playhead leaves frames 30 to 200 ahead.
    g.ringTrack->manualKeys =
        std::vector<RingTrackSample>{{.frame = 0, .foot = {0.3, 0.5}}, {.frame = 200, .foot = {0.3, 0.5}}};
    installRunners();
    duplicateTo({0.3, 0.5}, {0.6, 0.5});
    EXPECT_FALSE(s.trackingJob);
    EXPECT_EQ(s.status, "素材を複製しました · ⌘Zで戻せます");
    // A track that ends at the playhead.
    s.localTime = 200.0 / 30; // frame 200, the track's requested end
    // Goes through front() because the first copy may have moved the vector's storage and left g
    // dangling. Clearing the keys leaves the playhead position as the only reason not to analyse.
    f.clip(1).graphics.front().ringTrack->manualKeys.reset();
    duplicateTo({0.3, 0.5}, {0.5, 0.5});
    EXPECT_EQ(f.clip(1).graphics.size(), 3u);
    EXPECT_FALSE(s.trackingJob);
}

TEST_F(CanvasDuplicateReanalysisTest, AFailureKeepsTheCopyAndSaysWhy) {
    tracked(GraphicKind::ring);
    s.trackingRunner = [](const TrackingRunRequest&, RingTrackingJob&,
                          const EditorStore::AnalysisProgress&) -> RingTrack { throw RenderError("lost"); };
    duplicateTo({0.3, 0.5}, {0.6, 0.5});
    ASSERT_TRUE(test::waitUntil([&] { return !s.trackingJob; }));
    EXPECT_EQ(f.clip(1).graphics.size(), 2u);
    EXPECT_EQ(s.status, "複製は保存しました。再解析できなかったため位置を確認してください。lost");
}

} // namespace canvas_duplicate_test
} // namespace zb
