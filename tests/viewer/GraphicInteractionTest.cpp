/*
 * Checks which points count as a hit on each kind of graphic and where that graphic's handles are
 * placed. The tests build graphics in memory, pair them with a bare freeze clip and pass a
 * normalised 0 to 1 point plus the view size to contains(). Offsets are mostly thought of in units
 * of a 1280 × 720 canvas and divided down to normalised values. Many expectations come in pairs
 * just inside and just outside a limit, so a changed extent or margin fails one of the two.
 */
#include "viewer/GraphicInteraction.h"

#include "render/ArrowCurve.h"
#include "render/MaterialEffects.h"
#include "render/RendererGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace graphic_interaction_test {

using namespace GraphicInteraction;

// At this size a limit kept in view points and one kept in canvas units give the same number, so
// only a test that passes another size can tell them apart.
const QSizeF fullSize(1280, 720); // one view point per canvas unit

// Fields not set here keep the defaults of Graphic, and the expected extents rely on them. Size 1
// is the scale at which those extents are written.
Graphic material(GraphicKind kind, std::vector<Point> points, double size = 1) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = kind;
    g.points = std::move(points);
    g.size = size;
    return g;
}

Segment freezeClip() {
    Segment s;
    s.kind = Segment::Kind::freeze;
    return s;
}

// A point `dx`, `dy` canvas units from `p`.
Point offsetBy(Point p, double dx, double dy) {
    // Each axis has its own divisor: 0.05 is 64 units across but only 36 units down.
    return {p.x + dx / 1280, p.y + dy / 720};
}

