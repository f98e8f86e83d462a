#pragma once

// The route a moved player follows: from the centre of his box through the waypoints to the
// destination, straight, as a smooth curve or with corners, and the arrow that follows the same
// shape between his feet at both ends. Routes are rebuilt from the material on every drawn
// frame; they are cheap (at most 1,249 points).

#include "model/Model.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace zb::PlayerMovementPath {

// At most this many waypoints are used; more are ignored and dropped when one is added.
inline constexpr std::size_t maxWaypoints = 12;

// A sampled polyline on the 1280 × 720 canvas with its cumulative lengths. Never empty; no two
// consecutive points closer than 1e-6.
struct Route {
    std::vector<QPointF> points;
    std::vector<double> lengths;

    // Drops points that are not finite or that repeat the last one kept; (0, 0) when none is left.
    explicit Route(const std::vector<QPointF>& raw);

    double length() const { return lengths.back(); }
    // The point at `fraction` of the length (clamped to 0…1, 0 when not a number).
    QPointF point(double fraction) const;
    // The route from its start up to `fraction` of its length.
    std::vector<QPointF> prefix(double fraction) const;
};

// The centre of the source box, normalised.
Point sourceCenter(const Graphic& graphic);
// The waypoints in use: none for a straight route, else the first twelve stored.
std::vector<Point> waypoints(const Graphic& graphic);
// Source centre, waypoints, destination; empty with fewer than three points.
std::vector<Point> anchors(const Graphic& graphic);
// The arrow's ends: stored ones, else the feet at the box and half a box below the destination.
std::vector<Point> arrowPoints(const Graphic& graphic);
// The waypoints a route of `style` starts with.
std::vector<Point> defaultWaypoints(const Graphic& graphic, PlayerMovePathStyle style);
// A copy with one more waypoint in the middle of the longest leg (a straight route becomes one
// with corners); unchanged with fewer than three points or twelve waypoints.
Graphic addingWaypoint(const Graphic& graphic);
// The waypoint a viewer handle moves: handles 0–2 are the points, 3–4 the arrow's ends while
// it is shown, then the waypoints.
std::optional<std::size_t> waypointIndex(int handle, const Graphic& graphic);

// The route of the sprite's centre, in canvas units.
Route route(const Graphic& graphic);
// The route of the arrow: the movement's shape, bent to start and end at the arrow's points.
Route arrowRoute(const Graphic& graphic);

// The dashed route and the numbered waypoints the viewer shows while a curve or corners route
// is edited. Normalised points map onto `size`; `scale` multiplies widths, dashes and the font.
void drawEditingGuide(QPainter& painter, const Graphic& graphic, QSizeF size, double scale);

} // namespace zb::PlayerMovementPath
