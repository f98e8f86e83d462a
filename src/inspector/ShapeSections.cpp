/*
 * Builds the inspector rows for four kinds of material, each section's rule() testing for its own
 * kind. The constructors create the controls once, in the order they stand, and give each the
 * field it edits; what the user does goes from there to the store as an edit of a Graphic. In the
 * other direction, show() reads the material and sets titles, values and visibility. Titles are
 * looked up on each show(), so the constructors leave them blank. A field without a stored value
 * is shown through a fallback, and showing that fallback on a slider, check box or picker does not
 * store it.
 */
#include "inspector/ShapeSections.h"

#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "render/ArrowEndSelectorView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace zb {

namespace {

// Shown for lines and simple arrows that store no headSize. On their sliders, 4 to 80 in 760
// positions of 0.1 each, it stands at position 160, as (20 - 4) / 0.1 = 160.
constexpr double kArrowheadDefault = 20;

// A continuous slider: a thousand positions over its range.
constexpr int kFineSteps = 1000;

} // namespace

// ---------------------------------------------------------------- arc bend

bool ArcBendSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::loftedArc;
}

// refresh() stays last here and in the other constructors: show() dereferences every control
// without a null check, so all of them must exist before the section is first filled.
ArcBendSection::ArcBendSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "arcBendSection", parent) {
    auto* presets = new QHBoxLayout;
    // Straight is a stored height of 0, not a cleared field: show() reads a missing height as
    // curveHeight, so clearing it would put the slider at 175.
    straight_ = sectionButton(this, "arcStraight",
                              [this] { store_.editGraphic([](Graphic& g) { g.arcHeight = 0; }); });
    // Stores the same height that show() falls back to, so a material without a height and one set
    // by this button put the slider in the same place.
    curve_ = sectionButton(this, "arcCurve",
                           [this] { store_.editGraphic([](Graphic& g) { g.arcHeight = curveHeight; }); });
    presets->addWidget(straight_);
    presets->addWidget(curve_);
    rows()->addLayout(presets);
    heightLabel_ = sectionLabel(this, "arcBendHeightLabel", Studio::TextStyle::caption);
    rows()->addWidget(heightLabel_);
    // One position is one unit of height, so both presets land exactly on a position: 0 at the
    // left end and 175 at position 175.
    height_ = new SectionSlider(
        store_, "arcBendHeight", 0, 500, 500, [](Graphic& g, double v) { g.arcHeight = v; }, this);
    rows()->addWidget(height_);
    shadowLabel_ = sectionLabel(this, "arcShadowLabel", Studio::TextStyle::caption);
    rows()->addWidget(shadowLabel_);
    // Each position is 0.001 of opacity; the fallback of 0.4 stands at position 400.
    shadow_ = new SectionSlider(
        store_, "arcShadow", 0, 1, kFineSteps, [](Graphic& g, double v) { g.shadowOpacity = v; }, this);
    rows()->addWidget(shadow_);
    refresh();
}

void ArcBendSection::show(const Graphic& material) {
    straight_->setText(toQString(L10n::choose("直線", "Straight")));
    curve_->setText(toQString(L10n::choose("曲線", "Curve")));
    heightLabel_->setText(toQString(L10n::choose("曲がりの高さ", "Arc height")));
    height_->showValue(material.arcHeight.value_or(curveHeight));
    shadowLabel_->setText(toQString(L10n::text("影の濃さ")));
    shadow_->showValue(material.shadowOpacity.value_or(shadowDefault));
}

// ---------------------------------------------------------------- light shape

bool LightShapeSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::qvrSpotlight;
}

LightShapeSection::LightShapeSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "lightShapeSection", parent) {
    widthLabel_ = sectionLabel(this, "lightWidthLabel", Studio::TextStyle::caption);
    rows()->addWidget(widthLabel_);
    // The range starts at 10, so position 0 writes 10 and position 590 writes 600, one unit per
    // step. A light cannot be dragged down to no width.
    width_ = new SectionSlider(
        store_, "lightWidth", 10, 600, 590, [](Graphic& g, double v) { g.lightWidth = v; }, this);
    rows()->addWidget(width_);
    heightLabel_ = sectionLabel(this, "lightHeightLabel", Studio::TextStyle::caption);
    rows()->addWidget(heightLabel_);
    height_ = new SectionSlider(
        store_, "lightHeight", 10, 700, 690, [](Graphic& g, double v) { g.lightHeight = v; }, this);
    rows()->addWidget(height_);
    refresh();
}

