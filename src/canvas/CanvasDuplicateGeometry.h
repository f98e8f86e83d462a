#pragma once

// Where a duplicated material goes: every point, track, anchored polygon and ghost of it moved
// by the drag offset, without pushing materials with motion data out of the frame. Pure.

#include "canvas/CanvasServices.h"
#include "model/Model.h"

namespace zb::CanvasDuplicateGeometry {

// The copy of `graphic` for a drag from `from` to `to` on `segment`; the id is left as it was.
Graphic moved(const Graphic& graphic, Point from, Point to, const Segment& segment,
              const CanvasServices& services);
// The graphic with its points and motion data moved by the offset, clamped so that its points
// and feet stay inside 0…1 and its ghost rectangles inside −3…3. A side with nothing to bound
// it leaves the offset free on that side.
Graphic translatedTracking(const Graphic& graphic, double dx, double dy);

} // namespace zb::CanvasDuplicateGeometry
