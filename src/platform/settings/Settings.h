#pragma once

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
inline void setValue(std::string_view key, const char* value) { setValue(key, std::string_view(value)); }
void remove(std::string_view key);

} // namespace zb::settings
