#include "model/AppLanguage.h"

#include "platform/settings/Settings.h"

namespace zb {

std::string languageOptionLabel(DisplayLanguage language) {
    switch (language) {
    case DisplayLanguage::ja:
        return "日本語";
    case DisplayLanguage::en:
        return "English";
    case DisplayLanguage::system:
        break;
    }
    return L10n::choose("システムの設定に合わせる", "Use system language");
}

AppLanguage& AppLanguage::shared() {
    static AppLanguage instance;
    return instance;
}

AppLanguage::AppLanguage() : selection_(L10n::language()) {}

void AppLanguage::setSelection(DisplayLanguage language) {
    // Written even when unchanged: an explicit pick of "system" is then remembered as such.
    settings::setValue(L10n::languageSettingKey, rawValue(language));
    if (language == selection_) return;
    selection_ = language;
    emit selectionChanged(language);
}

} // namespace zb
