#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct ClipTransform {
    bool operator==(const ClipTransform&) const = default;
};
void toJson(Json& out, const ClipTransform& v);
void fromJson(const Json& in, ClipTransform& v);

} // namespace zb
