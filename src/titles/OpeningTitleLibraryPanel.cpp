/*
 * Offers the title styles as cards that can be dragged onto the timeline or added from a menu. The
 * library builds the cards once, gives them callbacks that write the chosen style to the store,
 * and refreshes their texts and state in showStore. A drag lives in the card: the press records
 * the timeline, the project and the pressed point, moves past a threshold feed the timeline or a
 * floating picture, and the release drops the title. Release, disabling, hiding and a change of
 * parent all end in cancelDrag, which resets the card and the timeline's feedback together.
 */
#include "titles/OpeningTitleLibraryPanel.h"

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/TimelineCanvasView.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitlePreviewView.h"
#include "titles/OpeningTitleRenderer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

// The library reads the display language once for all its texts: reading it means opening the
// settings file, and the tab's 21 cards would otherwise do that some hundred times while it opens.
QString inLanguage(bool english, const char* japanese, const char* englishText) {
    return QString::fromUtf8(english ? englishText : japanese);
}
QString cardHint(bool english) {
    return inLanguage(english,
                      "動画やフリーズの上にドラッグすると重ね表示。左右に動かして表示位置を調整できます",
                      "Drag onto video or a freeze to overlay. Move it left or right to adjust timing");
}
QString overlayEntry() {
    return toQString(L10n::choose("現在位置に重ねる", "Overlay at playhead"));
}
// Names the open project as text, so a drag can notice that another one was opened meanwhile.
// Without a store the text is empty.
QString projectSession(const EditorStore* store) {
    return store ? toQString(store->importEpoch.toString()) : QString();
}
QString insertEntry() {
    return toQString(L10n::choose("黒背景で追加", "Add black title clip"));
}

// The cards share one drawn symbol: building it from its vector path costs more than the
// rest of a card.
QPixmap handSymbol(int side) {
    const QColor ink = Studio::secondaryText();
    // Size, colour and pixel ratio are all in the key, so a new text colour or screen scale draws
    // a fresh symbol instead of finding the old one. The cache may drop entries, and a miss simply
    // draws again.
    const QString key = QStringLiteral("zb.titleCard.hand.%1.%2.%3")
                            .arg(side)
                            .arg(ink.rgba())
                            .arg(qApp ? qApp->devicePixelRatio() : 1.0);
    QPixmap symbol;
    if (!QPixmapCache::find(key, &symbol)) {
        symbol = editorSymbol("hand.draw", ink).pixmap(side, side);
        QPixmapCache::insert(key, symbol);
    }
    return symbol;
}

} // namespace

// ---------------------------------------------------------------- card

