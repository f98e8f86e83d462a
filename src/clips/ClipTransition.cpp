#include "clips/ClipTransition.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const ClipTransition&) { out = Json::object(); }
void fromJson(const Json& in, ClipTransition&) { json::Reader r(in, "ClipTransition"); }

} // namespace zb
