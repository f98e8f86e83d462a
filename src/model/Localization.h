#pragma once

#include "model/EnumStrings.h"

#include <array>
#include <optional>
#include <span>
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

// One row of the translation table: a Japanese literal of the sources and its English text.
struct TranslationPair {
    std::string_view japanese;
    std::string_view english;
};

// A Japanese key whose wording names another platform's device, app or key, and the Japanese
// wording shown here instead. The key stays as the sources write it.
struct ShownWording {
    std::string_view key;
    std::string_view shown;
};

// Every fixed user-visible text is a Japanese literal passed through L10n::text where it is
// shown. Messages with variable parts are built in both languages and one is chosen with
// L10n::choose. The language is read anew after every change of the setting made through
// src/platform/settings (write it there, not through a QSettings of one's own). Everything
// here may be called from any thread.
namespace L10n {

// The setting that stores the user's choice.
inline constexpr std::string_view languageSettingKey = "zembrolite.displayLanguage";

// The stored choice: the setting "zembrolite.displayLanguage"; absent or unknown gives system.
DisplayLanguage language();
// The operating system's preferred UI languages, most preferred first.
std::vector<std::string> preferredLanguages();
// Replaces the operating system's list so tests do not depend on the machine's locale;
// nullopt restores it. Returns the override it replaced.
std::optional<std::vector<std::string>>
overridePreferredLanguages(std::optional<std::vector<std::string>> languages);
// "ja" or "en" for the stored choice and the current preferred languages.
std::string resolvedLanguage();
// True when the resolved display language is English.
bool english();
std::string text(std::string_view japanese);
// A status line that may have been built in either language, shown in the current one.
std::string displayStatus(std::string_view status);
// The English form when the display language is English, else the Japanese.
std::string choose(std::string_view japanese, std::string_view english);
// A name put into a built text: one of the program's own Japanese names (a colour, a bundled
// movie) in the display language; any other name (the user's files, presets, markers) as it is.
std::string shownName(std::string_view name);
// The Japanese → English table.
const std::unordered_map<std::string, std::string>& translations();

// The table's rows in source order; translations() is built from them.
std::span<const TranslationPair> translationPairs();
// The keys shown with this platform's wording in Japanese mode.
std::span<const ShownWording> shownWordings();
// Shows the key glyphs of key hints as this platform's key names: ⌘ → Ctrl, ⌥ → Alt, ⌃ → Meta,
// ⇧ → Shift, each followed by "+" when a key follows ("⇧⌘Z" → "Shift+Ctrl+Z"), and ⌫ → Backspace.
std::string withPlatformKeys(std::string_view text);

} // namespace L10n

} // namespace zb
