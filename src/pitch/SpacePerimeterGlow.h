#pragma once

// The perimeter of a space material on the canvas, and the glow that travels around it: a
// bright head followed by a trail that fades and thins away from it.

#include "model/Primitives.h"

#include <QPointF>

#include <span>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace SpacePerimeterGlow {

// A closed polyline measured by length, so that points and stretches can be taken by distance.
struct Perimeter {
    std::vector<QPointF> points;      // cleaned vertices; the last joins the first
    std::vector<double> distances{0}; // cumulative length at each vertex and back at the first
    double length = 0;

    Perimeter() = default;
    // Drops non-finite points, points within 1e-4 of the previous one and a closing point equal
    // to the first.
    explicit Perimeter(std::span<const QPointF> outline);

    // The point at a distance along the perimeter, wrapping around both ways; the first point
    // (or the origin) for a non-finite distance or an empty perimeter.
    QPointF point(double distance) const;
    // The polyline from one distance to the other (which may wrap once past the start); empty when
    // from ≥ to, for more than one circuit or non-finite distances.
    std::vector<QPointF> section(double from, double to) const;

    bool operator==(const Perimeter&) const = default;
};

// The space's perimeter in normalised video points, before any pitch mapping: the polygon as
// stored, the 72-point ellipse inscribed in the box of the first two points (starting at its
// right end, turning towards increasing y) or that box's four corners. Empty with fewer than two
// points.
std::vector<Point> shape(const Graphic& graphic);

// The space's outline in canvas units (polygon, 72-point ellipse or the rectangle of its first
// two points), mapped onto the clip's pitch quad when the clip has perspective. Empty with fewer
// than two points.
std::vector<QPointF> outline(const Graphic& graphic, const Segment& segment);

// The glow at `time` (one circuit per `spaceGlowSpeed` seconds, else 2.4) at opacity `alpha`
// (capped at 1), when the space's glow is on. Sets the painter's opacity itself.
void draw(QPainter& painter, const Graphic& graphic, std::span<const QPointF> outline, double time,
          double alpha);

} // namespace SpacePerimeterGlow
} // namespace zb