OpeningTitleCard::OpeningTitleCard(OpeningTitleStyle style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setObjectName(QStringLiteral("titleCard.") + QString::fromLatin1(rawValue(style)));
    setCursor(Qt::OpenHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(7, 7, 7, 7);
    column->setSpacing(5);
    // Created paused; setCurrent starts the animation. The labels likewise stay empty until
    // retranslate fills them.
    preview_ = new OpeningTitlePreview(style, false, this);
    column->addWidget(preview_);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    name_ = new QLabel(this);
    name_->setFont(Studio::font(10, QFont::Bold));
    hand_ = new QLabel(this);
    const int side = QFontMetrics(Studio::font(10)).height();
    hand_->setPixmap(handSymbol(side));
    row->addWidget(name_);
    row->addStretch(1);
    row->addWidget(hand_);
    column->addLayout(row);
    summary_ = new QLabel(this);
    summary_->setFont(Studio::font(8));
    summary_->setWordWrap(true);
    // Room for two lines of the font set above, so the font must come first. A longer summary is
    // cut instead of making the card taller.
    summary_->setMaximumHeight(summary_->fontMetrics().lineSpacing() * 2);
    Studio::setTextRole(summary_, Studio::TextRole::secondary);
    column->addWidget(summary_);
    // The children let the mouse through, so a press anywhere on the card reaches the card's own
    // handlers.
    for (QWidget* child : {static_cast<QWidget*>(preview_), static_cast<QWidget*>(name_),
                           static_cast<QWidget*>(hand_), static_cast<QWidget*>(summary_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OpeningTitleCard::retranslate(bool english) {
    name_->setText(toQString(displayName(style_, english)));
    summary_->setText(toQString(summary(style_, english)));
    setAccessibleName(name_->text());
    setAccessibleDescription(cardHint(english));
}

// The preview ignores a repeated value itself. The border is repainted only on a real change,
// since showStore calls this for each card whenever the store changes.
void OpeningTitleCard::setCurrent(bool current) {
    preview_->setAnimate(current);
    if (current == current_) return;
    current_ = current;
    update();
}

void OpeningTitleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(current_ ? Studio::selection() : Studio::border(), 1));
    p.setBrush(Studio::raised());
    p.drawRoundedRect(box, 8, 8);
}

// The overlay entry's state is fixed when the menu is built, while the callbacks are looked up on
// triggering, so an unset one does nothing. With the card as context, the connections end if the
// card is deleted before the menu.
QMenu* OpeningTitleCard::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* overlay = menu->addAction(overlayEntry());
    overlay->setEnabled(canOverlay_);
    connect(overlay, &QAction::triggered, this, [this] {
        if (onOverlay) onOverlay();
    });
    QAction* insert = menu->addAction(insertEntry());
    connect(insert, &QAction::triggered, this, [this] {
        if (onInsert) onInsert();
    });
    return menu;
}

void OpeningTitleCard::openMenu(QPoint globalPoint) {
    if (!isEnabled()) return;
    QMenu* menu = makeMenu(this);
    // popup returns while the menu is still open, so the menu cannot be a local object; it deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPoint);
}

void OpeningTitleCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    cancelDrag();
    if (!isEnabled()) return;
    // Ctrl-click is the second way to the menu, for a one-button pointer (Meta-click too, where
    // the window manager leaves it to the program).
    if (event->button() == Qt::LeftButton &&
        (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        if (onSelect) onSelect();
        openMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Without a timeline that allows interaction, pressedAt_ stays empty: the press only selects
    // the style and later moves are ignored.
    TimelineCanvas* timeline = TimelineCanvas::in(window());
    if (timeline && timeline->allowsTimelineInteraction()) {
        destination_ = timeline;
        dragWindow_ = window();
        projectSession_ = projectSession(timeline->store);
        pressedAt_ = event->position();
        // Escape reaches the timeline, which ends this drag with its own gesture.
        timeline->setFocus(Qt::MouseFocusReason);
        // Another card's drag still recorded on the timeline ends before this one starts.
        const std::function<void()> previous = std::exchange(timeline->localTitleDragCancellation, nullptr);
        timeline->clearExternalDrop();
        // The callback was first taken out of the timeline because it runs cancelDrag on its card,
        // which sets that field to null. Called in place, it would be destroyed while running;
        // called after the assignment below, it would erase this card's entry.
        if (previous) previous();
        timeline->localTitleDragCancellation = [card = QPointer<OpeningTitleCard>(this)] {
            if (card) card->cancelDrag();
        };
    }
    if (onSelect) onSelect();
}

bool OpeningTitleCard::destinationValid() const {
    if (!destination_ || !dragWindow_) return false;
    if (window() != dragWindow_ || destination_->window() != dragWindow_) return false;
    const EditorStore* store = destination_->store;
    // If another project was opened during the drag, the title must not land in it. A timeline
    // with no store then and now gives two equal empty strings, so the store is still tested below
    // before it is dereferenced.
    if (projectSession(store) != projectSession_) return false;
    return destination_->allowsTimelineInteraction() && store && canAddOpeningTitle(*store);
}

// The card keeps the mouse and drives the window's timeline itself: no system drag, so the
// timeline shows exactly where the title lands while the pointer moves.
void OpeningTitleCard::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!pressedAt_) return;
    const QPointF global = event->globalPosition();
    // A pointer outside the window, or a timeline that no longer takes the title, ends the drag.
    const bool inWindow =
        dragWindow_ && dragWindow_->rect().contains(dragWindow_->mapFromGlobal(global).toPoint());
    if (!isEnabled() || !destinationValid() || !inWindow) {
        cancelDrag();
        return;
    }
    if (!dragging_) {
        // Straight-line distance from the press: 3 across and 2 down is about 3.6 and stays a
        // click, 3 and 3 is about 4.2 and starts the drag. Once started, the drag goes on even if
        // the pointer returns.
        if (QLineF(*pressedAt_, event->position()).length() < dragThreshold) return;
        dragging_ = true;
        if (onBeginDrag) onBeginDrag();
    }
    const QPointF local = destination_->mapFromGlobal(global);
    const bool visible = destination_->isVisible() && destination_->rect().contains(local.toPoint());
    // The timeline decides whether this point takes the title; the floating picture appears only
    // where it does not.
    if (visible && destination_->updateTitleDrag(style_, local + destination_->origin())) {
        hideFloating();
    } else {
        // Off the timeline updateTitleDrag is not called, so the feedback from the last point over
        // it has to be removed here.
        if (!visible) destination_->clearExternalDrop();
        showFloating(global);
    }
}

void OpeningTitleCard::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Checked again because the project or the timeline may have changed since the last move. A
    // release of another button, or one before the threshold was reached, skips the drop and just
    // ends the press.
    if (dragging_ && isEnabled() && destinationValid() && event->button() == Qt::LeftButton) {
        const QPointF local = destination_->mapFromGlobal(event->globalPosition());
        const bool over = destination_->isVisible() && destination_->rect().contains(local.toPoint());
        if (over) destination_->acceptTitleDrop(style_, local + destination_->origin());
        destination_->clearExternalDrop();
    }
    cancelDrag();
}