TEST(GraphicInteraction, FilledShapesHitWithinTheirCanvasExtents) {
    const Point at{0.5, 0.5};
    const Segment clip = freezeClip();
    struct Case {
        const char* name;
        Graphic graphic;
        double dx, dy;
        bool hit;
    };
    Graphic text = material(GraphicKind::text, {at});
    // The right limit lies between 313.9 and 314.1 units, which is the 300-unit minimum plus a
    // margin of 14.
    text.text = "ab"; // below the 300-unit minimum box
    Graphic zoom = material(GraphicKind::zoom, {at});
    // The case at 35.5, 35.5 is about 50.2 units away, so it misses a radius of 50 although each
    // axis alone is below it. That proves the area is round.
    zoom.zoomRadius = 50;
    // Distances are in canvas units, with negative dy pointing up. A ring reaches 85 units
    // sideways but only about 35 upwards. At size 0.5 the vertical reach would shrink to about
    // 17.5, yet 21.9 still hits because of the 22-unit minimum.
    const Case cases[] = {
        {"ring right edge", material(GraphicKind::ring, {at}), 84.9, 0, true},
        {"ring beyond right", material(GraphicKind::ring, {at}), 85.1, 0, false},
        {"ring above", material(GraphicKind::ring, {at}), 0, -34.9, true},
        {"ring too far above", material(GraphicKind::ring, {at}), 0, -35.5, false},
        {"small ring keeps 22", material(GraphicKind::ring, {at}, 0.5), 0, 21.9, true},
        {"small ring beyond 22", material(GraphicKind::ring, {at}, 0.5), 0, 22.1, false},
        {"text box right", text, 313.9, 0, true},
        {"text beyond box", text, 314.1, 0, false},
        {"text left margin", text, -19.9, 0, true},
        {"text above margin", text, 0, -12.1, false},
        {"zoom radius", zoom, 0, 49.9, true},
        {"zoom outside", zoom, 35.5, 35.5, false},
        {"colour spot centre is above its point", material(GraphicKind::colorSpot, {at}), 0, -35, true},
        {"colour spot below", material(GraphicKind::colorSpot, {at}), 0, 40, false},
        {"light cone under the feet", material(GraphicKind::qvrSpotlight, {at}), 0, 5.5, false},
        {"light cone body", material(GraphicKind::qvrSpotlight, {at}), 0, -200, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contains(offsetBy(at, c.dx, c.dy), c.graphic, clip, fullSize), c.hit) << c.name;
}

TEST(GraphicInteraction, LinesKeepAGrabDistanceInViewPoints) {
    // The line is horizontal, so a vertical offset from it is exactly the distance being tested.
    const Graphic line = material(GraphicKind::line, {{0.2, 0.5}, {0.8, 0.5}});
    const Segment clip = freezeClip();
    // Shown small the floor of 12 view points applies; at 1280 wide the line's own 22.
    const QSizeF small(640, 360);
    // Dividing by 360 makes the offset a count of view points in the small view. The line's 22
    // units shrink to 11 there, so the floor of 12 decides.
    EXPECT_TRUE(contains({0.5, 0.5 + 11.9 / 360}, line, clip, small));
    EXPECT_FALSE(contains({0.5, 0.5 + 12.1 / 360}, line, clip, small));
    EXPECT_TRUE(contains({0.5, 0.5 + 21.9 / 720}, line, clip, fullSize));
    EXPECT_FALSE(contains({0.5, 0.5 + 22.1 / 720}, line, clip, fullSize));
    // Past the end the distance is measured to the end point.
    EXPECT_FALSE(contains({0.8 + 22.1 / 1280, 0.5}, line, clip, fullSize));

    Graphic bent = material(GraphicKind::arrow, {{0.2, 0.5}, {0.8, 0.5}});
    bent.arrowBend = 0.9;
    // If the arrow counted as straight, the middle of its chord would be a hit and the last check
    // would fail for a misleading reason.
    ASSERT_TRUE(ArrowCurve::isCurved(bent));
    // The expected point is taken from the curve itself, so the test follows its shape. The
    // straight middle between the end points must then miss, since the bend carries the arrow out
    // of grab distance.
    const std::vector<Point> curve = ArrowCurve::points(bent);
    EXPECT_TRUE(contains(curve[curve.size() / 2], bent, clip, fullSize));
    EXPECT_FALSE(contains({0.5, 0.5}, bent, clip, fullSize));
}

TEST(GraphicInteraction, LaserWallIsHitInsideAndAlongEveryEdge) {
    Graphic wall = material(GraphicKind::laserWall, {{0.3, 0.7}, {0.7, 0.72}});
    const Segment clip = freezeClip();
    const std::vector<QPointF> corners = LaserWallGeometry::corners(wall, clip, 1);
    // The loops below divide by four and index four corners, so any other count has to stop the
    // test here.
    ASSERT_EQ(corners.size(), 4u);
    QPointF centroid;
    for (const QPointF& c : corners)
        centroid += c / 4;
    // The corners come in canvas units, while contains() takes normalised points.
    const auto normalised = [](QPointF c) { return Point{c.x() / 1280, c.y() / 720}; };
    EXPECT_TRUE(contains(normalised(centroid), wall, clip, fullSize));
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF a = corners[i], b = corners[(i + 1) % 4]; // includes the closing edge
        const QPointF mid = (a + b) / 2;
        QPointF out = mid - centroid;
        // With length 1, the factors 8 and 40 below are distances in canvas units, which equal
        // view points at full size.
        out /= std::hypot(out.x(), out.y());
        // Not exactly perpendicular for a slanted edge, so stay clear of the 10-point limit.
        EXPECT_TRUE(contains(normalised(mid + out * 8), wall, clip, fullSize)) << "edge " << i;
        // On a slanted edge the real distance is shorter than the step. A step of 40 stays beyond
        // 10 while the cosine of the slant is above 0.25, whereas a step of 8 can never exceed 10.
        EXPECT_FALSE(contains(normalised(mid + out * 40), wall, clip, fullSize)) << "edge " << i;
    }
}

