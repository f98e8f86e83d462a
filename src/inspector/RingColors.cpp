/*
 * Reduces the ring look in the store to one colour, lights the palette cells equal to it, and
 * sends presses the other way. refresh passes ringColorAppearance through currentRingColor and
 * compares each choice with the result, so the highlight follows the store and not the last press.
 * A palette press goes through chooseRingPaletteColor, which settles on a movie or a tint, while a
 * custom colour goes straight to a tint. Cells draw and measure the name held in their tooltip, so
 * refresh sets the tooltips before it rearranges the grid.
 */
#include "inspector/RingColors.h"

#include "app/StudioColorWell.h"
#include "app/StudioDesign.h"
#include "app/StudioRGB.h"
#include "inspector/FittingGrid.h"
#include "inspector/SectionControls.h"
#include "materials/MaterialPreset.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "rings/RingStyleEditing.h"
#include "store/EditorStore.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace ring_colors {

// Pixel measures shared by sizeHint and paintEvent; a change here moves both together.
constexpr int kDisc = 24;
constexpr int kRimGap = 3; // the rim stands this far outside the disc
constexpr int kNameHeight = 11;
constexpr int kGap = 5;

// One palette colour: its disc, ringed in the accent colour when it is the ring's colour, and its
// name under it.
class ChoiceButton : public QAbstractButton {
  public:
    ChoiceButton(const RingPalette::Choice& choice, QWidget* parent)
        : QAbstractButton(parent), choice_(choice) {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Lets a cell shrink below its size hint in a narrow column; its name is then elided.
        setMinimumWidth(10);
    }
    const RingPalette::Choice& choice() const { return choice_; }
    QSize sizeHint() const override {
        // Comes to 32 by 52. The rim has radius 12 + 3 = 15 and its 2 pixel pen reaches 16 from
        // the centre, hence 32 across. The height is 3 + 3 + 24 + 3 + 5 + 11 + 3.
        return {kDisc + 2 * kRimGap + 2, 3 + kRimGap + kDisc + kRimGap + kGap + kNameHeight + 3};
    }
    QSize minimumSizeHint() const override { return {10, sizeHint().height()}; }
    // Its disc and rim and its name whole.
    int room() const { return std::max(kDisc + 2 * kRimGap + 2, ringColorNameRoom(toolTip())); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.5);
        const bool chosen = isChecked();
        // The centre lies 18 down, so the rim's circle starts at 3 and the thicker pen of a chosen
        // colour still fits below the top edge.
        const QPointF centre(width() / 2.0, 3 + kRimGap + kDisc / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(shownColor(choice_.rgb));
        p.drawEllipse(centre, kDisc / 2.0, kDisc / 2.0);
        QColor faint(Qt::white);
        faint.setAlphaF(0.3f);
        // The rim is drawn either way, faint when the colour is not chosen, so choosing one does
        // not shift the layout.
        p.setPen(chosen ? QPen(Studio::accent(), 2) : QPen(faint, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, kDisc / 2.0 + kRimGap, kDisc / 2.0 + kRimGap);
        const QFont font = ringColorNameFont(toolTip(), chosen, width());
        p.setFont(font);
        p.setPen(chosen ? Studio::accent() : Studio::secondaryText());
        // Starts at 38 and is 11 high, leaving the 3 pixels at the bottom that sizeHint counts.
        const QRectF line(0, 3 + 2 * kRimGap + kDisc + kGap, width(), kNameHeight);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(font).elidedText(toolTip(), Qt::ElideRight, width()));
    }

  private:
    RingPalette::Choice choice_;
};

} // namespace ring_colors

QFont ringColorNameFont(const QString& name, bool chosen, int width) {
    // Measured in the weight it will be drawn in. The 7 point face is returned without checking
    // that it fits, so the painter still elides the name.
    const QFont font = Studio::font(8, chosen ? QFont::Bold : QFont::Normal);
    if (QFontMetrics(font).horizontalAdvance(name) <= width) return font;
    return Studio::font(7, chosen ? QFont::Bold : QFont::Normal);
}

int ringColorNameRoom(const QString& name) {
    // Measured in bold even for a colour that is not chosen, so the room a cell asks for does not
    // change with the choice.
    return QFontMetrics(Studio::font(7, QFont::Bold)).horizontalAdvance(name);
}

