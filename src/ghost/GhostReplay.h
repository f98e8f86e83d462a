#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct GhostReplaySettings {
    bool operator==(const GhostReplaySettings&) const = default;
};
void toJson(Json& out, const GhostReplaySettings& v);
void fromJson(const Json& in, GhostReplaySettings& v);

struct GhostReplayData {
    bool operator==(const GhostReplayData&) const = default;
};
void toJson(Json& out, const GhostReplayData& v);
void fromJson(const Json& in, GhostReplayData& v);

} // namespace zb
