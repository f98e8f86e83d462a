/*
 * Builds the inspector rows for two kinds of material and keeps them in step with the selected
 * one. Each section has a static rule that accepts a material by its kind alone, a constructor
 * that creates the widgets once, and a show() that writes texts, values and enabled states into
 * them. Edits go the other way: a slider or segment gets a small function that changes one
 * material, while the two wall buttons act on the store. Texts are looked up on each show(), so a
 * language change reaches them the next time it runs.
 */
#include "inspector/WallSections.h"

#include "canvas/CanvasSelection.h"
#include "inspector/SectionControls.h"
#include "model/Localization.h"
#include "model/QtText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// Steps of the 0 to 1 sliders: 1000 steps make one step 0.001, or 0.1 %.
constexpr int kWallSliderSteps = 1000;

// The Japanese text is both the lookup key and, once translated, the printf format. Each
// translation must therefore keep exactly one conversion for a double and write a literal percent
// sign as %%. For example "面の濃さ %.0f%%" with 20 ends in "20%".
QString formatted(const char* japaneseFormat, double value) {
    return QString::asprintf(L10n::text(japaneseFormat).c_str(), value);
}

} // namespace

// ---------------------------------------------------------------- laser wall

bool LaserWallSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::laserWall;
}

LaserWallSection::LaserWallSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "laserWallSection", parent) {
    extend_ = sectionButton(this, "wallExtendToTop", [this] { extendSelectedWallToTop(store_); });
    Studio::setButtonStyle(extend_, Studio::ButtonKind::prominent);
    // Fills the row; taller where its title wraps.
    QSizePolicy fill(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A newly made size policy has height-for-width off, so it is switched on before the policy
    // replaces the button's own.
    fill.setHeightForWidth(true);
    extend_->setSizePolicy(fill);
    rows()->addWidget(extend_);
    resetTop_ = sectionButton(this, "wallResetTop", [this] { resetSelectedWallTop(store_); });
    rows()->addWidget(resetTop_, 0, Qt::AlignLeft);
    heightText_ = sectionLabel(this, "wallHeightText", Studio::TextStyle::caption);
    rows()->addWidget(heightText_);
    // The height puts a hand-moved top back on the height.
    height_ = new SectionSlider(
        store_, "wallHeight", 20, 400, 380,
        [](Graphic& g, double v) {
            g.wallHeight = v;
            g.wallTopPoints.reset();
        },
        this);
    rows()->addWidget(height_);
    heightHint_ = secondaryLabel(this, "wallHeightHint", Studio::TextStyle::caption2);
    rows()->addWidget(heightHint_);
    fillText_ = sectionLabel(this, "wallFillText", Studio::TextStyle::caption);
    rows()->addWidget(fillText_);
    fill_ = new SectionSlider(
        store_, "wallFill", 0, 1, kWallSliderSteps, [](Graphic& g, double v) { g.wallFillOpacity = v; },
        this);
    rows()->addWidget(fill_);
    // Comes last because show() uses the widgets made above without a null check.
    refresh();
}

void LaserWallSection::show(const Graphic& material) {
    extend_->setText(QString::fromUtf8("⤒ ") + toQString(L10n::text("上端を画面外へ")));
    resetTop_->setText(toQString(L10n::text("上端を高さに合わせる")));
    // Top points exist only while the top is set apart from the height. They enable the reset
    // button and show the hint; moving the height slider clears them, so the next show() turns
    // both off again.
    const bool handMoved = material.wallTopPoints.has_value();
    resetTop_->setEnabled(handMoved);
    // A wall without a stored height is shown at 160. The fallback is for display: the material is
    // const here and its height stays unset.
    const double height = material.wallHeight.value_or(160);
    heightText_->setText(formatted("壁の高さ %.0f px", height));
    height_->showValue(height);
    heightHint_->setText(toQString(L10n::text("高さを変えると、手動で動かした上端をそろえ直します。")));
    heightHint_->setVisible(handMoved);
    // Stored as a fraction and shown as a percentage: the fallback 0.2 reads "20%".
    const double fill = material.wallFillOpacity.value_or(0.2);
    fillText_->setText(formatted("面の濃さ %.0f%%", fill * 100));
    fill_->showValue(fill);
}

// ---------------------------------------------------------------- line and space

bool LineAndSpaceSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::lineAndSpace;
}

