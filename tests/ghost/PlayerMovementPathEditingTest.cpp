/*
 * Checks the commands that edit a movement's path as the store sees them: the stored style and
 * waypoints, the undo steps, the status text and the playback rate. The fixture places a selected
 * movement on a clip, and each command then acts on that selection. An accepted change adds one
 * undo step, while a refused command leaves the graphic and the undo stack as they were.
 */
#include "canvas/CanvasTestSupport.h"

#include "ghost/PlayerMovementPathEditing.h"
#include "ghost/PlayerMovementRoute.h"
#include "support/LanguageScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace player_movement_path_editing_test {

using test::CanvasFixture;

struct PlayerMovementPathEditingTest : ::testing::Test {
    test::LanguageScope english{DisplayLanguage::en};
    CanvasFixture f;
    EditorStore& s = *f.store;

    // A movement from a box centred on (200, 300) to (700, 300) on clip `clip`, selected.
    Uuid placed(std::size_t clip = 0, GraphicKind kind = GraphicKind::playerMove) {
        // The graphic is added directly to the clip, without an undo step. The clip is selected
        // before the graphic, since the commands need both.
        Graphic g = Graphic::newMaterial(kind);
        g.points = {{170.0 / 1280, 250.0 / 720}, {230.0 / 1280, 350.0 / 720}, {700.0 / 1280, 300.0 / 720}};
        f.clip(clip).graphics.push_back(g);
        s.setSelected(int(clip));
        s.setSelectedGraphic(g.id);
        return g.id;
    }
    // The last graphic of the clip, which is the one `placed` added most recently.
    const Graphic& stored(std::size_t clip = 0) { return f.clip(clip).graphics.back(); }
};

TEST_F(PlayerMovementPathEditingTest, EachCommandIsOneUndoStepWithItsStatus) {
    placed();
    struct Step {
        std::function<void()> run;
        std::optional<PlayerMovePathStyle> style;
        std::size_t waypoints;
        std::string status;
    };
    // The steps build on each other, so their order matters. The curve brings one default
    // waypoint, two additions make three, the right angle replaces all three with its single
    // corner, and removing that leaves none.
    const Step steps[] = {
        {[&] { setPlayerMovementPathStyle(s, PlayerMovePathStyle::curve); }, PlayerMovePathStyle::curve, 1,
         "Movement path updated • Drag numbered points to adjust"},
        {[&] { addPlayerMovementWaypoint(s); }, PlayerMovePathStyle::curve, 2,
         "Waypoint added • Drag its numbered point in the viewer"},
        {[&] { addPlayerMovementWaypoint(s); }, PlayerMovePathStyle::curve, 3,
         "Waypoint added • Drag its numbered point in the viewer"},
        {[&] { makePlayerMovementRightAngle(s); }, PlayerMovePathStyle::polyline, 1,
         "Right-angle route created • Drag points to adjust the angle"},
        {[&] { removePlayerMovementWaypoint(s, 0); }, PlayerMovePathStyle::polyline, 0, "Waypoint removed"},
        {[&] { setPlayerMovementPathStyle(s, PlayerMovePathStyle::straight); }, PlayerMovePathStyle::straight,
         0, "Movement path updated • Drag numbered points to adjust"},
    };
    std::size_t undo = f.undoSteps();
    for (const Step& step : steps) {
        // Several steps share a text, so without this a command that says nothing could pass on
        // the message of the one before.
        s.status.clear();
        step.run();
        EXPECT_EQ(f.undoSteps(), ++undo) << step.status;
        EXPECT_EQ(stored().movePathStyle, step.style);
        EXPECT_EQ(PlayerMovementPath::waypoints(stored()).size(), step.waypoints);
        EXPECT_EQ(s.status, step.status);
    }
    // The right angle: one corner at the destination's x and the source centre's y.
    s.undo();
    // Two undos take back the straight style and the removal, which returns to the state just
    // after the right angle.
    s.undo();
    ASSERT_EQ(stored().moveWaypoints->size(), 1u);
    EXPECT_NEAR(stored().moveWaypoints->at(0).x, 700.0 / 1280, 1e-9);
    // The box runs from y 250 to 350, so its centre is 300. The destination has the same y, which
    // puts the corner right on it.
    EXPECT_NEAR(stored().moveWaypoints->at(0).y, 300.0 / 720, 1e-9);
}