void OpeningTitleCard::cancelDrag() {
    // The pointer is taken out and the other fields are reset before the timeline is called, so a
    // call that leads back here finds no destination and leaves the timeline alone.
    const QPointer<TimelineCanvas> destination = std::exchange(destination_, nullptr);
    dragWindow_ = nullptr;
    pressedAt_.reset();
    projectSession_.clear();
    dragging_ = false;
    hideFloating();
    if (destination) {
        // Only a card that held a destination clears the callback. An idle card also gets here, on
        // being hidden or disabled, and must not erase the entry of another card's drag.
        destination->localTitleDragCancellation = nullptr;
        destination->clearExternalDrop();
    }
}

void OpeningTitleCard::showFloating(QPointF global) {
    QWidget* content = dragWindow_;
    if (!content) return;
    if (!floating_) {
        // Drawn at twice the shown size, so it stays sharp on a high-density screen too.
        const QImage title =
            OpeningTitleRenderer::preview(style_, floatingSize.width() * 2, floatingSize.height() * 2);
        QPixmap picture(floatingSize * 2);
        picture.fill(Qt::transparent);
        {
            // The block ends this painter before the pixmap is handed on. The pixel ratio is set
            // afterwards, so drawing counts in the full 340 × 192 pixels and the corner radius of
            // 14 shows as 7.
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath corners;
            corners.addRoundedRect(QRectF(picture.rect()), 14, 14);
            p.setClipPath(corners);
            p.setOpacity(0.85);
            p.drawImage(picture.rect(), title);
        }
        picture.setDevicePixelRatio(2);
        auto* label = new QLabel(content);
        label->setObjectName(QStringLiteral("titleDragPreview"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->setFixedSize(floatingSize);
        label->setPixmap(picture);
        label->setAccessibleName(QString());
        floating_ = label;
    }
    const QPoint wanted = content->mapFromGlobal(global).toPoint() + floatingOffset;
    // Inside the content; its top-left corner wins where the content is smaller than the picture.
    const int x = std::max(0, std::min(wanted.x(), content->width() - floatingSize.width()));
    // In a window 600 high with the pointer at 550, the wanted 568 is cut to 504. In one 80 high
    // the limit is -16, and 0 is used.
    const int y = std::max(0, std::min(wanted.y(), content->height() - floatingSize.height()));
    floating_->move(x, y);
    floating_->raise();
    floating_->show();
}

// Deletion waits for the event loop but the pointer is null at once, so a showFloating straight
// afterwards makes a new label instead of reusing one about to go.
void OpeningTitleCard::hideFloating() {
    if (floating_) floating_->deleteLater();
    floating_ = nullptr;
}

// Disabling the library reaches its cards here too, which is how showStore ends a drag when titles
// can no longer be added.
void OpeningTitleCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) cancelDrag();
}

bool OpeningTitleCard::event(QEvent* event) {
    // A card moved to another window or out of its window takes no drag along.
    if (event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::Hide) cancelDrag();
    return QWidget::event(event);
}

void OpeningTitleCard::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!isEnabled()) return;
    cancelDrag();
    if (onSelect) onSelect();
    openMenu(event->globalPos());
}

// ---------------------------------------------------------------- library

const std::vector<OpeningTitleStyle>& OpeningTitleLibrary::topStyles() {
    static const std::vector<OpeningTitleStyle> styles{OpeningTitleStyle::bottomCaption};
    return styles;
}

const std::vector<OpeningTitleStyle>& OpeningTitleLibrary::cornerStyles() {
    using S = OpeningTitleStyle;
    // The order is that of the cards. The length is also written into the section's title in
    // showStore, so adding or removing a style means changing that text in both languages.
    static const std::vector<OpeningTitleStyle> styles{
        S::cornerSlash, S::cornerMinimalLine, S::cornerChapter, S::cornerGlass,       S::cornerTactical,
        S::cornerFrame, S::cornerTeamRibbon,  S::cornerScan,    S::cornerCompactPill, S::cornerEditorial};
    return styles;
}

const std::vector<OpeningTitleStyle>& OpeningTitleLibrary::openingStyles() {
    using S = OpeningTitleStyle;
    static const std::vector<OpeningTitleStyle> styles{S::impact,    S::split,    S::cinema, S::broadcast,
                                                       S::neon,      S::tactical, S::glitch, S::outline,
                                                       S::scoreline, S::minimal};
    return styles;
}

