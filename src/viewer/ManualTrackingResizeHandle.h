#pragma once

// The square handle that resizes a manually tracked material on the viewer, at a corner of the
// material's box around the tracked player, and the size a drag of it stands for.

#include "model/Model.h"
#include "viewer/ViewerViewport.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace zb {

struct ManualTrackingResizeHandle {
    QPointF anchor;  // the tracked point on screen, view points
    QPointF center;  // the handle, view points
    double size = 1; // the material's tracking size at the frame

    // Half the side of the square a press or hover must fall in.
    static constexpr double hitRadius = 12;

    // None unless the material is manually tracked, has a position at `frame` that lies inside
    // `visibleBounds`, and the content size has area.
    static std::optional<ManualTrackingResizeHandle>
    make(const Graphic& graphic, std::int64_t frame, const QSizeF& canvasSize, const ViewerViewport& viewport,
         const QPointF& canvasOrigin, const QRectF& visibleBounds);

    bool hit(const QPointF& pointer) const;
    // The size for the pointer at `pointer` when the drag was pressed at `press`: proportional to
    // the distance from the anchor, within 0.2…3.
    double draggedSize(const QPointF& press, const QPointF& pointer) const;
};

} // namespace zb
