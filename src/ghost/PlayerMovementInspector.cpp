/*
 * Builds the settings column for a player-move material once and from then on only updates it. The
 * controls write the selected material through the store, either by `bindMaterialSlider` or by
 * `editGraphic`. The store's change signal, or a new language, then leads to `refresh`, which
 * copies the material back into the rows. Refresh sets the controls with their signals blocked;
 * otherwise showing a value would count as an edit and start the round again.
 */
#include "ghost/PlayerMovementInspector.h"

#include "app/StudioDesign.h"
#include "ghost/PlayerMovementPathInspector.h"
#include "inspector/GraphicColors.h"
#include "inspector/GroundKeyControls.h"
#include "inspector/MaterialSliderBinding.h"
#include "inspector/RowRefresh.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "repair/CutoutRepairEditing.h"
#include "repair/PlayerRepairInspector.h"
#include "store/EditorStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

// Sliders count hundredths: seconds, size factors and the fade in steps of 0.01.
constexpr double step = 100;

// Plain text keeps Qt from reading markup into a caption. The text itself is left empty here,
// because refresh sets it again after a change of language.
QLabel* caption(QWidget* parent, const char* name, Studio::TextStyle style = Studio::TextStyle::caption) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Studio::font(style));
    Studio::setTextRole(label, Studio::TextRole::primary);
    return label;
}

// The bounds are given in real units: 0.25 to 4 becomes 25 to 400. Rounding matters, as 0.29 × 100
// lies just below 29 and plain truncation would give 28.
QSlider* slider(QWidget* parent, const char* name, double low, double high) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(int(std::lround(low * step)), int(std::lround(high * step)));
    return s;
}

// A value between two steps or outside the range is shown at the nearest position, and the
// material keeps its exact number, since no signal goes out.
void showValue(QSlider* s, double value) {
    const QSignalBlocker block(s);
    s->setValue(int(std::lround(value * step)));
}

// The text is a printf format for one double. Its translation must keep exactly one such
// placeholder, and a literal percent sign has to be doubled.
std::string filled(const char* japaneseFormat, double value) {
    return fromQString(QString::asprintf(L10n::text(japaneseFormat).c_str(), value));
}

} // namespace

