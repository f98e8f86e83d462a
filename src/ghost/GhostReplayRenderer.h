#pragma once

// The after-images of a ghost-replay material.

#include <cstdint>

class QPainter;

namespace zb {

struct Graphic;

namespace GhostReplayRenderer {

// Draws the ghost poses of `graphic` behind the player at `sourceFrame` at `alpha`.
void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS,
          double playbackSpeed, double alpha);

} // namespace GhostReplayRenderer
} // namespace zb
