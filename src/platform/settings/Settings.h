#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The user's preferences (QSettings). The keys are fixed by the application:
// "zembrolite.displayLanguage", "exportResolution", "exportIncludesAudio".
namespace zb::settings {

std::optional<std::string> stringValue(std::string_view key);
std::optional<bool> boolValue(std::string_view key);
void setValue(std::string_view key, std::string_view value);
void setValue(std::string_view key, bool value);
// Without this, a string literal would pick the bool overload.
inline void setValue(std::string_view key, const char* value) {
    setValue(key, std::string_view(value));
}
void remove(std::string_view key);
// Counts the changes made through this layer, so a reader may keep what it derived from a
// value until the count moves (reading QSettings stats its files on every construction).
// Values written past this layer are not counted: write the keys through it.
std::uint64_t revision();

} // namespace zb::settings
