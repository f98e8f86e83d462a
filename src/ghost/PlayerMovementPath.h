#pragma once

// The route shape of a player-movement material.

#include "model/Primitives.h"

#include <string>

namespace zb {

// In the order every route-style choice is shown. An absent style on a material means straight.
enum class PlayerMovePathStyle { straight, curve, polyline };

template <> struct EnumStrings<PlayerMovePathStyle> {
    static constexpr std::array<std::pair<PlayerMovePathStyle, std::string_view>, 3> table{{
        {PlayerMovePathStyle::straight, "straight"},
        {PlayerMovePathStyle::curve, "curve"},
        {PlayerMovePathStyle::polyline, "polyline"},
    }};
};

// The style's name in the display language ("Straight", "Curve", "Corners" in English).
std::string label(PlayerMovePathStyle style);

} // namespace zb
