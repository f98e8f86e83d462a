#pragma once

#include "model/Primitives.h"

#include <string>

namespace zb {

// The look of a ring. A material without a stored style is `rotating`.
enum class RingStyle { rotating, fire, color, plain, broadcast };

template <> struct EnumStrings<RingStyle> {
    static constexpr std::array<std::pair<RingStyle, std::string_view>, 5> table{{
        {RingStyle::rotating, "rotating"},
        {RingStyle::fire, "fire"},
        {RingStyle::color, "color"},
        {RingStyle::plain, "plain"},
        {RingStyle::broadcast, "broadcast"},
    }};
};

// Rotating, fire and colour rings play a keyed ring movie; plain and broadcast rings are drawn.
constexpr bool usesMovie(RingStyle style) {
    return style == RingStyle::rotating || style == RingStyle::fire || style == RingStyle::color;
}

// "回転リング" / "Rotating ring", ... in the display language.
std::string displayName(RingStyle style);

} // namespace zb
