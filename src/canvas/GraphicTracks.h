#pragma once

// One numbering of a material's tracks for every reader and writer: the order of
// `Graphic::tracks()`, the ring track first when there is one, then the team tracks. A material
// may hold team tracks without a ring track; then index 0 is the first team track.

#include "model/Graphic.h"

#include <cstddef>
#include <optional>

namespace zb {

std::size_t trackCount(const Graphic& graphic);
// The track at `index`, none when out of range.
const RingTrack* trackAt(const Graphic& graphic, std::size_t index);
// Writes `track` back to the place `index` reads from; false (graphic unchanged) when out of range.
bool replaceTrack(Graphic& graphic, std::size_t index, RingTrack track);

} // namespace zb
