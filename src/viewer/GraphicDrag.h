#pragma once

// One canvas drag of a material or of one of its handles. Every result is computed from the
// material as it was when the drag began, so a drag accumulates no error and is cancelled by
// writing `original` back.

#include "model/Model.h"

#include <optional>
#include <vector>

namespace zb {

struct GraphicDrag {
    Graphic original;
    // The pointer when the drag began, in the space later positions are given in: normalised
    // screen points for a laser wall and for a name callout's label, the material's own plane
    // (GraphicInteraction::plane) otherwise.
    Point anchor;
    // None for a whole move. Otherwise the handle number: the position in
    // GraphicInteraction::rawCanvasHandles, except player glow and move (position + 2, so 2 is
    // the placement point), laser walls (0, 1 base, 2, 3 top) and names (0 player, 1 label).
    std::optional<int> handle;
    // A laser wall on a perspective clip: the clip's pitch quad.
    std::optional<std::vector<Point>> wallQuad;
    // A name's label: its offset from the player as shown when the drag began (moved in where
    // it would leave the picture), which the drag moves on from.
    std::optional<Point> labelOffset;

    // The material with the pointer at `position`; a copy of `original` where nothing applies.
    Graphic moved(Point position) const;

    bool operator==(const GraphicDrag&) const = default;
};

} // namespace zb
