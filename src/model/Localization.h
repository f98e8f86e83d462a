#pragma once

#include "model/EnumStrings.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zb {

// The display language the user chose; `system` follows the operating system.
enum class DisplayLanguage { system, ja, en };

template <> struct EnumStrings<DisplayLanguage> {
    static constexpr std::array<std::pair<DisplayLanguage, std::string_view>, 3> table{{
        {DisplayLanguage::system, "system"},
        {DisplayLanguage::ja, "ja"},
        {DisplayLanguage::en, "en"},
    }};
};

// "ja" or "en".
std::string resolved(DisplayLanguage language, const std::vector<std::string>& preferredLanguages);

// Every fixed user-visible text is a Japanese literal passed through L10n::text where it is
// shown. Messages with variable parts are built in both languages and one is chosen with
// L10n::choose. The language is read anew on every call.
namespace L10n {

// The stored choice: the setting "zembrolite.displayLanguage"; absent or unknown gives system.
DisplayLanguage language();
// True when the resolved display language is English.
bool english();
std::string text(std::string_view japanese);
// A status line that may have been built in either language, shown in the current one.
std::string displayStatus(std::string_view status);
// The English form when the display language is English, else the Japanese.
std::string choose(std::string_view japanese, std::string_view english);
// The Japanese → English table.
const std::unordered_map<std::string, std::string>& translations();

} // namespace L10n

} // namespace zb
