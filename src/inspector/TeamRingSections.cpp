/*
 * Builds the inspector rows that choose which parts of a team ring are shown, and those that set a
 * material's entrance animation. User input goes through the toggles and the picker into single
 * fields of the material, while show() sets the controls back from the material, using fallbacks
 * for missing values. The entrance rows also depend on the store, which decides whether a replay
 * button or a note stands at their end.
 */
#include "inspector/TeamRingSections.h"

#include "canvas/CanvasSelection.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

// The picker's rows in order. Writing turns a row into a style through this table and show() turns
// a style back into a row, so row 1 is broadcast both ways. The style itself is stored, not its
// row, so reordering does not alter saved materials.
constexpr MaterialEntranceStyle kEntranceStyles[] = {
    MaterialEntranceStyle::flash, MaterialEntranceStyle::broadcast, MaterialEntranceStyle::trace};

} // namespace

// ---------------------------------------------------------------- team ring parts

bool TeamRingPartsSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::teamRing;
}

TeamRingPartsSection::TeamRingPartsSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "teamRingPartsSection", parent) {
    rings_ = sectionToggle(store_, this, "teamShowRings", [](Graphic& g, bool on) { g.ringsVisible = on; });
    // The first click gives teamLine its own value, which ends its link to the fill: with the fill
    // on and the line switched off here, the line stays off.
    line_ = sectionToggle(store_, this, "teamConnectLine", [](Graphic& g, bool on) { g.teamLine = on; });
    fill_ = sectionToggle(store_, this, "teamFillArea", [](Graphic& g, bool on) { g.teamFill = on; });
    hint_ = secondaryLabel(this, "teamFillHint", Studio::TextStyle::caption2);
    // The list type is spelled out because the rows have different pointer types, from which no
    // common element type could be deduced.
    for (QWidget* row : std::initializer_list<QWidget*>{rings_, line_, fill_, hint_})
        rows()->addWidget(row);
    refresh();
}

void TeamRingPartsSection::show(const Graphic& material) {
    rings_->setText(toQString(L10n::text("リングを表示")));
    showChecked(rings_, material.ringsVisible.value_or(true));
    line_->setText(toQString(L10n::text("LINEでつなぐ")));
    // A line never set on its own follows the fill.
    showChecked(line_, material.teamLine.value_or(material.teamFill.value_or(false)));
    fill_->setText(toQString(L10n::text("エリアを塗りつぶす")));
    showChecked(fill_, material.teamFill.value_or(false));
    hint_->setText(toQString(L10n::text("塗りつぶしは3人以上。囲む順番で配置します。")));
}

// ---------------------------------------------------------------- entrance

bool EntranceSection::rule(const EditorStore&, const Graphic& material) {
    return hasEntrance(material.kind);
}

EntranceSection::EntranceSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "entranceSection", parent) {
    enabled_ =
        sectionToggle(store_, this, "entranceEnabled", [](Graphic& g, bool on) { g.entranceEnabled = on; });
    rows()->addWidget(enabled_);
    // One container for everything below the check box, so that show() can hide all of it with a
    // single call.
    details_ = new QWidget(this);
    auto* details = new QVBoxLayout(details_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    styleLabel_ = sectionLabel(details_, "entranceStyleLabel", Studio::TextStyle::caption);
    details->addWidget(styleLabel_);
    style_ = sectionPicker(store_, details_, "entranceStyle",
                           [](Graphic& g, int index) { g.entranceStyle = kEntranceStyles[index]; });
    details->addWidget(style_);
    explanation_ = secondaryLabel(details_, "entranceExplanation", Studio::TextStyle::caption2);
    details->addWidget(explanation_);
    preview_ = sectionButton(details_, "entrancePreview", [this] { previewEntrance(store_); });
    details->addWidget(preview_, 0, Qt::AlignLeft);
    continues_ = secondaryLabel(details_, "entranceContinues", Studio::TextStyle::caption2);
    details->addWidget(continues_);
    rows()->addWidget(details_);
    refresh();
}

void EntranceSection::show(const Graphic& material) {
    // Only a stored true opens the details.
    const bool on = material.entranceEnabled == true;
    enabled_->setText(toQString(L10n::choose("INアニメーション", "IN animation")));
    showChecked(enabled_, on);
    details_->setVisible(on);
    styleLabel_->setText(toQString(L10n::choose("登場の動き", "Entrance style")));
    // Picker and explanation both use the effective style, so they cannot disagree.
    const MaterialEntranceStyle effective = material.effectiveEntranceStyle();
    QStringList styles;
    for (MaterialEntranceStyle style : kEntranceStyles)
        styles << toQString(displayName(style));
    // The distance from the table's start is the row: trace gives 2. A style missing from the
    // table would give 3, one past the last row, so a new style must be added there too.
    showChoices(style_, styles,
                int(std::ranges::find(kEntranceStyles, effective) - std::begin(kEntranceStyles)));
    explanation_->setText(toQString(explanation(effective)));
    // Exactly one of the two is shown with the details: the replay button when the store can
    // preview the entrance, otherwise the note that the material continues from the scene before.
    const bool replayable = canPreviewEntrance(store_);
    preview_->setText(toQString(L10n::text("INを再生 ▶")));
    preview_->setVisible(replayable);
    continues_->setText(toQString(L10n::text("前の場面から継続表示しています")));
    continues_->setVisible(!replayable);
}

} // namespace zb
