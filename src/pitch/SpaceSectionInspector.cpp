/*
 * Builds the settings panel for a selected space graphic and keeps it in step with the store. The
 * constructor creates the controls once, without titles or values, and connects each to a small
 * edit passed to `editGraphic`. `showStore` is the other direction: it reads the selected graphic
 * and fills in texts, values and visibility, and it runs at the end of construction and again
 * through the refresh hooked to store and language changes. Controls that signal on programmatic
 * changes are blocked while they are filled, so that showing a value never counts as editing it.
 */
#include "pitch/SpaceSectionInspector.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "inspector/RowRefresh.h"
#include "inspector/SectionControls.h"
#include "inspector/SegmentRow.h"
#include "inspector/WrappingButton.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "pitch/PitchSpaceInspector.h"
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

#include <cmath>

namespace zb {

namespace {

// The defaults here stand in for values the graphic leaves unset; they are displayed, not written
// to it. This colour and the 2.4-second lap equal the fallbacks the glow drawing uses, so the
// panel shows what is drawn; change them together.
const RGB kOutlineDefault{0.7, 1.0, 0.2};
const RGB kFillDefault{0.68, 1.0, 0.2};
constexpr double kStrokeOpacityDefault = 1.0;
constexpr double kFillOpacityDefault = 0.22;
constexpr double kGlowSpeedDefault = 2.4;
// The glow speed slider: 0.6 … 12 seconds a lap in steps of 0.1.
constexpr int kGlowSpeedLow = 6;
constexpr int kGlowSpeedHigh = 120;

QLabel* caption(QWidget* parent, const char* name, Studio::TextStyle style = Studio::TextStyle::caption) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(Studio::font(style));
    return label;
}

QSlider* slider(QWidget* parent, const char* name, int low, int high) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(low, high);
    return s;
}

// Two checkable segments, ids 0 and 1, side by side where their titles fit, else stacked.
QButtonGroup* segments(QWidget* parent, QLayout* into, const char* name) {
    // Exclusive, so checking one segment unchecks the other. `showStore` relies on this and only
    // ever checks the segment that applies.
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    auto* row = new SegmentRow(parent);
    for (int id = 0; id < 2; ++id) {
        auto* b = new QToolButton(row);
        // The id becomes part of the object name, giving for example `spaceShape0` and
        // `spaceShape1`.
        b->setObjectName(QString::fromLatin1(name) + QString::number(id));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b, id);
        row->addSegment(b);
    }
    into->addWidget(row);
    row->spaceAs(into);
    return group;
}

} // namespace

// False with nothing selected as well as for other kinds of graphic. `showStore` tests the same
// condition itself, because a refresh can arrive after the selection has changed.
bool SpaceSectionInspector::shows(const EditorStore& store) {
    const auto g = store.graphic();
    return g && g->kind == GraphicKind::space;
}

