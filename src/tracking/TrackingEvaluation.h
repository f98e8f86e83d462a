#pragma once

// The forms in which a tracked material is drawn at one source frame, or carried onto a freeze
// made at that frame. Drawing never reads tracks or size keys itself; it works on these copies.

#include "model/Graphic.h"

#include <cstdint>
#include <optional>

namespace zb {

// The size of a tracked material at a (possibly fractional) source frame: linear between its
// size keys, held before the first and after the last; the stored `size` without keys.
double trackingSize(const Graphic& graphic, double sourceFrame);

// The graphic with its sizes taken at `frame`: `size` from the size keys, team-ring member
// sizes from their own keys (which the copy drops), light width and height scaled with the
// size. Positions are left to the caller.
Graphic evaluatedTrackingGraphic(const Graphic& graphic, std::int64_t frame);

// A static copy that shows the material where its tracks are at `frame`, for a freeze made
// there. None for untracked materials, ghost replays and trails, and when too few of its
// tracks have a position at `frame` for the kind.
std::optional<Graphic> frozenTrackingGraphic(const Graphic& graphic, std::int64_t frame);

} // namespace zb
