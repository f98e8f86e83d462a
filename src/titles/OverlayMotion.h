#pragma once

// The keyframed motion of a timeline text: the same transform keys an image material uses.

#include "materials/ImageMaterial.h"
#include "model/Primitives.h"

#include <vector>

namespace zb {

struct OverlayMotion {
    bool autoKeyframe = false;           // edits in the viewer record keys
    std::vector<ImageTransformKey> keys; // seconds on the title's own clock, in time order

    // At most 10,000 keys, each within the key limits, at strictly increasing times.
    // `autoKeyframe` plays no part.
    bool valid() const;
    bool operator==(const OverlayMotion&) const = default;
};
void toJson(Json& out, const OverlayMotion& v);
void fromJson(const Json& in, OverlayMotion& v);

} // namespace zb
