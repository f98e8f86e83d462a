/*
 * Puts graphics straight into the clips of a small project, selects them by id and runs the canvas
 * commands on the store, then checks where the selection is found, where the playhead lands and
 * how many undo steps were made. The setup bypasses the commands, so it adds no undo step of its
 * own and the counts belong to the command under test. Clip 0 is a 5 s freeze and clip 1 a video
 * clip of frames 0 to 300 at 30 fps; which of them is chosen decides what several commands may do.
 */
#include "CanvasTestSupport.h"

#include "canvas/CanvasSelection.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace canvas_selection_test {

using test::CanvasFixture;

struct CanvasSelectionTest : ::testing::Test {
    CanvasFixture f;
    // Refers to the store that f owns, so f has to stay declared above it: members are initialised
    // in declaration order.
    EditorStore& s = *f.store;
};

TEST_F(CanvasSelectionTest, TheSelectedClipWinsOverASpanningTitleElsewhere) {
    Graphic title = test::openingTitle(0);
    f.clip(1).graphics.push_back(title);
    f.clip(0).graphics.push_back(title); // the same id also in the selected clip
    s.choose(0);
    s.setSelectedGraphic(title.id);
    ASSERT_TRUE(s.selectedGraphicLocation());
    EXPECT_EQ(s.selectedGraphicLocation()->segmentIndex, 0u);

    f.clip(0).graphics.clear();
    ASSERT_TRUE(s.selectedGraphicLocation());
    EXPECT_EQ(s.selectedGraphicLocation()->segmentIndex, 1u);
    // The clips hold copies of title, so the changed flag counts only once the copy in clip 1 is
    // replaced. Without spansClips, a title in a clip that is not the selected one is no longer
    // found.
    title.openingTitle->spansClips = false;
    f.clip(1).graphics[0] = title;
    EXPECT_FALSE(s.selectedGraphicLocation());
}

TEST_F(CanvasSelectionTest, AMaterialOfTheShownClipIsVisibleAtAnyTime) {
    Graphic ring = test::graphic(GraphicKind::ring);
    f.clip(0).graphics.push_back(ring);
    s.setSelectedGraphic(ring.id);
    // All three times lie within the 5 s hold of the freeze, the last one just before its end.
    for (double t : {0.0, 2.5, 4.9}) {
        s.localTime = t;
        EXPECT_TRUE(selectedGraphicIsVisible(s));
    }
}

TEST_F(CanvasSelectionTest, EntrancePreviewStartsAtTheFirstTrackedFrame) {
    // A video clip from frame 0 at speed 0.5 whose track starts 30 frames in: 30 / 30 / 0.5 = 2 s.
    f.clip(1).speed = 0.5;
    f.clip(1).graphics.push_back(
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(30, {0.5, 0.5}, 100, {0.5, 0.5})));
    s.choose(1);
    s.setSelectedGraphic(f.clip(1).graphics[0].id);
    ASSERT_TRUE(canPreviewEntrance(s));
    previewEntrance(s);
    EXPECT_DOUBLE_EQ(s.localTime, 2.0);
    EXPECT_EQ(s.rate(), 1.0);
}

TEST_F(CanvasSelectionTest, NoEntrancePreviewForAMaterialAlreadyOnThePreviousStep) {
    const Media m = s.project.media[0];
    Segment second = test::freezeClip(m, 40, 3, f.clip(0).storyID);
    Graphic ring = test::graphic(GraphicKind::ring);
    f.clip(0).graphics.push_back(ring);
    second.graphics.push_back(ring);
    // The new freeze lands between the first freeze and the video clip. It shares the story id and
    // the ring's id with clip 0, so the ring has already entered one step earlier and only clip 0
    // can preview its entrance.
    s.project.segments.insert(s.project.segments.begin() + 1, second);
    s.choose(1);
    s.setSelectedGraphic(ring.id);
    EXPECT_FALSE(canPreviewEntrance(s));
    s.choose(0);
    s.setSelectedGraphic(ring.id);
    EXPECT_TRUE(canPreviewEntrance(s));
}

