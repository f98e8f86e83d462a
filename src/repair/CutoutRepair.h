#pragma once

// The refinement of a player's cut-out: brush strokes drawn over the automatic cut-out, and the
// widening of the region the cut-out covers. Pure functions, safe on any thread (frames are
// composed with them on the preview worker and the export task).

#include "model/Graphic.h"

#include <QImage>
#include <QRectF>

#include <optional>
#include <string>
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

// Why `expanded` cannot widen the material, as the message to show; none when it can. It needs
// at least three points and a box of some width and height that is not wholly outside `limit`
// (a box in the letterbox bars, or of no size, has no picture to widen onto), and the widened
// stored cut-out must stay a picture the program decodes: at most 16,384 pixels a side, within
// the image reader's allocation limit and the cut-out limit (a tiny box holding a wide cut-out
// from a shared project would otherwise ask for gigabytes).
std::optional<std::string> expansionRefusal(const Graphic& graphic, const QRectF& limit);

// The material with its box (points 0 and 1, canvas units) widened by the margins and cut to
// `limit`, the stored cut-out, the strokes and the route kept on the same picture content. A
// material `expansionRefusal` refuses comes back unchanged.
Graphic expanded(const Graphic& graphic, const QRectF& limit);

// The material with its box (points 0 and 1, canvas units) made `box` and its destination, route
// and strokes kept on the same picture content; the stored cut-out stays as it is.
Graphic reboxed(const Graphic& graphic, const QRectF& box);

} // namespace zb::CutoutRepair
