#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct SquadPlayer {
    bool operator==(const SquadPlayer&) const = default;
};
void toJson(Json& out, const SquadPlayer& v);
void fromJson(const Json& in, SquadPlayer& v);

} // namespace zb
