/*
 * Sections that edit the numeric settings of lights, arcs, vision cones and the zoom lens. Each
 * has a static rule that tells for which material it shows, a constructor that builds its
 * controls, and a show() that fills in texts and slider positions from the material. Sliders write
 * the other way, through a small function that sets one field of the Graphic. The fields are
 * optional: an unset one is displayed with a default, and displaying it stores nothing.
 */
#include "inspector/LightSections.h"

#include "inspector/SectionControls.h"
#include "model/Localization.h"
#include "model/QtText.h"

#include <QFont>
#include <QPushButton>

namespace zb {

namespace {

// Continuous sliders: a thousand positions over their range.
constexpr int kLightSliderSteps = 1000;

// Joins the two with one space and no digit grouping: "Horizontal" and 320 give "Horizontal 320".
QString withNumber(const std::string& label, long long number) {
    return toQString(label) + QLatin1Char(' ') + QString::number(number);
}

} // namespace

// ---------------------------------------------------------------- intensity

bool LightIntensitySection::rule(const EditorStore&, const Graphic& material) {
    // Both spotlight kinds have an intensity, while the circle position below is offered for the
    // plain spotlight only.
    return material.kind == GraphicKind::spotlight || material.kind == GraphicKind::qvrSpotlight;
}

LightIntensitySection::LightIntensitySection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "lightIntensitySection", parent) {
    label_ = sectionLabel(this, "lightIntensityLabel", Studio::TextStyle::caption);
    rows()->addWidget(label_);
    // A thousand steps over 0 to 5 make one step 0.005.
    intensity_ = new SectionSlider(
        store_, "lightIntensity", 0, 5, kLightSliderSteps,
        [](Graphic& g, double v) { g.spotlightIntensity = v; }, this);
    rows()->addWidget(intensity_);
    // Comes last, as in the other constructors here, so that every label and slider show()
    // dereferences has been made.
    refresh();
}

void LightIntensitySection::show(const Graphic& material) {
    label_->setText(toQString(L10n::choose("光の強さ", "Intensity")));
    // A material without an intensity counts as 1.0, which puts the slider a fifth of the way
    // along.
    intensity_->showValue(material.spotlightIntensity.value_or(1.0));
}

// ---------------------------------------------------------------- tracked light circle

bool TrackedLightCircleSection::rule(const EditorStore& store, const Graphic& material) {
    const Segment* clip = store.segment();
    // The clip is tested for null before its kind is read, as the store may have no segment
    // selected. Without a ring track there is no tracked circle to move, so the section stays
    // hidden.
    return material.kind == GraphicKind::spotlight && material.ringTrack && clip &&
           clip->kind == Segment::Kind::video;
}

long long TrackedLightCircleSection::horizontalPixels(const Graphic& material) {
    // The offset is stored as a fraction of the frame and shown in pixels of a 1280 by 720 frame:
    // 0.25 reads as 320. The slider's ends at -0.5 and 0.5 thus read as -640 and 640.
    return shownWhole(material.trackedLightOffset.value_or(Point{}).x * 1280);
}

long long TrackedLightCircleSection::verticalPixels(const Graphic& material) {
    // The same conversion with the height: 0.25 reads as 180, and the ends as -360 and 360. One
    // slider step of 0.001 is less than a pixel here, so neighbouring positions can show the same
    // number.
    return shownWhole(material.trackedLightOffset.value_or(Point{}).y * 720);
}

