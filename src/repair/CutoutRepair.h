#pragma once

// The refinement of a player's cut-out: brush strokes drawn over the automatic cut-out, and the
// widening of the region the cut-out covers. Pure functions, safe on any thread (frames are
// composed with them on the preview worker and the export task).

#include "model/Graphic.h"

#include <QImage>
#include <QRectF>

#include <vector>

namespace zb::CutoutRepair {

// Canvas units added on each side by one expansion.
inline constexpr double expandX = 16;
inline constexpr double expandY = 20;

// The automatic cut-out with `strokes` drawn over it in order, at the size of `source`
// (Format_ARGB32_Premultiplied). Points are normalised to the picture, widths in 1/320 of its
// width; a restore stroke puts the source's pixels back under it, an erase stroke clears them.
// Without strokes the automatic cut-out itself.
QImage apply(const QImage& automatic, const QImage& source, const std::vector<ProtectionStroke>& strokes);

// Whether `expanded` can widen the material: at least three points and a box of some width and
// height that is not wholly outside `limit` (a box in the letterbox bars, or of no size, has no
// picture to widen onto).
bool canExpand(const Graphic& graphic, const QRectF& limit);

// The material with its box (points 0 and 1, canvas units) widened by the margins and cut to
// `limit`, the stored cut-out, the strokes and the route kept on the same picture content. A
// material `canExpand` refuses comes back unchanged.
Graphic expanded(const Graphic& graphic, const QRectF& limit);

} // namespace zb::CutoutRepair