TEST(GraphicInteraction, TeamRingsAreHitOnMembersAndOnlyManToManAlongTheLine) {
    const Segment clip = freezeClip();
    // The members are 512 units apart, so the point half way is 256 from each and can only be hit
    // through a connecting line.
    const std::vector<Point> members{{0.3, 0.5}, {0.7, 0.5}};
    const Graphic team = material(GraphicKind::teamRing, members);
    const Graphic manToMan = material(GraphicKind::manToMan, members);
    for (const Graphic& g : {team, manToMan})
        EXPECT_TRUE(contains(members[1], g, clip, fullSize));
    EXPECT_FALSE(contains({0.5, 0.5}, team, clip, fullSize));
    EXPECT_TRUE(contains({0.5, 0.5}, manToMan, clip, fullSize));
    Graphic lined = team;
    lined.teamLine = true;
    EXPECT_TRUE(contains({0.5, 0.5}, lined, clip, fullSize));

    Graphic sized = team;
    // Sizes pair with the points by index. The same 80-unit offset is inside the first ring at
    // size 1 and outside the second at 0.5.
    sized.teamRingSizes = std::vector<double>{1, 0.5};
    EXPECT_TRUE(contains(offsetBy(members[0], 80, 0), sized, clip, fullSize));
    EXPECT_FALSE(contains(offsetBy(members[1], 80, 0), sized, clip, fullSize));
}

TEST(GraphicInteraction, PitchDrawnKindsAreTestedOnThePitchPlane) {
    Segment clip = freezeClip();
    clip.perspective = true; // the default quad is a clear trapezoid
    const Point click{0.5, 0.8};
    const Point onPitch = Renderer::unproject(click, clip.pitch, false);
    // A gap of 0.05 is 36 canvas units, more than a ring's vertical reach of about 35. Without it
    // the miss expected below could turn into a hit.
    ASSERT_GT(std::abs(onPitch.y - click.y), 0.05);

    // A ring's point is stored in pitch coordinates, so it must be the unprojected click. Storing
    // the screen position instead puts the ring elsewhere.
    EXPECT_TRUE(contains(click, material(GraphicKind::ring, {onPitch}), clip, fullSize));
    EXPECT_FALSE(contains(click, material(GraphicKind::ring, {click}), clip, fullSize));
    // A colour spot stays on the screen plane.
    EXPECT_TRUE(contains(offsetBy(click, 0, -35), material(GraphicKind::colorSpot, {click}), clip, fullSize));
    // For a kind on the screen plane the point comes back unchanged, hence the exact comparison.
    EXPECT_EQ(plane(click, material(GraphicKind::colorSpot, {click}), clip), click);
}

TEST(GraphicInteraction, SpacesByShape) {
    const Segment clip = freezeClip();
    // The slanted side is x + y = 0.6. The point 0.2, 0.2 sums to 0.4 and is inside; 0.45, 0.45
    // sums to 0.9 and is outside, though within the bounding box.
    Graphic polygon = material(GraphicKind::space, {{0.1, 0.1}, {0.5, 0.1}, {0.1, 0.5}});
    polygon.spaceShape = SpaceShape::polygon;
    EXPECT_TRUE(contains({0.2, 0.2}, polygon, clip, fullSize));
    EXPECT_FALSE(contains({0.45, 0.45}, polygon, clip, fullSize));

    // The two points are opposite corners of the enclosing box, giving radii of 0.2 and 0.1. The
    // point 0.21, 0.21 is in that box, but 0.95² + 0.9² is about 1.71, well over 1.
    Graphic ellipse = material(GraphicKind::space, {{0.2, 0.2}, {0.6, 0.4}});
    ellipse.spaceShape = SpaceShape::ellipse;
    EXPECT_TRUE(contains({0.4, 0.3}, ellipse, clip, fullSize));
    EXPECT_FALSE(contains({0.21, 0.21}, ellipse, clip, fullSize));
    Graphic box = material(GraphicKind::space, {{0.2, 0.2}, {0.6, 0.4}}); // unset shape: a rectangle
    EXPECT_TRUE(contains({0.205, 0.205}, box, clip, fullSize));
    // The right edge has a margin: 0.609 is about 11.5 units past it and hits, while 0.62 is about
    // 25.6 past it and misses.
    EXPECT_TRUE(contains({0.609, 0.3}, box, clip, fullSize));
    EXPECT_FALSE(contains({0.62, 0.3}, box, clip, fullSize));
    // A single point spans no area, so even a click exactly on it misses.
    EXPECT_FALSE(contains({0.2, 0.2}, material(GraphicKind::space, {{0.2, 0.2}}), clip, fullSize));
}