TEST_F(CanvasSelectionTest, WallTopCommands) {
    Graphic wall = test::graphic(GraphicKind::laserWall);
    wall.points = {{0.2, 0.6}, {0.6, 0.6}};
    f.clip(0).graphics.push_back(wall);
    s.setSelectedGraphic(wall.id);
    s.localTime = 0.2;
    extendSelectedWallToTop(s);
    // A copy, so it still holds the stretched points after the later commands change the graphic.
    const auto top = f.clip(0).graphics[0].wallTopPoints;
    ASSERT_TRUE(top);
    EXPECT_EQ(top->size(), 2u);
    EXPECT_DOUBLE_EQ((*top)[0].y, -0.08);
    EXPECT_DOUBLE_EQ(s.localTime, 0.7);
    EXPECT_EQ(f.undoSteps(), 1u);
    // Cleared so that the check below proves the repeated command wrote the message again, not
    // that the old one was left standing.
    s.status.clear();
    extendSelectedWallToTop(s); // the same points again: no second step, the status again
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_EQ(s.status, "上の2点を画面外へ伸ばしました");

    resetSelectedWallTop(s);
    EXPECT_FALSE(f.clip(0).graphics[0].wallTopPoints);
    EXPECT_EQ(f.undoSteps(), 2u);
    s.localTime = 2.5;
    resetSelectedWallTop(s); // nothing to reset: no step, playhead stays, status set
    EXPECT_EQ(f.undoSteps(), 2u);
    EXPECT_DOUBLE_EQ(s.localTime, 2.5);
    EXPECT_EQ(s.status, "上の2点を高さに合わせました");
}

TEST_F(CanvasSelectionTest, EditGraphicRules) {
    // No change: no step.
    Graphic erase = test::graphic(GraphicKind::playerErase);
    erase.points = {{0.4, 0.4}, {0.5, 0.6}, {0.45, 0.5}};
    // Only the presence of the blob matters here; the edit below has to remove it.
    erase.playerCutoutPNG = Blob(std::vector<std::uint8_t>(4, 1));
    f.clip(0).graphics.push_back(erase);
    s.setSelectedGraphic(erase.id);
    s.editGraphic([](Graphic&) {});
    EXPECT_EQ(f.undoSteps(), 0u);
    // A new ground colour drops the stored cut-out in the same step.
    s.editGraphic([](Graphic& g) { g.groundRGB = RGB{0.1, 0.5, 0.1}; });
    EXPECT_EQ(f.undoSteps(), 1u);
    EXPECT_FALSE(f.clip(0).graphics[0].playerCutoutPNG);

    // A manually keyed ring on video: a size change becomes a key at the playhead.
    RingTrack track = test::straightTrack(0, {0.5, 0.5}, 200, {0.5, 0.5});
    // Keys at frames 0 and 200 only. The playhead at 1 s is frame 30 at 30 fps and normal speed,
    // so the size change has to create a key between them while the graphic's own size stays 1.
    track.manualKeys =
        std::vector<RingTrackSample>{{.frame = 0, .foot = {0.5, 0.5}}, {.frame = 200, .foot = {0.5, 0.5}}};
    f.clip(1).graphics.push_back(test::trackedGraphic(GraphicKind::ring, track));
    s.choose(1);
    s.setSelectedGraphic(f.clip(1).graphics[0].id);
    s.localTime = 1;
    s.editGraphic([](Graphic& g) { g.size = 2; });
    EXPECT_EQ(f.clip(1).graphics[0].size, 1);
    ASSERT_TRUE(f.clip(1).graphics[0].trackingSizeKeys);
    EXPECT_TRUE(std::ranges::any_of(*f.clip(1).graphics[0].trackingSizeKeys,
                                    [](const TrackingSizeKey& k) { return k.frame == 30 && k.size == 2; }));
}

TEST_F(CanvasSelectionTest, ModeSwitchesAndClipMoves) {
    s.choose(1);
    // On a video clip neither calibration nor the movement preview turns on, whereas picking the
    // ground colour does.
    calibrate(s);
    EXPECT_FALSE(s.calibration());
    s.previewMovement();
    EXPECT_FALSE(s.movementPreviewID);
    beginPitchKeying(s);
    EXPECT_TRUE(s.pickingGround());
    EXPECT_EQ(s.status, "映像上の芝を1回クリック。日なた・日陰の色も追加できます。");

    // The id is copied because the move changes the clip's index. The selection follows the clip
    // from index 1 to 0.
    const Uuid second = f.clip(1).id;
    move(s, 1); // past the end
    EXPECT_EQ(f.undoSteps(), 0u);
    move(s, -1);
    EXPECT_EQ(f.clip(0).id, second);
    EXPECT_EQ(s.selected(), 0);
    EXPECT_EQ(f.undoSteps(), 1u);
}

} // namespace canvas_selection_test
} // namespace zb