TrackedLightCircleSection::TrackedLightCircleSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "trackedLightCircleSection", parent) {
    heading_ = sectionLabel(this, "lightCircleHeading", Studio::TextStyle::caption);
    // The font is copied, changed and set back, which keeps the size and family of the caption
    // style.
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    rows()->addWidget(heading_);
    note_ = secondaryLabel(this, "lightCircleNote", Studio::TextStyle::caption2);
    rows()->addWidget(note_);
    // Each slider writes its own component and keeps the other one.
    horizontalLabel_ = sectionLabel(this, "lightCircleHorizontalLabel", Studio::TextStyle::caption);
    rows()->addWidget(horizontalLabel_);
    // The other component is read from the graphic at the moment of writing, not when the section
    // is made, so an earlier vertical move is kept. If there is no offset yet, a first drag to 0.1
    // stores (0.1, 0).
    horizontal_ = new SectionSlider(
        store_, "lightCircleHorizontal", -0.5, 0.5, kLightSliderSteps,
        [](Graphic& g, double v) {
            g.trackedLightOffset = Point{v, g.trackedLightOffset.value_or(Point{}).y};
        },
        this);
    rows()->addWidget(horizontal_);
    verticalLabel_ = sectionLabel(this, "lightCircleVerticalLabel", Studio::TextStyle::caption);
    rows()->addWidget(verticalLabel_);
    vertical_ = new SectionSlider(
        store_, "lightCircleVertical", -0.5, 0.5, kLightSliderSteps,
        [](Graphic& g, double v) {
            g.trackedLightOffset = Point{g.trackedLightOffset.value_or(Point{}).x, v};
        },
        this);
    rows()->addWidget(vertical_);
    // Removes the offset instead of storing a zero one, so the material is again one that was
    // never adjusted. show() reads both cases as zero and centres the sliders.
    reset_ = sectionButton(this, "lightCircleReset",
                           [this] { store_.editGraphic([](Graphic& g) { g.trackedLightOffset.reset(); }); });
    // Left alignment keeps the button at its natural width; without it the layout would stretch it
    // across the column.
    rows()->addWidget(reset_, 0, Qt::AlignLeft);
    refresh();
}

void TrackedLightCircleSection::show(const Graphic& material) {
    // Texts are set here and not in the constructor, so each call picks them in the current
    // language.
    heading_->setText(toQString(L10n::choose("追跡ライトの円の位置", "Tracked light circle position")));
    note_->setText(toQString(L10n::choose("足元の追跡点を保ち、円だけを調整します。",
                                          "Adjust only the circle; the tracked feet remain unchanged.")));
    const Point offset = material.trackedLightOffset.value_or(Point{});
    // The label gets whole pixels, but the slider below gets the stored fraction, so rounding for
    // display doesn't move the handle.
    horizontalLabel_->setText(withNumber(L10n::choose("横位置", "Horizontal"), horizontalPixels(material)));
    horizontal_->showValue(offset.x);
    verticalLabel_->setText(withNumber(L10n::choose("縦位置", "Vertical"), verticalPixels(material)));
    vertical_->showValue(offset.y);
    reset_->setText(toQString(L10n::choose("円の位置をリセット", "Reset circle position")));
}

// ---------------------------------------------------------------- outside darkness

bool OutsideDarknessSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::colorSpot;
}

OutsideDarknessSection::OutsideDarknessSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "outsideDarknessSection", parent) {
    label_ = sectionLabel(this, "outsideDarknessLabel", Studio::TextStyle::caption);
    rows()->addWidget(label_);
    // One step is 0.001, a tenth of a percent, so about ten neighbouring positions share one
    // number in the label.
    darkness_ = new SectionSlider(
        store_, "outsideDarkness", 0, 1, kLightSliderSteps,
        [](Graphic& g, double v) { g.colorSpotDarkness = v; }, this);
    rows()->addWidget(darkness_);
    meaning_ = secondaryLabel(this, "outsideDarknessMeaning", Studio::TextStyle::caption2);
    rows()->addWidget(meaning_);
    howTo_ = sectionLabel(this, "outsideDarknessHowTo", Studio::TextStyle::caption2);
    rows()->addWidget(howTo_);
    refresh();
}