TEST(GraphicInteraction, PolygonTestIsEvenOdd) {
    const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(polygonContains({0.5, 0.5}, square));
    EXPECT_FALSE(polygonContains({1.5, 0.5}, square));
    // Going right from 0.5, 0.2 a ray crosses two edges, so the point is outside. From 0.1, 0.5 it
    // crosses three, so the point is inside.
    const std::vector<Point> bow{{0, 0}, {1, 1}, {1, 0}, {0, 1}}; // self-crossing
    EXPECT_FALSE(polygonContains({0.5, 0.2}, bow));
    EXPECT_TRUE(polygonContains({0.1, 0.5}, bow));
    EXPECT_FALSE(polygonContains({0.5, 0.5}, std::vector<Point>{{0, 0}, {1, 1}}));
}

TEST(GraphicInteraction, PlayerKindsNeedThreePoints) {
    const Segment clip = freezeClip();
    // The tested point is inside the box of the two corners, so the miss comes from the absent
    // destination alone.
    const Graphic two = material(GraphicKind::playerMove, {{0.4, 0.4}, {0.5, 0.6}});
    EXPECT_FALSE(contains({0.45, 0.5}, two, clip, fullSize));
    EXPECT_TRUE(handles(two).empty());
    Graphic three = two;
    // The box is centred on the destination, covering x 0.65 to 0.75 and y 0.4 to 0.6.
    three.points.push_back({0.7, 0.5}); // box 0.1 wide, 0.2 tall, feet at y 0.6
    EXPECT_TRUE(contains({0.7, 0.45}, three, clip, fullSize));
    EXPECT_FALSE(contains({0.7, 0.61}, three, clip, fullSize));
    EXPECT_FALSE(contains({0.76, 0.5}, three, clip, fullSize));
    // The destination, the arrow's feet-to-feet ends while it is shown, then the route's points.
    EXPECT_EQ(handles(three), (std::vector<Point>{{0.7, 0.5}, {0.45, 0.6}, {0.7, 0.6}}));
    // Hiding the arrow drops both feet points from the handles, so the waypoint follows the
    // destination directly.
    three.moveArrow = false;
    three.movePathStyle = PlayerMovePathStyle::polyline;
    three.moveWaypoints = std::vector<Point>{{0.6, 0.3}};
    EXPECT_EQ(handles(three), (std::vector<Point>{{0.7, 0.5}, {0.6, 0.3}}));
    EXPECT_TRUE(handles(material(GraphicKind::playerErase, {{0, 0}, {1, 1}, {2, 2}})).empty());
    EXPECT_FALSE(contains({0.5, 0.5}, Graphic{}, clip, fullSize)); // no points
}

