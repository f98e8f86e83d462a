/*
 * Checks how a drag turns a material, a press point and a pointer position into a changed copy of
 * that material. The shift is the pointer minus the press point, applied to the whole material or
 * to one numbered handle, and then limited by the ranges of the points involved. The cases run
 * from plain points to kinds that keep further points, such as wall tops, label offsets, route
 * arrows and waypoints. Several of them also require the untouched parts to stay equal to the
 * original.
 */
#include "viewer/GraphicDrag.h"

#include "render/MaterialEffects.h"
#include "render/RendererGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace graphic_drag_test {

Graphic material(GraphicKind kind, std::vector<Point> points) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = kind;
    g.points = std::move(points);
    return g;
}

// The anchor is the press point, so moved() shifts by its argument minus the anchor. Without a
// handle the whole material moves. The last member, a perspective quad, stays empty here; the
// laser wall test fills it in itself.
GraphicDrag dragOf(const Graphic& g, Point anchor, std::optional<int> handle = std::nullopt) {
    return GraphicDrag{g, anchor, handle, std::nullopt};
}

TEST(GraphicDrag, WholeMovesStopRigidlyAtTheirBounds) {
    const Graphic ring = material(GraphicKind::ring, {{0.5, 0.5}, {0.6, 0.6}});
    const Graphic moved = dragOf(ring, {0.5, 0.5}).moved({10, 0.5});
    ASSERT_EQ(moved.points.size(), 1u); // a ring moves by its one point
    // The pointer asks for 0.5 + 9.5 = 10, and an untracked ring stops at 3. The tracked ring
    // below stops at 1.
    EXPECT_DOUBLE_EQ(moved.points[0].x, 3);

    Graphic tracked = ring;
    tracked.ringTrack = RingTrack::manual(0, 10, {0.5, 0.5});
    EXPECT_DOUBLE_EQ(dragOf(tracked, {0.5, 0.5}).moved({10, 0.5}).points[0].x, 1);

    const Graphic arrow = material(GraphicKind::arrow, {{0, 0.5}, {0.5, 0.2}, {1, 0.5}});
    // The shift is limited once for all the points, not point by point, so the shape survives: the
    // leftmost point starts at 0 and stops at -3, which cuts the asked -20.5 to -3 for the other
    // two as well.
    const Graphic left = dragOf(arrow, {0.5, 0.5}).moved({-20, 0.6});
    ASSERT_EQ(left.points.size(), 3u);
    EXPECT_DOUBLE_EQ(left.points[0].x, -3);
    EXPECT_DOUBLE_EQ(left.points[1].x, -2.5);
    EXPECT_DOUBLE_EQ(left.points[2].x, -2);
    EXPECT_NEAR(left.points[1].y, 0.3, 1e-12);

    // Each result is taken from the original: going back gives the original back.
    const GraphicDrag drag = dragOf(arrow, {0.5, 0.5});
    const std::vector<Point> expected{{0.2, 0.7}, {0.7, 0.4}, {1.2, 0.7}};
    const std::vector<Point> shifted = drag.moved({0.7, 0.7}).points;
    ASSERT_EQ(shifted.size(), expected.size());
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        EXPECT_NEAR(shifted[i].x, expected[i].x, 1e-12);
        EXPECT_NEAR(shifted[i].y, expected[i].y, 1e-12);
    }
    EXPECT_EQ(drag.moved({0.5, 0.5}), arrow);
}

TEST(GraphicDrag, HandlesMoveOnePointWithinItsBounds) {
    const Graphic arrow = material(GraphicKind::arrow, {{0.2, 0.5}, {0.8, 0.5}});
    const Graphic moved = dragOf(arrow, {0.8, 0.5}, 1).moved({5, 0.3});
    EXPECT_EQ(moved.points[0], (Point{0.2, 0.5}));
    EXPECT_EQ(moved.points[1], (Point{3, 0.3}));
    // Two points have handles 0 and 1, so handle 2 matches nothing and the material comes back
    // unchanged.
    EXPECT_EQ(dragOf(arrow, {0.8, 0.5}, 2).moved({0.1, 0.1}), arrow);
}

