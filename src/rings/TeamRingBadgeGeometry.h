#pragma once

// Where the labelled badges of a selected team-ring material sit on the viewer. Each member's
// badge is placed beside its ring by scoring twelve candidate spots (clamped into the visible
// area) against the clamping, the badges placed before it and every ring, so badges stay
// readable near the edge of a zoomed view and when players stand close. The layout is a
// straight computation, recomputed on every redraw and press, never stored.

#include "model/Primitives.h"

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <vector>

namespace zb {

struct Graphic;
struct Segment;

struct TeamRingBadge {
    std::int64_t memberIndex = 0; // index into the material's tracks, or its points when untracked
    Point anchor;                 // the member's evaluated position, normalised, not clamped
    Point handle;                 // the ring centre, clamped into the inner visible rectangle
    Point center;                 // the badge centre, normalised
    bool operator==(const TeamRingBadge&) const = default;
};

namespace TeamRingBadgeGeometry {

// A press this close to a badge centre (in canvas units) picks the badge's member.
inline constexpr double hitRadius = 14;

// One badge per member that has a position at `frame`, in member order; members without a
// position are left out and the others keep their indices. `canvasSize` gives the units of every
// distance (the viewer passes its magnified canvas size in view points); `visibleRect` is the
// visible part of the canvas, normalised (none: all of it). Empty for other kinds, an unusable
// canvas size or an empty visible rectangle.
std::vector<TeamRingBadge> layouts(const Graphic& graphic, const Segment& segment, std::int64_t frame,
                                   QSizeF canvasSize, std::optional<QRectF> visibleRect);

// The member of the badge a press at `point` (normalised) hits: within `hitRadius` canvas units,
// the nearest; equal distances go to the earlier badge.
std::optional<std::int64_t> memberAt(const std::vector<TeamRingBadge>& badges, Point point,
                                     QSizeF canvasSize);

} // namespace TeamRingBadgeGeometry

} // namespace zb
