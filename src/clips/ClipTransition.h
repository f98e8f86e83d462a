#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct ClipTransition {
    bool operator==(const ClipTransition&) const = default;
};
void toJson(Json& out, const ClipTransition& v);
void fromJson(const Json& in, ClipTransition& v);

} // namespace zb
