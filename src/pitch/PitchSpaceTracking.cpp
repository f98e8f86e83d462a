#include "pitch/PitchSpaceTracking.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const PitchSpaceTrack&) { out = Json::object(); }
void fromJson(const Json& in, PitchSpaceTrack&) { json::Reader r(in, "PitchSpaceTrack"); }

} // namespace zb