TEST_F(PlayerMovementPathEditingTest, StraightKeepsTheWaypointsForCorners) {
    placed();
    setPlayerMovementPathStyle(s, PlayerMovePathStyle::curve);
    // A copy, because the commands below change the graphic it comes from.
    const std::vector<Point> bow = *stored().moveWaypoints;
    setPlayerMovementPathStyle(s, PlayerMovePathStyle::straight);
    setPlayerMovementPathStyle(s, PlayerMovePathStyle::polyline);
    // Corners take over the curve's waypoint; a default corner is placed only when none is stored.
    EXPECT_EQ(*stored().moveWaypoints, bow);
    // The same style again changes nothing but still says so.
    const auto undo = f.undoSteps();
    s.status.clear();
    setPlayerMovementPathStyle(s, PlayerMovePathStyle::polyline);
    // No undo step for an unchanged graphic, or undo would seem to do nothing.
    EXPECT_EQ(f.undoSteps(), undo);
    EXPECT_EQ(s.status, "Movement path updated • Drag numbered points to adjust");
}

TEST_F(PlayerMovementPathEditingTest, NothingBeyondTwelveOrOutsideTheList) {
    placed();
    for (int i = 0; i < 12; ++i)
        addPlayerMovementWaypoint(s);
    ASSERT_EQ(stored().moveWaypoints->size(), 12u);
    const auto undo = f.undoSteps();
    s.status.clear();
    addPlayerMovementWaypoint(s);
    // Valid indices are 0 to 11, so 12 is the first one outside.
    removePlayerMovementWaypoint(s, 12);
    EXPECT_EQ(f.undoSteps(), undo);
    EXPECT_EQ(stored().moveWaypoints->size(), 12u);
    // The twelve earlier additions wrote this text, so the check means something only because the
    // status was cleared after them.
    EXPECT_NE(s.status, "Waypoint added • Drag its numbered point in the viewer");
}

TEST_F(PlayerMovementPathEditingTest, RefusedOffAFreezeDuringAnExportAndForOtherMaterials) {
    struct Case {
        std::size_t clip;
        GraphicKind kind;
        bool exporting;
    };
    const Case cases[] = {
        {1, GraphicKind::playerMove, false}, // a video clip
        {0, GraphicKind::playerGlow, false},
        {0, GraphicKind::playerMove, true},
    };
    // Every case adds its own graphic, and `stored` picks the newest.
    for (const Case& c : cases) {
        placed(c.clip, c.kind);
        // Set only after the graphic has been placed and selected, so that the commands are all
        // the export can block.
        s.exporting = c.exporting;
        // Playback runs so that a command which pauses before checking whether it may act is
        // caught below.
        s.setRate(1);
        s.status = "before";
        const auto undo = f.undoSteps();
        setPlayerMovementPathStyle(s, PlayerMovePathStyle::curve);
        addPlayerMovementWaypoint(s);
        makePlayerMovementRightAngle(s);
        EXPECT_EQ(f.undoSteps(), undo);
        EXPECT_EQ(stored(c.clip).movePathStyle, std::nullopt);
        EXPECT_EQ(s.status, "before");
        EXPECT_EQ(s.rate(), 1) << "a refused command leaves playback alone";
        s.setRate(0);
        // The store is shared by all cases, so playback and export are reset before the next one.
        s.exporting = false;
    }
}

} // namespace player_movement_path_editing_test
} // namespace zb
