/*
 * Shows one card per clip of the organizer request and keeps the cards in step with the store.
 * Each store or language change runs OrganizerTimelinePicker::update(), which compares the
 * request's item ids with the cards, rebuilds them only on a difference and then pushes name,
 * length, highlight and movie path into every card. A card decodes its movie's first frame on a
 * worker thread and swaps it in for the film symbol once it arrives. A click only asks the store
 * to switch timelines; the highlight follows from the store's state on the next update().
 */
#include "export/OrganizerTimelinePickerView.h"

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "editor/EditorView.h"
#include "editor/HeaderBar.h"
#include "export/OrganizerReturn.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "platform/media/FrameGenerator.h"
#include "store/EditorStore.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zb {

namespace {

// The first frame of a movie, upright, at most 144 × 84 pixels; null when it cannot be read.
QImage firstFrame(const std::string& path) {
    // Runs on a worker thread, started by setMoviePath(). An exception leaving it would come up
    // again at watcher->result(), so it becomes a null image, which leaves the film symbol in
    // place. The size bound is twice the 72 × 42 tile on each side.
    try {
        media::FrameGenerator generator(path);
        return generator.image(0, QSize(144, 84));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// ---------------------------------------------------------------- card

OrganizerClipCard::OrganizerClipCard(const Uuid& itemID, QWidget* parent)
    : QAbstractButton(parent), itemID_(itemID) {
    setObjectName("organizerClipCard");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);

    thumbnail_ = new QLabel(this);
    thumbnail_->setObjectName("organizerClipThumbnail");
    thumbnail_->setFixedSize(thumbnailSize);
    thumbnail_->setAlignment(Qt::AlignCenter);
    // A label does not fill its own background by default; the black shows around the film symbol
    // until a picture covers the tile.
    thumbnail_->setAutoFillBackground(true);
    QPalette black = thumbnail_->palette();
    black.setColor(QPalette::Window, Qt::black);
    thumbnail_->setPalette(black);
    row->addWidget(thumbnail_, 0, Qt::AlignVCenter);

    auto* text = new QWidget(this);
    text->setFixedWidth(textWidth);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    name_ = new QLabel(text);
    name_->setObjectName("organizerClipName");
    name_->setFont(Studio::font(12, QFont::DemiBold));
    duration_ = new QLabel(text);
    duration_->setObjectName("organizerClipDuration");
    duration_->setFont(Studio::font(10));
    Studio::setTextRole(duration_, Studio::TextRole::secondary);
    // Equal stretches above and below keep the two text lines centred beside the thumbnail.
    column->addStretch(1);
    column->addWidget(name_);
    column->addWidget(duration_);
    column->addStretch(1);
    row->addWidget(text, 0, Qt::AlignVCenter);

    // Draws the film symbol at once. The guard in setMoviePath() lets this empty path through
    // because pathSet_ is still false.
    setMoviePath({});
}

void OrganizerClipCard::setName(const QString& name) {
    // The full name is compared, not the label's text, which may be shortened. update() calls this
    // on every store change, so an unchanged name costs no new layout.
    if (name == fullName_) return;
    fullName_ = name;
    setToolTip(name);
    // One line within the text column; the whole name is in the tooltip.
    name_->setText(QFontMetrics(name_->font()).elidedText(name, Qt::ElideRight, textWidth));
}

void OrganizerClipCard::setDuration(double seconds) {
    duration_->setText(QString::asprintf("%.1f s", seconds));
}

void OrganizerClipCard::setCardSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    // paintEvent() reads selected_, so a repaint has to be requested here.
    QWidget::update();
}

bool OrganizerClipCard::hasThumbnail() const {
    return hasImage_;
}

void OrganizerClipCard::setMoviePath(const std::string& path) {
    // pathSet_ tells "never set" from "set to empty". Since only the path is compared, a movie
    // that could not be read keeps its symbol and is not tried again until the path changes.
    if (pathSet_ && path == moviePath_) return;
    pathSet_ = true;
    moviePath_ = path;
    // A picture still on its way belongs to the previous movie.
    if (loading_) {
        // The worker cannot be stopped and runs to its end; cutting the connection is what keeps
        // its picture off this card. loading_ is a QPointer and turns null by itself when the
        // watcher is deleted.
        loading_->disconnect(this);
        loading_->deleteLater();
    }
    // Back to the symbol before the new load starts, so the previous movie's picture is never
    // shown under the new path.
    hasImage_ = false;
    const QColor ink = Studio::secondaryText();
    thumbnail_->setPixmap(editorSymbol("film.stack", ink).pixmap(QSize(22, 22), devicePixelRatioF()));
    if (path.empty()) return;
    auto* watcher = new QFutureWatcher<QImage>(this);
    loading_ = watcher;
    // Connected before setFuture(), so the finished signal cannot be missed. With the card as
    // context object the handler does not run after the card is gone.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        if (loading_ == watcher) loading_ = nullptr;
        if (!image.isNull()) showImage(image);
    });
    // The worker gets its own copy of the path and no pointer to the card, so it may outlive the
    // card.
    watcher->setFuture(QtConcurrent::run([path] { return firstFrame(path); }));
}

