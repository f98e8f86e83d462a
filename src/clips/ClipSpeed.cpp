#include "clips/ClipSpeed.h"

#include "model/Model.h"

#include <algorithm>
#include <cmath>

namespace zb {

double ClipSpeed::localTime(std::int64_t sourceFrame, const Segment& segment, double fps) {
    if (segment.kind == Segment::Kind::freeze) return 0;
    if (segment.startFrame >= segment.endFrame || !std::isfinite(fps) || fps <= 0) return 0;
    if (!std::isfinite(segment.speed) || segment.speed < 0.1 || segment.speed > 8) return 0;
    const std::int64_t f = std::clamp(sourceFrame, segment.startFrame, segment.endFrame - 1);
    return static_cast<double>(f - segment.startFrame) / fps / segment.speed;
}

} // namespace zb
