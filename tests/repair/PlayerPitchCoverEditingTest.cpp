/*
 * Drives the editing of a copied piece of ground laid over an erased player, from picking it to
 * moving, resizing and softening it. Two canvas clicks create the cover and switch the store from
 * cropping to adjusting; presses, updates and releases then go through the general graphic drag
 * calls. Positions are fractions of the canvas, while reach and smallest sizes are measured on
 * 1280 × 720. Tests that walk a table call SetUp again for each case, which renews the material
 * but not the rest of the store, so leftover modes, history or clip settings are put back by hand
 * where they matter.
 */
#include "canvas/CanvasTestSupport.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasDrag.h"
#include "repair/PitchCoverGeometry.h"
#include "repair/PlayerPitchCoverEditing.h"
#include "store/ControlGesture.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

namespace zb {
namespace player_pitch_cover_editing_test {

using test::CanvasFixture;

// A freeze clip holding one erasing erase material over the player box (0.40, 0.30)–(0.50, 0.60),
// selected; the preview frame is 16:9, so the whole frame is picture.
struct PlayerPitchCoverEditingTest : ::testing::Test {
    // Must stay declared before s: members are built in declaration order, and s binds to the
    // store held here.
    CanvasFixture f;
    EditorStore& s = *f.store;

    // Also called by the tables between cases. The graphics list is replaced as a whole, so a
    // cover from the case before goes with its material, but undo history, status and playhead
    // stay as they were.
    void SetUp() override {
        Graphic g;
        g.id = Uuid::random();
        g.kind = GraphicKind::playerErase;
        g.points = {{0.40, 0.30}, {0.50, 0.60}, {0.45, 0.45}};
        g.eraseOriginal = true;
        f.clip(0).graphics = {g};
        s.setSelected(0);
        s.setSelectedGraphic(g.id);
    }

    // Looks the material up on each call, because SetUp assigns a new list; a reference kept
    // across SetUp would not be reliable.
    Graphic& material() { return f.clip(0).graphics[0]; }

