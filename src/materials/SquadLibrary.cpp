#include "materials/SquadLibrary.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const SquadPlayer&) { out = Json::object(); }
void fromJson(const Json& in, SquadPlayer&) { json::Reader r(in, "SquadPlayer"); }

} // namespace zb
