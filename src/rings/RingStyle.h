#pragma once

#include "model/Primitives.h"

namespace zb {

// Placeholder cases: replaced by the real enumeration.
enum class RingStyle { placeholder };
template <> struct EnumStrings<RingStyle> {
    static constexpr std::array<std::pair<RingStyle, std::string_view>, 1> table{{{RingStyle::placeholder, "placeholder"}}};
};

} // namespace zb
