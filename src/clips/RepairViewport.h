#pragma once

// Two small pieces of the cut-out editor: how far the enlarged picture may be panned, and the
// backgrounds it can be shown over.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

namespace RepairViewport {
// The pan offset (the picture's centre from the view's centre) limited so the picture's edge
// comes at most 12 points inside the view's edge; a picture 24 points smaller than the view
// along an axis stays centred on it.
QPointF clampedOffset(QPointF offset, QSizeF imageSize, const QRectF& bounds);
} // namespace RepairViewport

// The backgrounds of the cut-out editor, in the picker's order. Their raw values are the
// Japanese words, shown through the text table.
enum class RepairBackground { checker, black, white };
inline constexpr std::array<RepairBackground, 3> repairBackgrounds{
    RepairBackground::checker, RepairBackground::black, RepairBackground::white};
std::string_view rawValue(RepairBackground background);
std::optional<RepairBackground> repairBackground(std::string_view raw);
// The picker's label in the display language.
std::string label(RepairBackground background);

} // namespace zb
