#pragma once

#include "model/AppLanguage.h"
#include "platform/settings/Settings.h"

namespace zb::test {

// Shows the application in one language for the life of the object (through the shared
// language holder, so open views redraw), then goes back to following the system (Japanese in
// the tests) and forgets the stored choice.
class LanguageScope {
  public:
    explicit LanguageScope(DisplayLanguage language) { AppLanguage::shared().setSelection(language); }
    ~LanguageScope() {
        AppLanguage::shared().setSelection(DisplayLanguage::system);
        settings::remove(L10n::languageSettingKey);
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

} // namespace zb::test
