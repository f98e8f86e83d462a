#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace zb {

class AppLanguage;

// The settings window's content: the display-language picker and a note under it. The shown
// labels follow the language at once; the widgets are kept, not rebuilt.
class LanguageSettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit LanguageSettingsView(AppLanguage& language, QWidget* parent = nullptr);
    explicit LanguageSettingsView(QWidget* parent = nullptr);

    QComboBox* picker() const { return picker_; }
    QLabel* note() const { return note_; }

  private:
    void showLanguage();

    AppLanguage& language_;
    QComboBox* picker_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace zb
