/*
 * Builds the controls for a player's name label once and refills them from the selected material.
 * Each control writes its own field through the store, and show reads the fields back into the
 * controls. Fields the material lacks appear as defaults without being stored. Visibility follows
 * the same values: the plate rows, the outline colour, the drag hint and the image removal button
 * come and go with the state they depend on.
 */
#include "inspector/NameCalloutSection.h"

#include "app/StudioColorWell.h"
#include "inspector/SectionControls.h"
#include "inspector/WrappingButton.h"
#include "materials/SquadLibraryEditing.h"
#include "model/Localization.h"
#include "model/QtText.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// Shown while the material stores no width or lift of its own. Both must lie within the limits of
// their sliders, 80 to 600 and 0 to 180.
constexpr double kNamePlateWidthDefault = 200;
constexpr double kNameLiftDefault = 70;

// Parallel to kNameStyleTitles below: the picker's index addresses both arrays, so a style must be
// added, removed or moved in both at the same position.
constexpr NameStyle kNameStyles[] = {NameStyle::tag, NameStyle::callout, NameStyle::portrait,
                                     NameStyle::card};
constexpr const char* kNameStyleTitles[] = {"NAME TAG", "NAME CALLOUT", "NAME PORTRAIT", "NAME CARD"};

} // namespace

bool NameCalloutSection::rule(const EditorStore&, const Graphic& material) {
    return material.kind == GraphicKind::name;
}

// Rows appear in the order they are added here. The closing refresh belongs in this constructor
// and at its end: it calls the virtual show, which uses nearly all the controls and can't be
// reached from the base constructor.
NameCalloutSection::NameCalloutSection(EditorStore& store, QWidget* parent)
    : SectionRule(store, "nameCalloutSection", parent) {
    // The style names are the looks' own titles, the same in both languages.
    styleHeading_ = sectionLabel(this, "nameStyleHeading", Studio::TextStyle::caption);
    styleHeading_->setText(QStringLiteral("NAME STYLE"));
    rows()->addWidget(styleHeading_);
    style_ = sectionPicker(store_, this, "nameStyle", [](Graphic& g, int index) {
        g.nameStyle = kNameStyles[index];
        g.nameOffset.reset(); // a badge dragged for one look starts at its place in the next
    });
    for (const char* title : kNameStyleTitles)
        style_->addItem(QString::fromLatin1(title));
    rows()->addWidget(style_);

    choosePlayer_ = sectionButton(this, "nameChoosePlayerImage", [this] { openSquadLibrary(store_, true); });
    rows()->addWidget(choosePlayer_);
    // Clearing the field is enough; show hides the button once the material has no image.
    removeImage_ = sectionButton(this, "nameRemoveImage",
                                 [this] { store_.editGraphic([](Graphic& g) { g.portraitPNG.reset(); }); });
    rows()->addWidget(removeImage_);

    // The number is kept as typed text, not parsed, so a leading zero as in 07 survives.
    number_ = new SectionLineEdit(
        store_, "nameNumber", numberLimit,
        [](Graphic& g, const std::string& typed) { g.playerNumber = typed; }, this);
    rows()->addWidget(number_);
    team_ = new SectionLineEdit(
        store_, "nameTeam", teamLimit, [](Graphic& g, const std::string& typed) { g.playerTeam = typed; },
        this);
    rows()->addWidget(team_);
    dragHint_ = secondaryLabel(this, "nameDragHint", Studio::TextStyle::caption2);
    rows()->addWidget(dragHint_);
    name_ = new SectionLineEdit(
        store_, "nameText", 0, [](Graphic& g, const std::string& typed) { g.text = typed; }, this);
    rows()->addWidget(name_);

    plate_ =
        sectionToggle(store_, this, "nameShowBackground", [](Graphic& g, bool on) { g.textBackground = on; });
    rows()->addWidget(plate_);
    // The colour and width of the plate share one container, so show can hide both in one call.
    // Its margins and spacing repeat those of the section, which keeps the rows evenly spaced.
    plateRows_ = new QWidget(this);
    auto* plate = new QVBoxLayout(plateRows_);
    plate->setContentsMargins(0, 0, 0, 0);
    plate->setSpacing(8);
    plateColor_ = sectionColorRow(store_, plateRows_, "nameBackgroundColor", &Graphic::backgroundRGB);
    plate->addWidget(plateColor_);
    plateWidthLabel_ = sectionLabel(plateRows_, "nameBackgroundWidthLabel", Studio::TextStyle::body);
    plate->addWidget(plateWidthLabel_);
    // The number after the two limits equals their distance, 600 - 80 = 520, as it does for the
    // lift slider, 180 - 0 = 180. Change them together.
    plateWidth_ = new SectionSlider(
        store_, "nameBackgroundWidth", 80, 600, 520, [](Graphic& g, double v) { g.textWidth = v; },
        plateRows_);
    plate->addWidget(plateWidth_);
    rows()->addWidget(plateRows_);

    textColor_ = sectionColorRow(store_, this, "nameTextColor", &Graphic::colorRGB);
    rows()->addWidget(textColor_);
    outline_ =
        sectionToggle(store_, this, "nameTextOutline", [](Graphic& g, bool on) { g.textOutline = on; });
    rows()->addWidget(outline_);
    outlineColor_ = sectionColorRow(store_, this, "nameOutlineColor", &Graphic::outlineRGB);
    rows()->addWidget(outlineColor_);
    liftLabel_ = sectionLabel(this, "nameLiftLabel", Studio::TextStyle::body);
    rows()->addWidget(liftLabel_);
    lift_ = new SectionSlider(
        store_, "nameLift", 0, 180, 180, [](Graphic& g, double v) { g.nameLift = v; }, this);
    rows()->addWidget(lift_);
    refresh();
}

