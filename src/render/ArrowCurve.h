#pragma once

// Bent arrows: a quadratic curve between an arrow's two points, drawn with caps, an animated
// draw-in for the draw-pass style and chevrons riding along moving arrows.

#include "model/Primitives.h"

#include <QPointF>

#include <span>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;

namespace ArrowCurve {

// The number of points a bent arrow is sampled into.
inline constexpr int sampleCount = 65;

// An arrow of either kind with a usable bend (finite, magnitude above 0.001).
bool isCurved(const Graphic& graphic);
// The curve's samples (normalised) for a curved graphic with two points or more; otherwise the
// graphic's points unchanged.
std::vector<Point> points(const Graphic& graphic);
// Draws the curved arrow through `points` (canvas units), revealed up to `progress` 0…1, at
// material time `time` seconds. Nothing for fewer than two points.
void draw(QPainter& painter, const Graphic& graphic, std::span<const QPointF> points, double time,
          double progress);

} // namespace ArrowCurve
} // namespace zb
