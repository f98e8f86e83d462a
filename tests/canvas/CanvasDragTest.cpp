/*
 * Presses, moves and releases are fed to the canvas functions in the order a pointer would give,
 * and the tests then look at the document, the undo steps and the status text. Points are
 * fractions of the frame, and the view size turns them into distances on screen. Clip 0 is a
 * freeze and clip 1 is video, where tracked materials get a key at the current frame. A gesture
 * must end before its undo steps are counted as final, since its moves share one step.
 */
#include "CanvasTestSupport.h"

#include "canvas/CanvasDrag.h"
#include "canvas/GraphicTracks.h"
#include "canvas/ProtectionBrush.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace canvas_drag_test {

using test::CanvasFixture;

const QSizeF kView(1280, 720);

struct CanvasDragTest : ::testing::Test {
    // Must stay ahead of `s`, which is bound to this fixture's store when the members are
    // initialised in order.
    CanvasFixture f;
    EditorStore& s = *f.store;

    // The reference points into the clip's vector and is lost when another graphic is added, so
    // callers that need it later keep the id.
    Graphic& placed(GraphicKind kind, std::vector<Point> points, std::size_t clip = 0) {
        Graphic g = test::graphic(kind);
        g.points = std::move(points);
        f.clip(clip).graphics.push_back(g);
        return f.clip(clip).graphics.back();
    }
    // The moves are positions, not distances: each is measured against the press, and the last one
    // decides where the material ends up.
    void drag(Point from, std::initializer_list<Point> moves) {
        beginGraphicDrag(s, from, kView, std::nullopt, false);
        for (Point p : moves)
            updateGraphicDrag(s, p);
        endGraphicDrag(s);
    }
};

TEST_F(CanvasDragTest, ManyMovesAreOneUndoStepAndNoMoveIsNone) {
    const Uuid id = placed(GraphicKind::arrow, {{0.2, 0.5}, {0.6, 0.5}}).id;
    drag({0.2, 0.5}, {{0.3, 0.5}, {0.35, 0.55}, {0.4, 0.6}});
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(s.selectedGraphic(), id);
    // The arrow was not selected, so a press on its first point takes all of it. From 0.2 to 0.4
    // is a shift of 0.2, which carries the second point from 0.6 to 0.8.
    EXPECT_NEAR(f.clip().graphics[0].points[1].x, 0.8, 1e-9); // the whole arrow moved
    EXPECT_FALSE(s.activeDrag);
    s.undo();
    EXPECT_EQ(f.clip().graphics[0].points[0], (Point{0.2, 0.5}));

    const auto steps = f.undoSteps();
    drag({0.2, 0.5}, {{0.3, 0.5}, {0.2, 0.5}}); // back to where it started
    // A press and release without a move writes nothing and adds no step.
    drag({0.2, 0.5}, {});
    EXPECT_EQ(f.undoSteps(), steps + 1); // the first wrote a change and wrote it back
}

TEST_F(CanvasDragTest, SelectedHandleWinsWithinNinePoints) {
    placed(GraphicKind::arrow, {{0.2, 0.5}, {0.6, 0.5}});
    // Handles belong to the selected material, so without this the press would take the whole
    // arrow.
    s.setSelectedGraphic(f.clip().graphics[0].id);
    // 8 points right of the second point: that handle moves alone.
    beginGraphicDrag(s, {0.6 + 8.0 / 1280, 0.5}, kView, std::nullopt, false);
    ASSERT_TRUE(s.activeDrag);
    EXPECT_EQ(s.activeDrag->handle, 1);
    // The press was 8 points off the handle and that offset is kept. Moving the pointer to 0.7
    // plus the same 8 points puts the handle at exactly 0.7, with no jump at the start.
    updateGraphicDrag(s, {0.7 + 8.0 / 1280, 0.5});
    endGraphicDrag(s);
    EXPECT_NEAR(f.clip().graphics[0].points[1].x, 0.7, 1e-9);
    EXPECT_EQ(f.clip().graphics[0].points[0], (Point{0.2, 0.5}));
}

