/*
 * Builds the two inspector sections for text materials and keeps their controls in step with the
 * selected one. Each control gets a small callback that writes one field of the material, and
 * show() reads the fields back, filling in a default where one is absent. Those defaults are for
 * display only and are not written to the material. Labels are set in show() rather than in the
 * constructors, so each call picks up the current display language.
 */
#include "inspector/TextSections.h"

#include "app/StudioColorWell.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "model/TextCount.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>

#include <algorithm>

namespace zb {

namespace {

// The button id indexes both this array and the names below, so the two must keep the same order
// and length.
constexpr TextAlignment kTextAlignments[] = {TextAlignment::left, TextAlignment::center,
                                             TextAlignment::right};
constexpr const char* kTextAlignmentNames[] = {"左", "中央", "右"};

} // namespace

bool TextStyleSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::text;
}

double TextStyleSection::shownWidth(const Graphic& material) {
    // A stored width is returned as it is; the 300 to 1100 limits apply only to the estimate.
    if (material.textWidth) return *material.textWidth;
    // About one set character per 30 points of size, with the plate's margin.
    const double characters = double(graphemeCount(material.text));
    // At size 1, 20 characters give 20 * 30 * 0.94 + 8 = 572. Five give 149, which is raised to
    // 300, and 40 give 1136, which is cut to 1100.
    return std::min(1100.0, std::max(300.0, characters * 30 * material.size * 0.94 + 8));
}

TextStyleSection::TextStyleSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "textStyleSection", parent) {
    // The label stands over its segments: the three names take the column's whole width.
    alignmentLabel_ = sectionLabel(this, "textAlignmentLabel", Studio::TextStyle::caption);
    rows()->addWidget(alignmentLabel_);
    auto* alignmentRow = new QHBoxLayout;
    alignment_ = sectionSegments(store_, this, alignmentRow, "textAlignment", 3,
                                 [](Graphic& g, int id) { g.textAlignment = kTextAlignments[id]; });
    rows()->addLayout(alignmentRow);
    widthLabel_ = sectionLabel(this, "textWidthLabel", Studio::TextStyle::caption);
    rows()->addWidget(widthLabel_);
    // 1020 steps over 80 to 1100 make each step one unit of width.
    width_ = new SectionSlider(
        store_, "textWidth", 80, 1100, 1020, [](Graphic& g, double v) { g.textWidth = v; }, this);
    rows()->addWidget(width_);
    plate_ =
        sectionToggle(store_, this, "textFillBackground", [](Graphic& g, bool on) { g.textBackground = on; });
    rows()->addWidget(plate_);
    plateColor_ = sectionColorRow(store_, this, "textBackgroundColor", &Graphic::backgroundRGB);
    rows()->addWidget(plateColor_);
    outline_ = sectionToggle(store_, this, "textOutline", [](Graphic& g, bool on) { g.textOutline = on; });
    rows()->addWidget(outline_);
    outlineColor_ = sectionColorRow(store_, this, "textOutlineColor", &Graphic::outlineRGB);
    rows()->addWidget(outlineColor_);
    // Comes last because show() uses the row pointers without null checks.
    refresh();
}

void TextStyleSection::show(const Graphic& material) {
    alignmentLabel_->setText(toQString(L10n::text("文字揃え")));
    const TextAlignment alignment = material.textAlignment.value_or(TextAlignment::left);
    for (int id = 0; id < 3; ++id) {
        QAbstractButton* segment = alignment_->button(id);
        segment->setText(toQString(L10n::text(kTextAlignmentNames[id])));
        showChecked(segment, kTextAlignments[id] == alignment);
    }
    widthLabel_->setText(toQString(L10n::text("文字枠の幅")));
    width_->showValue(shownWidth(material));
    // A text with no stored choice has its plate on, while the outline below defaults to off.
    const bool plate = material.textBackground.value_or(true);
    plate_->setText(toQString(L10n::text("背景を塗りつぶす")));
    showChecked(plate_, plate);
    // Hiding the colour row leaves backgroundRGB alone, so a chosen colour is back when the plate
    // is switched on again.
    plateColor_->setVisible(plate);
    plateColor_->setTitle(toQString(L10n::text("背景色")));
    plateColor_->setColor(shownColor(material.backgroundRGB.value_or(plateDefaultRGB)));
    const bool outline = material.textOutline.value_or(false);
    outline_->setText(toQString(L10n::text("アウトライン")));
    showChecked(outline_, outline);
    outlineColor_->setVisible(outline);
    outlineColor_->setTitle(toQString(L10n::text("輪郭の色")));
    outlineColor_->setColor(shownColor(material.outlineRGB.value_or(outlineDefaultRGB)));
}

bool TextContentSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::text;
}

TextContentSection::TextContentSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "textContentSection", parent) {
    hint_ = secondaryLabel(this, "textContentHint", Studio::TextStyle::caption2);
    rows()->addWidget(hint_);
    text_ = new SectionTextEdit(
        store_, "textContent", textLimit, [](Graphic& g, const std::string& typed) { g.text = typed; }, this);
    rows()->addWidget(text_);
    refresh();
}

void TextContentSection::show(const Graphic& material) {
    hint_->setText(toQString(L10n::text("映像上でダブルクリックして直接編集")));
    text_->setPlaceholderText(toQString(L10n::text("テキスト")));
    text_->showText(material.text);
}

} // namespace zb
