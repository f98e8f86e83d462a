#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct OverlayMotion {
    bool operator==(const OverlayMotion&) const = default;
};
void toJson(Json& out, const OverlayMotion& v);
void fromJson(const Json& in, OverlayMotion& v);

} // namespace zb
