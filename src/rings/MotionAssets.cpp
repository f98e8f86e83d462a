#include "rings/MotionAssets.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const MotionAsset&) { out = Json::object(); }
void fromJson(const Json& in, MotionAsset&) { json::Reader r(in, "MotionAsset"); }

} // namespace zb
