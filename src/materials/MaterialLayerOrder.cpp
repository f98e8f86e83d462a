/*
 * Reorders and merges arrays of materials in which a higher index is nearer the front. Both forms
 * of moved() look materials up by id in an array they receive by value, and return it unchanged
 * when there is nothing to move. Sorting by kind rank gives the legacy order, while
 * transitionItems() combines two arrays into the drawing list of one cross-fade frame. Nothing is
 * kept between calls, so each result has to be stored by the caller.
 */
#include "materials/MaterialLayerOrder.h"

#include "model/Localization.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace zb {

std::string title(MaterialLayerAction action) {
    switch (action) {
    case MaterialLayerAction::frontmost:
        return L10n::choose("最前面へ", "Bring to front");
    case MaterialLayerAction::forward:
        return L10n::choose("1つ前面へ", "Bring forward");
    case MaterialLayerAction::backward:
        return L10n::choose("1つ背面へ", "Send backward");
    case MaterialLayerAction::backmost:
        return L10n::choose("最背面へ", "Send to back");
    }
    // Reached only by a value outside the four actions. The switch has no default, so a compiler
    // that checks enum switches can report an action without a title.
    return {};
}

namespace MaterialLayerOrder {

namespace {
// A lower rank lies further back. Kinds not listed get 0 and so end up behind all ranked ones.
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

namespace {
// Gives -1 for an absent id, and the first match when an id occurs twice.
std::ptrdiff_t firstIndex(const std::vector<Graphic>& graphics, const Uuid& id) {
    const auto it =
        std::find_if(graphics.begin(), graphics.end(), [&](const Graphic& g) { return g.id == id; });
    return it == graphics.end() ? -1 : std::distance(graphics.begin(), it);
}

// Here `to` is the index in the finished array, and both indexes must be valid. Moving 1 to 3 in
// [A, B, C, D] first leaves [A, C, D], then inserts at 3 for [A, C, D, B].
std::vector<Graphic> reinserted(std::vector<Graphic> graphics, std::ptrdiff_t from, std::ptrdiff_t to) {
    Graphic g = std::move(graphics[static_cast<std::size_t>(from)]);
    graphics.erase(graphics.begin() + from);
    graphics.insert(graphics.begin() + to, std::move(g));
    return graphics;
}
} // namespace

std::vector<Graphic> moved(std::vector<Graphic> graphics, const Uuid& id, MaterialLayerAction action) {
    const std::ptrdiff_t i = firstIndex(graphics, id);
    if (i < 0) return graphics;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(graphics.size()) - 1;
    // Starting at the material's own index makes a step that is clamped at either end come out as
    // no move.
    std::ptrdiff_t t = i;
    switch (action) {
    case MaterialLayerAction::frontmost:
        t = last;
        break;
    case MaterialLayerAction::forward:
        t = std::min(i + 1, last);
        break;
    case MaterialLayerAction::backward:
        t = std::max<std::ptrdiff_t>(i - 1, 0);
        break;
    case MaterialLayerAction::backmost:
        t = 0;
        break;
    }
    if (t == i) return graphics;
    return reinserted(std::move(graphics), i, t);
}

std::vector<Graphic> moved(std::vector<Graphic> graphics, const Uuid& id, const Uuid& relativeTo,
                           bool before) {
    if (id == relativeTo) return graphics;
    const std::ptrdiff_t i = firstIndex(graphics, id);
    // Both ids are checked before anything is taken out, so the second lookup below is sure to
    // find its target.
    if (i < 0 || firstIndex(graphics, relativeTo) < 0) return graphics;
    Graphic g = std::move(graphics[static_cast<std::size_t>(i)]);
    graphics.erase(graphics.begin() + i);
    // Looked up again because the erase may have shifted it. Putting A before C in [A, B, C]
    // leaves [B, C] with C at 1, so A goes in at 2, in front of C; with `before` false it goes in
    // at 1, behind C.
    const std::ptrdiff_t r = firstIndex(graphics, relativeTo);
    graphics.insert(graphics.begin() + (before ? r + 1 : r), std::move(g));
    return graphics;
}

std::vector<Graphic> legacyFreezeOrder(std::vector<Graphic> graphics) {
    std::stable_sort(graphics.begin(), graphics.end(), [](const Graphic& a, const Graphic& b) {
        return legacyRank(a.kind) < legacyRank(b.kind);
    });
    return graphics;
}

std::vector<MaterialLayerTransitionItem>
transitionItems(const DocumentList<Graphic>& current, const std::vector<Graphic>& previous, double progress) {
    // The comparison is false for NaN, which therefore becomes 0 like a negative value; 1.5
    // becomes 1.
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

    // With previous [A, X, B], current [A, B, N] and progress 0.25, X goes in before B at 0.75,
    // giving A, X, B, N. Neighbours that share an anchor keep their order, as each is inserted
    // directly before it, after the ones already placed.
    for (auto m = previous.begin(); m != previous.end(); ++m) {
        if (currentIDs.contains(m->id)) continue;
        MaterialLayerTransitionItem leaving{*m, 1 - p, false};
        const auto anchor = std::find_if(std::next(m), previous.end(),
                                         [&](const Graphic& g) { return currentIDs.contains(g.id); });
        auto at = items.end();
        if (anchor != previous.end())
            at = std::find_if(items.begin(), items.end(), [&](const MaterialLayerTransitionItem& item) {
                // The anchor's id is in the current clip, whose materials are all in items
                // already, so this search succeeds.
                return item.graphic.id == anchor->id;
            });
        items.insert(at, std::move(leaving));
    }
    return items;
}

} // namespace MaterialLayerOrder
} // namespace zb
