#include "titles/OpeningTitleStyle.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const OpeningTitleSettings&) { out = Json::object(); }
void fromJson(const Json& in, OpeningTitleSettings&) { json::Reader r(in, "OpeningTitleSettings"); }

} // namespace zb
