/*
 * Range check, JSON form and coordinate rule for a clip's zoom and shift.
 */
#include "clips/ClipTransform.h"

#include "model/JsonCodec.h"

#include <cmath>

namespace zb {

// Limits are inclusive, so a scale of exactly 0.1 or 8 passes, while NaN and infinities fail on
// every axis.
bool ClipTransform::isValid() const {
    const auto within = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    return within(scale, 0.1, 8) && within(x, -4, 4) && within(y, -4, 4);
}

// A kind not listed here falls to the default and counts as placed on the source frame.
bool usesOutputCoordinates(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::openingTitle:
    case GraphicKind::text:
    case GraphicKind::name:
    case GraphicKind::simpleArrow:
    case GraphicKind::arrow:
    case GraphicKind::loftedArc:
    case GraphicKind::line:
        return true;
    default:
        return false;
    }
}

void toJson(Json& out, const ClipTransform& v) {
    json::Writer w(out);
    w.required("scale", v.scale);
    w.required("x", v.x);
    w.required("y", v.y);
}

// Takes the values as stored; their range is a separate question for isValid.
void fromJson(const Json& in, ClipTransform& v) {
    json::Reader r(in, "ClipTransform");
    r.required("scale", v.scale);
    r.required("x", v.x);
    r.required("y", v.y);
}

} // namespace zb
