#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct ScoreboardSettings {
    bool operator==(const ScoreboardSettings&) const = default;
};
void toJson(Json& out, const ScoreboardSettings& v);
void fromJson(const Json& in, ScoreboardSettings& v);

} // namespace zb
