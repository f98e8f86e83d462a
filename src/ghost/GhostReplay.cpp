#include "ghost/GhostReplay.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const GhostReplaySettings&) { out = Json::object(); }
void fromJson(const Json& in, GhostReplaySettings&) { json::Reader r(in, "GhostReplaySettings"); }

void toJson(Json& out, const GhostReplayData&) { out = Json::object(); }
void fromJson(const Json& in, GhostReplayData&) { json::Reader r(in, "GhostReplayData"); }

} // namespace zb