// A player-erase material has no band on a freeze's timeline: the filmed player's box, spanned by
// the first two points in either order, is where it is picked again.
TEST(GraphicInteraction, PlayerEraseIsHitOnTheErasedPlayersBox) {
    const Segment clip = freezeClip();
    const Graphic erase = material(GraphicKind::playerErase, {{0.7, 0.2}, {0.8, 0.5}, {0.75, 0.35}});
    Graphic reversed = erase;
    std::swap(reversed.points[0], reversed.points[1]);
    const Graphic twoPoints = material(GraphicKind::playerErase, {{0.7, 0.2}, {0.8, 0.5}});
    struct Case {
        const char* name;
        // A reference, so the table must name graphics that outlive it, not temporaries.
        const Graphic& graphic;
        Point at;
        bool hit;
    };
    // The outside probes are only 0.001 off, about one canvas unit, which shows that this box has
    // no grab margin.
    const Case cases[] = {
        {"centre", erase, {0.75, 0.35}, true},
        {"near the top left corner", erase, {0.701, 0.201}, true},
        {"near the bottom right corner", erase, {0.799, 0.499}, true},
        {"left of the box", erase, {0.699, 0.35}, false},
        {"right of the box", erase, {0.801, 0.35}, false},
        {"above the box", erase, {0.75, 0.199}, false},
        {"below the box", erase, {0.75, 0.501}, false},
        {"corners given the other way round", reversed, {0.75, 0.35}, true},
        {"without its third point", twoPoints, {0.75, 0.35}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contains(c.at, c.graphic, clip, fullSize), c.hit) << c.name;
}

TEST(GraphicInteraction, ScoreboardIsHitInsideItsBoard) {
    // A classic board without a period line: 390 × 32 canvas units from its corner at size 1,
    // twice that at size 2.
    const Segment clip = freezeClip();
    const Point corner{0.1, 0.1};
    const Graphic board = material(GraphicKind::scoreboard, {corner});
    EXPECT_TRUE(contains(offsetBy(corner, 5, 5), board, clip, fullSize));
    EXPECT_TRUE(contains(offsetBy(corner, 385, 30), board, clip, fullSize));
    EXPECT_FALSE(contains(offsetBy(corner, 395, 10), board, clip, fullSize));
    EXPECT_FALSE(contains(offsetBy(corner, 10, 40), board, clip, fullSize));
    EXPECT_FALSE(contains(offsetBy(corner, -3, 10), board, clip, fullSize));
    // The point 40 units down misses the 32-unit board above but falls within the 64 units of size
    // 2.
    EXPECT_TRUE(contains(offsetBy(corner, 10, 40), material(GraphicKind::scoreboard, {corner}, 2), clip, fullSize));
    EXPECT_EQ(handles(board), (std::vector<Point>{corner}));
}

TEST(GraphicInteraction, HandlesPerKindAndDisplayClamping) {
    const Segment clip = freezeClip();
    // Every kind gets the same three points, so the handle counts differ by kind alone.
    const std::vector<Point> three{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}};
    EXPECT_EQ(handles(material(GraphicKind::ring, three)).size(), 1u);
    EXPECT_EQ(handles(material(GraphicKind::text, three)).size(), 1u);
    EXPECT_EQ(handles(material(GraphicKind::arrow, three)).size(), 3u);
    EXPECT_EQ(handles(material(GraphicKind::qvrSpotlight, three)).size(), 3u);
    EXPECT_TRUE(handles(material(GraphicKind::trail, three)).empty());

    const Graphic arrow = material(GraphicKind::arrow, {{0.5, 0.4}, {2.5, 0.4}});
    EXPECT_EQ(canvasHandles(arrow, clip, std::nullopt)[1], (Point{2.5, 0.4}));
    const QRectF visible(0, 0, 1, 1);
    // Clamping moves only the coordinate that leaves the visible area: x 2.5 becomes 1 and y stays
    // 0.4.
    EXPECT_EQ(canvasHandles(arrow, clip, visible)[1], (Point{1, 0.4}));
    EXPECT_TRUE(handleIsOutside(arrow, clip, 1, visible));
    EXPECT_FALSE(handleIsOutside(arrow, clip, 0, visible));
    // An index past the last handle answers false.
    EXPECT_FALSE(handleIsOutside(arrow, clip, 7, visible));

    Graphic wall = material(GraphicKind::laserWall, {{0.3, 0.7}, {0.7, 0.7}});
    // Top points follow the two base points in the handle list, so the first of them is at index
    // 2.
    wall.wallTopPoints = std::vector<Point>{{0.3, -0.5}, {0.7, 0.2}};
    const std::vector<Point> raw = rawCanvasHandles(wall, clip);
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[2], (Point{0.3, -0.5}));
    // The wall's top handle is pulled down to 0.012 even with no visible area given, unlike the
    // arrow's end above.
    EXPECT_DOUBLE_EQ(canvasHandles(wall, clip, std::nullopt)[2].y, 0.012);

    // On a perspective clip handles are shown where the pitch puts them.
    Segment pitch = freezeClip();
    pitch.perspective = true;
    const Graphic ring = material(GraphicKind::ring, {{0.5, 0.5}});
    EXPECT_EQ(rawCanvasHandles(ring, pitch)[0], Renderer::project({0.5, 0.5}, pitch.pitch));
}

} // namespace graphic_interaction_test
} // namespace zb
