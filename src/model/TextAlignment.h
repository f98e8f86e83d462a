#pragma once

#include "model/EnumStrings.h"

#include <array>
#include <string_view>
#include <utility>

namespace zb {

// The stored alignment of a text material; an absent alignment lays out as `left`.
enum class TextAlignment { left, center, right };

template <> struct EnumStrings<TextAlignment> {
    static constexpr std::array<std::pair<TextAlignment, std::string_view>, 3> table{{
        {TextAlignment::left, "左"},
        {TextAlignment::center, "中央"},
        {TextAlignment::right, "右"},
    }};
};

} // namespace zb
