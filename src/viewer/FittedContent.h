#pragma once

// The viewer's frame at zoom 1: the 16:9 rectangle fitted and centred in the viewer's bounds. A
// header of its own so that code outside the editor (the colour panels' placement) finds the
// picture in a viewer widget too.

#include <QRectF>

#include <algorithm>

namespace zb {

inline QRectF fittedContentRect(const QRectF& bounds) {
    const double width = std::max(std::min(bounds.height() * 16 / 9, bounds.width()), 0.0);
    const double height = width * 9 / 16;
    const QPointF mid = bounds.center();
    return QRectF(mid.x() - width / 2, mid.y() - height / 2, width, height);
}

} // namespace zb