LineAndSpaceSection::LineAndSpaceSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "lineAndSpaceSection", parent) {
    // The side label, its segments and the hint share one container, so that show() hides or
    // reveals them with a single call.
    sideRows_ = new QWidget(this);
    auto* side = new QVBoxLayout(sideRows_);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(6);
    sideLabel_ = sectionLabel(sideRows_, "shadeSideLabel", Studio::TextStyle::caption);
    side->addWidget(sideLabel_);
    auto* segments = new QHBoxLayout;
    // Segment ids carry the meaning: 0 is the right side, 1 the left. show() titles and checks the
    // buttons by the same ids, so the two must change together.
    side_ = sectionSegments(store_, sideRows_, segments, "shadeSide", 2,
                            [](Graphic& g, int id) { g.shadeLeft = id == 1; });
    side->addLayout(segments);
    sideHint_ = secondaryLabel(sideRows_, "shadeSideHint", Studio::TextStyle::caption2);
    side->addWidget(sideHint_);
    rows()->addWidget(sideRows_);
    pointsHint_ = sectionLabel(this, "shadePointsHint", Studio::TextStyle::caption2);
    rows()->addWidget(pointsHint_);
    darknessText_ = sectionLabel(this, "shadeDarknessText", Studio::TextStyle::caption);
    rows()->addWidget(darknessText_);
    darkness_ = new SectionSlider(
        store_, "shadeDarkness", 0, 1, kWallSliderSteps, [](Graphic& g, double v) { g.shadeOpacity = v; },
        this);
    rows()->addWidget(darkness_);
    falloffText_ = sectionLabel(this, "shadeFalloffText", Studio::TextStyle::caption);
    rows()->addWidget(falloffText_);
    // 980 steps over 20 to 1000 make one step 1 px, which matches the whole number in the label.
    falloff_ = new SectionSlider(
        store_, "shadeFalloff", 20, 1000, 980, [](Graphic& g, double v) { g.shadeFalloff = v; }, this);
    rows()->addWidget(falloff_);
    widthText_ = sectionLabel(this, "shadeLineWidthText", Studio::TextStyle::caption);
    rows()->addWidget(widthText_);
    // 290 steps over 1 to 30 make one step 0.1 px, while the label rounds to whole pixels: a width
    // of 3.4 reads as 3.
    width_ = new SectionSlider(
        store_, "shadeLineWidth", 1, 30, 290, [](Graphic& g, double v) { g.lineWidth = v; }, this);
    rows()->addWidget(width_);
    refresh();
}

void LineAndSpaceSection::show(const Graphic& material) {
    // From four points on, the last two points give the shaded area and there is no side.
    sideRows_->setVisible(material.points.size() <= 3);
    sideLabel_->setText(toQString(L10n::text("暗くする側")));
    side_->button(0)->setText(toQString(L10n::text("右側")));
    side_->button(1)->setText(toQString(L10n::text("左側")));
    // Anything but true, an unset side included, checks button 0, the right side.
    showChecked(side_->button(material.shadeLeft == true ? 1 : 0), true);
    sideHint_->setText(toQString(L10n::text("水平な線では「右側」が下、「左側」が上です。")));
    pointsHint_->setText(toQString(L10n::choose("最初の2点がライン、残り2点が暗くする範囲です。",
                                                "First two points: line. Last two points: shaded area.")));
    // Like the wall's values, these fallbacks (0.55, 180 and 3) are shown without being stored in
    // the material.
    const double darkness = material.shadeOpacity.value_or(0.55);
    darknessText_->setText(formatted("暗さ %.0f%%", darkness * 100));
    darkness_->showValue(darkness);
    const double falloff = material.shadeFalloff.value_or(180);
    falloffText_->setText(formatted("グラデーションの幅 %.0f px", falloff));
    falloff_->showValue(falloff);
    const double width = material.lineWidth.value_or(3);
    widthText_->setText(formatted("線の太さ %.0f px", width));
    width_->showValue(width);
}

} // namespace zb
