#include "scoreboard/Scoreboard.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const ScoreboardSettings&) { out = Json::object(); }
void fromJson(const Json& in, ScoreboardSettings&) { json::Reader r(in, "ScoreboardSettings"); }

} // namespace zb
