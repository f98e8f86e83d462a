#include "titles/OverlayMotion.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const OverlayMotion&) { out = Json::object(); }
void fromJson(const Json& in, OverlayMotion&) { json::Reader r(in, "OverlayMotion"); }

} // namespace zb
