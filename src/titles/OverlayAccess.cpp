/*
 * Reads and writes an overlay's motion where it is stored; the image material comes before the
 * timeline text in both directions.
 */
#include "titles/OverlayAccess.h"

namespace zb {

bool hasTransformOverlay(const Graphic& g) {
    return g.imageMaterial.has_value() || g.timelineText.has_value();
}

std::optional<OverlayMotion> overlayMotion(const Graphic& g) {
    // Built from copies, so a change to it takes effect only through setOverlayMotion.
    if (g.imageMaterial) return OverlayMotion{g.imageMaterial->autoKeyframe, g.imageMaterial->keys};
    return g.timelineText;
}

void setOverlayMotion(Graphic& g, std::optional<OverlayMotion> motion) {
    if (g.imageMaterial) {
        g.imageMaterial->autoKeyframe = motion ? motion->autoKeyframe : false;
        g.imageMaterial->keys = motion ? std::move(motion->keys) : std::vector<ImageTransformKey>{};
        return;
    }
    g.timelineText = std::move(motion);
}

} // namespace zb
