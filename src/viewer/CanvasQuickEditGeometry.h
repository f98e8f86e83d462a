#pragma once

// Where the floating quick-edit bar goes on the viewer: beside the point the user released the
// mouse at, inside the viewer.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace zb::CanvasQuickEditGeometry {

inline constexpr double edgeInset = 8;
inline constexpr double anchorGap = 30;

// Centred horizontally on `anchor`, 30 points below it when it fits, else 30 above when that
// fits, else on the side with more room; kept inside `bounds` inset by 8 points (less in a tiny
// view) and no larger than that area. A non-finite anchor coordinate counts as the centre; empty
// bounds give an empty frame.
QRectF frame(const QPointF& anchor, const QRectF& bounds, const QSizeF& barSize);

} // namespace zb::CanvasQuickEditGeometry
