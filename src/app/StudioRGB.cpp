#include "app/StudioRGB.h"

#include <algorithm>
#include <cmath>

namespace zb {

std::optional<RGB> studioRGB(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    // Extended RGB keeps what the picker gave, outside 0…1 included; the stored colour may not
    // be, or the material would fail the document check, vanish and block every save.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    RGB out{rgb.redF(), rgb.greenF(), rgb.blueF()};
    for (double& c : out) {
        if (!std::isfinite(c)) return std::nullopt;
        c = std::clamp(c, 0.0, 1.0);
    }
    return out;
}

} // namespace zb