Graphic ringColorAppearance(const EditorStore& store) {
    // The selection comes first even while a preset is armed. The result is a copy, so changing it
    // leaves the store as it was.
    if (auto selected = store.graphic()) return *selected;
    if (store.pendingMaterialPreset) {
        Graphic look = store.pendingMaterialPreset->style;
        // The store keeps the preset's movie apart from its style, so it has to be put in before
        // the colour is worked out.
        look.movie = store.pendingMaterialPresetMovie;
        return look;
    }
    Graphic next = Graphic::make(GraphicKind::ring, 1);
    next.ringStyle = store.currentRingStyle;
    next.ringTintRGB = store.currentRingTintRGB;
    next.movie = store.currentRing;
    return next;
}

RGB currentRingColor(const Graphic& ring) {
    return ring.ringTintRGB ? *ring.ringTintRGB : RingPalette::sourceRGB(ring);
}

void chooseRingPaletteColor(EditorStore& store, const RingPalette::Choice& choice) {
    // A choice that names an asset the library lacks falls through to the tint, so the press still
    // has an effect.
    if (choice.assetName)
        if (const auto movie = ringMovieInLibrary(store, *choice.assetName)) {
            chooseRingColor(store, *movie);
            return;
        }
    chooseRingTint(store, choice.rgb);
}

RingColors::RingColors(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("ringColors");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    heading_ = sectionLabel(this, "ringColorsHeading", Studio::TextStyle::caption);
    column->addWidget(heading_);
    // The cast is valid because the loop below puts nothing but ChoiceButtons into the grid.
    grid_ = new FittingGrid(5, 4, 10, [](const QWidget& cell) {
        return static_cast<const ring_colors::ChoiceButton&>(cell).room();
    }, this);
    const auto& palette = RingPalette::colors();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        auto* button = new ring_colors::ChoiceButton(palette[i], this);
        button->setObjectName(QStringLiteral("ringColorChoice%1").arg(i));
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            chooseRingPaletteColor(store_, button->choice());
            refresh(); // the press toggled the button; the store says which colour is the ring's
        });
        grid_->addCell(button);
        choices_.push_back(button);
    }
    column->addWidget(grid_);
    custom_ = new StudioColorWell(
        "ringCustomColor",
        [this](const QColor& c) {
            // A colour that studioRGB cannot convert is ignored and the ring keeps its present
            // one.
            if (const auto rgb = studioRGB(c)) chooseRingTint(store_, *rgb);
        },
        this, Studio::TextStyle::caption);
    column->addWidget(custom_);

    // The grid stands in the ring's row and in the placement panel: only the one on screen follows
    // the store, the other catches up as it shows.
    connect(&store_, &EditorStore::changed, this, [this] {
        if (isVisible()) refresh();
    });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] {
        if (isVisible()) refresh();
    });
}

void RingColors::showEvent(QShowEvent* event) {
    // Qt marks a widget visible before it delivers the show event, so the visibility check in
    // refresh passes here.
    refresh();
    QWidget::showEvent(event);
}

void RingColors::refresh() {
    // Hidden, the grid waits for its next show.
    if (!isVisible()) return;
    const RGB colour = currentRingColor(ringColorAppearance(store_));
    const bool enabled = !store_.processingAsset();
    heading_->setText(toQString(L10n::text("リングの色")));
    const QString prefix = toQString(L10n::text("リングの色："));
    for (QAbstractButton* button : choices_) {
        const auto& choice = static_cast<ring_colors::ChoiceButton*>(button)->choice();
        const QString name = toQString(L10n::text(choice.name));
        // The comparison is exact: a custom colour slightly off a palette colour lights no cell.
        // setChecked does not emit clicked, so this cannot choose a colour by itself.
        button->setChecked(choice.rgb == colour);
        button->setEnabled(enabled);
        button->setToolTip(name);
        button->setAccessibleName(prefix + name);
        // A new tooltip does not repaint a button by itself, yet the name is painted from it.
        button->update();
    }
    // Must follow the loop, because room() measures the names just set.
    grid_->rearrange();
    custom_->setTitle(toQString(L10n::text("カスタム色")));
    custom_->setColor(shownColor(colour));
    custom_->setEnabled(enabled);
}

} // namespace zb
