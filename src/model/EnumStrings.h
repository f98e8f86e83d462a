#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace zb {

// Each document enumeration specialises EnumStrings with one table of its raw strings, in
// declaration order:
//
//   template <> struct EnumStrings<SpaceShape> {
//       static constexpr std::array<std::pair<SpaceShape, std::string_view>, 3> table{{...}};
//   };
//
// The raw strings are part of the project file format.
template <class E> struct EnumStrings;

template <class E>
concept DocumentEnum = requires { EnumStrings<E>::table; };

template <DocumentEnum E> constexpr std::string_view rawValue(E value) {
    for (const auto& [v, raw] : EnumStrings<E>::table)
        if (v == value) return raw;
    return {};
}

// The case whose raw string equals `raw` exactly (no case folding, no trimming).
template <DocumentEnum E> constexpr std::optional<E> enumFromRaw(std::string_view raw) {
    for (const auto& [v, r] : EnumStrings<E>::table)
        if (r == raw) return v;
    return std::nullopt;
}

template <DocumentEnum E> constexpr auto allCases() {
    constexpr auto& table = EnumStrings<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i) cases[i] = table[i].first;
    return cases;
}

} // namespace zb
