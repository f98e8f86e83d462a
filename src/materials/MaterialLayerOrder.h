#pragma once

#include "model/DocumentList.h"
#include "model/Graphic.h"

#include <array>
#include <string>
#include <vector>

namespace zb {

// The four one-step layer moves, in the order every button row and menu shows them.
enum class MaterialLayerAction { frontmost, forward, backward, backmost };
inline constexpr std::array<MaterialLayerAction, 4> allMaterialLayerActions{
    MaterialLayerAction::frontmost, MaterialLayerAction::forward, MaterialLayerAction::backward,
    MaterialLayerAction::backmost};
// The button text in the display language ("最前面へ" / "Bring to front", ...).
std::string title(MaterialLayerAction action);

// One material of a frame in which the previous clip's materials cross-fade into a clip's own.
struct MaterialLayerTransitionItem {
    Graphic graphic;    // as stored in the clip it comes from (the current clip's when in both)
    double alpha = 1;   // 0…1, this frame's opacity factor
    bool added = false; // only in the current clip: it fades in
    bool operator==(const MaterialLayerTransitionItem&) const = default;
};

// Pure functions over a clip's material array (back first, front last).
namespace MaterialLayerOrder {

// The array after moving the first material with `id` one step: `frontmost` to the end,
// `forward` one place towards the end, `backward` one towards the start, `backmost` to the
// start. The input itself when the id is absent or the move changes nothing.
std::vector<Graphic> moved(std::vector<Graphic> graphics, const Uuid& id, MaterialLayerAction action);
// The array with the material `id` directly in front of `relativeTo` (`before`: the layer list
// shows the front first, so "before" a row is in front of it) or directly behind it. The input
// itself when either id is absent or both are the same.
std::vector<Graphic> moved(std::vector<Graphic> graphics, const Uuid& id, const Uuid& relativeTo,
                           bool before);

// The order older files gave freeze materials: by kind rank (player moves, zooms, lines and
// spaces, player glows, then names, spotlights and texts in front), stable within a rank.
std::vector<Graphic> legacyFreezeOrder(std::vector<Graphic> graphics);

// The materials of a cross-fade frame in drawing order, matched by id: the current clip's in
// their order (shared ones at alpha 1, new ones at `progress`), and the previous clip's own ones
// fading out at 1 − progress, each just behind the next material it shared with the current
// clip, or in front of everything when none follows. Progress is clamped to 0…1 (NaN is 0).
std::vector<MaterialLayerTransitionItem>
transitionItems(const DocumentList<Graphic>& current, const std::vector<Graphic>& previous, double progress);

} // namespace MaterialLayerOrder
} // namespace zb
