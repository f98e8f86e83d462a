#pragma once

// The fading line behind a tracked player or the ball.

#include <cstdint>

class QPainter;

namespace zb {

struct Graphic;

namespace Renderer {

// Draws the trail of every track of `graphic` (evaluated at `frame`) from `start` (the clip's
// start frame, later when the material's trail duration is shorter) up to `frame`: thin and
// faint at its old end, wide and opaque at the target. Leaves the painter as it found it.
void drawTrail(const Graphic& graphic, std::int64_t frame, std::int64_t start, double secondsPerFrame,
               QPainter& c);

} // namespace Renderer
} // namespace zb