// Texts are set again on each call, not just in the constructor, because a language change arrives
// here through refresh as well.
void NameCalloutSection::show(const Graphic& material) {
    const NameStyle style = material.nameStyle.value_or(NameStyle::tag);
    // The position in kNameStyles is the picker's index: portrait is the third entry, so it
    // selects index 2. A material without a style counts as a tag, index 0.
    showIndex(style_, int(std::ranges::find(kNameStyles, style) - std::begin(kNameStyles)));
    choosePlayer_->setText(toQString(L10n::choose("選手画像を選ぶ・変更", "Choose player image")));
    removeImage_->setText(toQString(L10n::choose("画像を外す", "Remove image")));
    removeImage_->setVisible(material.portraitPNG.has_value());
    number_->setPlaceholderText(toQString(L10n::choose("背番号", "Number")));
    number_->showText(material.playerNumber.value_or(""));
    team_->setPlaceholderText(toQString(L10n::choose("チーム名", "Team name")));
    team_->showText(material.playerTeam.value_or(""));
    dragHint_->setText(toQString(
        L10n::choose("写真・カードをドラッグして表示位置を調整。小さい点は選手の位置です。",
                     "Drag the badge/card to position it. The small point anchors to the player.")));
    // Callout, portrait and card show the hint; the plain tag doesn't.
    dragHint_->setVisible(style != NameStyle::tag);
    name_->setPlaceholderText(toQString(L10n::text("背番号・名前")));
    name_->showText(material.text);

    // A missing flag means the plate is on, while a missing outline flag further down means off. A
    // material with neither stored therefore shows the plate rows and hides the outline colour.
    const bool plate = material.textBackground.value_or(true);
    plate_->setText(toQString(L10n::text("背景を表示")));
    showChecked(plate_, plate);
    plateRows_->setVisible(plate);
    plateColor_->setTitle(toQString(L10n::text("背景色")));
    plateColor_->setColor(shownColor(material.backgroundRGB.value_or(plateDefaultRGB)));
    plateWidthLabel_->setText(toQString(L10n::text("背景の幅")));
    plateWidth_->showValue(material.textWidth.value_or(kNamePlateWidthDefault));
    textColor_->setTitle(toQString(L10n::text("文字色")));
    textColor_->setColor(shownColor(material.colorRGB.value_or(textDefaultRGB)));
    const bool outline = material.textOutline.value_or(false);
    outline_->setText(toQString(L10n::text("文字のアウトライン")));
    showChecked(outline_, outline);
    // The outline toggle's edit touches only its flag, so a colour chosen earlier is there again
    // when the outline is switched back on.
    outlineColor_->setVisible(outline);
    outlineColor_->setTitle(toQString(L10n::text("アウトライン色")));
    outlineColor_->setColor(shownColor(material.outlineRGB.value_or(outlineDefaultRGB)));
    liftLabel_->setText(toQString(L10n::text("頭上への距離")));
    lift_->showValue(material.nameLift.value_or(kNameLiftDefault));
}

} // namespace zb
