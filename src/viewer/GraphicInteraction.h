#pragma once

// Hit testing and drag handles of every material kind on the viewer.
//
// Inputs and outputs are normalised points. Lines and outlines keep a grab distance with a floor
// in view points at every zoom (measured with `size`, the frame's on-screen size in view
// points); filled shapes are measured in reference-canvas units and grow with the picture.
// Materials drawn on the pitch plane of a perspective clip are tested in that plane.

#include "model/Model.h"

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zb::GraphicInteraction {

// The material's points live on the pitch plane of a perspective clip (all kinds but the
// screen-anchored ones: colour spot, titles, scoreboard, spotlight, text, zoom and the player
// cut-out kinds).
bool isPitchDrawn(GraphicKind kind);

bool contains(Point point, const Graphic& graphic, const Segment& segment, const QSizeF& size);

// Screen point → the material's own plane (pitch plane for a pitch-drawn kind on a perspective
// clip: clamped on a video clip, unclamped on a freeze), and back.
Point plane(Point point, const Graphic& graphic, const Segment& segment);
Point screen(Point point, const Graphic& graphic, const Segment& segment);

// Even-odd test; fewer than three vertices contain nothing.
bool polygonContains(Point point, std::span<const Point> polygon);

// The handle points in the material's own plane.
std::vector<Point> handles(const Graphic& graphic);
// The handles as normalised screen points.
std::vector<Point> rawCanvasHandles(const Graphic& graphic, const Segment& segment);
// The raw handles clamped into the visible rectangle for display; without one a laser wall's
// handles are kept within 0.012…0.988 and the others are left where they are.
std::vector<Point> canvasHandles(const Graphic& graphic, const Segment& segment,
                                 const std::optional<QRectF>& visibleRect);
// Raw handle `index` lies outside the visible rectangle; false for an index out of range.
bool handleIsOutside(const Graphic& graphic, const Segment& segment, std::size_t index,
                     const QRectF& visibleRect);

} // namespace zb::GraphicInteraction