SpaceSectionInspector::SpaceSectionInspector(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("spaceSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PitchSpaceInspector(store_, this));

    // The glow that travels around the outline.
    glow_ = new WrappingToggle(this, "spaceGlow");
    // `toggled` fires for `setChecked` as well as for a click, so code that sets this box must
    // block its signals or it will edit the graphic.
    connect(glow_->box(), &QCheckBox::toggled, this,
            [this](bool on) { store_.editGraphic([on](Graphic& g) { g.spaceGlowEnabled = on; }); });
    column->addWidget(glow_);
    // The glow's settings share one container, so a single visibility call hides them all while
    // the glow is off.
    glowDetails_ = new QWidget(this);
    auto* details = new QVBoxLayout(glowDetails_);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(8);
    auto* speedRow = new QHBoxLayout;
    glowSpeedLabel_ = caption(glowDetails_, "spaceGlowSpeedLabel");
    glowSpeedValue_ = caption(glowDetails_, "spaceGlowSpeedValue");
    glowSpeedValue_->setWordWrap(false);
    glowSpeedValue_->setFont(Studio::font(10, QFont::Normal, Studio::FontDesign::monospaced));
    speedRow->addWidget(glowSpeedLabel_);
    speedRow->addStretch(1);
    speedRow->addWidget(glowSpeedValue_);
    details->addLayout(speedRow);
    glowSpeed_ = slider(glowDetails_, "spaceGlowSpeed", kGlowSpeedLow, kGlowSpeedHigh);
    // The slider counts tenths of a second, as QSlider holds only integers: position 24 stores
    // 2.4. A larger value means a longer lap, hence the fast caption on the left and the slow one
    // on the right.
    connect(glowSpeed_, &QSlider::valueChanged, this,
            [this](int v) { store_.editGraphic([v](Graphic& g) { g.spaceGlowSpeed = v / 10.0; }); });
    details->addWidget(glowSpeed_);
    auto* ends = new QHBoxLayout;
    fast_ = caption(glowDetails_, "spaceGlowFast", Studio::TextStyle::caption2);
    slow_ = caption(glowDetails_, "spaceGlowSlow", Studio::TextStyle::caption2);
    Studio::setTextRole(fast_, Studio::TextRole::secondary);
    Studio::setTextRole(slow_, Studio::TextRole::secondary);
    ends->addWidget(fast_);
    ends->addStretch(1);
    ends->addWidget(slow_);
    details->addLayout(ends);
    glowColor_ = new StudioColorWell(
        "spaceGlowColor",
        [this](const QColor& c) {
            // A colour that yields no RGB value leaves the graphic as it was.
            if (const auto rgb = studioRGB(c)) store_.editGraphic([&](Graphic& g) { g.spaceGlowRGB = *rgb; });
        },
        glowDetails_);
    details->addWidget(glowColor_);
    matchOutline_ = PitchSpaceInspector::sectionButton(glowDetails_, "spaceGlowMatchOutline");
    // Clears the glow's own colour instead of copying the line colour into it, so the glow keeps
    // following the line when that is recoloured later.
    connect(matchOutline_, &QPushButton::clicked, this,
            [this] { store_.editGraphic([](Graphic& g) { g.spaceGlowRGB.reset(); }); });
    details->addWidget(matchOutline_, 0, Qt::AlignLeft);
    glowHint_ = caption(glowDetails_, "spaceGlowHint", Studio::TextStyle::caption2);
    Studio::setTextRole(glowHint_, Studio::TextRole::secondary);
    details->addWidget(glowHint_);
    column->addWidget(glowDetails_);
    column->addWidget(Studio::divider(this));

    // Outline and fill.
    lineColor_ = new StudioColorWell(
        "spaceLineColor",
        [this](const QColor& c) {
            if (const auto rgb = studioRGB(c)) store_.editGraphic([&](Graphic& g) { g.colorRGB = *rgb; });
        },
        this);
    column->addWidget(lineColor_);
    lineTransparencyText_ = caption(this, "spaceLineTransparencyText");
    column->addWidget(lineTransparencyText_);
    lineTransparency_ = slider(this, "spaceLineTransparency", 0, transparencySteps);
    // The slider shows transparency while the graphic stores opacity, so the value is inverted: a
    // quarter of the way along gives an opacity of 0.75. The fill slider below works the same way,
    // and `showStore` applies the inverse.
    connect(lineTransparency_, &QSlider::valueChanged, this, [this](int v) {
        store_.editGraphic([v](Graphic& g) { g.spaceStrokeOpacity = 1 - double(v) / transparencySteps; });
    });
    column->addWidget(lineTransparency_);
    fillColor_ = new StudioColorWell(
        "spaceFillColor",
        [this](const QColor& c) {
            if (const auto rgb = studioRGB(c)) store_.editGraphic([&](Graphic& g) { g.spaceFillRGB = *rgb; });
        },
        this);
    column->addWidget(fillColor_);
    fillTransparencyText_ = caption(this, "spaceFillTransparencyText");
    column->addWidget(fillTransparencyText_);
    fillTransparency_ = slider(this, "spaceFillTransparency", 0, transparencySteps);
    connect(fillTransparency_, &QSlider::valueChanged, this, [this](int v) {
        store_.editGraphic([v](Graphic& g) { g.spaceFillOpacity = 1 - double(v) / transparencySteps; });
    });
    column->addWidget(fillTransparency_);

    auto* fillRow = new QHBoxLayout;
    fillLabel_ = caption(this, "spaceFillLabel");
    fillLabel_->setWordWrap(false);
    fillRow->addWidget(fillLabel_);
    fill_ = segments(this, fillRow, "spaceFillStyle");
    // `idClicked` comes from user clicks, not from `setChecked`, so `showStore` can check a
    // segment without blocking signals. Id 1 is the solid fill and id 0 the striped one, matching
    // the titles set there.
    connect(fill_, &QButtonGroup::idClicked, this,
            [this](int id) { store_.editGraphic([id](Graphic& g) { g.spaceSolid = id == 1; }); });
    column->addLayout(fillRow);

    // The label and segments sit in a widget of their own so that they can be hidden together for
    // a polygon.
    shapeRow_ = new QWidget(this);
    auto* shapeRow = new QHBoxLayout(shapeRow_);
    shapeRow->setContentsMargins(0, 0, 0, 0);
    shapeLabel_ = caption(shapeRow_, "spaceShapeLabel");
    shapeLabel_->setWordWrap(false);
    shapeRow->addWidget(shapeLabel_);
    shape_ = segments(shapeRow_, shapeRow, "spaceShape");
    // Only rectangle and ellipse can be chosen here. The row is hidden for a polygon, so a click
    // cannot replace a freeform shape.
    connect(shape_, &QButtonGroup::idClicked, this, [this](int id) {
        store_.editGraphic(
            [id](Graphic& g) { g.spaceShape = id == 0 ? SpaceShape::rectangle : SpaceShape::ellipse; });
    });
    column->addWidget(shapeRow_);
    pointCount_ = caption(this, "spacePointCount");
    column->addWidget(pointCount_);
    dragHint_ = caption(this, "spaceDragHint");
    Studio::setTextRole(dragHint_, Studio::TextRole::secondary);
    column->addWidget(dragHint_);
    column->addStretch(1);

    // One refresh serves both signals: a language change needs the same pass as a store change,
    // since every title is set in `showStore`.
    const auto follow = setRowRefresh(this, [this] { showStore(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    // Needed because the controls have no titles or values until the first pass.
    showStore();
}

void SpaceSectionInspector::showStore() {
    const auto selected = store_.graphic();
    // Without a selected space the controls keep their last contents; the code below may therefore
    // assume a graphic of the right kind.
    if (!selected || selected->kind != GraphicKind::space) return;
    const Graphic& g = *selected;
    const bool english = L10n::english();

    const bool glowing = g.spaceGlowEnabled.value_or(false);
    {
        // Without the blocker, `setChecked` would emit `toggled` and write to the store in answer
        // to the store's own change. The inner scope restores signals straight after.
        const QSignalBlocker quiet(glow_->box());
        glow_->box()->setChecked(glowing);
    }
    glow_->setText(toQString(L10n::choose("輪郭を光が巡る", "Circulating outline glow")));
    glowDetails_->setVisible(glowing);
    const double speed = g.spaceGlowSpeed.value_or(kGlowSpeedDefault);
    glowSpeedLabel_->setText(toQString(L10n::choose("光の速さ", "Glow speed")));
    glowSpeedValue_->setText(english ? QString::asprintf("%.1f sec / lap", speed)
                                     : QString::fromUtf8("1周 ") + QString::asprintf("%.1f", speed) +
                                           QString::fromUtf8("秒"));
    {
        const QSignalBlocker quiet(glowSpeed_);
        // The slider can hold less than the graphic does. A stored 2.46 lands on step 25, and a
        // stored 15 stops at the upper end, 120, while the label still reads 15.0. With signals
        // blocked, neither approximation is written back.
        glowSpeed_->setValue(int(std::lround(speed * 10)));
    }
    fast_->setText(toQString(L10n::choose("速い", "Fast")));
    slow_->setText(toQString(L10n::choose("ゆっくり", "Slow")));
    glowColor_->setTitle(toQString(L10n::choose("光の色", "Glow color")));
    // Own glow colour first, then the line colour, then the default: the same order the glow is
    // drawn with.
    glowColor_->setColor(shownColor(g.spaceGlowRGB.value_or(g.colorRGB.value_or(kOutlineDefault))));
    matchOutline_->setText(toQString(L10n::choose("線と同じ色に戻す", "Match outline color")));
    // Offers the reset only when there is a separate glow colour to clear.
    matchOutline_->setEnabled(g.spaceGlowRGB.has_value());
    glowHint_->setText(
        toQString(L10n::choose("光が線に沿って巡ります。再生すると動きを確認できます。",
                               "Light travels around the outline. Play the clip to see it in motion.")));

    lineColor_->setTitle(toQString(L10n::choose("線の色", "Line color")));
    lineColor_->setColor(shownColor(g.colorRGB.value_or(kOutlineDefault)));
    // Transparency is what the panel displays; an unset line opacity of 1 reads as 0 %, and an
    // unset fill opacity of 0.22, further down, as 78 %.
    const double lineClear = 1 - g.spaceStrokeOpacity.value_or(kStrokeOpacityDefault);
    lineTransparencyText_->setText(
        QString::asprintf(english ? "Line transparency %.0f%%" : "線の透明度 %.0f%%", lineClear * 100));
    fillColor_->setTitle(toQString(L10n::choose("塗りつぶしの色", "Fill color")));
    fillColor_->setColor(shownColor(g.spaceFillRGB.value_or(kFillDefault)));
    const double fillClear = 1 - g.spaceFillOpacity.value_or(kFillOpacityDefault);
    fillTransparencyText_->setText(QString::asprintf(
        english ? "Fill transparency %.0f%%" : "塗りつぶしの透明度 %.0f%%", fillClear * 100));
    {
        // Both sliders are silenced, as moving either would store its opacity again, rounded to a
        // whole slider step.
        const QSignalBlocker a(lineTransparency_), b(fillTransparency_);
        lineTransparency_->setValue(int(std::lround(lineClear * transparencySteps)));
        fillTransparency_->setValue(int(std::lround(fillClear * transparencySteps)));
    }
    fillLabel_->setText(toQString(L10n::choose("塗りつぶし", "Fill")));
    fill_->button(0)->setText(toQString(L10n::choose("しましま", "Striped")));
    fill_->button(1)->setText(toQString(L10n::choose("単色", "Solid color")));
    fill_->button(g.spaceSolid.value_or(false) ? 1 : 0)->setChecked(true);

    // An unset shape counts as a rectangle, as it does when the perimeter is computed.
    const SpaceShape shape = g.spaceShape.value_or(SpaceShape::rectangle);
    const bool freeform = shape == SpaceShape::polygon;
    shapeRow_->setVisible(!freeform);
    pointCount_->setVisible(freeform);
    dragHint_->setVisible(freeform);
    shapeLabel_->setText(toQString(L10n::choose("形状", "Shape")));
    shape_->button(0)->setText(toQString(L10n::choose("四角", "Rectangle")));
    shape_->button(1)->setText(toQString(L10n::choose("丸", "Circle")));
    // A polygon matches neither segment, so the hidden row is left with whatever was checked
    // before.
    if (!freeform) shape_->button(shape == SpaceShape::ellipse ? 1 : 0)->setChecked(true);
    const QString n = QString::number(g.points.size());
    pointCount_->setText(english ? "Freeform · " + n + " points"
                                 : QString::fromUtf8("自由形状 · ") + n + " 点");
    dragHint_->setText(
        toQString(L10n::choose("白い頂点をドラッグして形を調整", "Drag white vertices to adjust the shape")));
}

} // namespace zb
