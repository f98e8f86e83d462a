#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct OpeningTitleSettings {
    bool operator==(const OpeningTitleSettings&) const = default;
};
void toJson(Json& out, const OpeningTitleSettings& v);
void fromJson(const Json& in, OpeningTitleSettings& v);

} // namespace zb
