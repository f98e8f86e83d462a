#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

// A random (version 4) UUID. Written as 36 upper-case characters, read in either case.
class Uuid {
public:
    Uuid() = default; // the nil UUID

    static Uuid random();
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace zb

template <> struct std::hash<zb::Uuid> {
    std::size_t operator()(const zb::Uuid& id) const noexcept;
};