void LightShapeSection::show(const Graphic& material) {
    // Manual tracking changes only the two titles; the fields, ranges and fallbacks are the same
    // either way.
    const bool manual = material.isManualTracking();
    widthLabel_->setText(toQString(L10n::text(manual ? "光の形状 · 幅" : "光の幅")));
    // Without a stored width the slider follows size: size 1 gives 100. Size 7 gives 700, which
    // the slider clamps to 600 on display while the material keeps its missing width.
    width_->showValue(material.lightWidth.value_or(material.size * 100));
    heightLabel_->setText(toQString(L10n::text(manual ? "光の形状 · 高さ" : "光の高さ")));
    // The height fallback is 2.2 times the width fallback, so size 1 shows 220. Moving one slider
    // stores that side alone, and the other goes on following size.
    height_->showValue(material.lightHeight.value_or(material.size * 220));
}

// ---------------------------------------------------------------- line

bool LineSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::line;
}

LineSection::LineSection(EditorStore& store, QWidget* parent) : SectionRule(store, "lineSection", parent) {
    end_ = new ArrowEndSelector(QString(), ArrowEnd::none, this);
    end_->setObjectName("lineEnd");
    // The lambda copies the chosen end into the edit, so the edit does not refer back to this
    // handler's argument.
    connect(end_, &ArrowEndSelector::selectionChanged, this,
            [this](ArrowEnd end) { store_.editGraphic([end](Graphic& g) { g.arrowEnd = end; }); });
    rows()->addWidget(end_);
    headLabel_ = sectionLabel(this, "lineArrowheadLabel", Studio::TextStyle::caption);
    rows()->addWidget(headLabel_);
    head_ = new SectionSlider(
        store_, "lineArrowhead", 4, 80, 760, [](Graphic& g, double v) { g.headSize = v; }, this);
    rows()->addWidget(head_);
    animated_ = sectionToggle(store_, this, "lineAnimated", [](Graphic& g, bool on) { g.lineAnimated = on; });
    rows()->addWidget(animated_);
    preview_ = sectionButton(this, "linePreviewMotion", [this] { store_.previewMovement(); });
    rows()->addWidget(preview_, 0, Qt::AlignLeft);
    widthLabel_ = sectionLabel(this, "lineWidthLabel", Studio::TextStyle::caption);
    rows()->addWidget(widthLabel_);
    // Positions are 0.1 apart: a width of 4 stands at position 30, as (4 - 1) / 0.1 = 30.
    width_ = new SectionSlider(
        store_, "lineWidth", 1, 30, 290, [](Graphic& g, double v) { g.lineWidth = v; }, this);
    rows()->addWidget(width_);
    auto* patternRow = new QHBoxLayout;
    patternLabel_ = sectionLabel(this, "linePatternLabel", Studio::TextStyle::caption);
    // sectionLabel makes wrapping labels; this one shares its row with the picker, which takes the
    // spare width through its stretch of 1, so the title is kept on one line.
    patternLabel_->setWordWrap(false);
    patternRow->addWidget(patternLabel_);
    // The row number indexes linePatternChoices() directly and unchecked, so the picker's rows
    // must keep that table's order and count. show() fills them from the same table.
    pattern_ = sectionPicker(store_, this, "linePattern", [](Graphic& g, int index) {
        g.linePattern = linePatternChoices()[index].first;
    });
    patternRow->addWidget(pattern_, 1);
    rows()->addLayout(patternRow);
    refresh();
}

