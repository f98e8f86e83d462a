#include "materials/MaterialLayerOrder.h"

#include <algorithm>

namespace zb::MaterialLayerOrder {

namespace {
int legacyRank(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::playerMove: return 1;
    case GraphicKind::zoom: return 2;
    case GraphicKind::lineAndSpace: return 3;
    case GraphicKind::playerGlow: return 4;
    case GraphicKind::name:
    case GraphicKind::spotlight:
    case GraphicKind::text: return 5;
    default: return 0;
    }
}
} // namespace

std::vector<Graphic> legacyFreezeOrder(std::vector<Graphic> graphics) {
    std::stable_sort(graphics.begin(), graphics.end(),
                     [](const Graphic& a, const Graphic& b) { return legacyRank(a.kind) < legacyRank(b.kind); });
    return graphics;
}

} // namespace zb::MaterialLayerOrder
