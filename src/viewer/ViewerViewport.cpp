/*
 * Holds the viewer's zoom and pan and converts between normalised picture points and view points.
 * A viewport places a content point at offset plus scale times the point; zooming and resizing
 * first work out a new offset and then have it constrained to the content size. The canvas
 * geometry adds the origin of the fitted video rectangle to that mapping and also inverts it. A
 * clip's own transform is folded into a viewport of the same form, so the same conversions serve
 * it.
 */
#include "viewer/ViewerViewport.h"

#include "viewer/FittedContent.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

bool hasArea(const QSizeF& size) {
    return size.width() > 0 && size.height() > 0;
}

} // namespace

void ViewerViewport::toggleMargins(const QSizeF& size) {
    if (std::abs(scale - marginScale) < 0.0001 || !hasArea(size)) {
        reset();
        return;
    }
    scale = marginScale;
    // An eighth on each side centres the picture at a scale of 0.75, since (1 - 0.75) / 2 is
    // 0.125.
    offset = QPointF(size.width() * 0.125, size.height() * 0.125);
}

void ViewerViewport::constrain(const QSizeF& size) {
    if (!hasArea(size)) {
        reset();
        return;
    }
    // A picture no larger than its frame is centred, which discards any panning.
    if (scale <= 1) {
        offset = QPointF(size.width() * (1 - scale) / 2, size.height() * (1 - scale) / 2);
        return;
    }
    // A larger picture may not leave a gap at an edge: 800 wide at scale 2, the x offset stays
    // within -800…0.
    offset.setX(std::min(std::max(offset.x(), size.width() * (1 - scale)), 0.0));
    offset.setY(std::min(std::max(offset.y(), size.height() * (1 - scale)), 0.0));
}

void ViewerViewport::resize(const QSizeF& from, const QSizeF& to) {
    if (hasArea(from) && hasArea(to)) {
        // The content point at the middle of the view, as a fraction, is put back in the middle at
        // the new size. From 800 to 400 wide at scale 2 with offset -400, ux is 0.5 and the new
        // offset -200.
        const double ux = (from.width() / 2 - offset.x()) / scale / from.width();
        const double uy = (from.height() / 2 - offset.y()) / scale / from.height();
        offset =
            QPointF(to.width() / 2 - ux * to.width() * scale, to.height() / 2 - uy * to.height() * scale);
        constrain(to);
    } else if (hasArea(to)) {
        constrain(to);
    } else {
        reset();
    }
}

void ViewerViewport::magnify(double magnification, const QPointF& around, const QSizeF& size) {
    if (!std::isfinite(magnification) || !std::isfinite(around.x()) || !std::isfinite(around.y()) ||
        !hasArea(size))
        return;
    // The value is a relative change, so 0.1 enlarges by a tenth; the floor keeps the factor
    // positive for -1 and below.
    const double next = std::clamp(std::max(1 + magnification, 0.01) * scale, minimumScale, maximumScale);
    // Keeps the content under the pointer in place, and needs the old scale, so it comes before
    // the assignment. From scale 1 to 2 around x 100 with offset 0, the offset becomes -100.
    offset = around - next * (around - offset) / scale;
    scale = next;
    constrain(size);
}

ViewerViewport editingViewport(const ViewerViewport& viewport, const QSizeF& contentSize,
                               const std::optional<ClipTransform>& transform) {
    if (!transform) return viewport;
    const double s = transform->scale;
    ViewerViewport result;
    result.scale = viewport.scale * s;
    // The clip shrinks about its centre and is then moved by fractions of the content size. At 800
    // wide, zoom 1, s 0.5 and no shift, the offset grows by 200.
    result.offset =
        QPointF(viewport.offset.x() + viewport.scale * contentSize.width() * ((1 - s) / 2 + transform->x),
                viewport.offset.y() + viewport.scale * contentSize.height() * ((1 - s) / 2 + transform->y));
    return result;
}

ViewerCanvasGeometry::ViewerCanvasGeometry(const QRectF& bounds)
    : bounds_(bounds), video_(fittedContentRect(bounds)) {}

QRectF ViewerCanvasGeometry::fittedContentRect(const QRectF& bounds) {
    return zb::fittedContentRect(bounds);
}

QPointF ViewerCanvasGeometry::viewPoint(Point n, const ViewerViewport& v) const {
    return QPointF(video_.x() + v.offset.x() + v.scale * n.x * video_.width(),
                   video_.y() + v.offset.y() + v.scale * n.y * video_.height());
}

Point ViewerCanvasGeometry::normalizedPoint(const QPointF& p, const ViewerViewport& v, bool clamped) const {
    // Without a video area there is nothing to divide by, and a default point is returned.
    if (!(video_.width() > 0 && video_.height() > 0)) return {};
    Point n{(p.x() - video_.x() - v.offset.x()) / v.scale / video_.width(),
            (p.y() - video_.y() - v.offset.y()) / v.scale / video_.height()};
    if (clamped) {
        n.x = std::clamp(n.x, 0.0, 1.0);
        n.y = std::clamp(n.y, 0.0, 1.0);
    }
    return n;
}

QRectF ViewerCanvasGeometry::visibleNormalizedRect(const ViewerViewport& v, double inset) const {
    // The inset is cut so that 2 points of width remain: bounds 30 wide with an inset of 20 use
    // 14.
    const double dx = std::min(inset, std::max(0.0, bounds_.width() / 2 - 1));
    const double dy = std::min(inset, std::max(0.0, bounds_.height() / 2 - 1));
    const QRectF area = bounds_.adjusted(dx, dy, -dx, -dy);
    // Left unclamped, so the rectangle reaches beyond 0…1 where margins around the picture are
    // visible.
    const Point a = normalizedPoint(area.topLeft(), v, false);
    const Point b = normalizedPoint(area.bottomRight(), v, false);
    return QRectF(a.x, a.y, b.x - a.x, b.y - a.y);
}

bool ViewerCanvasGeometry::isInsideVideo(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

} // namespace zb
