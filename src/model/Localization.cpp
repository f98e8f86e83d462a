#include "model/Localization.h"

// Placeholder: replaced by the translation table and the language resolution.
namespace zb {
std::string resolved(DisplayLanguage, const std::vector<std::string>&) { return "ja"; }
namespace L10n {
DisplayLanguage language() { return DisplayLanguage::system; }
bool english() { return false; }
std::string text(std::string_view s) { return std::string(s); }
std::string displayStatus(std::string_view s) { return std::string(s); }
std::string choose(std::string_view ja, std::string_view) { return std::string(ja); }
const std::unordered_map<std::string, std::string>& translations() {
    static const std::unordered_map<std::string, std::string> none;
    return none;
}
} // namespace L10n
} // namespace zb
