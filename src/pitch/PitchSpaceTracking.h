#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct PitchSpaceTrack {
    bool operator==(const PitchSpaceTrack&) const = default;
};
void toJson(Json& out, const PitchSpaceTrack& v);
void fromJson(const Json& in, PitchSpaceTrack& v);

} // namespace zb
