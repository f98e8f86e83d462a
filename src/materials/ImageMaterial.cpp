#include "materials/ImageMaterial.h"

#include "model/JsonCodec.h"

namespace zb {

// Placeholder JSON functions: replaced with the record.

void toJson(Json& out, const ImageMaterial&) { out = Json::object(); }
void fromJson(const Json& in, ImageMaterial&) { json::Reader r(in, "ImageMaterial"); }

} // namespace zb
