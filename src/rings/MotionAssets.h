#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct MotionAsset {
    bool operator==(const MotionAsset&) const = default;
};
void toJson(Json& out, const MotionAsset& v);
void fromJson(const Json& in, MotionAsset& v);

} // namespace zb
