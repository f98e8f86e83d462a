#pragma once

// A pitch cover as a ground patch: the piece of ground the user cut out of the frame, stretched
// over the cover's place, its edges fading over the cover's feather width.

#include "repair/PlayerGroundRepair.h"

#include <optional>

namespace zb {
struct PlayerPitchCover;
}

namespace zb::PlayerPitchCoverRaster {

// The cover's patch on `base`, from the process-wide cache (keyed by the image's identity and
// the cover's values) or made under the cache's lock. None for an invalid cover, a frame above
// 16,384 pixels a side, a source outside the frame or a cover under 0.1 canvas units.
std::optional<PlayerGroundRepair::Patch> cached(const QImage& base, const PlayerPitchCover& cover);

} // namespace zb::PlayerPitchCoverRaster
