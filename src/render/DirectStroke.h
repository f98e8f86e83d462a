#pragma once

// Writing pixels directly. Where the painter writes plainly into an image, a drawing is one pass
// over the pixels it touches instead of a path stroked and rasterized by Qt, which costs most of
// its time in setting up each path.

#include <QImage>
#include <QRect>
#include <QTransform>

#include <optional>
#include <span>

class QColor;
class QPainter;
class QPointF;

namespace zb {

// An image a pass may write into directly, the mapping onto its pixels and the pixels it may
// touch.
struct DirectTarget {
    QImage* image = nullptr;
    QTransform toImage;
    QRect pixels;
};

// The painter's image when it is a raster painter on a premultiplied or opaque 32-bit image,
// mapped by a scale and an offset, composing source over and clipped to a rectangle of whole
// pixels at most; nothing otherwise, and drawing is left to Qt.
std::optional<DirectTarget> directTarget(QPainter& painter);

// Strokes the polyline through `points` (user units; joined back to the first when `closed`)
// with a pen of `width` in `color` with round caps and joins, at the painter's opacity, as
// Qt's antialiased raster stroke does: every pixel within half the width of the line covered by
// the share of the pixel's width that lies within it. False, drawing nothing, when the painter is
// not antialiased, not a direct target or scaled unevenly, or when the line is under two pixels
// wide (all rim, where the shading differs most); the caller then strokes with Qt.
bool strokeRoundPolyline(QPainter& painter, std::span<const QPointF> points, bool closed, double width,
                         const QColor& color);
// The same into a target found once for many strokes (the painter antialiased), at `opacity`.
bool strokeRoundPolyline(const DirectTarget& target, double opacity, std::span<const QPointF> points,
                         bool closed, double width, const QColor& color);

} // namespace zb