OpeningTitleLibrary::OpeningTitleLibrary(EditorStore& store, std::function<void()> beginDrag, QWidget* parent)
    : QWidget(parent), onBeginDrag(std::move(beginDrag)), store_(store) {
    setObjectName(QStringLiteral("titleLibrary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    heading_ = new QLabel(this);
    heading_->setFont(Studio::font(11, QFont::Bold));
    column->addWidget(heading_);
    hint_ = new QLabel(this);
    hint_->setFont(Studio::font(9));
    hint_->setWordWrap(true);
    Studio::setTextRole(hint_, Studio::TextRole::secondary);
    column->addWidget(hint_);
    column->addWidget(cards(topStyles()));

    const auto section = [&](QToolButton*& toggle, QWidget*& body, bool& expanded,
                             const std::vector<OpeningTitleStyle>& styles, const char* name) {
        toggle = new QToolButton(this);
        toggle->setObjectName(QString::fromLatin1(name));
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setFont(Studio::font(11, QFont::Bold));
        toggle->setCheckable(true);
        toggle->setChecked(expanded);
        column->addWidget(toggle);
        body = cards(styles);
        column->addWidget(body);
        // expanded refers to the member passed in and so outlives the constructor call; the two
        // widgets are copied as pointers because the parameters do not.
        connect(toggle, &QToolButton::toggled, this, [&expanded, b = body, t = toggle](bool open) {
            expanded = open;
            b->setVisible(open);
            t->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        // The button was checked before the connection existed, so the slot has not run. The open
        // arrow is right because both sections start expanded.
        toggle->setArrowType(Qt::DownArrow);
    };
    section(cornerToggle_, cornerBody_, cornerExpanded_, cornerStyles(), "titleLibrary.corner");
    section(openingToggle_, openingBody_, openingExpanded_, openingStyles(), "titleLibrary.opening");
    column->addStretch(1);

    connect(&store_, &EditorStore::changed, this, &OpeningTitleLibrary::showStore);
    showStore();
}

QWidget* OpeningTitleLibrary::cards(const std::vector<OpeningTitleStyle>& styles) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 5, 0, 0);
    column->setSpacing(9);
    for (const OpeningTitleStyle style : styles) {
        auto* card = new OpeningTitleCard(style, box);
        // This only writes to the store; the card's border and animation follow when showStore
        // runs on the change.
        card->onSelect = [this, style] {
            store_.lastOpeningTitleStyle = style;
            store_.markChanged();
        };
        card->onBeginDrag = [this, style] {
            store_.lastOpeningTitleStyle = style;
            store_.markChanged();
            if (onBeginDrag) onBeginDrag();
        };
        card->onOverlay = [this, style] { overlayAction(style); };
        card->onInsert = [this, style] { insertAction(style); };
        cards_.push_back(card);
        column->addWidget(card);
    }
    return box;
}

OpeningTitleCard* OpeningTitleLibrary::card(OpeningTitleStyle style) const {
    for (OpeningTitleCard* c : cards_)
        if (c->style() == style) return c;
    return nullptr;
}

void OpeningTitleLibrary::overlayAction(OpeningTitleStyle style) {
    store_.lastOpeningTitleStyle = style;
    store_.markChanged();
    // Looked up after the change is reported, so nothing a listener does can make the pointer
    // stale. Without a clip no title is added, but the style stays recorded.
    const Segment* segment = store_.segment();
    if (!segment) return;
    addOpeningTitle(store_, style, OpeningTitleDropTarget::overlay(segment->id, store_.localTime));
}

void OpeningTitleLibrary::insertAction(OpeningTitleStyle style) {
    store_.lastOpeningTitleStyle = style;
    store_.markChanged();
    addOpeningTitle(store_, style, false);
}

void OpeningTitleLibrary::showStore() {
    const bool english = L10n::english();
    heading_->setText(inLanguage(english, "タイムラインへドラッグ", "Drag onto the timeline"));
    hint_->setText(inLanguage(english, "動画・フリーズの上 → 映像に重ねる\nクリップの間 → 黒背景タイトル",
                              "On video or freeze → Overlay\nBetween clips → Black title"));
    cornerToggle_->setText(inLanguage(english, "右上タイトル · 10種類", "Upper-right titles · 10 styles"));
    openingToggle_->setText(inLanguage(english, "オープニング · 10種類", "Opening titles · 10 styles"));
    setEnabled(canAddOpeningTitle(store_));
    // This affects menus built from now on; one already open keeps its entry, so overlayAction
    // tests for a clip again.
    const bool canOverlay = store_.segment() != nullptr;
    for (OpeningTitleCard* c : cards_) {
        c->retranslate(english);
        c->setCanOverlay(canOverlay);
        // No style is in two lists, so at most one card is current and at most one preview runs
        // its timer.
        c->setCurrent(c->style() == store_.lastOpeningTitleStyle);
    }
}

} // namespace zb
