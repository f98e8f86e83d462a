#include "export/OrganizerHandoff.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const OrganizerHandoff&) { out = Json::object(); }
void fromJson(const Json& in, OrganizerHandoff&) { json::Reader r(in, "OrganizerHandoff"); }

} // namespace zb
