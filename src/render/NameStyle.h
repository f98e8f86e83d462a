#pragma once

#include "model/EnumStrings.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace zb {

// The layouts of a name callout; an absent style on a material means `tag`.
enum class NameStyle {
    tag,      // name plate straight above the player, no leader
    callout,  // panel with a leader line
    portrait, // round portrait with the name under it, leader line
    card,     // wide card with the portrait at its left, leader line
};

template <> struct EnumStrings<NameStyle> {
    static constexpr std::array<std::pair<NameStyle, std::string_view>, 4> table{{
        {NameStyle::tag, "tag"},
        {NameStyle::callout, "callout"},
        {NameStyle::portrait, "portrait"},
        {NameStyle::card, "card"},
    }};
};

// The layout's name as the library and the layer list show it ("NAME TAG", …), in every language.
const char* title(NameStyle style);
// A short description of the layout in the current display language, for the style pickers.
std::string detail(NameStyle style);

} // namespace zb
