/*
 * Builds the row that identifies the selected material, a small picture beside its name and a
 * caption. Store and language changes reach refresh through the callback that setRowRefresh
 * returns. There the selected graphic is reduced to a Picture for the icon, and title derives the
 * name from the same graphic. The icon keeps its last Picture and compares it with the next one,
 * so edits that don't affect the picture cost no repaint. With nothing selected, the previous
 * picture and name stay in place.
 */
#include "inspector/MaterialHeader.h"

#include "app/MaterialSwatch.h"
#include "app/StudioDesign.h"
#include "inspector/RowRefresh.h"
#include "model/AppLanguage.h"
#include "model/Graphic.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "rings/RingStyleInspector.h"
#include "store/EditorStore.h"
#include "titles/OpeningTitleStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zb {

namespace material_header {

// What the icon shows; drawn only when it changes.
struct Picture {
    // The kind decides which other field paintEvent reads: style for a ring, graphicKind for a
    // swatch, neither for a symbol.
    enum class Kind { symbol, ring, swatch } kind = Kind::swatch;
    std::string symbol;
    RingStyle style = RingStyle::rotating;
    GraphicKind graphicKind = GraphicKind::ring;
    // Being defaulted, the comparison takes in each field, so a field added later joins the
    // repaint test in setPicture by itself.
    bool operator==(const Picture&) const = default;
};

// Starts as the swatch of the material's kind and is overridden for titles and rings. graphicKind
// is filled in for them too, so switching between two ring kinds of equal style still counts as a
// new picture.
Picture pictureOf(const Graphic& g) {
    Picture p;
    p.graphicKind = g.kind;
    if (g.kind == GraphicKind::openingTitle) {
        p.kind = Picture::Kind::symbol;
        // An image wins over a title style; a title with neither falls back to the plain text
        // symbol.
        p.symbol = g.imageMaterial  ? "photo"
                   : g.openingTitle ? std::string(symbol(g.openingTitle->style))
                                    : "text.rectangle";
    } else if (g.kind == GraphicKind::ring || isTeamRingMaterial(g.kind)) {
        p.kind = Picture::Kind::ring;
        p.style = g.ringStyle.value_or(RingStyle::rotating);
    }
    return p;
}

class Icon : public QWidget {
  public:
    explicit Icon(QWidget* parent) : QWidget(parent) {
        setObjectName("materialHeaderIcon");
        // Leaves a margin of 3 around the 36 by 28 swatches drawn at (3, 3): 3 + 36 + 3 = 42 and 3
        // + 28 + 3 = 34.
        setFixedSize(42, 34);
        // The kind swatch names its kind in the display language.
        connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { update(); });
    }
    void setPicture(const Picture& picture) {
        if (picture == picture_) return;
        picture_ = picture;
        update();
    }
    const Picture& picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        switch (picture_.kind) {
        case Picture::Kind::symbol:
            // The title pictograms have no drawings of their own yet: the title kind's swatch,
            // in the selection colour, stands for all of them.
            painter.drawPixmap(QPoint(3, 3), materialSwatchPixmap(GraphicKind::openingTitle, true, {36, 28},
                                                                  devicePixelRatioF()));
            break;
        case Picture::Kind::ring:
            // The ring drawing receives the whole widget size, not the inset area of the swatches.
            drawRingStyleSwatch(painter, size(), picture_.style, true);
            break;
        case Picture::Kind::swatch:
            painter.drawPixmap(QPoint(3, 3), materialSwatchPixmap(picture_.graphicKind, true, {36, 28},
                                                                  devicePixelRatioF()));
            break;
        }
    }

  private:
    // Stands in until the first refresh that finds a selection. If that material yields an equal
    // picture, setPicture does nothing, and the ordinary first paint still draws it.
    Picture picture_{Picture::Kind::swatch, {}, RingStyle::rotating, GraphicKind::colorSpot};
};

} // namespace material_header

// The first match wins, so the order of the tests sets the name: a corner title that carries an
// image reads as an image, and a tracked material takes its tracking name only when none of the
// earlier tests holds.
QString MaterialHeader::title(const Graphic& g) {
    if (g.timelineText) return toQString(L10n::text("テキスト"));
    if (g.imageMaterial) return toQString(L10n::choose("画像", "Image"));
    if (g.kind == GraphicKind::openingTitle && g.openingTitle && isCornerTitle(g.openingTitle->style))
        return toQString(L10n::choose("右上タイトル", "Upper-right title"));
    if (g.ringTrack) return toQString(g.trackingName());
    return toQString(displayName(g.kind));
}

MaterialHeader::MaterialHeader(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("materialHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(10);
    icon_ = new material_header::Icon(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = new QLabel(this);
    title_->setObjectName("materialHeaderTitle");
    title_->setFont(Studio::font(13, QFont::Bold));
    // A tracking name comes from a shared project file: shown as written, never as markup.
    title_->setTextFormat(Qt::PlainText);
    // An ignored width hint keeps a long name from widening the column; the label takes the width
    // its stretch factor gives it and wraps inside.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // On a second line rather than cut where the column is narrow.
    title_->setWordWrap(true);
    texts->addWidget(title_);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName("materialHeaderSubtitle");
    subtitle_->setFont(Studio::font(9));
    Studio::setTextRole(subtitle_, Studio::TextRole::secondary);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // Both signals share one callback, and the direct refresh below fills the labels, which start
    // empty.
    const auto follow = setRowRefresh(this, [this] { refresh(); });
    connect(&store_, &EditorStore::changed, this, follow);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, follow);
    refresh();
}

// The caption is set before the selection is read, so it follows a language change even when
// nothing is selected.
void MaterialHeader::refresh() {
    subtitle_->setText(toQString(L10n::text("選択中の素材")));
    const std::optional<Graphic> g = store_.graphic();
    if (!g) return;
    // The member is a plain QWidget because Icon is known only here. The cast holds as long as the
    // constructor stores nothing but an Icon in it.
    static_cast<material_header::Icon*>(icon_)->setPicture(material_header::pictureOf(*g));
    const QString text = title(*g);
    if (title_->text() != text) title_->setText(text);
}

// Reads the label itself, so after the selection is cleared it still returns the last material's
// name.
QString MaterialHeader::shownTitle() const {
    return title_->text();
}

QString MaterialHeader::shownSubtitle() const {
    return subtitle_->text();
}

} // namespace zb
