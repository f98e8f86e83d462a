/*
 * Limits how far a picture can be panned, one axis at a time, and converts the background choices
 * to fixed words and back. The same word serves as raw value and as key for the translated label,
 * so changing it affects both. Reading an unknown word gives no value.
 */
#include "clips/RepairViewport.h"

#include "model/Localization.h"

#include <algorithm>
#include <cmath>

namespace zb {

QPointF RepairViewport::clampedOffset(QPointF offset, QSizeF imageSize, const QRectF& bounds) {
    const auto clampAxis = [](double value, double picture, double view) {
        // A picture 1000 wide in a view of 800 may move 112 either way.
        double limit = (picture - view) * 0.5 + 12;
        // The negated test also turns NaN into 0, keeping the lower bound from exceeding the upper
        // one, as std::clamp requires.
        if (!(limit > 0)) limit = 0;
        return std::clamp(value, -limit, limit);
    };
    return {clampAxis(offset.x(), imageSize.width(), bounds.width()),
            clampAxis(offset.y(), imageSize.height(), bounds.height())};
}

std::string_view rawValue(RepairBackground background) {
    switch (background) {
    case RepairBackground::checker:
        return "市松";
    case RepairBackground::black:
        return "黒";
    case RepairBackground::white:
        return "白";
    }
    return {};
}

std::optional<RepairBackground> repairBackground(std::string_view raw) {
    for (const RepairBackground b : repairBackgrounds)
        if (rawValue(b) == raw) return b;
    return std::nullopt;
}

std::string label(RepairBackground background) {
    return L10n::text(rawValue(background));
}

} // namespace zb
