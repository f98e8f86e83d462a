/*
 * Places a square handle beside a tracked material and turns a drag of it into a new size. The
 * tracked position is mapped through the viewport to an anchor, and a corner around it is chosen
 * that fits the visible bounds. Dragging scales the size stored in the handle, so the handle made
 * at the press has to be kept for the whole drag; one remade with the new size would apply the
 * growth twice.
 */
#include "viewer/ManualTrackingResizeHandle.h"

#include "tracking/TrackingEvaluation.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Half extents of the material's box in canvas units.
QSizeF halfExtents(const Graphic& g) {
    const double s = g.size;
    switch (g.kind) {
    case GraphicKind::colorSpot:
    case GraphicKind::spotlight:
        return {65 * s, 105 * s};
    case GraphicKind::name:
        return {g.textWidth.value_or(200) * s / 2, 34 * s + g.nameLift.value_or(70)};
    case GraphicKind::qvrSpotlight:
        return {g.lightWidth.value_or(100 * s) / 2, g.lightHeight.value_or(220 * s)};
    default:
        return {85 * s, 30 * s};
    }
}

} // namespace

std::optional<ManualTrackingResizeHandle>
ManualTrackingResizeHandle::make(const Graphic& graphic, std::int64_t frame, const QSizeF& canvasSize,
                                 const ViewerViewport& viewport, const QPointF& canvasOrigin,
                                 const QRectF& visibleBounds) {
    if (!graphic.isManualTracking() || !(canvasSize.width() > 0 && canvasSize.height() > 0))
        return std::nullopt;
    std::optional<Point> position;
    // The first track with a position at this frame wins; the assignment inside the condition is
    // intended.
    for (const RingTrack& track : graphic.tracks())
        if ((position = track.position(frame))) break;
    if (!position) return std::nullopt;

    ManualTrackingResizeHandle handle;
    handle.anchor =
        canvasOrigin + viewport.offset +
        viewport.scale * QPointF(position->x * canvasSize.width(), position->y * canvasSize.height());
    const QRectF& b = visibleBounds;
    if (handle.anchor.x() < b.left() || handle.anchor.x() > b.right() || handle.anchor.y() < b.top() ||
        handle.anchor.y() > b.bottom())
        return std::nullopt;
    handle.size = trackingSize(graphic, static_cast<double>(frame));

    const QSizeF half = halfExtents(evaluatedTrackingGraphic(graphic, frame));
    const double k = canvasSize.width() / 1280 * viewport.scale;
    // The floors keep the handle clear of the anchor when the picture is small. With a canvas 640
    // wide at zoom 1, k is 0.5, so half extents of 85 and 30 become 42.5 and 20.
    const double hx = std::max(k * half.width(), 28.0);
    const double hy = std::max(k * half.height(), 20.0);
    QPointF corner;
    // The upper right corner is preferred, and each axis flips on its own when the handle would
    // come within 12 points of the edge. The clamp below covers bounds too tight for either side.
    corner.setX(handle.anchor.x() + hx <= b.right() - 12 ? handle.anchor.x() + hx : handle.anchor.x() - hx);
    corner.setY(handle.anchor.y() - hy >= b.top() + 12 ? handle.anchor.y() - hy : handle.anchor.y() + hy);
    handle.center = QPointF(std::min(std::max(corner.x(), b.left() + 12), b.right() - 12),
                            std::min(std::max(corner.y(), b.top() + 12), b.bottom() - 12));
    return handle;
}

bool ManualTrackingResizeHandle::hit(const QPointF& p) const {
    return std::abs(p.x() - center.x()) <= hitRadius && std::abs(p.y() - center.y()) <= hitRadius;
}

double ManualTrackingResizeHandle::draggedSize(const QPointF& press, const QPointF& pointer) const {
    const QPointF d = pointer - anchor;
    const double distance = std::hypot(d.x(), d.y());
    if (!std::isfinite(distance)) return size;
    const QPointF start = press - anchor;
    // At least 1, so a press on the anchor cannot divide by zero. A size of 1 pressed 50 points
    // away and dragged to 75 gives 1.5; dragged to 200 it gives 4, cut to 3.
    const double reference = std::max(std::hypot(start.x(), start.y()), 1.0);
    return std::min(std::max(size * distance / reference, 0.2), 3.0);
}

} // namespace zb
