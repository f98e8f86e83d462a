#pragma once

#include <QToolButton>

class QActionGroup;

namespace zb {

class AppLanguage;

// The start screen's compact language choice: a globe button labelled "日本語 / English" whose
// menu holds the same options as the settings picker.
class LanguageMenu : public QToolButton {
    Q_OBJECT

  public:
    explicit LanguageMenu(AppLanguage& language, QWidget* parent = nullptr);
    explicit LanguageMenu(QWidget* parent = nullptr);

    QActionGroup* options() const { return options_; }

  private:
    void showLanguage();

    AppLanguage& language_;
    QActionGroup* options_ = nullptr;
};

} // namespace zb
