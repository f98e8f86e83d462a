#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct OrganizerHandoff {
    bool operator==(const OrganizerHandoff&) const = default;
};
void toJson(Json& out, const OrganizerHandoff& v);
void fromJson(const Json& in, OrganizerHandoff& v);

} // namespace zb
