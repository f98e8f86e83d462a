/*
 * Places a floating bar beside an anchor point in one stateless pass: shrink the bounds, replace
 * non-finite input, pick a side, then clamp.
 */
#include "viewer/CanvasQuickEditGeometry.h"

#include <algorithm>
#include <cmath>

namespace zb::CanvasQuickEditGeometry {

QRectF frame(const QPointF& anchor, const QRectF& bounds, const QSizeF& barSize) {
    if (!(bounds.width() > 0 && bounds.height() > 0) || !std::isfinite(bounds.width()) ||
        !std::isfinite(bounds.height()))
        return {};
    // The inset yields in a small view so that one point stays usable: a width of 11 gives dx =
    // min(8, 5) = 5.
    const double dx = std::min(edgeInset, std::max(0.0, (bounds.width() - 1) / 2));
    const double dy = std::min(edgeInset, std::max(0.0, (bounds.height() - 1) / 2));
    const QRectF usable = bounds.adjusted(dx, dy, -dx, -dy);
    const double w = std::clamp(std::isfinite(barSize.width()) ? barSize.width() : 0.0, 0.0, usable.width());
    const double h =
        std::clamp(std::isfinite(barSize.height()) ? barSize.height() : 0.0, 0.0, usable.height());
    const double ax = std::isfinite(anchor.x()) ? anchor.x() : bounds.center().x();
    const double ay = std::isfinite(anchor.y()) ? anchor.y() : bounds.center().y();

    double y;
    if (ay + anchorGap + h <= usable.bottom())
        y = ay + anchorGap;
    else if (ay - anchorGap - h >= usable.top())
        y = ay - anchorGap - h;
    else if (usable.bottom() - ay >= ay - usable.top())
        y = ay + anchorGap;
    else
        y = ay - anchorGap - h;
    double x = ax - w / 2;
    // When neither side has room, this clamping moves the bar over the anchor. Since w is at most
    // the usable width, the lower limit cannot pass the upper one.
    x = std::min(std::max(x, usable.left()), usable.right() - w);
    y = std::min(std::max(y, usable.top()), usable.bottom() - h);
    return QRectF(x, y, w, h);
}

} // namespace zb::CanvasQuickEditGeometry
