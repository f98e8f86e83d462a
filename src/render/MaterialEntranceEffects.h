#pragma once

// The `broadcast` (scale-up and fade-in, 0.55 s) and `trace` (the material draws itself along
// its shape, 0.8 s) entrances. They wrap a material's normal drawing, passed in as `content`;
// the built-in `flash` pop is the caller's.

#include "model/Primitives.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <span>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace MaterialEntranceEffects {

// Draws a graphic (whose entrance is off) at an alpha and a draw progress.
using Content = std::function<void(const Graphic&, double alpha, double drawProgress)>;

inline constexpr double broadcastDuration = 0.55;
inline constexpr double traceDuration = 0.8;

// The kind has an entrance, it is enabled and its style is broadcast or trace.
bool handles(const Graphic& graphic);

// The material with its entrance at `time` seconds since it came on screen. Without an entrance
// to play, content as it is. Nothing at or before time 0 nor for non-finite input; from the end of
// the entrance on, content with the entrance switched off and no extra layer.
void draw(QPainter& painter, const Graphic& graphic, const Segment& segment, double time, double alpha,
          double drawProgress, const Content& content);

// The canvas area the material covers: the pivot of the broadcast zoom and the extent of the
// trace wipe.
QRectF bounds(const Graphic& graphic, const Segment& segment);

// The trace of team rings and man-to-man materials: the joining line runs out, the fill fades in
// late and the member rings grow one after another.
void drawTeamTrace(QPainter& painter, const Graphic& graphic, const Segment& segment, const Content& content,
                   double phase, double ease, double alpha, double drawProgress);

// Normalised points cut to `fraction` of their on-screen length (after the pitch mapping of the
// clip when it has perspective).
std::vector<Point> partialPoints(std::span<const Point> points, double fraction, const Segment& segment);
// Canvas points cut to `fraction` of their length; fewer than two unchanged.
std::vector<QPointF> partialScreenPoints(std::span<const QPointF> points, double fraction);
// The outline of a space in canvas points: polygon, 72-point ellipse or rectangle.
std::vector<QPointF> spacePoints(const Graphic& graphic, const Segment& segment);
// A material point on the canvas, through the clip's pitch quad unless the kind stays on the
// screen plane (text, spotlight, zoom, player glow).
QPointF screenPoint(Point point, const Graphic& graphic, const Segment& segment);
// The rectangle around points, at least 0.01 wide and high; the zero rectangle for none.
QRectF unite(std::span<const QPointF> points);

} // namespace MaterialEntranceEffects
} // namespace zb