void OutsideDarknessSection::show(const Graphic& material) {
    const double darkness = material.colorSpotDarkness.value_or(0);
    // The stored fraction is shown as a percentage: 0.25 gives "Outside darkness 25%". An unset
    // darkness reads as 0%.
    label_->setText(withNumber(L10n::choose("選択外の暗さ", "Outside darkness"), shownWhole(darkness * 100)) +
                    QLatin1Char('%'));
    darkness_->showValue(darkness);
    meaning_->setText(toQString(
        L10n::choose("0%は通常の白黒、100%は黒。選択した選手の色は保ちます。",
                     "0% is normal grayscale; 100% is black. The selected player keeps their color.")));
    howTo_->setText(toQString(L10n::choose(
        "フリーズは選手の足元、動画は選手の胸をクリックします。輪郭を判別できないフレームは白黒になります。",
        "In a freeze, click the player's feet. In video, click the chest to track. Frames with an uncertain "
        "silhouette remain grayscale.")));
}

// ---------------------------------------------------------------- arc height, fan angle

bool ArcHeightSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::loftedArc;
}

ArcHeightSection::ArcHeightSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "arcHeightSection", parent) {
    label_ = sectionLabel(this, "arcHeightLabel", Studio::TextStyle::caption);
    rows()->addWidget(label_);
    // With 500 steps over 0 to 500, the slider moves in whole units.
    height_ = new SectionSlider(
        store_, "arcHeight", 0, 500, 500, [](Graphic& g, double v) { g.arcHeight = v; }, this);
    rows()->addWidget(height_);
    refresh();
}

void ArcHeightSection::show(const Graphic& material) {
    label_->setText(toQString(L10n::text("弧の高さ")));
    // An arc without a height of its own is shown at the section's heightDefault.
    height_->showValue(material.arcHeight.value_or(heightDefault));
}

bool FanAngleSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::visionCone;
}

FanAngleSection::FanAngleSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "fanAngleSection", parent) {
    label_ = sectionLabel(this, "fanAngleLabel", Studio::TextStyle::caption);
    rows()->addWidget(label_);
    // The range of 140 in 140 steps gives whole units again. An unset angle is shown as 65, which
    // is 55 steps from the left end.
    angle_ = new SectionSlider(
        store_, "fanAngle", 10, 150, 140, [](Graphic& g, double v) { g.coneAngle = v; }, this);
    rows()->addWidget(angle_);
    refresh();
}

void FanAngleSection::show(const Graphic& material) {
    label_->setText(toQString(L10n::text("扇形の広がり")));
    angle_->showValue(material.coneAngle.value_or(65));
}

// ---------------------------------------------------------------- zoom lens

bool ZoomLensSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::zoom;
}

ZoomLensSection::ZoomLensSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "zoomLensSection", parent) {
    factorLabel_ = sectionLabel(this, "zoomFactorLabel", Studio::TextStyle::caption);
    rows()->addWidget(factorLabel_);
    // The range starts at 1.2, so the slider can't set a lens that doesn't enlarge. One step is
    // 0.0028.
    factor_ = new SectionSlider(
        store_, "zoomFactor", 1.2, 4.0, kLightSliderSteps, [](Graphic& g, double v) { g.zoomFactor = v; },
        this);
    rows()->addWidget(factor_);
    radiusLabel_ = sectionLabel(this, "zoomRadiusLabel", Studio::TextStyle::caption);
    rows()->addWidget(radiusLabel_);
    // Whole units once more: 190 steps from 30 to 220.
    radius_ = new SectionSlider(
        store_, "zoomRadius", 30, 220, 190, [](Graphic& g, double v) { g.zoomRadius = v; }, this);
    rows()->addWidget(radius_);
    refresh();
}

void ZoomLensSection::show(const Graphic& material) {
    const double factor = material.zoomFactor.value_or(2.0);
    // Only the label is rounded to one decimal. A factor of 2.04 reads as "Zoom 2.0×", while the
    // slider gets the full 2.04.
    const QString shown = QString::asprintf("%.1f", factor);
    factorLabel_->setText(L10n::english() ? "Zoom " + shown + QString::fromUtf8("×")
                                          : QString::fromUtf8("拡大倍率 ") + shown + QString::fromUtf8("×"));
    factor_->showValue(factor);
    radiusLabel_->setText(toQString(L10n::text("拡大する範囲")));
    // An unset radius is shown as 90, which is 60 steps from the left end.
    radius_->showValue(material.zoomRadius.value_or(90));
}

} // namespace zb
