#pragma once

#include "model/Primitives.h"

namespace zb {

// Placeholder cases: replaced by the real enumeration.
enum class PlayerMovePathStyle { placeholder };
template <> struct EnumStrings<PlayerMovePathStyle> {
    static constexpr std::array<std::pair<PlayerMovePathStyle, std::string_view>, 1> table{{{PlayerMovePathStyle::placeholder, "placeholder"}}};
};

} // namespace zb
