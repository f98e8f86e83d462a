/*
 * Builds one column of pitch keying controls and keeps it in step with the store. Buttons, sliders
 * and the protect switch write through functions that take the store, and its changed signal leads
 * back to refresh, which reads the values again. Showing a value must not count as an edit, so
 * sliders are set with their signals blocked and the switch listens to clicks. A hidden block
 * ignores changes and catches up in showEvent.
 */
#include "inspector/GroundKeyControls.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasSelection.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Graphic.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/GroundKeyEditing.h"
#include "store/EditorStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zb {

namespace {

// Slider positions: fine enough that a drag over the column's width moves the value smoothly.
constexpr int groundKeySliderSteps = 1000;
// Ends of the two slider ranges, in the units of the stored values. The pair given to slider() for
// writing must also be given to showPosition for reading, or the handle would stand for a
// different value than it writes. One slider step is 0.000115 of softness or 0.00029 of strength.
constexpr double softnessLow = 0.005;
constexpr double softnessHigh = 0.12;
constexpr double strengthLow = 0.01;
constexpr double strengthHigh = 0.3;

// The sampled grass colour as a small rounded tile.
class GroundColorSwatch : public QWidget {
  public:
    explicit GroundColorSwatch(QWidget* parent) : QWidget(parent) {
        setObjectName("groundKeySwatch");
        setFixedSize(28, 18);
    }
    void setColor(const QColor& color) {
        // refresh passes the sampled colour on each store change it follows, so an unchanged one
        // is dropped here to save a repaint.
        if (color == color_) return;
        color_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(tile, color_);
    }

  private:
    QColor color_;
};

// The inverse of the mapping in GroundKeyControls::slider, rounded to the nearest step. A softness
// of 0.05 gives 0.045 / 0.115 * 1000 = 391.3, so position 391. A value outside the range rests at
// the nearer end: 0.2 gives 1000. The clamp comes before the conversion to int, so a far-off value
// cannot overflow it.
int positionOf(double value, double low, double high) {
    const double at = std::round((value - low) / (high - low) * groundKeySliderSteps);
    return int(std::clamp(at, 0.0, double(groundKeySliderSteps)));
}

void showPosition(QSlider* slider, double value, double low, double high) {
    if (slider->isSliderDown()) return; // the user's drag has the last word
    // Without the blocker, setValue would emit valueChanged and write the rounded value back: a
    // stored softness of 0.05 would turn into 0.049965 merely by being shown.
    const QSignalBlocker quiet(slider);
    slider->setValue(positionOf(value, low, high));
}

} // namespace

GroundKeyControls::GroundKeyControls(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("groundKeyControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    title_ = sectionLabel(this, "groundKeyTitle", Studio::TextStyle::caption);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    column->addWidget(title_);

    pick_ = wrappingButton(this, "groundKeyPick", [this] { beginPitchKeying(store_); });
    column->addWidget(pick_);

    sampled_ = new QWidget(this);
    sampled_->setObjectName("groundKeySampled");
    auto* sampledRow = new QHBoxLayout(sampled_);
    sampledRow->setContentsMargins(0, 0, 0, 0);
    swatch_ = new GroundColorSwatch(sampled_);
    sampledRow->addWidget(swatch_, 0, Qt::AlignVCenter);
    sampledText_ = sectionLabel(sampled_, "groundKeySampledText", Studio::TextStyle::caption);
    sampledRow->addWidget(sampledText_, 1, Qt::AlignVCenter);
    column->addWidget(sampled_);

    // The colour count, the reset button and the softness rows share this holder, so refresh hides
    // or shows them together with one call.
    clipRows_ = new QWidget(this);
    clipRows_->setObjectName("groundKeyClipRows");
    auto* clipColumn = new QVBoxLayout(clipRows_);
    clipColumn->setContentsMargins(0, 0, 0, 0);
    clipColumn->setSpacing(8);
    count_ = sectionLabel(clipRows_, "groundKeyColorCount", Studio::TextStyle::caption2);
    clipColumn->addWidget(count_);
    reset_ = wrappingButton(clipRows_, "groundKeyReset", [this] { resetGroundColors(store_); });
    clipColumn->addWidget(reset_);
    softnessText_ = sectionLabel(clipRows_, "groundKeySoftnessText", Studio::TextStyle::caption);
    clipColumn->addWidget(softnessText_);
    softness_ = slider(clipRows_, "groundKeySoftness", softnessLow, softnessHigh, setKeySoftness);
    clipColumn->addWidget(softness_);
    column->addWidget(clipRows_);

    strengthText_ = sectionLabel(this, "groundKeyStrengthText", Studio::TextStyle::caption);
    column->addWidget(strengthText_);
    strength_ = slider(this, "groundKeyStrength", strengthLow, strengthHigh, setKeyStrength);
    column->addWidget(strength_);

    eraseHint_ = secondaryLabel(this, "groundKeyEraseHint", Studio::TextStyle::caption2);
    column->addWidget(eraseHint_);
    protect_ = new WrappingToggle(this, "groundKeyProtect");
    // clicked comes from the user's action and not from setChecked, so refresh can update the box
    // without writing to the store. Connecting toggled instead would send each shown state back as
    // an edit.
    connect(protect_->box(), &QCheckBox::clicked, this,
            [this](bool on) { setGroundKeyProtection(store_, on); });
    column->addWidget(protect_);
    protectHint_ = secondaryLabel(this, "groundKeyProtectHint", Studio::TextStyle::caption2);
    column->addWidget(protectHint_);

    // Several blocks live in the column's panels at once; only the one on screen follows the store.
    connect(&store_, &EditorStore::changed, this, [this] {
        if (isVisible()) refresh();
    });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] {
        if (isVisible()) showTexts();
    });
    // Fills the block once before it is first shown, so that the rows that do not apply are
    // already hidden when its size is asked for.
    refresh();
}

