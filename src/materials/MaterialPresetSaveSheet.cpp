/*
 * Builds the dialog that names and saves a look, and the inspector button that opens it. Neither
 * class keeps a copy of the preset data: showState works out the note and the enabled state anew
 * from the input fields and the store. A change of shortcut or store leads straight to showState,
 * a change of name goes there by way of limitName, and a language change runs showTexts, which
 * ends in showState. Saving goes through saveMaterialPresetFromSheet and closes the sheet only
 * when that returns no refusal.
 */
#include "materials/MaterialPresetSaveSheet.h"

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "inspector/RowRefresh.h"
#include "materials/MaterialPresetListing.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

namespace {

constexpr int sheetMargin = 24;
constexpr int sheetSectionSpacing = 16;
constexpr int sheetFieldSpacing = 6;

QLabel* sheetLabel(const char* name, const QFont& font, QWidget* parent, bool wraps = true) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    // Plain text, because the shortcut note contains a preset name typed by the user, which Qt
    // would otherwise show as rich text if it looked like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    return label;
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

// Leaves the Disabled group alone, so a disabled label keeps its own colour.
void setLabelColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace

// ---------------------------------------------------------------- sheet

MaterialPresetSaveSheet::MaterialPresetSaveSheet(EditorStore& store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("materialPresetSaveSheet"));
    setWindowModality(Qt::WindowModal);
    // With the width fixed, the wrapping labels can grow only in height: 360 less two margins of
    // 24 leaves 312 pixels for the text.
    setFixedWidth(sheetWidth);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Studio::panel());
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    column->setSpacing(sheetSectionSpacing);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("presetSheetMark"));
    mark->setPixmap(editorSymbol("bookmark.fill", Studio::selection()).pixmap(18, 18));
    titleRow->addWidget(mark);
    title_ = sheetLabel("presetSheetTitle", Studio::font(18, QFont::Bold), this);
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);

    description_ = sheetLabel("presetSheetDescription", Studio::font(Studio::TextStyle::caption), this);
    Studio::setTextRole(description_, Studio::TextRole::secondary);
    column->addWidget(description_);

    auto* nameSection = new QVBoxLayout;
    nameSection->setSpacing(sheetFieldSpacing);
    nameCaption_ = sheetLabel("presetNameCaption", semibold(Studio::font(Studio::TextStyle::caption)), this);
    nameSection->addWidget(nameCaption_);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("presetNameField"));
    nameSection->addWidget(name_);
    column->addLayout(nameSection);

    auto* shortcutSection = new QVBoxLayout;
    shortcutSection->setSpacing(sheetFieldSpacing);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(8);
    shortcutCaption_ =
        sheetLabel("presetShortcutCaption", Studio::font(Studio::TextStyle::caption), this, false);
    picker->addWidget(shortcutCaption_);
    shortcut_ = new QComboBox(this);
    shortcut_->setObjectName(QStringLiteral("presetShortcutPicker"));
    // Item n carries n as its data, and 0 means no shortcut. The first item added also changes the
    // current index, which goes unnoticed here because the signal is not connected yet.
    for (int n = 0; n <= 9; ++n)
        shortcut_->addItem(QString(), n);
    picker->addWidget(shortcut_, 1);
    shortcutSection->addLayout(picker);
    note_ = sheetLabel("presetShortcutNote", Studio::font(Studio::TextStyle::caption2), this);
    shortcutSection->addWidget(note_);
    column->addLayout(shortcutSection);

    error_ = sheetLabel("presetSaveError", Studio::font(Studio::TextStyle::caption), this);
    setLabelColour(error_, QColor(255, 159, 10)); // orange
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("presetSheetCancel"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Return would
    // trigger Cancel instead of Save while Cancel has the focus.
    cancel_->setAutoDefault(false);
    Studio::setButtonStyle(cancel_, Studio::ButtonKind::ordinary);
    buttons->addWidget(cancel_);
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("presetSheetSave"));
    save_->setDefault(true);
    Studio::setButtonStyle(save_, Studio::ButtonKind::prominent);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // Connected only now that all the widgets exist, since limitName and showState use the name
    // field, the picker, the note and the Save button.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &MaterialPresetSaveSheet::save);
    connect(name_, &QLineEdit::textChanged, this, &MaterialPresetSaveSheet::limitName);
    connect(shortcut_, &QComboBox::currentIndexChanged, this, &MaterialPresetSaveSheet::showState);
    // The sheet stays open while the store changes, so a shortcut that gets another holder or a
    // lost selection shows up here at once.
    connect(&store_, &EditorStore::changed, this, &MaterialPresetSaveSheet::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this,
            &MaterialPresetSaveSheet::showTexts);

    // Set after the connections, so the default name passes through limitName like typed text. It
    // is worked out once; a later change of selection doesn't replace it.
    if (const auto material = store_.graphic())
        name_->setText(toQString(defaultMaterialPresetName(store_.materialPresets, *material)));
    name_->setFocus();
    showTexts();
}

