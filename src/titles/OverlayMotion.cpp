/*
 * Checks a motion by its keys alone and converts it to and from JSON, with both members written
 * and read as required.
 */
#include "titles/OverlayMotion.h"

#include "model/JsonCodec.h"

namespace zb {

bool OverlayMotion::valid() const {
    return validTransformKeys(keys);
}

void toJson(Json& out, const OverlayMotion& v) {
    json::Writer w(out);
    w.required("autoKeyframe", v.autoKeyframe);
    w.required("keys", v.keys);
}

void fromJson(const Json& in, OverlayMotion& v) {
    json::Reader r(in, "OverlayMotion");
    r.required("autoKeyframe", v.autoKeyframe);
    r.required("keys", v.keys);
}

} // namespace zb