    // A cover laid over the player and the store adjusting it.
    void adjusting(PlayerPitchCover cover) {
        // Written straight into the clip, so the set-up adds no undo step. The cover has to be in
        // place before adjusting begins. A failed assertion below leaves only this helper, not the
        // calling test.
        material().pitchCover = cover;
        beginPitchCoverAdjust(s);
        ASSERT_TRUE(s.pitchCoverAdjusting);
    }
};

// Turns the twelve-point reach into fractions: 12 / 1280 across and 12 / 720 down.
constexpr QSizeF canvas{1280, 720};

// The second corner lies up and left of the first, so the size must come from absolute
// differences: |0.6 − 0.7| = 0.1 and |0.6 − 0.8| = 0.2. The first click alone changes no material
// and adds no undo step.
TEST_F(PlayerPitchCoverEditingTest, CornersPickedBottomRightFirstLayACoverCentredOnThePlayer) {
    beginPitchCoverCrop(s);
    EXPECT_TRUE(s.pitchCoverCropping);
    EXPECT_EQ(s.status, "コピーしたい地面をドラッグ、または対角の2点をクリック");
    canvasClick(s, {0.7, 0.8});
    EXPECT_EQ(s.pitchCoverCropPoints.size(), 1u);
    EXPECT_EQ(f.undoSteps(), 0u);
    canvasClick(s, {0.6, 0.6});
    ASSERT_TRUE(material().pitchCover);
    const PlayerPitchCover& c = *material().pitchCover;
    ASSERT_EQ(c.source.size(), 2u);
    EXPECT_DOUBLE_EQ(c.source[0].x, 0.7); // the picking order is kept
    EXPECT_DOUBLE_EQ(c.source[1].y, 0.6);
    EXPECT_NEAR(c.size.x, 0.1, 1e-12);
    EXPECT_NEAR(c.size.y, 0.2, 1e-12);
    EXPECT_NEAR(c.center.x, 0.45, 1e-12); // the player's centre, not the cut rectangle's
    EXPECT_NEAR(c.center.y, 0.45, 1e-12);
    EXPECT_EQ(c.feather, 12);
    EXPECT_FALSE(s.pitchCoverCropping);
    EXPECT_TRUE(s.pitchCoverCropPoints.empty());
    EXPECT_TRUE(s.pitchCoverAdjusting);
    EXPECT_EQ(s.status, "カバーの内側で移動、四隅で大きさを調整 • 完了またはEscで終了");
    EXPECT_EQ(f.undoSteps(), 1u); // creating the cover is one step
}

// Width and height must each reach four pixels, so a long sliver fails however large its other
// side is. The limit itself is accepted.
TEST_F(PlayerPitchCoverEditingTest, ACropUnderFourCanvasPixelsIsRefused) {
    const test::LanguageScope english(DisplayLanguage::en);
    struct Case {
        const char* name;
        Point second;
        bool accepted;
    };
    const Case cases[] = {
        {"3 × 100 pixels", {3.0 / 1280, 100.0 / 720}, false},
        {"100 × 3 pixels", {100.0 / 1280, 3.0 / 720}, false},
        {"exactly 4 × 4 pixels", {4.0 / 1280, 4.0 / 720}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // History outlives SetUp; emptying it makes the count below belong to this case alone.
        s.undoStack.clear();
        beginPitchCoverCrop(s);
        // With the first corner at the origin, the second corner's coordinates are the crop's
        // size.
        canvasClick(s, {0, 0});
        canvasClick(s, c.second);
        EXPECT_EQ(material().pitchCover.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(s.status, "Choose a larger area of ground");
            EXPECT_TRUE(s.pitchCoverCropping);
            ASSERT_EQ(s.pitchCoverCropPoints.size(), 1u); // the next click is a second corner again
            EXPECT_EQ(f.undoSteps(), 0u);
        }
        // A refused crop leaves cropping on with its first corner kept, and an accepted one leaves
        // adjusting on; both end here before the next case.
        cancelPitchCoverEditing(s);
    }
}

TEST_F(PlayerPitchCoverEditingTest, ACornerOnTheBarsBesideANarrowerPictureIsRefused) {
    QImage fourThree(64, 48, QImage::Format_ARGB32_Premultiplied);
    fourThree.fill(Qt::green);
    s.base = fourThree;
    beginPitchCoverCrop(s);
    canvasClick(s, {0.05, 0.5});
    EXPECT_TRUE(s.pitchCoverCropPoints.empty());
    EXPECT_EQ(s.status, "映像の中の地面を選んでください");
    canvasClick(s, {0.5, 0.5});
    EXPECT_EQ(s.pitchCoverCropPoints.size(), 1u);
}

// Corners are tried in index order and the first within reach wins, not the nearest. The tiny
// cover has corners 0 and 1 at x = 571 and 581; a press at 580 is 9 points from corner 0 and 1
// from corner 1, yet takes corner 0. Reach is strictly under 12, and a press inside the cover but
// off its corners drags with no handle, which moves it.
TEST_F(PlayerPitchCoverEditingTest, APressTakesTheCornerWithinTwelvePointsTheLowerOneFirst) {
    // Corner 0 of this cover lies at (512, 216) on a 1280 × 720 canvas.
    const PlayerPitchCover cover{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.3}, 12};
    // Two corners 10 points apart: both within reach of a press between them.
    const PlayerPitchCover tiny{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {10.0 / 1280, 0.3}, 12};
    struct Case {
        const char* name;
        PlayerPitchCover cover;
        Point press;
        bool drags;
        std::optional<int> handle;
    };
    const Case cases[] = {
        {"11.9 points left of corner 0", cover, {(512 - 11.9) / 1280, 216.0 / 720}, true, 0},
        {"12 points left of corner 0", cover, {(512 - 12.0) / 1280, 216.0 / 720}, false, std::nullopt},
        {"inside, away from the corners", cover, {0.45, 0.45}, true, std::nullopt},
        {"outside, away from the corners", cover, {0.2, 0.45}, false, std::nullopt},
        {"between two near corners", tiny, {0.45, 216.0 / 720}, true, 0},
        {"nearer corner 1 but within reach of 0", tiny, {0.45 + 4.0 / 1280, 216.0 / 720}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        adjusting(c.cover);
        beginGraphicDrag(s, c.press, canvas, std::nullopt, false); // as the viewer's press
        ASSERT_EQ(s.pitchCoverDrag != nullptr, c.drags);
        if (c.drags) {
            EXPECT_EQ(s.pitchCoverDrag->handle, c.handle);
        }
        // Runs for the cases that started no drag too, so a release without a drag must leave the
        // store without one.
        endGraphicDrag(s);
        EXPECT_FALSE(s.pitchCoverDrag);
    }
}

// Calls the geometry directly, without the store. A corner drag limits the size first and then
// places the centre from the fixed corner: dragged to (9, 9), the width of 8.6 is cut to 2, so the
// centre is 0.4 + 2 / 2 = 1.4 across and 0.3 + 1 = 1.3 down.
TEST_F(PlayerPitchCoverEditingTest, ACornerDragKeepsTheCoverWithinItsLimits) {
    // Corners (0.4, 0.3)–(0.5, 0.6); corner 2 is dragged, corner 0 stays.
    const PlayerPitchCover cover{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.3}, 12};
    // The press point, here exactly on corner 2. The cover follows the difference between target
    // and press: a move to (0.6, 0.6) shifts the centre by 0.1, from 0.45 to 0.55.
    const Point anchor{0.5, 0.6};
    struct Case {
        const char* name;
        Point to;
        std::optional<int> handle;
        Point centre;
        Point size;
        double tolerance = 1e-12;
    };
    const Case cases[] = {
        {"far outside: two units at most", {9, 9}, 2, {1.4, 1.3}, {2, 2}},
        // Which side of the fixed corner the sliver lies on depends on the last bit of the sum.
        {"onto the fixed corner: two canvas pixels",
         {0.4, 0.3},
         2,
         {0.4, 0.3},
         {2.0 / 1280, 2.0 / 720},
         1.0 / 720 + 1e-12},
        {"past the fixed corner: mirrored", {0.3, 0.1}, 2, {0.35, 0.2}, {0.1, 0.2}},
        {"moved far right: the centre stops at 3", {20, 0.6}, std::nullopt, {3, 0.45}, {0.1, 0.3}},
        {"moved far up: the centre stops at −3", {0.5, -20}, std::nullopt, {0.45, -3}, {0.1, 0.3}},
        {"a handle out of range moves the cover", {0.6, 0.6}, 7, {0.55, 0.45}, {0.1, 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerPitchCover moved = PitchCoverGeometry::moved(cover, anchor, c.to, c.handle);
        EXPECT_NEAR(moved.center.x, c.centre.x, c.tolerance);
        EXPECT_NEAR(moved.center.y, c.centre.y, c.tolerance);
        EXPECT_NEAR(moved.size.x, c.size.x, 1e-12);
        EXPECT_NEAR(moved.size.y, c.size.y, 1e-12);
        EXPECT_EQ(moved.source, cover.source);
        EXPECT_EQ(moved.feather, cover.feather);
    }
    // No travel must give back an exactly equal cover, since a difference in the last bit would
    // make a still press look like an edit.
    EXPECT_EQ(PitchCoverGeometry::moved(cover, anchor, anchor, 2), cover);
}

// The target time is delay plus move duration, held to 0.01 s before the clip's end and never
// below zero; the playhead only goes forward. With a hold of 2 s, the 3.5 s target becomes 1.99 s.
TEST_F(PlayerPitchCoverEditingTest, AdjustingAMovedPlayerShowsTheFrameAfterItsMove) {
    struct Case {
        const char* name;
        double hold;
        double playhead;
        double expected;
    };
    const Case cases[] = {
        {"after a delay of 1 s and the default 2.5 s", 10, 0, 3.5},
        {"the clip ends earlier", 2, 0, 2 - 0.01},
        {"already later", 10, 5, 5},
        {"a clip shorter than the margin", 0.005, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        material().kind = GraphicKind::playerMove;
        material().moveDelay = 1;
        f.clip(0).hold = c.hold;
        // Set before adjusting begins, because that call is what moves the playhead.
        s.localTime = c.playhead;
        adjusting(PlayerPitchCover{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.3}, 12});
        EXPECT_NEAR(s.localTime, c.expected, 1e-12);
    }
}

TEST_F(PlayerPitchCoverEditingTest, EachDragIsOneUndoStepAndAStillPressNone) {
    beginPitchCoverCrop(s);
    canvasClick(s, {0.1, 0.1});
    canvasClick(s, {0.2, 0.3});
    ASSERT_EQ(f.undoSteps(), 1u);
    const PlayerPitchCover created = *material().pitchCover;

    // Press and release without an update between them must leave the history at one step.
    beginGraphicDrag(s, {0.45, 0.45}, canvas, std::nullopt, false);
    endGraphicDrag(s);
    EXPECT_EQ(f.undoSteps(), 1u);

    beginGraphicDrag(s, {0.45, 0.45}, canvas, std::nullopt, false);
    // Each update gives the distance from the press, 0.005 up to 0.1. If these were added to one
    // another the centre would travel 1.05 and end at 1.5 instead of 0.55.
    for (int i = 1; i <= 20; ++i)
        updateGraphicDrag(s, {0.45 + i * 0.005, 0.45});
    endGraphicDrag(s);
    EXPECT_EQ(f.undoSteps(), 2u);
    EXPECT_NEAR(material().pitchCover->center.x, 0.55, 1e-12); // from the start, not step by step

    // Read after the move, so the press lands on the corner's present place, (0.6, 0.55).
    const auto corner = PitchCoverGeometry::corners(*material().pitchCover)[2];
    beginGraphicDrag(s, corner, canvas, std::nullopt, false);
    updateGraphicDrag(s, {corner.x + 0.05, corner.y + 0.05});
    updateGraphicDrag(s, {corner.x + 0.1, corner.y + 0.1});
    endGraphicDrag(s);
    EXPECT_EQ(f.undoSteps(), 3u);
    EXPECT_TRUE(s.pitchCoverAdjusting);

    // The two undos take back the resize and then the move; the step that created the cover
    // remains.
    s.undo();
    s.undo();
    EXPECT_EQ(material().pitchCover, created);
}

// Picking a first corner keeps the earlier cover in place, since only an accepted second corner
// replaces it. Cancelling thus has nothing to restore and records nothing.
TEST_F(PlayerPitchCoverEditingTest, EscapeLeavesAnEarlierCoverAndTheHistoryAlone) {
    const PlayerPitchCover earlier{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.3}, 20};
    material().pitchCover = earlier;
    beginPitchCoverCrop(s);
    canvasClick(s, {0.6, 0.6});
    cancelPitchCoverEditing(s);
    EXPECT_FALSE(s.pitchCoverCropping);
    EXPECT_TRUE(s.pitchCoverCropPoints.empty());
    EXPECT_EQ(material().pitchCover, earlier);
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_FALSE(pitchCoverEditing(s));
}

TEST_F(PlayerPitchCoverEditingTest, HiddenMaterialsStartNoDrag) {
    adjusting(PlayerPitchCover{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.3}, 12});
    // Hidden only once adjusting is on, so the press at the cover's centre, which would otherwise
    // start a move, is stopped by the hidden state alone.
    s.hiddenGraphics = true;
    beginGraphicDrag(s, {0.45, 0.45}, canvas, std::nullopt, false);
    EXPECT_FALSE(s.pitchCoverDrag);
}

TEST_F(PlayerPitchCoverEditingTest, EditingIsRefusedWhereTheCoverCannotBeEdited) {
    struct Case {
        const char* name;
        // Receives the fixture because each case spoils something different: the clip, the
        // material or the store.
        std::function<void(PlayerPitchCoverEditingTest&)> arrange;
    };
    const Case cases[] = {
        {"video clip", [](PlayerPitchCoverEditingTest& t) { t.f.clip(0).kind = Segment::Kind::video; }},
        {"erase off", [](PlayerPitchCoverEditingTest& t) { t.material().eraseOriginal.reset(); }},
        {"exporting", [](PlayerPitchCoverEditingTest& t) { t.s.exporting = true; }},
        {"glow material",
         [](PlayerPitchCoverEditingTest& t) { t.material().kind = GraphicKind::playerGlow; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(*this);
        // A marker text: the refusal has to be silent, so even a changed status would fail.
        s.status = "before";
        beginPitchCoverCrop(s);
        EXPECT_FALSE(s.pitchCoverCropping);
        EXPECT_EQ(s.status, "before");
        // SetUp renews only the material, so the export flag and clip kind are restored here;
        // otherwise the next case could be refused for the previous one's reason.
        s.exporting = false;
        f.clip(0).kind = Segment::Kind::freeze;
    }
}

// The soft edge follows a slider gesture live and takes one step for the whole gesture.
TEST_F(PlayerPitchCoverEditingTest, AFeatherGestureIsOneUndoStep) {
    material().pitchCover = PlayerPitchCover{{{0.1, 0.1}, {0.2, 0.2}}, {0.45, 0.45}, {0.1, 0.3}, 12};
    ControlGesture gesture;
    // Opened before the first change, so that all 28 values from 13 to 40 fall within one gesture.
    gesture.begin(s);
    for (int v = 13; v <= 40; ++v) {
        setPitchCoverFeather(s, v);
        EXPECT_EQ(material().pitchCover->feather, v);
    }
    // The steps are counted only after the gesture has closed; one undo then goes back past every
    // value in between to 12.
    gesture.finish();
    EXPECT_EQ(f.undoSteps(), 1u);
    s.undo();
    EXPECT_EQ(material().pitchCover->feather, 12);
}

} // namespace player_pitch_cover_editing_test
} // namespace zb
