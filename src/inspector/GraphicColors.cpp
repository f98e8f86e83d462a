/*
 * Offers a material's colour as preset discs and a free choice, and writes either one to the store
 * through editGraphic. The handlers leave the row's own widgets alone: show sets the heading and
 * the well from the material it is given. The static functions decide by material kind which
 * materials get the row, what the heading says and which colour stands in when none is stored. The
 * name prefix lets a second row, such as the movement arrow's, reuse all of it under names of its
 * own.
 */
#include "inspector/GraphicColors.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "inspector/SectionControls.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "render/MovingArrowEffect.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zb {

namespace graphic_colors {

// A filled disc with a thin gray rim; it marks nothing, the custom well shows the colour.
class SwatchDisc : public QAbstractButton {
  public:
    SwatchDisc(const RGB& rgb, QWidget* parent) : QAbstractButton(parent), color_(shownColor(rgb)) {
        setFixedSize(21, 21);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::gray, 1));
        p.setBrush(color_);
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the rim inside the 21
        // px square instead of clipping it at the edges.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

  private:
    QColor color_;
};

} // namespace graphic_colors

// The position in this list becomes the number at the end of a swatch's object name, so reordering
// the colours renames the buttons. The array is static, so the returned reference stays valid.
const std::array<RGB, 6>& GraphicColors::swatches() {
    static const std::array<RGB, 6> list{RGB{1, 1, 1},   RGB{0, 0, 0},      RGB{1, 0.2, 0.2},
                                         RGB{1, 0.6, 0}, RGB{0.2, 0.65, 1}, RGB{0.7, 1, 0.2}};
    return list;
}

// Timeline text and team ring materials qualify before the kind is looked at in the switch. A
// playerMove material gets false here; MovementArrowColors accepts that kind through its own
// applies.
bool GraphicColors::rule(const EditorStore&, const Graphic& material) {
    using K = GraphicKind;
    if (material.timelineText || isTeamRingMaterial(material.kind)) return true;
    switch (material.kind) {
    case K::simpleArrow:
    case K::loftedArc:
    case K::text:
    case K::lineAndSpace:
    case K::playerGlow:
    case K::laserWall:
    case K::qvrSpotlight:
    case K::line:
        return true;
    // Arrows the marker renderer draws take their looks from their style instead.
    case K::arrow:
        return MovingArrowEffect::handles(material);
    default:
        return false;
    }
}

// A null material is answered before its kind is read. An arrow depends on its style as well:
// drawPass is white, other styles are orange.
RGB GraphicColors::defaultRGB(const Graphic* material) {
    using K = GraphicKind;
    if (!material) return {1, 1, 1};
    switch (material->kind) {
    case K::loftedArc:
        return {0, 0, 0};
    case K::playerGlow:
        return {0.2, 0.65, 1};
    case K::line:
    case K::laserWall:
        return {0.7, 1, 0.2};
    case K::qvrSpotlight:
        return {1, 0.83, 0.35};
    case K::arrow:
        if (material->arrowStyle == ArrowStyle::drawPass) return {1, 1, 1};
        return {1, 0.578105, 0};
    default:
        return {1, 1, 1};
    }
}

QString GraphicColors::heading(const Graphic* material) {
    using K = GraphicKind;
    // With no material the optional is empty and compares unequal to each kind, so the function
    // falls through to the general heading. The ring test needs a real kind and therefore checks
    // for one first.
    const std::optional<K> kind = material ? std::optional<K>(material->kind) : std::nullopt;
    if (kind == K::playerMove) return toQString(L10n::choose("矢印の色", "Arrow color"));
    if (kind && isTeamRingMaterial(*kind)) return toQString(L10n::text("接続線・エリアの色"));
    if (kind == K::text) return toQString(L10n::text("文字色"));
    if (kind == K::lineAndSpace) return toQString(L10n::text("線の色"));
    return toQString(L10n::text("色"));
}

GraphicColors::GraphicColors(EditorStore& store, QWidget* parent, const char* prefix)
    : SectionRule(store, (std::string(prefix) + "Colors").c_str(), parent) {
    const std::string named(prefix);
    heading_ = sectionLabel(this, (named + "ColorsHeading").c_str(), Studio::TextStyle::caption);
    rows()->addWidget(heading_);
    auto* line = new QHBoxLayout;
    // 7 px between the swatches where the column has room; in the narrowest column the gaps give
    // way so that all six stay whole.
    line->setSpacing(0);
    for (std::size_t i = 0; i < swatches().size(); ++i) {
        // Layout spacing would be a fixed width, while a spacer with the Maximum policy is 7 px at
        // most and can shrink to nothing. The six discs take 6 * 21 + 5 * 7 = 161 px with full
        // gaps and 126 px with none.
        if (i > 0) line->addSpacerItem(new QSpacerItem(7, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
        auto* swatch = new graphic_colors::SwatchDisc(swatches()[i], this);
        swatch->setObjectName(QString::fromStdString(named + "ColorSwatch") + QString::number(i));
        // Pressing the stored colour again changes nothing, so the store takes no undo step.
        connect(swatch, &QAbstractButton::clicked, this,
                [this, rgb = swatches()[i]] { store_.editGraphic([&](Graphic& g) { g.colorRGB = rgb; }); });
        swatchButtons_[i] = swatch;
        line->addWidget(swatch, 0, Qt::AlignVCenter);
    }
    custom_ = new StudioColorWell((named + "CustomColor").c_str(),
                                  [this](const QColor& c) {
                                      // A colour that studioRGB cannot convert is dropped, and the
                                      // material keeps the one it has.
                                      if (const auto rgb = studioRGB(c))
                                          store_.editGraphic([&](Graphic& g) { g.colorRGB = *rgb; });
                                  },
                                  this, Studio::TextStyle::caption);
    line->addStretch(1);
    rows()->addLayout(line);
    // Under the swatches: at the column's usual width six swatches leave no room for the well.
    rows()->addWidget(custom_);
}

void GraphicColors::show(const Graphic& material) {
    heading_->setText(heading(&material));
    custom_->setTitle(toQString(L10n::text("カスタム色")));
    // A stored colour counts only with exactly three components; a list of another length is
    // treated like a missing one and the kind's default is shown.
    const bool own = material.colorRGB && material.colorRGB->size() == 3;
    custom_->setColor(shownColor(own ? *material.colorRGB : defaultRGB(&material)));
}

} // namespace zb
