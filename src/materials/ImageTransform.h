#pragma once

// Where an overlay (an image material or a timeline text) stands at a time of its own clock,
// how an edit made at a time changes its keys, and its rectangle on the 1280 × 720 canvas. Pure
// functions: the viewer, the inspector, the store and the background renderers all call them.

#include "model/Graphic.h"

#include <QRectF>

#include <optional>

namespace zb {

// The width a timeline text wraps at, in canvas units at size 1, when it has none of its own.
inline constexpr double defaultTimelineTextWidth = 400;

// A copy whose `points` (exactly one, the centre), `size` and `rotation` hold the transform at
// title time `t`: the static fields without keys, the first or last key outside their span,
// linear interpolation between two keys (rotation as a plain number, a key without rotation
// taking the graphic's). A graphic without overlay comes back unchanged.
Graphic evaluatedImage(const Graphic& g, double t);

// The largest size the overlay takes at any time of its clock: its largest key's, or its own
// without keys (sizes are interpolated linearly between keys, so none lies beyond them).
double largestOverlaySize(const Graphic& g);

// The graphic after the user moved, scaled or turned it at title time `t`. Values are limited
// (centre −3 … 3, scale 0.2 … 4, rotation −360 … 360); a value that is not finite counts as not
// given: the one shown at `t` stays. With tracking mode on a key is recorded at `t` (replacing
// one within a microsecond); off, the static fields are set and every key is shifted, scaled and
// turned by the change made at `t`.
Graphic imageTransformEdited(const Graphic& g, Point position, double scale, double t,
                             std::optional<double> rotation);

// The overlay's rectangle in canvas units from its static fields (pass an evaluated copy for the
// rectangle at a time): a timeline text's wrapped block, an image's visible part fitted into the
// canvas at size 1; empty for anything else.
QRectF imageRect(const Graphic& g);

// A normalised point turned about the centre of `imageRect` by the image's rotation (by its
// negative when `inverse`), clockwise on screen. Only images turn; other points come back as is.
Point rotatedImagePoint(const Graphic& g, Point p, bool inverse);

} // namespace zb
