/*
 * Checks picture materials and their transform keys against fixed limits, and converts both to and
 * from JSON. A material's valid() checks the picture and its crops, then hands the keys to
 * validTransformKeys, which checks each key and their order. Reading from JSON fills the fields
 * without these checks, so validity is a separate question for the caller.
 */
#include "materials/ImageMaterial.h"

#include "model/GraphicValidation.h"
#include "model/JsonCodec.h"

#include <cmath>

namespace zb {

namespace {

constexpr std::size_t kMaxPicturePngBytes = 32'000'000;
constexpr std::int64_t kMaxSide = 4096;
constexpr std::size_t kMaxKeys = 10'000;

} // namespace

bool ImageTransformKey::valid() const {
    // `>= 0` lets −0 through, which is what a key dragged back to the very start holds.
    if (!std::isfinite(time) || time < 0) return false;
    if (!validation::within(position.x, -3, 3) || !validation::within(position.y, -3, 3)) return false;
    if (!validation::within(scale, 0.2, 4)) return false;
    // A key without a rotation is valid.
    return !rotation || validation::within(*rotation, -360, 360);
}

// Times must rise strictly, so no two keys share a moment: 0, 1, 1 fails at the third key. An
// empty list is valid.
bool validTransformKeys(const std::vector<ImageTransformKey>& keys) {
    if (keys.size() > kMaxKeys) return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].valid()) return false;
        if (i > 0 && !(keys[i].time > keys[i - 1].time)) return false;
    }
    return true;
}

bool ImageMaterial::valid() const {
    if (png.empty() || png.size() > kMaxPicturePngBytes) return false;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return false;
    // Each crop may reach 0.95 alone, so opposite sides are also checked as a pair: 0.6 and 0.5
    // both pass here, but their sum of 1.1 does not.
    for (const double crop : {cropLeft, cropRight, cropTop, cropBottom})
        if (!validation::within(crop, 0, 0.95)) return false;
    // At least 1 % of the picture stays visible in each direction.
    if (!(cropLeft + cropRight < 0.99) || !(cropTop + cropBottom < 0.99)) return false;
    return validTransformKeys(keys);
}

void toJson(Json& out, const ImageTransformKey& v) {
    json::Writer w(out);
    w.required("time", v.time);
    w.required("position", v.position);
    w.required("scale", v.scale);
    w.optional("rotation", v.rotation);
}

// Field names must match those written by toJson; only the rotation may be absent.
void fromJson(const Json& in, ImageTransformKey& v) {
    json::Reader r(in, "ImageTransformKey");
    r.required("time", v.time);
    r.required("position", v.position);
    r.required("scale", v.scale);
    r.optional("rotation", v.rotation);
}

void toJson(Json& out, const ImageMaterial& v) {
    json::Writer w(out);
    w.required("png", v.png);
    w.required("width", v.width);
    w.required("height", v.height);
    w.required("cropLeft", v.cropLeft);
    w.required("cropRight", v.cropRight);
    w.required("cropTop", v.cropTop);
    w.required("cropBottom", v.cropBottom);
    w.required("blend", v.blend);
    w.required("autoKeyframe", v.autoKeyframe);
    w.required("keys", v.keys);
}

// Every field is required, the crops and the key list included.
void fromJson(const Json& in, ImageMaterial& v) {
    json::Reader r(in, "ImageMaterial");
    r.required("png", v.png);
    r.required("width", v.width);
    r.required("height", v.height);
    r.required("cropLeft", v.cropLeft);
    r.required("cropRight", v.cropRight);
    r.required("cropTop", v.cropTop);
    r.required("cropBottom", v.cropBottom);
    r.required("blend", v.blend);
    r.required("autoKeyframe", v.autoKeyframe);
    r.required("keys", v.keys);
}

} // namespace zb