// The order of the `addWidget` calls is the order on screen. All members must exist before the
// `refresh` at the end, which uses them without checking.
PlayerMovementInspector::PlayerMovementInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("playerMovementInspector");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    method_ = caption(this, "movementCutoutMethod");
    Studio::setTextRole(method_, Studio::TextRole::secondary);
    column->addWidget(method_);
    refine_ = new QPushButton(this);
    refine_->setObjectName("movementRefineCutout");
    refine_->setAutoDefault(false);
    refine_->setIcon(QIcon::fromTheme(QStringLiteral("draw-brush")));
    refine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Studio::setButtonStyle(refine_, Studio::ButtonKind::ordinary);
    connect(refine_, &QPushButton::clicked, this, [this] { refineCutout(store_); });
    column->addWidget(refine_);
    corrections_ = caption(this, "movementCorrections", Studio::TextStyle::caption2);
    column->addWidget(corrections_);
    // Not kept in a member: it is given the store itself, and this class's refresh does not touch
    // it.
    auto* groundKey = new GroundKeyControls(store_, this);
    groundKey->setObjectName("movementGroundKeyControls");
    column->addWidget(groundKey);
    cutoutStatus_ = caption(this, "movementCutoutStatus");
    column->addWidget(cutoutStatus_);

    path_ = new PlayerMovementPathInspector(store_, this);
    column->addWidget(path_);

    delayText_ = caption(this, "movementDelayText");
    column->addWidget(delayText_);
    delay_ = slider(this, "movementDelay", 0, 60);
    // `step` is a double, so the division keeps the fraction: position 150 becomes 1.5 s.
    bindMaterialSlider(store_, delay_, [](Graphic& g, int v) { g.moveDelay = v / step; });
    column->addWidget(delay_);

    scaleText_ = caption(this, "movementScaleText");
    column->addWidget(scaleText_);
    scale_ = slider(this, "movementScale", 0.25, 4);
    bindMaterialSlider(store_, scale_, [](Graphic& g, int v) { g.moveScale = v / step; });
    column->addWidget(scale_);

    arrow_ = new WrappingToggle(this, "movementArrow");
    Studio::setTextRole(arrow_, Studio::TextRole::primary);
    // `toggled` also fires when the box is set by code, which is why refresh blocks the box while
    // it sets it.
    connect(arrow_->box(), &QCheckBox::toggled, this,
            [this](bool on) { store_.editGraphic([on](Graphic& g) { g.moveArrow = on; }); });
    column->addWidget(arrow_);

    // The rows that make sense only with an arrow share one parent, so a single `setVisible` hides
    // them all.
    arrowRows_ = new QWidget(this);
    auto* arrowColumn = new QVBoxLayout(arrowRows_);
    arrowColumn->setContentsMargins(0, 0, 0, 0);
    arrowColumn->setSpacing(8);
    arrowScaleText_ = caption(arrowRows_, "movementArrowScaleText");
    arrowColumn->addWidget(arrowScaleText_);
    arrowScale_ = slider(arrowRows_, "movementArrowScale", 0.25, 4);
    bindMaterialSlider(store_, arrowScale_, [](Graphic& g, int v) { g.moveArrowScale = v / step; });
    arrowColumn->addWidget(arrowScale_);
    // The material colour row, titled after the arrow it paints.
    arrowColumn->addWidget(new MovementArrowColors(store_, arrowRows_));
    lineTitle_ = caption(arrowRows_, "movementArrowLineTitle");
    arrowColumn->addWidget(lineTitle_);
    auto* lineRow = new QHBoxLayout;
    lineRow->setSpacing(0);
    line_ = new QButtonGroup(arrowRows_);
    line_->setExclusive(true);
    // The ids are the contract with the click handler below and with `refresh`: 0 is the solid
    // line, 1 the dotted one.
    for (int id = 0; id < 2; ++id) {
        auto* b = new QToolButton(arrowRows_);
        b->setObjectName(QStringLiteral("movementArrowLine%1").arg(id));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        line_->addButton(b, id);
        lineRow->addWidget(b);
    }
    // A click on the button already chosen arrives here as well and writes the same pattern again.
    connect(line_, &QButtonGroup::idClicked, this, [this](int id) {
        store_.editGraphic(
            [id](Graphic& g) { g.linePattern = id == 0 ? LinePattern::solid : LinePattern::dotted; });
    });
    arrowColumn->addLayout(lineRow);
    column->addWidget(arrowRows_);

    arrowHint_ = caption(this, "movementArrowHint", Studio::TextStyle::caption2);
    Studio::setTextRole(arrowHint_, Studio::TextRole::secondary);
    column->addWidget(arrowHint_);
    tooLong_ = caption(this, "movementTooLong", Studio::TextStyle::caption2);
    tooLong_->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
    column->addWidget(tooLong_);

    durationTitle_ = caption(this, "movementDurationTitle");
    column->addWidget(durationTitle_);
    // The lower end equals the shortest duration the drawing accepts. The upper end is
    // provisional, as refresh lowers it to the length of the clip.
    duration_ = slider(this, "movementDuration", 0.3, 10);
    bindMaterialSlider(store_, duration_, [](Graphic& g, int v) { g.moveDuration = v / step; });
    column->addWidget(duration_);
    durationText_ = caption(this, "movementDurationText");
    column->addWidget(durationText_);

    // How the filmed player at the start position is hidden.
    column->addWidget(new PlayerRepairInspector(store_, this));

    // Grouped like the arrow rows, since the fade has no effect once the filmed player is erased.
    fadeRows_ = new QWidget(this);
    auto* fadeColumn = new QVBoxLayout(fadeRows_);
    fadeColumn->setContentsMargins(0, 0, 0, 0);
    fadeColumn->setSpacing(8);
    fadeText_ = caption(fadeRows_, "movementFadeText");
    fadeColumn->addWidget(fadeText_);
    fade_ = slider(fadeRows_, "movementFade", 0, 1);
    bindMaterialSlider(store_, fade_, [](Graphic& g, int v) { g.ghostFade = v / step; });
    fadeColumn->addWidget(fade_);
    column->addWidget(fadeRows_);

    preview_ = new QPushButton(this);
    preview_->setObjectName("movementPreview");
    preview_->setAutoDefault(false);
    connect(preview_, &QPushButton::clicked, this, [this] { store_.previewMovement(); });
    column->addWidget(preview_);
    column->addStretch(1);

    // One refresh callback serves both signals: store changes alter values, a language change
    // alters the texts.
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // Fills the empty captions and sets the initial positions, as no signal has arrived yet.
    refresh();
}

// True only while the selected material is a player move; with nothing selected it is false.
bool PlayerMovementInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && g->kind == GraphicKind::playerMove;
}

