#pragma once

// Whether a click's cut-out can be the whole player. A patch laid over a piece of him (his shorts,
// a sock, a knee, a heel of a player filling much of the picture) is a failure shown as a success:
// the rest of him stays as filmed beside the smear. The click is refused instead.

#include "model/Graphic.h"
#include "repair/CutoutMethod.h"

#include <QImage>
#include <QRect>
#include <QRectF>

namespace zb::CutoutWholeCheck {

// Whether `cut`, the cut-out `method` made of the box of `g` (canvas units), may hold the clicked
// player from head to shoes: its figure is no thin strip (a sock's edge, a painted line, strands of
// hair), it is taller than wide, the box's sides do not cut through it, and it does not run on past the top
// or the bottom of a box that may grow no further (boxes grow to at most `mostHeight` canvas units). The
// picture's own edges (`fit`, canvas units) cut a player where the camera did: there he is whole as filmed.
// A manual cut-out (the whole box, for the brush) and an empty one are not judged.
bool holdsWhole(const Graphic& g, const QImage& cut, CutoutMethod method, const QRectF& fit,
                double mostHeight);

// Whether the figure of `cut` (the cut-out of the box of `g`) is less than a standing player's
// height for its width, on the canvas: a patch of shorts, shirt or sock of a player filling the
// picture, a ball, or a player in full stride or half hidden, whom only a person seen there tells
// from the others.
bool compact(const Graphic& g, const QImage& cut);

// Whether the figure of `cut` (the cut-out of the box of `g`) is less than `ratio` times as tall as
// it is wide, on the canvas; an empty one is not.
bool lessTallThan(const Graphic& g, const QImage& cut, double ratio);

// The bounds of the figure of `cut` (its mostly opaque pixels), in its pixels; empty when it has none.
QRect figureBounds(const QImage& cut);

} // namespace zb::CutoutWholeCheck
