#include "materials/MaterialLayerOrder.h"

#include <algorithm>
#include <unordered_set>

namespace zb::MaterialLayerOrder {

namespace {
int legacyRank(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::playerMove:
        return 1;
    case GraphicKind::zoom:
        return 2;
    case GraphicKind::lineAndSpace:
        return 3;
    case GraphicKind::playerGlow:
        return 4;
    case GraphicKind::name:
    case GraphicKind::spotlight:
    case GraphicKind::text:
        return 5;
    default:
        return 0;
    }
}
} // namespace

std::vector<Graphic> legacyFreezeOrder(std::vector<Graphic> graphics) {
    std::stable_sort(graphics.begin(), graphics.end(), [](const Graphic& a, const Graphic& b) {
        return legacyRank(a.kind) < legacyRank(b.kind);
    });
    return graphics;
}

std::vector<MaterialLayerTransitionItem>
transitionItems(const std::vector<Graphic>& current, const std::vector<Graphic>& previous, double progress) {
    const double p = std::min(progress >= 0 ? progress : 0.0, 1.0);
    std::unordered_set<Uuid> currentIDs;
    std::unordered_set<Uuid> previousIDs;
    for (const Graphic& g : current)
        currentIDs.insert(g.id);
    for (const Graphic& g : previous)
        previousIDs.insert(g.id);

    std::vector<MaterialLayerTransitionItem> items;
    items.reserve(current.size() + previous.size());
    for (const Graphic& g : current) {
        const bool shared = previousIDs.contains(g.id);
        items.push_back({g, shared ? 1.0 : p, !shared});
    }
    if (previous.empty()) return items;

    for (auto m = previous.begin(); m != previous.end(); ++m) {
        if (currentIDs.contains(m->id)) continue;
        MaterialLayerTransitionItem leaving{*m, 1 - p, false};
        const auto anchor = std::find_if(std::next(m), previous.end(),
                                         [&](const Graphic& g) { return currentIDs.contains(g.id); });
        auto at = items.end();
        if (anchor != previous.end())
            at = std::find_if(items.begin(), items.end(), [&](const MaterialLayerTransitionItem& item) {
                return item.graphic.id == anchor->id;
            });
        items.insert(at, std::move(leaving));
    }
    return items;
}

} // namespace zb::MaterialLayerOrder
