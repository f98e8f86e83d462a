#pragma once

// The fading line behind a tracked player or the ball.

#include "tracking/RingTrack.h"

#include <cstdint>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;

// The positions of a track from `from` through `through` as runs of samples (no boxes): every
// sample and correction frame in that span and its two ends, a new run at each break and where
// the track has no position. Empty before the first sample, after `requestedEnd`, and when the
// span is empty; it ends at the last sample.
std::vector<std::vector<RingTrackSample>> trailHistory(const RingTrack& track, std::int64_t through,
                                                       std::int64_t from);

namespace Renderer {

// Draws the trail of every track of `graphic` (evaluated at `frame`) from `start` (the clip's
// start frame, later when the material's trail duration is shorter) up to `frame`: thin and
// faint at its old end, wide and opaque at the target. Leaves the painter as it found it.
void drawTrail(const Graphic& graphic, std::int64_t frame, std::int64_t start, double secondsPerFrame,
               QPainter& c);

} // namespace Renderer
} // namespace zb