void LineSection::show(const Graphic& material) {
    end_->setTitle(toQString(L10n::choose("先端の形", "Line end")));
    // A line without a stored end has no cap, whereas a simple arrow without one ends in a
    // triangle, although both use arrowEnd. Keep the two fallbacks apart.
    const ArrowEnd end = material.arrowEnd.value_or(ArrowEnd::none);
    end_->setSelection(end);
    // Decided on the stored end: the size stays stored while the line has no cap.
    const bool capped = end != ArrowEnd::none;
    headLabel_->setText(toQString(L10n::choose("矢印ヘッドの大きさ", "Arrowhead size")));
    headLabel_->setVisible(capped);
    head_->setVisible(capped);
    // Set even while the slider is hidden, so that it already stands at the right size when a cap
    // is chosen.
    head_->showValue(material.headSize.value_or(kArrowheadDefault));
    animated_->setText(toQString(L10n::text("順番に描くアニメーション")));
    // A line that never stored this choice counts as animated; only a stored false clears the box.
    showChecked(animated_, material.lineAnimated.value_or(true));
    preview_->setText(toQString(L10n::text("動きを確認 ▶")));
    // The missing width follows size, so size 1.5 shows 6. Label and slider both use this one
    // value.
    const double width = material.lineWidth.value_or(material.size * 4);
    // The label drops the tenths the slider can set: 4.7 reads as 4 px, while the slider stands at
    // 4.7.
    const std::string px = std::to_string(shownWhole(width));
    widthLabel_->setText(toQString(L10n::choose("線の太さ " + px + " px", "Line width " + px + " px")));
    width_->showValue(width);
    patternLabel_->setText(toQString(L10n::text("線の種類")));
    showPatternChoices(pattern_, material.linePattern.value_or(LinePattern::solid));
}

// ---------------------------------------------------------------- simple arrow

bool SimpleArrowSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::simpleArrow;
}

SimpleArrowSection::SimpleArrowSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "simpleArrowSection", parent) {
    start_ = new ArrowEndSelector(QString(), ArrowEnd::none, this);
    start_->setObjectName("simpleArrowStart");
    connect(start_, &ArrowEndSelector::selectionChanged, this,
            [this](ArrowEnd end) { store_.editGraphic([end](Graphic& g) { g.arrowStart = end; }); });
    rows()->addWidget(start_);
    end_ = new ArrowEndSelector(QString(), ArrowEnd::triangle, this);
    end_->setObjectName("simpleArrowEnd");
    connect(end_, &ArrowEndSelector::selectionChanged, this,
            [this](ArrowEnd end) { store_.editGraphic([end](Graphic& g) { g.arrowEnd = end; }); });
    rows()->addWidget(end_);
    auto* dashRow = new QHBoxLayout;
    dashLabel_ = sectionLabel(this, "simpleArrowLineStyleLabel", Studio::TextStyle::caption);
    dashLabel_->setWordWrap(false);
    dashRow->addWidget(dashLabel_);
    // The segment ids carry the meaning: 0 is solid and 1 is dashed. show() titles and checks the
    // buttons by the same ids, so the order must match in both places.
    dash_ = sectionSegments(store_, this, dashRow, "simpleArrowLineStyle", 2,
                            [](Graphic& g, int id) { g.dashed = id == 1; });
    rows()->addLayout(dashRow);
    headLabel_ = sectionLabel(this, "simpleArrowHeadLabel", Studio::TextStyle::caption);
    rows()->addWidget(headLabel_);
    head_ = new SectionSlider(
        store_, "simpleArrowHead", 4, 80, 760, [](Graphic& g, double v) { g.headSize = v; }, this);
    rows()->addWidget(head_);
    refresh();
}

void SimpleArrowSection::show(const Graphic& material) {
    start_->setTitle(toQString(L10n::text("始点の形")));
    start_->setSelection(material.arrowStart.value_or(ArrowEnd::none));
    end_->setTitle(toQString(L10n::text("終点の形")));
    end_->setSelection(material.arrowEnd.value_or(ArrowEnd::triangle));
    dashLabel_->setText(toQString(L10n::text("線の種類")));
    dash_->button(0)->setText(toQString(L10n::text("実線")));
    dash_->button(1)->setText(toQString(L10n::text("点線")));
    const bool dashed = material.dashed.value_or(false);
    // The segments are exclusive, so checking the right one also releases the other; nothing needs
    // to be unchecked here.
    showChecked(dash_->button(dashed ? 1 : 0), true);
    headLabel_->setText(toQString(L10n::text("矢印ヘッド")));
    head_->showValue(material.headSize.value_or(kArrowheadDefault));
}

} // namespace zb
