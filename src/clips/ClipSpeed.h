#pragma once

// Clip speed: how the source frames of a video clip map to its local time.

#include <cstdint>

namespace zb {

struct Segment;

namespace ClipSpeed {

// The clip-local time at which a video clip shows source frame `sourceFrame` of its medium
// (at `fps`): the inverse of Segment::sourceFrame. Frames before the clip give 0, frames after
// it the time of its last frame; a freeze, an empty clip, an unusable rate or a speed outside
// 0.1…8 gives 0.
double localTime(std::int64_t sourceFrame, const Segment& segment, double fps);

} // namespace ClipSpeed
} // namespace zb
