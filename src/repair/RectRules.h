#pragma once

// Rectangle rules of the keying and repair code, which differ from QRectF's: a point lies inside
// a rectangle when it is on or past its minimum edges and before its maximum edges (QRectF's
// contains() takes the far edges too), a rectangle made integral grows outwards to whole pixels,
// and two rectangles that do not overlap have no intersection at all (QRectF answers an empty
// rectangle that may still sit somewhere). Stateless; any thread.

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

namespace zb::RectRules {

// Minimum edges inside, maximum edges outside; an empty or invalid rectangle contains nothing.
bool contains(const QRectF& rect, QPointF point);

// The smallest rectangle of whole units holding `rect`: minimum edges rounded down, maximum
// edges rounded up. A rectangle with a negative size is normalised first.
QRectF integral(const QRectF& rect);

// The common part of two rectangles, or none when they do not overlap with a positive area
// (touching edges do not count).
std::optional<QRectF> intersection(const QRectF& a, const QRectF& b);

// The same on whole pixels, for crops: none when nothing of `a` lies inside `b`.
std::optional<QRect> intersection(const QRect& a, const QRect& b);

} // namespace zb::RectRules
