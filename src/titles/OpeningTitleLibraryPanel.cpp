#include "titles/OpeningTitleLibraryPanel.h"

#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/TimelineCanvasView.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitlePreviewView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace zb {

namespace {

QString cardHint() {
    return toQString(
        L10n::choose("動画やフリーズの上にドラッグすると重ね表示。左右に動かして表示位置を調整できます",
                     "Drag onto video or a freeze to overlay. Move it left or right to adjust timing"));
}
QString overlayEntry() {
    return toQString(L10n::choose("現在位置に重ねる", "Overlay at playhead"));
}
QString insertEntry() {
    return toQString(L10n::choose("黒背景で追加", "Add black title clip"));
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
    preview_ = new OpeningTitlePreview(style, false, this);
    column->addWidget(preview_);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    name_ = new QLabel(this);
    name_->setFont(Studio::font(10, QFont::Bold));
    hand_ = new QLabel(this);
    const int side = QFontMetrics(Studio::font(10)).height();
    hand_->setPixmap(editorSymbol("hand.draw", Studio::secondaryText()).pixmap(side, side));
    row->addWidget(name_);
    row->addStretch(1);
    row->addWidget(hand_);
    column->addLayout(row);
    summary_ = new QLabel(this);
    summary_->setFont(Studio::font(8));
    summary_->setWordWrap(true);
    summary_->setMaximumHeight(summary_->fontMetrics().lineSpacing() * 2);
    Studio::setTextRole(summary_, Studio::TextRole::secondary);
    column->addWidget(summary_);
    for (QWidget* child : {static_cast<QWidget*>(preview_), static_cast<QWidget*>(name_),
                           static_cast<QWidget*>(hand_), static_cast<QWidget*>(summary_)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    retranslate();
}

void OpeningTitleCard::retranslate() {
    name_->setText(toQString(displayName(style_)));
    summary_->setText(toQString(summary(style_)));
    setAccessibleName(name_->text());
    setAccessibleDescription(cardHint());
}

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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPoint);
}

void OpeningTitleCard::mousePressEvent(QMouseEvent* event) {
    // Meta-click is the second way to the menu, for a one-button pointer.
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::MetaModifier)) {
        openMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position();
        dragging_ = false;
        if (onSelect) onSelect();
    }
    event->accept();
}

// The card keeps the mouse and drives the window's timeline itself: no system drag, so the
// timeline shows exactly where the title lands while the pointer moves.
void OpeningTitleCard::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !isEnabled()) return;
    const QPointF global = event->globalPosition();
    if (!dragging_) {
        if (QLineF(*pressedAt_, event->position()).length() < dragThreshold) return;
        dragging_ = true;
        destination_ = TimelineCanvas::in(window());
        if (destination_)
            destination_->localTitleDragCancellation = [card = QPointer<OpeningTitleCard>(this)] {
                if (card) card->endDrag();
            };
        if (onBeginDrag) onBeginDrag();
    }
    if (!destination_) return;
    const QPointF local = destination_->mapFromGlobal(global);
    if (destination_->isVisible() && destination_->rect().contains(local.toPoint()))
        destination_->updateTitleDrag(style_, local + destination_->origin());
    else
        destination_->clearExternalDrop();
}

void OpeningTitleCard::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && destination_ && event->button() == Qt::LeftButton) {
        const QPointF local = destination_->mapFromGlobal(event->globalPosition());
        const bool over = destination_->isVisible() && destination_->rect().contains(local.toPoint());
        destination_->clearExternalDrop();
        if (over) destination_->acceptTitleDrop(style_, local + destination_->origin());
    }
    endDrag();
    event->accept();
}

void OpeningTitleCard::endDrag() {
    if (destination_) {
        destination_->localTitleDragCancellation = nullptr;
        destination_->clearExternalDrop();
    }
    destination_ = nullptr;
    pressedAt_.reset();
    dragging_ = false;
}

void OpeningTitleCard::contextMenuEvent(QContextMenuEvent* event) {
    openMenu(event->globalPos());
    event->accept();
}

// ---------------------------------------------------------------- library

const std::vector<OpeningTitleStyle>& OpeningTitleLibrary::topStyles() {
    static const std::vector<OpeningTitleStyle> styles{OpeningTitleStyle::bottomCaption};
    return styles;
}

const std::vector<OpeningTitleStyle>& OpeningTitleLibrary::cornerStyles() {
    using S = OpeningTitleStyle;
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
        connect(toggle, &QToolButton::toggled, this, [this, &expanded, b = body, t = toggle](bool open) {
            expanded = open;
            b->setVisible(open);
            t->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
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
    heading_->setText(toQString(L10n::choose("タイムラインへドラッグ", "Drag onto the timeline")));
    hint_->setText(toQString(L10n::choose("動画・フリーズの上 → 映像に重ねる\nクリップの間 → 黒背景タイトル",
                                          "On video or freeze → Overlay\nBetween clips → Black title")));
    cornerToggle_->setText(
        toQString(L10n::choose("右上タイトル · 10種類", "Upper-right titles · 10 styles")));
    openingToggle_->setText(toQString(L10n::choose("オープニング · 10種類", "Opening titles · 10 styles")));
    setEnabled(canAddOpeningTitle(store_));
    const bool canOverlay = store_.segment() != nullptr;
    for (OpeningTitleCard* c : cards_) {
        c->retranslate();
        c->setCanOverlay(canOverlay);
        c->setCurrent(c->style() == store_.lastOpeningTitleStyle);
    }
}

} // namespace zb
