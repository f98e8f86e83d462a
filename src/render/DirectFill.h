#pragma once

// Filling a polygon straight into the painter's image: the exact area of each pixel the polygon
// covers, shaded as Qt's antialiased raster fill shades it. Qt spends most of a large fill
// handing its rows to worker threads and waiting for them.

#include <span>

class QColor;
class QPainter;
class QPointF;

namespace zb {

// Fills the polygon through `points` (user units, closed, nonzero winding) in `color` at the
// painter's opacity. False, drawing nothing, when the painter is not antialiased or not a direct
// target (render/DirectStroke.h); the caller then fills with Qt.
bool fillPolygonDirect(QPainter& painter, std::span<const QPointF> points, const QColor& color);

} // namespace zb
