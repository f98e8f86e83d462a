#include "tracking/RingTrack.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const RingTrack&) { out = Json::object(); }
void fromJson(const Json& in, RingTrack&) { json::Reader r(in, "RingTrack"); }

void toJson(Json& out, const TrackingSizeKey&) { out = Json::object(); }
void fromJson(const Json& in, TrackingSizeKey&) { json::Reader r(in, "TrackingSizeKey"); }

} // namespace zb
