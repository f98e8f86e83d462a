#pragma once

// The after-images of a ghost-replay material.

#include "ghost/GhostReplay.h"

#include <cstdint>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;

namespace GhostReplayRenderer {

// One after-image as it is drawn now: the recorded `sample`, carried so that its foot lands on
// `foot`, scaled by `scale` about that foot, at `opacity`.
struct Pose {
    GhostReplaySample sample;
    Point foot;
    double scale = 1;
    double opacity = 1;
};

// The poses drawn at `sourceFrame`, in drawing order.
std::vector<Pose> poses(const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS,
                        double playbackSpeed);

// Draws the ghost poses of `graphic` behind the player at `sourceFrame` at `alpha`.
void draw(QPainter& c, const Graphic& graphic, std::int64_t sourceFrame, double sourceFPS,
          double playbackSpeed, double alpha);

} // namespace GhostReplayRenderer
} // namespace zb
