#pragma once

// The zoom material: a round magnifier over the frame.

#include <QImage>

#include <cstdint>

class QPainter;

namespace zb {

struct Graphic;

namespace ZoomLens {

// Draws the lens of `graphic` at `alpha`: the frame as the composition draws it (`base`
// aspect-fitted, or the demo pitch of source frame `frame` when base is nullptr), magnified about
// the lens centre and clipped to the circle, with a rim. Leaves the painter's state as it found it.
void draw(const Graphic& graphic, const QImage* base, std::int64_t frame, QPainter& c, double alpha);

} // namespace ZoomLens
} // namespace zb
