#pragma once

// A space's fill, hatch and outline written straight into the painter's image in one pass over
// the rows the space covers. Through Qt the fill and hatch went into a layer that was cleared,
// filled, hatched and laid on the picture, and the outline was a second rasterization of its
// own; here each pixel of the space is read and written once (twice under the outline), with the
// painter's pixels: coverage as Qt computes it (render/CoverageRaster.h), blended as Qt blends.

#include <span>

class QColor;
class QPainter;
class QPainterPath;
class QPointF;

namespace zb::SpaceFill {

// Fills the polygon through `outline` (user units, closed, nonzero winding) with `fill`, hatched
// (render/SpaceHatch.h) unless `solid`, then strokes it with `line` at `lineWidth` with round
// caps and joins, all at the painter's opacity: the pixels of a layer holding the fill and the
// hatch laid on the painter (or of the fill drawn straight for a solid space) and of Qt's stroke.
// False, drawing nothing, when the painter is not antialiased or not a direct target
// (render/DirectStroke.h), when the line is no wider than a pixel (Qt draws it as a hairline),
// or when the space reaches far beyond the image; the caller then draws with Qt.
bool draw(QPainter& painter, std::span<const QPointF> outline, const QColor& fill, bool solid,
          const QColor& line, double lineWidth);

// The space's outline as a closed path with the nonzero rule, as the painter fills it.
QPainterPath closedPath(std::span<const QPointF> points);

} // namespace zb::SpaceFill