void PlayerMovementInspector::refresh() {
    const auto selected = store_.graphic();
    // For another kind of material the rows keep their last state instead of showing values that
    // are not theirs. With no selection, a new material supplies the defaults, so the texts are
    // still filled in.
    if (selected && selected->kind != GraphicKind::playerMove) return;
    const Graphic g = selected.value_or(Graphic::newMaterial(GraphicKind::playerMove));

    method_->setVisible(g.cutoutMethod.has_value());
    // Stored in the language of the moment it was cut out: shown in today's.
    method_->setText(toQString(g.cutoutMethod ? L10n::displayStatus(*g.cutoutMethod) : std::string()));
    refine_->setText(toQString(L10n::text("切り抜きを手直し")));
    // No stroke list and an empty one both count as zero and hide the line.
    const std::size_t strokes = g.cutoutStrokes ? g.cutoutStrokes->size() : 0;
    corrections_->setVisible(strokes > 0);
    corrections_->setText(
        toQString(L10n::choose("手直し " + std::to_string(strokes) + " 回 · 保存・書き出しに反映",
                               std::to_string(strokes) + " corrections · Included in saves and exports")));
    cutoutStatus_->setText(toQString(store_.sprites.contains(g.id)
                                         ? L10n::text("切り抜いた選手の白い点を移動先へドラッグ")
                                         : L10n::text("切り抜きを準備中。")));

    // The fallbacks here (delay 0, scale 1, arrow on, duration 2.5, fade 0.65) repeat those in the
    // movement drawing. Change both together, or the panel will show values that are not the ones
    // drawn.
    const double delay = g.moveDelay.value_or(0);
    delayText_->setText(toQString(filled("開始まで %.1f秒", delay)));
    showValue(delay_, delay);
    const double scale = g.moveScale.value_or(1);
    // Stored as a factor, shown in percent: 1.25 reads 125%.
    scaleText_->setText(toQString(filled("移動後の大きさ %.0f%%", 100 * scale)));
    showValue(scale_, scale);

    const bool arrow = g.moveArrow.value_or(true);
    {
        const QSignalBlocker block(arrow_->box());
        arrow_->box()->setChecked(arrow);
    }
    arrow_->setText(toQString(L10n::text("移動先へ矢印を描く")));
    // Hiding the rows leaves the arrow's size, colour and line in the material, so they return
    // when the arrow is switched on again.
    arrowRows_->setVisible(arrow);
    const double arrowScale = g.moveArrowScale.value_or(1);
    const std::string percent = std::to_string(shownWhole(100 * arrowScale));
    arrowScaleText_->setText(
        toQString(L10n::choose("矢印の大きさ " + percent + "%", "Arrow size " + percent + "%")));
    showValue(arrowScale_, arrowScale);
    lineTitle_->setText(toQString(L10n::choose("矢印の線", "Arrow line")));
    {
        const QSignalBlocker block(line_);
        line_->button(0)->setText(toQString(L10n::text("実線")));
        line_->button(1)->setText(toQString(L10n::text("点線")));
        const bool dotted = g.linePattern.value_or(LinePattern::solid) == LinePattern::dotted;
        // Checking one button unchecks the other, because the group is exclusive.
        line_->button(dotted ? 1 : 0)->setChecked(true);
    }
    arrowHint_->setText(toQString(L10n::text(
        "矢印の両端のオレンジの四角で位置を調整。太さとヘッドの大きさは「矢印の大きさ」で変更できます。")));

    const double clipLength = store_.duration();
    const double duration = g.moveDuration.value_or(2.5);
    // The move needs its delay as well as its duration: 1 s plus 2.5 s in a clip of 3 s shows the
    // warning.
    tooLong_->setVisible(delay + duration > clipLength);
    tooLong_->setText(toQString(L10n::text("最後まで見せるにはフリーズの表示秒数を延ばしてください")));
    durationTitle_->setText(toQString(L10n::text("移動にかける秒数")));
    {
        const QSignalBlocker block(duration_);
        // Clips of 0.1, 4 and 20 s give maxima of 30, 400 and 1000, so the range never falls below
        // its own minimum. Lowering the maximum can push the handle down, and without the blocker
        // that would shorten the stored duration.
        duration_->setMaximum(int(std::lround(std::min(10.0, std::max(0.3, clipLength)) * step)));
    }
    // Set after the maximum, because the slider would cut the value to the previous limit. The
    // text below shows the stored duration even where the handle stops short of it.
    showValue(duration_, duration);
    durationText_->setText(toQString(filled("%.1f秒", duration)));

    // Matches the drawing, which leaves out the faded copy when the original is erased.
    fadeRows_->setVisible(!g.eraseOriginal.value_or(false));
    fadeText_->setText(toQString(L10n::text("元の選手を薄くする")));
    showValue(fade_, g.ghostFade.value_or(0.65));
    preview_->setText(toQString(L10n::text("動きを確認 ▶")));
}

} // namespace zb
