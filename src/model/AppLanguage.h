#pragma once

#include "model/Localization.h"

#include <QObject>

namespace zb {

// The user's display-language choice as an observable object for the language views. Every
// change is written to the setting at once, so texts built afterwards use the new language;
// texts built before keep theirs. Main thread only.
// The picker's title, the same in both languages.
inline constexpr std::string_view languagePickerTitle = "Language / 言語";

// The label of one option of the language picker. "日本語" and "English" are never translated;
// the system option follows the resolved language.
std::string languageOptionLabel(DisplayLanguage language);

class AppLanguage : public QObject {
    Q_OBJECT

  public:
    // Created on first use from the stored setting.
    static AppLanguage& shared();

    DisplayLanguage selection() const { return selection_; }
    void setSelection(DisplayLanguage language);

  signals:
    void selectionChanged(zb::DisplayLanguage language);

  private:
    AppLanguage();

    DisplayLanguage selection_;
};

} // namespace zb
