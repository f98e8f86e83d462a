/*
 * Checks the geometry of a movement's path without a store or widgets: which anchors a route runs
 * through, how a curve is sampled, how points are found by length, and where waypoints are placed.
 * Graphics hold normalised points, while routes are worked out in canvas units of 1280 × 720, so
 * the helpers convert between the two. The last tests cover what builds on the route: the handle
 * numbers, the arrow between the feet and the guide drawn while editing.
 */
#include "ghost/PlayerMovementRoute.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace player_movement_route_test {

// A movement whose box is centred on `centre` (canvas units), 60 × 100, to `destination`.
Graphic movement(QPointF centre, QPointF destination) {
    // The first two points are opposite corners of the box and the third is the destination of its
    // centre. For a centre of (200, 300) the corners are (170, 250) and (230, 350).
    Graphic g = Graphic::newMaterial(GraphicKind::playerMove);
    g.points = {{(centre.x() - 30) / 1280, (centre.y() - 50) / 720},
                {(centre.x() + 30) / 1280, (centre.y() + 50) / 720},
                {destination.x() / 1280, destination.y() / 720}};
    return g;
}

// Lets waypoints be written in canvas units, though graphics store them as fractions of the
// canvas.
Point normalised(QPointF p) {
    return {p.x() / 1280, p.y() / 720};
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TEST(PlayerMovementRoute, StylesDecideWhichAnchorsTheRouteRunsThrough) {
    Graphic g = movement({200, 300}, {700, 300});
    g.moveWaypoints = std::vector<Point>{normalised({450, 500})};
    struct Case {
        std::optional<PlayerMovePathStyle> style;
        std::size_t points;
    };
    // Straight (stored or absent) ignores the stored waypoint; corners run through it.
    for (const Case c : {Case{std::nullopt, 2}, Case{PlayerMovePathStyle::straight, 2},
                         Case{PlayerMovePathStyle::polyline, 3}}) {
        g.movePathStyle = c.style;
        // Two points are just the source centre and the destination.
        EXPECT_EQ(PlayerMovementPath::route(g).points.size(), c.points);
    }
    // A curve without waypoints is straight.
    Graphic bare = movement({200, 300}, {700, 300});
    bare.movePathStyle = PlayerMovePathStyle::curve;
    EXPECT_EQ(PlayerMovementPath::route(bare).points.size(), 2u);
}

TEST(PlayerMovementRoute, TheCurvePassesThroughEveryAnchorWithSamplesByLegLength) {
    struct Case {
        double leg; // canvas units from the source centre to the waypoint and on to the destination
        std::size_t samplesPerLeg;
    };
    // The numbers fit one sample per 8 units, held between 24 and 96: 40 / 8 = 5 is raised to 24,
    // 400 / 8 gives 50, and 1000 / 8 = 125 is cut to 96.
    for (const Case c : {Case{40, 24}, Case{400, 50}, Case{1000, 96}}) {
        Graphic g = movement({100, 100}, {100 + 2 * c.leg, 100});
        g.movePathStyle = PlayerMovePathStyle::curve;
        g.moveWaypoints = std::vector<Point>{normalised({100 + c.leg, 100})};
        const auto route = PlayerMovementPath::route(g);
        // The start counts once and each leg adds its samples, so legs of 400 units give 1 + 2 ×
        // 50 = 101 points.
        ASSERT_EQ(route.points.size(), 1 + 2 * c.samplesPerLeg) << c.leg;
        // Each leg ends exactly on its anchor, so the waypoint sits at the index of the first
        // leg's sample count.
        EXPECT_LT(distance(route.points[c.samplesPerLeg], {100 + c.leg, 100}), 1e-6);
        EXPECT_LT(distance(route.points.back(), {100 + 2 * c.leg, 100}), 1e-6);
    }
    // A bend: the curve still meets the waypoint exactly and bows through it.
    Graphic g = movement({100, 100}, {700, 100});
    g.movePathStyle = PlayerMovePathStyle::curve;
    g.moveWaypoints = std::vector<Point>{normalised({400, 400})};
    const auto route = PlayerMovementPath::route(g);
    // Starts above any distance on the canvas. The whole route is searched, so the check does not
    // depend on how many samples the slanted legs get.
    double closest = 1e9;
    for (const QPointF& p : route.points)
        closest = std::min(closest, distance(p, {400, 400}));
    EXPECT_LT(closest, 1e-6);
}

TEST(PlayerMovementRoute, LengthLookupAndPrefix) {
    // Legs of 100 and 300 units: half the length lies 100 units into the second leg.
    const PlayerMovementPath::Route route(std::vector<QPointF>{{0, 0}, {100, 0}, {100, 300}});
    struct Case {
        double fraction;
        QPointF point;
    };
    // Of 400 units, 0.125 is 50, inside the first leg. Fractions below 0 or above 1 stop at the
    // ends, and NaN counts as 0.
    for (const Case c : {Case{0.5, {100, 100}}, Case{0.125, {50, 0}}, Case{-1, {0, 0}}, Case{NAN, {0, 0}},
                         Case{1, {100, 300}}, Case{7, {100, 300}}})
        EXPECT_LT(distance(route.point(c.fraction), c.point), 1e-9) << c.fraction;
    EXPECT_EQ(route.prefix(0), std::vector<QPointF>{QPointF(0, 0)});
    EXPECT_EQ(route.prefix(1), route.points);
    // A prefix keeps the anchors already passed and ends at the interpolated point, the same one
    // that `point(0.5)` gives.
    EXPECT_EQ(route.prefix(0.5), (std::vector<QPointF>{{0, 0}, {100, 0}, {100, 100}}));
    // Repeated and non-finite points are dropped; nothing left is the origin.
    EXPECT_EQ(PlayerMovementPath::Route(std::vector<QPointF>{{5, 5}, {5, 5}, {NAN, 1}, {8, 9}}).points.size(),
              2u);
    const PlayerMovementPath::Route empty(std::vector<QPointF>{QPointF(NAN, NAN)});
    EXPECT_EQ(empty.points, std::vector<QPointF>{QPointF(0, 0)});
    // Even a route without usable points keeps one, so a lookup has something to return.
    EXPECT_EQ(empty.point(0.7), QPointF(0, 0));
}

TEST(PlayerMovementRoute, DefaultWaypoints) {
    struct Case {
        double run; // destination this far right of the source centre
        double bow; // curve waypoint this far below the midpoint
    };
    // The bow is 22 % of the run, held between 48 and 112: 500 gives 110, 100 would give 22 and is
    // raised to 48, and 1000 would give 220 and is cut to 112.
    for (const Case c : {Case{500, 110}, Case{100, 48}, Case{1000, 112}}) {
        const Graphic g = movement({100, 300}, {100 + c.run, 300});
        const auto curve = PlayerMovementPath::defaultWaypoints(g, PlayerMovePathStyle::curve);
        ASSERT_EQ(curve.size(), 1u);
        EXPECT_NEAR(curve[0].x * 1280, 100 + c.run / 2, 1e-9);
        EXPECT_NEAR(curve[0].y * 720, 300 + c.bow, 1e-9) << c.run;
    }
    const Graphic g = movement({100, 300}, {600, 500});
    const auto corner = PlayerMovementPath::defaultWaypoints(g, PlayerMovePathStyle::polyline);
    ASSERT_EQ(corner.size(), 1u);
    // The corner takes x from the destination and y from the source centre.
    EXPECT_NEAR(corner[0].x * 1280, 600, 1e-9);
    EXPECT_NEAR(corner[0].y * 720, 300, 1e-9);
    EXPECT_TRUE(PlayerMovementPath::defaultWaypoints(g, PlayerMovePathStyle::straight).empty());
    // In place: the bow goes straight up.
    const auto still =
        PlayerMovementPath::defaultWaypoints(movement({100, 300}, {100, 300}), PlayerMovePathStyle::curve);
    ASSERT_EQ(still.size(), 1u);
    // A run of zero has no direction to bow away from, but it still gets the smallest bow of 48. Y
    // grows downwards, so up means 300 - 48 = 252.
    EXPECT_NEAR(still[0].y * 720, 300 - 48, 1e-9);
}

TEST(PlayerMovementRoute, AddingWaypointsSplitsTheLongestLegUpToTwelve) {
    const Graphic straight = movement({100, 300}, {700, 300});
    const Graphic one = PlayerMovementPath::addingWaypoint(straight);
    // A straight path ignores waypoints, so adding one has to switch the style as well.
    EXPECT_EQ(one.movePathStyle, PlayerMovePathStyle::polyline);
    ASSERT_EQ(PlayerMovementPath::waypoints(one).size(), 1u);
    // The middle of the only leg: (100 + 700) / 2 = 400.
    EXPECT_NEAR(one.moveWaypoints->at(0).x * 1280, 400, 1e-9);
    // Both legs are 300 units long: the first wins the tie.
    const Graphic two = PlayerMovementPath::addingWaypoint(one);
    ASSERT_EQ(two.moveWaypoints->size(), 2u);
    // The new point goes before the old one, at (100 + 400) / 2 = 250, because the list follows
    // the order of travel.
    EXPECT_NEAR(two.moveWaypoints->at(0).x * 1280, 250, 1e-9);
    EXPECT_NEAR(two.moveWaypoints->at(1).x * 1280, 400, 1e-9);

    Graphic g = straight;
    // Two calls more than the limit; they return the graphic with its twelve waypoints.
    for (int i = 0; i < 14; ++i)
        g = PlayerMovementPath::addingWaypoint(g);
    EXPECT_EQ(g.moveWaypoints->size(), 12u);
    Graphic few = straight;
    // Drops the destination, so there is no leg to split and the graphic comes back unchanged.
    few.points.resize(2);
    EXPECT_EQ(PlayerMovementPath::addingWaypoint(few), few);
}

TEST(PlayerMovementRoute, HandleNumbersWithAndWithoutTheArrow) {
    Graphic g = movement({100, 300}, {700, 300});
    g.movePathStyle = PlayerMovePathStyle::polyline;
    g.moveWaypoints = std::vector<Point>{{0.3, 0.3}, {0.4, 0.4}};
    struct Case {
        std::optional<bool> arrow;
        int handle;
        std::optional<std::size_t> waypoint;
    };
    // Handles 0 to 2 are the graphic's own points. A shown arrow takes 3 and 4, so waypoints start
    // at 5; when it is hidden they start at 3. An absent setting counts as shown. With two
    // waypoints, 7 - 5 = 2 and 5 - 3 = 2 are both past the end.
    const Case cases[] = {
        {std::nullopt, 3, std::nullopt},
        {std::nullopt, 5, 0},
        {true, 6, 1},
        {true, 7, std::nullopt},
        {false, 3, 0},
        {false, 4, 1},
        {false, 5, std::nullopt},
        {false, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        g.moveArrow = c.arrow;
        EXPECT_EQ(PlayerMovementPath::waypointIndex(c.handle, g), c.waypoint) << c.handle;
    }
    // The waypoints are still stored, but a straight path gives them no handles.
    g.movePathStyle = PlayerMovePathStyle::straight;
    g.moveArrow = std::nullopt;
    EXPECT_EQ(PlayerMovementPath::waypointIndex(5, g), std::nullopt);
}

TEST(PlayerMovementRoute, TheArrowBendsLikeTheMovementBetweenTheFeet) {
    Graphic g = movement({200, 300}, {800, 300});
    g.movePathStyle = PlayerMovePathStyle::curve;
    g.moveWaypoints = std::vector<Point>{normalised({500, 450})};
    const auto movementRoute = PlayerMovementPath::route(g);
    const auto arrow = PlayerMovementPath::arrowRoute(g);
    // Equal counts are needed for the comparison by index below.
    ASSERT_EQ(arrow.points.size(), movementRoute.points.size());
    EXPECT_LT(distance(arrow.points.front(), {200, 350}), 1e-6); // the box's bottom centre
    EXPECT_LT(distance(arrow.points.back(), {800, 350}), 1e-6);  // half a box below the destination
    // Both ends are lowered by 50, so the whole arrow is the route lowered by 50.
    EXPECT_LT(distance(arrow.points[arrow.points.size() / 2],
                       movementRoute.points[arrow.points.size() / 2] + QPointF(0, 50)),
              1e-6);
}

TEST(PlayerMovementRoute, TheGuideShowsTheRouteAndNumbersOnlyWhileShaped) {
    Graphic g = movement({200, 300}, {1000, 300});
    g.moveWaypoints = std::vector<Point>{normalised({600, 500})};
    // Changes the style of the shared `g` and returns two counts: all cyan pixels, and those where
    // the number is expected.
    const auto cyanPixels = [&](std::optional<PlayerMovePathStyle> style) {
        g.movePathStyle = style;
        // Half the canvas size, so the waypoint at (600, 500) appears at (300, 250).
        QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        PlayerMovementPath::drawEditingGuide(p, g, QSizeF(640, 360), 1);
        p.end();
        int count = 0, nearNumber = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Blue clearly stronger than red. The black background does not count, while
                // softened edges of the line still do.
                if (c.blue() > 100 && c.red() < c.blue() / 2) {
                    ++count;
                    // The number "1" sits right of and above the waypoint at (300, 250).
                    if (x >= 304 && x <= 318 && y >= 232 && y <= 248) ++nearNumber;
                }
            }
        return std::pair(count, nearNumber);
    };
    // A waypoint is stored here too, but without a style the guide draws nothing at all.
    EXPECT_EQ(cyanPixels(std::nullopt), std::pair(0, 0));
    const auto [line, number] = cyanPixels(PlayerMovePathStyle::polyline);
    // Lower limits rather than exact counts, because line edges and the shape of the digit depend
    // on rendering and font.
    EXPECT_GT(line, 100);
    EXPECT_GT(number, 5);
}

} // namespace player_movement_route_test
} // namespace zb
