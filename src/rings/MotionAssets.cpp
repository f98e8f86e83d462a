/*
 * Checks a MotionAsset against its limits and carries it to and from JSON, with all seven fields
 * required. Reading does not apply the limits; valid() is a separate step.
 */
#include "rings/MotionAssets.h"

#include "model/JsonCodec.h"

#include <cmath>

namespace zb {

bool MotionAsset::valid() const {
    if (!std::isfinite(fps) || fps <= 0 || fps > 240) return false;
    if (frameCount < 1) return false;
    // Must precede the last line, which indexes crop[2] and crop[3].
    if (crop.size() != 4) return false;
    for (const double c : crop)
        if (!std::isfinite(c) || c < 0 || c > 1) return false;
    // The loop lets 0 through, which suits an origin but not a width or height.
    return crop[2] > 0 && crop[3] > 0;
}

void toJson(Json& out, const MotionAsset& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("name", v.name);
    w.required("path", v.path);
    w.required("fps", v.fps);
    w.required("frameCount", v.frameCount);
    w.required("crop", v.crop);
    w.required("removeGreen", v.removeGreen);
}

void fromJson(const Json& in, MotionAsset& v) {
    json::Reader r(in, "MotionAsset");
    r.required("id", v.id);
    r.required("name", v.name);
    r.required("path", v.path);
    r.required("fps", v.fps);
    r.required("frameCount", v.frameCount);
    r.required("crop", v.crop);
    r.required("removeGreen", v.removeGreen);
}

} // namespace zb