TEST_F(CanvasDragTest, PressOnEmptyFreezeClearsSelectionAndHiddenMaterialsIgnorePresses) {
    placed(GraphicKind::ring, {{0.5, 0.5}});
    s.setSelectedGraphic(f.clip().graphics[0].id);
    s.hiddenGraphics = true;
    s.setRate(1);
    beginGraphicDrag(s, {0.9, 0.9}, kView, std::nullopt, false);
    EXPECT_EQ(s.rate(), 1);
    // While materials are hidden, a press that hits nothing leaves both the playback rate and the
    // selection as they were.
    EXPECT_TRUE(s.selectedGraphic());
    s.hiddenGraphics = false;
    beginGraphicDrag(s, {0.9, 0.9}, kView, std::nullopt, false);
    EXPECT_FALSE(s.selectedGraphic());
    EXPECT_FALSE(s.activeDrag);
}

// A team-ring material whose members are tracked but which has no ring track: the dragged
// member must be written back to the member it was read from.
TEST_F(CanvasDragTest, TrackedPointDragWritesTheMemberItRead) {
    s.choose(1);
    Graphic team = test::graphic(GraphicKind::teamRing);
    team.points = {{0.3, 0.5}, {0.7, 0.5}};
    team.teamTracks = std::vector<RingTrack>{test::straightTrack(0, {0.3, 0.5}, 200, {0.3, 0.5}),
                                             test::straightTrack(0, {0.7, 0.5}, 200, {0.7, 0.5})};
    f.clip(1).graphics.push_back(team);
    s.localTime = 1; // frame 30
    // Stands in for the real preview. The old sample of the frame is removed before the new one is
    // added, and the samples are sorted again, so that each frame occurs once and in order.
    s.canvasServices.trackingPreview = [](const RingTrack& t, std::int64_t frame, Point to) {
        RingTrack r = t;
        std::erase_if(r.samples, [&](const RingTrackSample& sample) { return sample.frame == frame; });
        r.samples.push_back({.frame = frame, .foot = to});
        std::ranges::sort(r.samples, {}, &RingTrackSample::frame);
        return r;
    };
    std::vector<std::int64_t> reanalysed;
    s.canvasServices.reanalyseTrackingAfterDrag = [&](EditorStore&, const Graphic&, std::int64_t member,
                                                      std::int64_t) { reanalysed.push_back(member); };
    drag({0.7, 0.5}, {{0.75, 0.6}});
    const Graphic& after = f.clip(1).graphics[0];
    EXPECT_EQ(s.trackingDragIndex, 1);
    // The other member must be untouched, and no ring track may appear, since that would shift
    // which track an index means.
    EXPECT_EQ(after.teamTracks->at(0), team.teamTracks->at(0));
    EXPECT_NEAR(after.teamTracks->at(1).position(30)->x, 0.75, 1e-9);
    EXPECT_FALSE(after.ringTrack);
    EXPECT_EQ(reanalysed, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(CanvasDragTest, TrackedPointIsClampedToTheFrameAndManualKeysAreFinal) {
    s.choose(1);
    RingTrack track = test::straightTrack(0, {0.9, 0.5}, 200, {0.9, 0.5});
    track.manualKeys =
        std::vector<RingTrackSample>{{.frame = 0, .foot = {0.9, 0.5}}, {.frame = 200, .foot = {0.9, 0.5}}};
    f.clip(1).graphics.push_back(test::trackedGraphic(GraphicKind::ring, track));
    s.localTime = 1;
    int reanalysed = 0;
    s.canvasServices.reanalyseTrackingAfterDrag = [&](auto&, auto&, auto, auto) { ++reanalysed; };
    // A drag of 0.5 from 0.9 asks for 1.4, and the recorded position stops at the frame's edge,
    // 1.0.
    drag({0.9, 0.5}, {{1.4, 0.5}});
    const auto at = f.clip(1).graphics[0].ringTrack->position(30);
    ASSERT_TRUE(at);
    EXPECT_DOUBLE_EQ(at->x, 1.0);
    EXPECT_EQ(s.status, "この時点の位置を記録しました");
    // With manual keys the position set by hand stands, so no new analysis is asked for.
    EXPECT_EQ(reanalysed, 0);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(CanvasDragTest, TrackingSizeDragKeysTheSizeOnce) {
    s.choose(1);
    RingTrack track = test::straightTrack(0, {0.5, 0.5}, 200, {0.5, 0.5});
    Graphic auto_ = test::trackedGraphic(GraphicKind::ring, track);
    f.clip(1).graphics.push_back(auto_);
    s.setSelectedGraphic(auto_.id);
    EXPECT_FALSE(beginTrackingResize(s)); // automatic tracks have no size handle

    track.manualKeys =
        std::vector<RingTrackSample>{{.frame = 0, .foot = {0.5, 0.5}}, {.frame = 200, .foot = {0.5, 0.5}}};
    // The same graphic now has manual keys, which is what makes the resize below possible.
    f.clip(1).graphics[0].ringTrack = track;
    s.localTime = 1;
    ASSERT_TRUE(beginTrackingResize(s));
    // The size is still 1, so this differs by 0.0000005 and must not count as a change or open an
    // undo step.
    updateTrackingResize(s, 1.0000005); // within the tolerance of the current size
    EXPECT_EQ(f.undoSteps(), 0u);
    updateTrackingResize(s, 1.5);
    updateTrackingResize(s, 2.0);
    endGraphicDrag(s);
    EXPECT_EQ(f.undoSteps(), 1u);
    ASSERT_TRUE(f.clip(1).graphics[0].trackingSizeKeys);
    EXPECT_EQ(s.status, "この時点のサイズを記録しました");
}

TEST_F(CanvasDragTest, BrushStrokeIsOneStepAtRelease) {
    s.localTime = 0.2;
    editProtection(s);
    EXPECT_TRUE(s.protectionEditing);
    EXPECT_DOUBLE_EQ(s.localTime, 0.7);
    beginProtectionStroke(s, {0.5, 0.5});
    // Half a reference pixel from the last point, so it is dropped. The steps in the loop below
    // are 2 pixels each and are all kept, which makes 11 points with the first.
    extendProtectionStroke(s, {0.5 + 0.5 / 1280, 0.5}); // within one reference pixel
    EXPECT_EQ(s.brushDraft.size(), 1u);
    for (int i = 1; i <= 10; ++i)
        extendProtectionStroke(s, {0.5 + i * 2.0 / 1280, 0.5});
    EXPECT_EQ(f.undoSteps(), 0u); // nothing in the document while drawing
    endProtectionStroke(s);
    ASSERT_TRUE(f.clip().protectionStrokes);
    EXPECT_EQ(f.clip().protectionStrokes->back().points.size(), 11u);
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_TRUE(s.brushDraft.empty());

    // No draft is begun, so the extension that follows has nothing to add to, although it lies
    // inside the frame.
    beginProtectionStroke(s, {1.5, 0.5}); // outside the frame: no stroke, and drags add nothing
    extendProtectionStroke(s, {0.5, 0.5});
    endProtectionStroke(s);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST_F(CanvasDragTest, BrushStopsAtTheStrokeLimitAndRefusesWhatCannotBeSaved) {
    editProtection(s);
    beginProtectionStroke(s, {0, 0});
    // The path runs in rows of 500 points with 2 pixels between points and between rows, so none
    // is dropped for being too near. With the first point 10,050 are offered, and the last 50 must
    // be turned away by the limit.
    for (int i = 1; i < 10'050; ++i)
        extendProtectionStroke(s, {(i % 500) * 2.0 / 1280, (i / 500) * 2.0 / 720});
    EXPECT_EQ(s.brushDraft.size(), 10'000u);
    endProtectionStroke(s);
    EXPECT_EQ(f.clip().protectionStrokes->back().points.size(), 10'000u);
    EXPECT_NO_THROW(s.project.validate());

    s.brushWidth = 500; // wider than a stroke may be
    beginProtectionStroke(s, {0.5, 0.5});
    // The refusal comes at release: the stroke count stays at 1 and the project remains valid.
    endProtectionStroke(s);
    EXPECT_EQ(f.clip().protectionStrokes->size(), 1u);
    EXPECT_EQ(s.status, "プロジェクトの上限を超えるため、この変更は追加できません");
    EXPECT_NO_THROW(s.project.validate());
}

TEST_F(CanvasDragTest, BrushNeverStartsOnVideo) {
    s.choose(1);
    editProtection(s);
    EXPECT_FALSE(s.protectionEditing);
    // Forced on, to show that starting a stroke checks the clip itself and does not rely on this
    // flag.
    s.protectionEditing = true;
    beginProtectionStroke(s, {0.5, 0.5});
    EXPECT_TRUE(s.brushDraft.empty());
}

TEST_F(CanvasDragTest, LaserWallsDragOnScreenOtherKindsOnTheGround) {
    // The pitch covers the right half of the screen, so a ground x lands at 0.5 + x / 2. The
    // wall's first point at 0.2 is seen at 0.6.
    f.clip().pitch = {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}};
    f.clip().perspective = true;
    placed(GraphicKind::laserWall, {{0.2, 0.5}, {0.4, 0.5}});
    beginGraphicDrag(s, {0.6, 0.5}, kView, std::nullopt, false); // the wall's first base point on screen
    ASSERT_TRUE(s.activeDrag);
    EXPECT_EQ(s.activeDrag->wallQuad, f.clip().pitch);
    EXPECT_EQ(s.activeDrag->anchor, (Point{0.6, 0.5}));
    endGraphicDrag(s);

    f.clip().graphics.clear();
    placed(GraphicKind::ring, {{0.5, 0.5}});
    // The same mapping backwards: a press at 0.75 on screen is (0.75 - 0.5) / 0.5 = 0.5 on the
    // ground, where the ring stands.
    beginGraphicDrag(s, {0.75, 0.5}, kView, std::nullopt, false);
    ASSERT_TRUE(s.activeDrag);
    EXPECT_FALSE(s.activeDrag->wallQuad);
    EXPECT_NEAR(s.activeDrag->anchor.x, 0.5, 1e-6); // the press in ground coordinates
}

TEST_F(CanvasDragTest, AClampedHandleKeepsItsTruePositionAsAnchor) {
    placed(GraphicKind::visionCone, {{0.2, 0.5}, {0.95, 0.5}});
    s.setSelectedGraphic(f.clip().graphics[0].id);
    // The zoomed viewer shows x up to 0.9: the second handle is drawn clamped at 0.9.
    beginGraphicDrag(s, {0.9, 0.5}, kView, QRectF(0, 0, 0.9, 1), false);
    ASSERT_TRUE(s.activeDrag);
    EXPECT_EQ(s.activeDrag->handle, 1);
    // The press is 0.05 of the width from the stored point, 64 points in this view even before
    // zooming. It can only be hit through its drawn place, yet the drag has to start from the
    // stored one, or the clamped place would leak into the document.
    EXPECT_EQ(s.activeDrag->anchor, (Point{0.95, 0.5}));
}

TEST(GraphicTracksTest, OneMappingForReadingAndWriting) {
    Graphic g = test::graphic(GraphicKind::teamRing);
    const RingTrack a = test::straightTrack(0, {0.1, 0.1}, 10, {0.1, 0.1});
    const RingTrack b = test::straightTrack(0, {0.2, 0.2}, 10, {0.2, 0.2});
    g.teamTracks = std::vector<RingTrack>{a, b};
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(trackAt(g, i));
        // Reading goes through the same order as tracks(), so an index found there can be used for
        // writing.
        EXPECT_EQ(*trackAt(g, i), g.tracks()[i]);
    }
    EXPECT_FALSE(trackAt(g, 2));
    RingTrack c = test::straightTrack(0, {0.3, 0.3}, 10, {0.3, 0.3});
    // Without a ring track, index 0 is the first team member.
    ASSERT_TRUE(replaceTrack(g, 0, c));
    EXPECT_EQ(g.teamTracks->at(0), c);
    EXPECT_FALSE(g.ringTrack);
    g.ringTrack = a;
    // The ring track now takes index 0 and the members move up by one, so index 1 writes team
    // member 0.
    ASSERT_TRUE(replaceTrack(g, 1, b));
    EXPECT_EQ(g.teamTracks->at(0), b);
    // One ring track and two members fill the indices 0 to 2. An index beyond them is refused.
    EXPECT_FALSE(replaceTrack(g, 3, b));
}

} // namespace canvas_drag_test
} // namespace zb
