#pragma once

#include "model/GraphicKind.h"
#include "model/Primitives.h"

namespace zb {

// Zoom and position of one clip's picture inside the output frame. A source point v (normalised,
// origin top left) is shown at scale × v + (1 − scale) / 2 + shift on each axis, the shift being
// `x` horizontally (in frame widths) and `y` vertically (in frame heights). A clip without a
// transform shows its picture as scale 1, x 0, y 0; the editor never stores that identity.
struct ClipTransform {
    double scale = 1;
    double x = 0;
    double y = 0;

    // All three finite, scale within 0.1…8 and both shifts within −4…4.
    bool isValid() const;

    bool operator==(const ClipTransform&) const = default;
};
void toJson(Json& out, const ClipTransform& v);
void fromJson(const Json& in, ClipTransform& v);

// True for the kinds whose points are placed on the output frame (the clip's transformed
// picture) rather than on the source frame, so the clip's zoom does not move or scale them:
// titles, texts, names and the screen-space arrows and lines.
bool usesOutputCoordinates(GraphicKind kind);

} // namespace zb
