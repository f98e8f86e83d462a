#pragma once

// The forms in which a tracked material is drawn at one source frame, or carried onto a freeze
// made at that frame. Drawing never reads tracks or size keys itself; it works on these copies.

#include "model/Graphic.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zb {

// The size of a tracked material at a (possibly fractional) source frame: linear between its
// size keys, held before the first and after the last; the stored `size` without keys.
double trackingSize(const Graphic& graphic, double sourceFrame);

// The most size keys one list may hold.
inline constexpr std::size_t maxTrackingSizeKeys = 100'000;

// Keys `size` at source frame `frame` of a manually tracked material, replacing a key already
// there; the first key also keys the stored size at the start of the tracks, so that the size
// before the new key stays as it was. The stored `size` itself is left alone. Refused (false,
// graphic unchanged) unless the material is manually tracked, the size is within 0.2…4 and the
// frame lies between the first sample of its tracks and the last requested end.
bool setTrackingSize(Graphic& graphic, std::int64_t frame, double size);

// The graphic with its sizes taken at `frame`: `size` from the size keys, team-ring member
// sizes from their own keys (which the copy drops), light width and height scaled with the
// size. Positions are left to the caller.
Graphic evaluatedTrackingGraphic(const Graphic& graphic, std::int64_t frame);

// A static copy that shows the material where its tracks are at `frame`, for a freeze made
// there. None for untracked materials, ghost replays and trails, and when too few of its
// tracks have a position at `frame` for the kind.
std::optional<Graphic> frozenTrackingGraphic(const Graphic& graphic, std::int64_t frame);

} // namespace zb
