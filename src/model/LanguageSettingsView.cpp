/*
 * Shows the display languages in a combo box and passes the user's choice to the language object.
 * Items carry the raw value as data and get their text from showLanguage, which runs at
 * construction and again on selectionChanged. Rows match allCases by position.
 */
#include "model/LanguageSettingsView.h"

#include "model/AppLanguage.h"
#include "model/QtText.h"
#include "render/Fonts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace zb {

namespace {} // namespace

LanguageSettingsView::LanguageSettingsView(QWidget* parent)
    : LanguageSettingsView(AppLanguage::shared(), parent) {}

// The language object is kept by reference and must outlive this widget.
LanguageSettingsView::LanguageSettingsView(AppLanguage& language, QWidget* parent)
    : QWidget(parent), language_(language) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(24, 24, 24, 24);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    picker_ = new QComboBox(this);
    picker_->setObjectName("languagePicker");
    for (const DisplayLanguage option : allCases<DisplayLanguage>())
        picker_->addItem(QString(), toQString(rawValue(option)));
    form->addRow(toQString(languagePickerTitle), picker_);

    note_ = new QLabel(this);
    note_->setObjectName("languageNote");
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    note_->setFont(Fonts::scaled(note_->font(), 0.85));
    form->addRow(note_);

    // With the width fixed, the wrapped note can only grow in height when its text changes
    // language.
    setFixedWidth(420);

    // activated reports only choices made by the user, unlike currentIndexChanged, so selecting a
    // row in code never comes back here.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const auto option = enumFromRaw<DisplayLanguage>(picker_->itemData(index).toString().toStdString());
        if (option) language_.setSelection(*option);
    });
    connect(&language_, &AppLanguage::selectionChanged, this, [this] { showLanguage(); });
    showLanguage();
}

void LanguageSettingsView::showLanguage() {
    // Silences the picker's own signals while its texts and current row are rewritten; the blocker
    // lifts on return.
    const QSignalBlocker blocker(picker_);
    const auto options = allCases<DisplayLanguage>();
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
        picker_->setItemText(i, QString::fromStdString(languageOptionLabel(options[i])));
        if (options[i] == language_.selection()) picker_->setCurrentIndex(i);
    }
    // choose picks the wording at the time of the call, so the note has to be set anew on each
    // change.
    note_->setText(QString::fromStdString(L10n::choose(
        "表示言語はすぐに切り替わります。入力した文字や保存済みプロジェクトは変更されません。",
        "The display language changes immediately. Your text and saved projects stay unchanged.")));
}

} // namespace zb