TEST(GraphicDrag, NonFinitePointerAndErasedPlayersChangeNothing) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Graphic arrow = material(GraphicKind::arrow, {{0.2, 0.5}, {0.8, 0.5}});
    EXPECT_EQ(dragOf(arrow, {0.5, 0.5}).moved({nan, 0.1}), arrow);
    // One non-finite coordinate is enough to drop the whole move, the finite one included.
    EXPECT_EQ(dragOf(arrow, {0.5, 0.5}).moved({0.1, std::numeric_limits<double>::infinity()}), arrow);
    const Graphic erase = material(GraphicKind::playerErase, {{0.2, 0.2}, {0.3, 0.4}, {0.5, 0.5}});
    EXPECT_EQ(dragOf(erase, {0.5, 0.5}).moved({0.9, 0.9}), erase);
}

TEST(GraphicDrag, LaserWallKeepsBaseAndTopWithinTheirRanges) {
    Graphic wall = material(GraphicKind::laserWall, {{0.2, 0.7}, {0.4, 0.7}});
    wall.wallTopPoints = std::vector<Point>{{5.3, 0.2}, {5.5, 0.2}};
    // Base and top share one shift. The asked 2.0 would leave the base inside its range, but the
    // top corner at 5.5 may go no further than 6, so both move by 0.5.
    const Graphic whole = dragOf(wall, {0.3, 0.7}).moved({2.3, 0.7});
    EXPECT_NEAR(whole.points[0].x, 0.7, 1e-12);
    EXPECT_NEAR((*whole.wallTopPoints)[1].x, 6, 1e-12);

    // A top corner is stored as a screen point; a base corner on a perspective clip as a pitch point.
    Graphic plain = material(GraphicKind::laserWall, {{0.3, 0.7}, {0.7, 0.7}});
    const std::vector<Point> screen = LaserWallGeometry::screenPoints(plain);
    // Handles count the two base corners first, so 2 is the first top corner. The wall has no
    // stored top yet: the drag starts from the computed screen corner and stores the result.
    const Graphic top = dragOf(plain, {0, 0}, 2).moved({0.1, -0.1});
    EXPECT_NEAR((*top.wallTopPoints)[0].x, screen[2].x + 0.1, 1e-12);
    EXPECT_NEAR((*top.wallTopPoints)[0].y, screen[2].y - 0.1, 1e-12);
    EXPECT_EQ(top.points, plain.points);

    const std::vector<Point> quad = defaultPitchQuad();
    const std::vector<Point> onScreen = LaserWallGeometry::screenPoints(plain, quad);
    GraphicDrag base{plain, {0, 0}, 0, quad};
    const Graphic moved = base.moved({0.05, 0});
    // With a quad the shift is applied on screen, so the expected base corner is the projected one
    // plus 0.05, taken back to the pitch.
    const Point expected = Renderer::unproject({onScreen[0].x + 0.05, onScreen[0].y}, quad, false);
    EXPECT_NEAR(moved.points[0].x, expected.x, 1e-9);
    EXPECT_NEAR(moved.points[0].y, expected.y, 1e-9);
    EXPECT_EQ(moved.points[1], plain.points[1]);
    EXPECT_EQ(base.moved({0, 0}), plain); // no movement: nothing changes
}

TEST(GraphicDrag, DetachedNameLabelMovesItsOffset) {
    Graphic name = material(GraphicKind::name, {{0.5, 0.6}});
    name.nameStyle = NameStyle::callout;
    // A shift of 1e-10 counts as no movement, so a press that hardly moves does not give the label
    // a stored offset.
    EXPECT_FALSE(dragOf(name, {0.6, 0.4}, 1).moved({0.6 + 1e-10, 0.4}).nameOffset.has_value());
    const Graphic moved = dragOf(name, {0.6, 0.4}, 1).moved({0.7, 0.5});
    ASSERT_TRUE(moved.nameOffset.has_value());
    // With no stored offset the drag starts from (0.16, -0.16), the place of the label relative to
    // the name's point, and adds the shift of 0.1 each way.
    EXPECT_NEAR(moved.nameOffset->x, 0.16 + 0.1, 1e-12);
    EXPECT_NEAR(moved.nameOffset->y, -0.16 + 0.1, 1e-12);
    EXPECT_EQ(moved.points, name.points);
}

