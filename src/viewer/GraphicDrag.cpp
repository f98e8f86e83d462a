/*
 * Turns a pointer position into a changed copy of the dragged material, working from the stored
 * original and the whole travel since the anchor, so no call depends on an earlier one. Kinds with
 * their own handle numbering are settled first in the switch; what falls through either moves the
 * one point the handle names or shifts the set rigidly. Laser walls take a path of their own,
 * because their corners are moved on the screen and the base is then taken back through the pitch
 * quad.
 */
#include "viewer/GraphicDrag.h"

#include "ghost/PlayerMovementRoute.h"
#include "render/MaterialEffects.h"
#include "render/NameCallout.h"
#include "render/RendererGeometry.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

Point clamped(Point p, double lo, double hi) {
    return {std::min(std::max(p.x, lo), hi), std::min(std::max(p.y, lo), hi)};
}

Point plus(Point a, Point d) {
    return {a.x + d.x, a.y + d.y};
}

bool isSinglePointMove(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::openingTitle:
    case GraphicKind::scoreboard:
    case GraphicKind::ring:
    case GraphicKind::text:
    case GraphicKind::colorSpot:
    case GraphicKind::spotlight:
    case GraphicKind::qvrSpotlight:
    case GraphicKind::zoom:
        return true;
    default:
        return false;
    }
}

// The per-axis shift that keeps every point of `points` within lo…hi, moving them rigidly.
double limitedShift(double delta, double lo, double hi, double smallest, double largest) {
    // The upper limit is applied last, so it wins when the points are spread wider than the range.
    // Points from 0.2 to 0.9 within 0…1 and a delta of 0.3 give a shift of 0.1.
    return std::min(std::max(delta, lo - smallest), hi - largest);
}

Graphic movedLaserWall(const GraphicDrag& drag, Point delta) {
    Graphic g = drag.original;
    const std::vector<Point> quad = drag.wallQuad.value_or(std::vector<Point>{});
    std::vector<Point> s = LaserWallGeometry::screenPoints(g, quad);
    // A press without real travel returns the wall untouched, so it does not write top points into
    // a wall that had none.
    if (s.size() != 4 || std::abs(delta.x) + std::abs(delta.y) < 1e-8) return g;
    const bool whole = !drag.handle || *drag.handle > 3;
    if (!whole) {
        const int h = *drag.handle;
        if (h < 0) return g;
        s[h] = h < 2 ? clamped(plus(s[h], delta), -3, 3) : clamped(plus(s[h], delta), -6, 6);
    } else {
        // One shift per axis serves all four corners and keeps the shape. Base x of 0.2 and 0.6
        // with top x the same allow a shift from -3.2 to 2.4, the base being the tighter limit.
        Point shift;
        for (const bool horizontal : {true, false}) {
            const auto coord = [&](std::size_t i) { return horizontal ? s[i].x : s[i].y; };
            const double lower =
                std::max(-3 - std::min(coord(0), coord(1)), -6 - std::min(coord(2), coord(3)));
            const double upper = std::min(3 - std::max(coord(0), coord(1)), 6 - std::max(coord(2), coord(3)));
            const double d = horizontal ? delta.x : delta.y;
            (horizontal ? shift.x : shift.y) = std::min(std::max(d, lower), upper);
        }
        for (Point& p : s)
            p = plus(p, shift);
    }
    std::vector<Point> base;
    for (std::size_t i = 0; i < 2; ++i) {
        // Only a base point that moved is converted back from the screen; the other keeps its
        // stored value, which spares it the rounding of a round trip.
        if (whole || *drag.handle == static_cast<int>(i)) {
            Point p = s[i];
            if (drag.wallQuad) p = Renderer::unproject(p, *drag.wallQuad, false);
            base.push_back(clamped(p, -3, 3));
        } else {
            base.push_back(i < drag.original.points.size() ? drag.original.points[i] : s[i]);
        }
    }
    g.points = base;
    // Both top corners are written even when a base corner was dragged, which records the top
    // where it stood on screen.
    g.wallTopPoints = std::vector<Point>{s[2], s[3]};
    return g;
}

} // namespace

Graphic GraphicDrag::moved(Point p) const {
    Graphic g = original;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return g;
    if (g.kind == GraphicKind::playerErase) return g;
    const Point delta{p.x - anchor.x, p.y - anchor.y};

    switch (g.kind) {
    case GraphicKind::playerGlow:
        if (g.points.size() >= 3) g.points[2] = clamped(plus(g.points[2], delta), -3, 3);
        return g;
    case GraphicKind::laserWall:
        return movedLaserWall(*this, delta);
    case GraphicKind::name:
        // Handle 1 of a callout that is not detached goes on to the shared code, where it counts
        // as an index into the points.
        if (handle == 1 && NameCalloutGeometry::isDetached(original)) {
            if (std::abs(delta.x) + std::abs(delta.y) > 1e-9)
                g.nameOffset =
                    clamped(plus(labelOffset.value_or(NameCalloutGeometry::offset(original)), delta), -3, 3);
            return g;
        }
        break;
    case GraphicKind::playerMove: {
        const bool arrowShown = g.moveArrow.value_or(true);
        if (!handle || *handle == 2) {
            if (g.points.size() >= 3) g.points[2] = clamped(plus(g.points[2], delta), -3, 3);
            return g;
        }
        // From the waypoints and arrow ends shown, defaults included: the first drag of a default
        // stores the whole list.
        const int h = *handle;
        if (const auto w = PlayerMovementPath::waypointIndex(h, g)) {
            std::vector<Point> list = PlayerMovementPath::waypoints(g);
            list[*w] = clamped(plus(list[*w], delta), -3, 3);
            g.moveWaypoints = list;
        } else if (arrowShown && (h == 3 || h == 4)) {
            std::vector<Point> list = PlayerMovementPath::arrowPoints(g);
            // Handles 3 and 4 are the arrow's ends, so they map to entries 0 and 1 of the list.
            const std::size_t i = static_cast<std::size_t>(h - 3);
            if (i < list.size()) {
                list[i] = clamped(plus(list[i], delta), -3, 3);
                g.moveArrowPoints = list;
            }
        }
        return g;
    }
    default:
        break;
    }

    if (handle) {
        const int h = *handle;
        if (h < 0 || static_cast<std::size_t>(h) >= g.points.size()) return g;
        const ClosedRange b = g.pointBounds(h);
        g.points[h] = clamped(plus(g.points[h], delta), b.lower, b.upper);
        return g;
    }
    if (g.points.empty()) return g;
    // For a single-point kind the result keeps the first point alone; further stored points are
    // dropped.
    std::vector<Point> set = isSinglePointMove(g.kind) ? std::vector<Point>{g.points[0]} : g.points;
    const bool tracked = g.ringTrack || (g.teamTracks && !g.teamTracks->empty());
    const bool bounded = tracked || g.kind == GraphicKind::trail;
    // Tracked materials and trails must stay inside the picture, while the others may be pushed up
    // to three picture sizes past its origin.
    const double lo = bounded ? 0 : -3, hi = bounded ? 1 : 3;
    double minX = set[0].x, maxX = set[0].x, minY = set[0].y, maxY = set[0].y;
    for (const Point& q : set) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    const Point shift{limitedShift(delta.x, lo, hi, minX, maxX), limitedShift(delta.y, lo, hi, minY, maxY)};
    for (Point& q : set)
        q = plus(q, shift);
    g.points = set;
    return g;
}

} // namespace zb