void MaterialPresetSaveSheet::showTexts() {
    const QString heading = toQString(L10n::choose("プリセットに保存", "Save as preset"));
    setWindowTitle(heading);
    title_->setText(heading);
    description_->setText(
        toQString(L10n::choose("色・サイズ・アニメーションなど、今の設定を次の配置に使えます。",
                               "Reuse these colors, sizes, animations and other settings on "
                               "new materials.")));
    nameCaption_->setText(toQString(L10n::choose("名前", "Name")));
    name_->setPlaceholderText(toQString(L10n::choose("例：チームカラーのリング", "e.g. Team color rings")));
    shortcutCaption_->setText(toQString(L10n::choose("ショートカット", "Shortcut")));
    // Only the item texts change, not the current index, so the chosen shortcut survives a switch
    // of language.
    shortcut_->setItemText(0, toQString(L10n::text("なし")));
    for (int n = 1; n <= 9; ++n)
        shortcut_->setItemText(n, toQString(materialPresetShortcutText(n)));
    cancel_->setText(toQString(L10n::text("キャンセル")));
    save_->setText(toQString(L10n::text("保存")));
    showState();
}

void MaterialPresetSaveSheet::showState() {
    const std::int64_t shortcut = shortcut_->currentData().toInt();
    const MaterialPreset* holder = presetHoldingShortcut(store_.materialPresets, shortcut);
    note_->setText(toQString(materialPresetShortcutNote(holder, shortcut)));
    setLabelColour(note_, holder ? Studio::selection() : Studio::secondaryText());
    // A name of blanks counts as empty because the save trims it too. A busy store is not tested
    // here: a save tried then is refused, and the error line says so.
    save_->setEnabled(!name_->text().trimmed().isEmpty() && store_.graphic().has_value());
}

// Compares lengths in UTF-16 units, where equal sizes mean that nothing was cut. A pasted text of
// 70 characters is set back to its first 64; that change enters here again, fits, and goes on to
// showState.
void MaterialPresetSaveSheet::limitName() {
    const QString text = name_->text();
    const QString kept = firstCharacters(text, materialPresetNameLimit);
    // Setting the shorter text comes back here once more, with nothing left to cut.
    if (kept.size() != text.size()) return name_->setText(kept);
    showState();
}

void MaterialPresetSaveSheet::save() {
    // The button's state stands for the precondition that showState worked out: a name that isn't
    // blank and a selected material.
    if (!save_->isEnabled()) return;
    const auto refusal = saveMaterialPresetFromSheet(store_, name_->text(), shortcut_->currentData().toInt());
    if (!refusal) {
        accept();
        return;
    }
    // A later refusal replaces this text and a successful save closes the sheet, so the line never
    // has to be cleared.
    error_->setText(toQString(*refusal));
    error_->show();
    // The line that has just appeared needs room; as the width is fixed, only the height can
    // change.
    adjustSize();
}

// ---------------------------------------------------------------- control

MaterialPresetSaveControl::MaterialPresetSaveControl(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("materialPresetSaveControl"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("saveAsPresetButton"));
    button_->setAutoDefault(false);
    // A click on the button leaves the keyboard focus where it was.
    button_->setFocusPolicy(Qt::NoFocus);
    Studio::setButtonStyle(button_, Studio::ButtonKind::ordinary);
    // The styled button centres its content; the label inside keeps it at the leading edge.
    auto* content = new QHBoxLayout(button_);
    content->setContentsMargins(10, 6, 10, 6);
    content->setSpacing(6);
    auto* mark = new QLabel(button_);
    mark->setObjectName(QStringLiteral("saveAsPresetMark"));
    mark->setPixmap(editorSymbol("bookmark.badge.plus", Studio::primaryText()).pixmap(13, 13));
    // Mouse events pass through the icon, and likewise the caption, to the button, so its whole
    // surface acts as one.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(mark);
    caption_ = new QLabel(button_);
    caption_->setObjectName(QStringLiteral("saveAsPresetCaption"));
    caption_->setFont(Studio::font(11, QFont::DemiBold));
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(caption_, 1);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button has no text of its own and its size hint doesn't consider the layout placed
    // inside it, so the height is taken from that layout.
    button_->setMinimumHeight(content->sizeHint().height());
    column->addWidget(button_);

    connect(button_, &QPushButton::clicked, this, &MaterialPresetSaveControl::openSheet);
    // Since showTexts ends in showState, this one callback brings texts, visibility and enabled
    // state up to date together.
    setRowRefresh(this, [this] { showTexts(); });
    connect(&store_, &EditorStore::changed, this, whileRowShows(this, [this] { showState(); }));
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this,
            whileRowShows(this, [this] { showTexts(); }));
    showTexts();
}

void MaterialPresetSaveControl::showTexts() {
    caption_->setText(toQString(L10n::choose("プリセットに保存", "Save as preset")));
    button_->setToolTip(
        toQString(L10n::choose("今の色・サイズ・見た目を保存し、別の素材にも使えます。",
                               "Save these colors, sizes and appearance to use on new materials.")));
    showState();
}

void MaterialPresetSaveControl::showState() {
    const auto material = store_.graphic();
    const bool shown = !material || supportsMaterialPreset(material->kind);
    // isHidden() tells this widget's own setting, whereas isVisible() would also be false while a
    // parent is hidden. Equal values mean the setting is out of date: hidden though it should
    // show, or the other way round.
    if (isHidden() == shown) setVisible(shown);
    const bool enabled = material.has_value() && !materialPresetPanelsBusy(store_);
    if (button_->isEnabled() != enabled) {
        button_->setEnabled(enabled);
        caption_->setEnabled(enabled);
    }
}

// The sheet deletes itself on closing, which clears the QPointer. A click while one is open
// therefore does nothing, and a click after it has gone opens a fresh one.
void MaterialPresetSaveControl::openSheet() {
    if (sheet_) return;
    // The window is the parent, not this control, so the sheet outlives an inspector page that is
    // destroyed while it is open.
    sheet_ = new MaterialPresetSaveSheet(store_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->open();
}

} // namespace zb