// Makes a slider over integer positions whose value runs linearly from `low` to `high`. A page
// step is 100 positions, a tenth of the range.
QSlider* GroundKeyControls::slider(QWidget* parent, const char* name, double low, double high,
                                   void (*write)(EditorStore&, double)) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(0, groundKeySliderSteps);
    s->setPageStep(groundKeySliderSteps / 10);
    // valueChanged covers dragging, keys, wheel and page steps alike, and during a drag it writes
    // at each new position. Position 500 of the softness slider writes 0.005 + 0.115 * 0.5 =
    // 0.0625.
    connect(s, &QSlider::valueChanged, this, [this, low, high, write](int position) {
        write(store_, low + (high - low) * double(position) / groundKeySliderSteps);
    });
    return s;
}

void GroundKeyControls::showEvent(QShowEvent* event) {
    // Store and language changes were skipped while the block was hidden, so everything is read
    // again before it appears.
    refresh();
    QWidget::showEvent(event);
}

void GroundKeyControls::refresh() {
    const std::optional<Graphic> material = store_.graphic();
    const bool cutout = material && hasPlayerCutout(material->kind);
    const bool erase = material && material->kind == GraphicKind::playerErase;
    const std::optional<RGB> sampled = sampledGroundColor(store_);
    // The cast holds because the constructor puts a GroundColorSwatch into swatch_; the class is
    // local to this file, so the header can name it only as a QWidget. With no sample the tile
    // keeps its last colour, and its row is hidden just below.
    if (sampled) static_cast<GroundColorSwatch*>(swatch_)->setColor(shownColor(*sampled));
    sampled_->setVisible(sampled.has_value());
    clipRows_->setVisible(!cutout);
    showPosition(softness_, shownKeySoftness(store_), softnessLow, softnessHigh);
    showPosition(strength_, shownKeyStrength(store_), strengthLow, strengthHigh);
    eraseHint_->setVisible(erase);
    protect_->setVisible(!erase);
    protectHint_->setVisible(!erase);
    const Segment* clip = store_.segment();
    // No clip, or a clip whose setting was never stored, shows as unchecked.
    showChecked(protect_->box(), clip && clip->groundKeyEnabled.value_or(false));
    protect_->setEnabled(groundKeyCanProtect(store_));
    showTexts();
}

// Sets more than the language: the pick button's wording follows the picking state and the count
// line follows the clip, so refresh ends with this call on store changes too.
void GroundKeyControls::showTexts() {
    title_->setText(toQString(L10n::text("ピッチキーイング")));
    pick_->setText(toQString(
        L10n::text(store_.pickingGround() ? "芝をクリック…（Escで中止）" : "スポイトで地面色を選ぶ")));
    sampledText_->setText(toQString(L10n::text("取得した地面色")));
    const std::string n = std::to_string(groundColorCount(store_.segment()));
    const std::string limit = std::to_string(groundColorLimit);
    count_->setText(
        toQString(L10n::choose("地面色 " + n + " / " + limit + "色 · 日なたと日陰を追加できます",
                               "Ground colors " + n + " / " + limit + " · Add sunlit and shaded samples")));
    reset_->setText(toQString(L10n::text("地面色をリセット")));
    softnessText_->setText(toQString(L10n::text("境界のやわらかさ")));
    strengthText_->setText(toQString(L10n::text("キーイングの強度")));
    eraseHint_->setText(toQString(L10n::choose(
        "地面色を選ぶと、芝を消す範囲から除外して選手の境界を整えます。消し残りは「消す範囲を手直し」で調整し"
        "てください。",
        "Choose the pitch color to exclude grass from the erase mask and refine the player's edges. Use "
        "Refine erase mask for missed areas.")));
    protect_->setText(toQString(L10n::text("地面キーで選手を保護")));
    protectHint_->setText(
        toQString(L10n::text("芝の色を透明にして選手を残します。芝と似た色のユニフォームや白線は、"
                             "抜き具合・保護ブラシで調整してください。")));
}

} // namespace zb