// A label that was shown moved in from the picture's edge is dragged on from where it showed.
TEST(GraphicDrag, ANameLabelMovesOnFromWhereItShowed) {
    Graphic name = material(GraphicKind::name, {{0.95, 0.6}});
    name.nameStyle = NameStyle::callout;
    GraphicDrag drag = dragOf(name, {0.8, 0.44}, 1);
    // The press at (0.8, 0.44) is the point (0.95, 0.6) plus this offset. Starting from it gives
    // -0.15 - 0.05 = -0.2; the usual 0.16 would make the label jump.
    drag.labelOffset = Point{-0.15, -0.16};
    const Graphic moved = drag.moved({0.75, 0.44});
    ASSERT_TRUE(moved.nameOffset.has_value());
    EXPECT_NEAR(moved.nameOffset->x, -0.2, 1e-12);
    EXPECT_NEAR(moved.nameOffset->y, -0.16, 1e-12);
}

TEST(GraphicDrag, PlayerMoveHandlesFollowTheRouteArrow) {
    Graphic move = material(GraphicKind::playerMove, {{0.4, 0.4}, {0.5, 0.6}, {0.6, 0.5}});
    move.moveArrowPoints = std::vector<Point>{{0.6, 0.5}, {0.8, 0.5}};
    move.movePathStyle = PlayerMovePathStyle::polyline; // a straight route shows no waypoints
    move.moveWaypoints = std::vector<Point>{{0.7, 0.4}};
    // Handles run on through the lists: 0 to 2 are the points, 3 and 4 the arrow ends, 5 the first
    // waypoint.
    const Graphic arrowPoint = dragOf(move, {0, 0}, 3).moved({0.1, 0});
    EXPECT_NEAR((*arrowPoint.moveArrowPoints)[0].x, 0.7, 1e-12);
    EXPECT_EQ(arrowPoint.moveWaypoints, move.moveWaypoints);
    EXPECT_NEAR((*dragOf(move, {0, 0}, 5).moved({0.1, 0}).moveWaypoints)[0].x, 0.8, 1e-12);

    move.moveArrow = false;
    // With the arrow off its ends take no handle numbers, so 3 now means the first waypoint, and
    // the stored ends stay as they were.
    const Graphic waypoint = dragOf(move, {0, 0}, 3).moved({0.1, 0});
    EXPECT_NEAR((*waypoint.moveWaypoints)[0].x, 0.8, 1e-12);
    EXPECT_EQ(waypoint.moveArrowPoints, move.moveArrowPoints);
    EXPECT_NEAR(dragOf(move, {0, 0}).moved({0.1, 0}).points[2].x, 0.7, 1e-12);

    // Unstored arrow ends are dragged from where they are shown: the feet at the box, half a box
    // below the destination.
    Graphic fresh = material(GraphicKind::playerMove, {{0.4, 0.4}, {0.5, 0.6}, {0.6, 0.5}});
    const Graphic end = dragOf(fresh, {0, 0}, 4).moved({0.1, 0});
    ASSERT_TRUE(end.moveArrowPoints);
    // Dragging one end stores both. The start is the middle of the box's bottom edge, (0.4 + 0.5)
    // / 2 = 0.45 at y 0.6; the end is 0.5 plus half the height of 0.2, also 0.6.
    EXPECT_EQ(end.moveArrowPoints->at(0), (Point{0.45, 0.6}));
    EXPECT_NEAR(end.moveArrowPoints->at(1).x, 0.7, 1e-12);
    EXPECT_NEAR(end.moveArrowPoints->at(1).y, 0.6, 1e-12);
}

} // namespace graphic_drag_test
} // namespace zb