void OrganizerClipCard::showImage(const QImage& image) {
    hasImage_ = true;
    // Scaled in device pixels and then tagged with the ratio: at a ratio of 2 the pixmap is 144 ×
    // 84 pixels but still takes up 72 × 42 in the layout.
    const qreal ratio = devicePixelRatioF();
    // Stretched to fill the frame, as the card's picture is a fixed 72 × 42 tile.
    QPixmap picture = QPixmap::fromImage(image.scaled((QSizeF(thumbnailSize) * ratio).toSize(),
                                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    thumbnail_->setPixmap(picture);
}

void OrganizerClipCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so that the 2 wide outline, centred on the shape's edge, is not cut off by the
    // widget's border.
    const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = Studio::continuousRoundedRect(bounds, 6);
    QColor fill = selected_ ? Studio::accent() : QColor(Qt::white);
    fill.setAlphaF(selected_ ? 0.25 : 0.05);
    painter.fillPath(shape, fill);
    if (selected_) painter.strokePath(shape, QPen(Studio::accent(), 2));
    // The labels are child widgets painted after the card, so this dimming darkens the fill and
    // outline beneath them.
    if (!isEnabled()) painter.fillPath(shape, QColor(0, 0, 0, 90));
}

// ---------------------------------------------------------------- strip

OrganizerTimelinePicker::OrganizerTimelinePicker(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName("organizerTimelinePicker");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(5);

    header_ = new QLabel(this);
    header_->setObjectName("organizerPickerHeader");
    header_->setFont(Studio::font(10, QFont::DemiBold));
    Studio::setTextRole(header_, Studio::TextRole::secondary);
    column->addWidget(header_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("organizerPickerScroll");
    scroll_->setFixedHeight(62);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    strip_ = new QWidget(scroll_);
    strip_->setObjectName("organizerPickerStrip");
    stripLayout_ = new QHBoxLayout(strip_);
    stripLayout_->setContentsMargins(2, 2, 2, 2);
    stripLayout_->setSpacing(8);
    // This stretch stays the last item of the layout. It takes up the spare width of the resizable
    // strip, which keeps the cards at the left.
    stripLayout_->addStretch(1);
    scroll_->setWidget(strip_);
    column->addWidget(scroll_);

    connect(&store_, &EditorStore::changed, this, &OrganizerTimelinePicker::update);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &OrganizerTimelinePicker::update);
    update();
}

void OrganizerTimelinePicker::rebuildCards() {
    for (OrganizerClipCard* card : cards_) {
        stripLayout_->removeWidget(card);
        // Deleted later, not at once: the store change that leads here may have been set off by a
        // card's own click, with that card's signal still running.
        card->deleteLater();
    }
    cards_.clear();
    const auto& handoff = store_.project.organizerHandoff;
    if (!handoff || !handoff->items) return;
    for (const auto& item : *handoff->items) {
        auto* card = new OrganizerClipCard(item.id, strip_);
        // The id is copied into the click handler, because the project's item list may be replaced
        // while the card lives.
        const Uuid id = item.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { store_.switchOrganizerTimeline(id); });
        // Inserts before the closing stretch: with the stretch alone count() is 1 and the card
        // goes to index 0, the next one to index 1, which keeps request order.
        stripLayout_->insertWidget(stripLayout_->count() - 1, card, 0, Qt::AlignVCenter);
        cards_.push_back(card);
    }
}

// Hides QWidget::update(): within this class a plain update() refreshes the contents and does not
// just ask for a repaint. The header text is set each time because a language change arrives here
// too.
void OrganizerTimelinePicker::update() {
    header_->setText(toQString(L10n::choose("PLIMSOVARKET • クリップ別タイムライン（切替時に自動保存）",
                                            "PLIMSOVARKET • Clip timelines (saved on switch)")));

    const Project& project = store_.project;
    const auto& handoff = project.organizerHandoff;
    std::vector<Uuid> ids;
    if (handoff && handoff->items)
        for (const auto& item : *handoff->items)
            ids.push_back(item.id);
    // Cards are made again only when the request itself changed (another project); switching
    // timelines updates the cards in place.
    bool same = ids.size() == cards_.size();
    // `same` starts from the size comparison and is tested first, so cards_[i] is read only when
    // both lists are equally long.
    for (std::size_t i = 0; same && i < ids.size(); ++i)
        same = cards_[i]->itemID() == ids[i];
    if (!same) rebuildCards();

    // When there is a card, the comparison or the rebuild above has matched cards and items, so
    // the handoff exists and index i is in range. Without a handoff cards_ is empty and the loop
    // does not run.
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const auto& item = handoff->items->at(i);
        OrganizerClipCard* card = cards_[i];
        const auto timeline = project.organizerProject(item.id);
        card->setName(toQString(item.name));
        card->setDuration(timeline ? timeline->duration() : 0);
        card->setCardSelected(project.organizerTimelineID == item.id);
        // The picture comes from the timeline's first medium; with no timeline, no media or no
        // path it stays empty and the card shows the film symbol.
        std::string path;
        if (timeline && !timeline->media.empty() && timeline->media.front().path)
            path = *timeline->media.front().path;
        card->setMoviePath(path);
    }
    // Disabling the picker disables its child cards as well, so timelines cannot be switched by a
    // click while one of these jobs runs.
    setEnabled(!(store_.projectBusy() || store_.exporting || store_.processingAsset() ||
                 store_.protecting() || store_.trackingJob));
}

void installOrganizerHandoff(EditorView& view) {
    // The picker and the return command both keep a reference to the store, so the store must
    // outlive them.
    EditorStore& store = view.store();
    view.setOrganizerPickerWidget(new OrganizerTimelinePicker(store));
    view.header().setReturnToOrganizerCommand([&store] { returnToOrganizer(store); });
}

} // namespace zb
