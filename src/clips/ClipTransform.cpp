#include "clips/ClipTransform.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const ClipTransform&) { out = Json::object(); }
void fromJson(const Json& in, ClipTransform&) { json::Reader r(in, "ClipTransform"); }

} // namespace zb
