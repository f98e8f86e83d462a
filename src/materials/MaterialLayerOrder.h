#pragma once

#include "model/Graphic.h"

#include <vector>

// Pure functions over a clip's material array (back first, front last).
namespace zb::MaterialLayerOrder {

// The order older files gave freeze materials: by kind rank (player moves, zooms, lines and
// spaces, player glows, then names, spotlights and texts in front), stable within a rank.
std::vector<Graphic> legacyFreezeOrder(std::vector<Graphic> graphics);

} // namespace zb::MaterialLayerOrder
