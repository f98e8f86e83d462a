#pragma once

// Placeholder: filled in with the record, its JSON form and its validity predicate.

#include "model/Primitives.h"

namespace zb {

struct ImageMaterial {
    bool operator==(const ImageMaterial&) const = default;
};
void toJson(Json& out, const ImageMaterial& v);
void fromJson(const Json& in, ImageMaterial& v);

} // namespace zb
