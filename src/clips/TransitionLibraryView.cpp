/*
 * Lets the user drag a transition style from a card onto the timeline, and change or remove the
 * transitions at both ends of the selected clip. A card finds the timeline canvas at the press,
 * feeds it points during the move and gives it the style at the release. The library's own edits
 * go through setTransition, and the store's changed signal brings showStore, which fills all texts
 * and pickers again. Boundary i lies at the start of clip i, so the selected clip uses its own
 * index and the next one.
 */
#include "clips/TransitionLibraryView.h"

#include "app/StudioDesign.h"
#include "clips/ClipTransitions.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/TimelineCanvasView.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

namespace {

QColor purple(double alpha) {
    QColor c(175, 82, 222); // the system purple of the dark scheme
    c.setAlphaF(alpha);
    return c;
}

// The format must take exactly one double and be UTF-8. Text beyond 47 bytes is cut; the Japanese
// format below needs 20 bytes besides its number.
QString seconds(const char* format, double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

} // namespace

// ---------------------------------------------------------------- card

TransitionDragCard::TransitionDragCard(TransitionStyle style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setObjectName(QStringLiteral("transitionCard.") + QString::fromLatin1(rawValue(style)));
    setAttribute(Qt::WA_Hover);
    setFixedHeight(34);
    setCursor(Qt::OpenHandCursor);
    setStyle(style);
}

// Also called with the unchanged style after a language change, because the accessible name and
// the painted name are both translated.
void TransitionDragCard::setStyle(TransitionStyle style) {
    style_ = style;
    setAccessibleName(
        toQString(name(style) + L10n::choose("。クリップの境目へドラッグ", ". Drag onto a clip boundary")));
    update();
}

void TransitionDragCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(purple(dragging_ ? 0.5 : 0.25));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setPen(Qt::white);
    p.setFont(Studio::font(11));
    p.drawText(QRectF(rect()).adjusted(10, 9, -10, -9), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("⋈  ") + toQString(name(style_)));
}

// Brings a screen point into the canvas widget and shifts it by the canvas origin. It dereferences
// the destination, so callers check that first.
QPointF TransitionDragCard::canvasPoint(QPointF globalPoint) const {
    return destination_->mapFromGlobal(globalPoint) + destination_->origin();
}

void TransitionDragCard::mousePressEvent(QMouseEvent* event) {
    // Looked up at each press. It may be null, and the QPointer also becomes null if the canvas is
    // destroyed during the drag, so the later handlers test it.
    destination_ = TimelineCanvas::in(window());
    dragging_ = false;
    // Accepting the press makes Qt send the following moves and the release to this card, even
    // when the pointer is over the timeline.
    event->accept();
}

void TransitionDragCard::mouseMoveEvent(QMouseEvent* event) {
    if (!destination_) return;
    // The first move starts the drag; there is no minimum distance.
    dragging_ = true;
    destination_->updateTransitionDrag(canvasPoint(event->globalPosition()));
    update();
}

void TransitionDragCard::mouseReleaseEvent(QMouseEvent* event) {
    if (destination_) {
        // A press released without a move inserts nothing. The insertion mark is cleared in both
        // cases, and only after the canvas has finished the drop.
        if (dragging_) destination_->finishTransitionDrag(style_, canvasPoint(event->globalPosition()));
        destination_->insertion.reset();
        destination_->update();
    }
    dragging_ = false;
    update();
}

// ---------------------------------------------------------------- library

TransitionLibrary::TransitionLibrary(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("transitionLibrary");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    hint_ = new QLabel(this);
    hint_->setFont(Studio::font(Studio::TextStyle::caption));
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    for (const TransitionStyle style : allCases<TransitionStyle>()) {
        auto* card = new TransitionDragCard(style, this);
        cards_.push_back(card);
        column->addWidget(card);
    }

    selected_ = new QWidget(this);
    auto* selected = new QVBoxLayout(selected_);
    selected->setContentsMargins(0, 0, 0, 0);
    selected->setSpacing(8);
    selected->addWidget(Studio::divider(selected_));
    selectedTitle_ = new QLabel(selected_);
    selectedTitle_->setFont(Studio::font(10, QFont::Bold));
    selected->addWidget(selectedTitle_);
    // Side 0 is the start of the selected clip and side 1 its end; the number is also the offset
    // from the clip's index to the boundary.
    for (int side = 0; side < 2; ++side) {
        Group& g = groups_[side];
        g.box = new QWidget(selected_);
        auto* box = new QVBoxLayout(g.box);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(4);
        g.title = new QLabel(g.box);
        g.name = new QLabel(g.box);
        for (QLabel* l : {g.title, g.name})
            l->setFont(Studio::font(Studio::TextStyle::caption));
        box->addWidget(g.title);
        box->addWidget(g.name);
        g.details = new QWidget(g.box);
        auto* details = new QVBoxLayout(g.details);
        details->setContentsMargins(0, 0, 0, 0);
        details->setSpacing(4);
        auto* pickerRow = new QHBoxLayout;
        g.durationTitle = new QLabel(g.details);
        g.durationTitle->setFont(Studio::font(Studio::TextStyle::caption));
        g.duration = new QComboBox(g.details);
        g.duration->setObjectName(QStringLiteral("transitionDuration%1").arg(side));
        pickerRow->addWidget(g.durationTitle);
        pickerRow->addWidget(g.duration, 1);
        details->addLayout(pickerRow);
        g.effective = new QLabel(g.details);
        g.effective->setObjectName(QStringLiteral("transitionEffective%1").arg(side));
        g.effective->setFont(Studio::font(9));
        Studio::setTextRole(g.effective, Studio::TextRole::secondary);
        details->addWidget(g.effective);
        g.remove = new QPushButton(g.details);
        g.remove->setObjectName(QStringLiteral("transitionRemove%1").arg(side));
        Studio::setButtonStyle(g.remove, Studio::ButtonKind::ordinary);
        details->addWidget(g.remove, 0, Qt::AlignLeft);
        box->addWidget(g.details);
        selected->addWidget(g.box);
        // This signal comes only from a choice by the user, not from setting the index in code.
        connect(g.duration, &QComboBox::activated, this, [this, side](int index) {
            if (showing_) return;
            // The boundary is worked out when the user chooses, not when the widgets are built,
            // since the same two groups serve whichever clip is selected.
            const std::ptrdiff_t boundary = store_.selected() + side;
            // The transition is read again to keep its style while the length changes; if it is
            // gone, nothing is set.
            const auto stored = transition(store_.project, boundary);
            if (!stored) return;
            setTransition(store_, stored->style, boundary,
                          groups_[side].duration->itemData(index).toDouble());
        });
        // An empty style asks for no transition at this boundary.
        connect(g.remove, &QPushButton::clicked, this,
                [this, side] { setTransition(store_, std::nullopt, store_.selected() + side, 0.6); });
    }
    column->addWidget(selected_);
    footer_ = new QLabel(this);
    footer_->setWordWrap(true);
    footer_->setFont(Studio::font(9));
    Studio::setTextRole(footer_, Studio::TextRole::secondary);
    column->addWidget(footer_);
    column->addStretch(1);

    connect(&store_, &EditorStore::changed, this, [this] { showStore(); });
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, [this] { showStore(); });
    showStore();
}

std::vector<double> TransitionLibrary::durationChoices(double stored) {
    std::vector<double> choices{0.2, 0.4, 0.6, 1.0, 1.5, 2.0, 3.0};
    // The comparison is exact: a stored 0.6 leaves the seven presets as they are, while 0.75
    // becomes an eighth choice between 0.6 and 1.0.
    if (std::ranges::find(choices, stored) == choices.end()) choices.push_back(stored);
    std::ranges::sort(choices);
    return choices;
}

void TransitionLibrary::showGroup(int side, std::ptrdiff_t boundary) {
    Group& g = groups_[side];
    g.title->setText(toQString(side == 0 ? L10n::choose("頭", "Start") : L10n::choose("お尻", "End")));
    const auto stored = transition(store_.project, boundary);
    // Without a transition only the title and the word for none remain, and the hidden controls
    // keep their old contents until one is shown again.
    g.details->setVisible(bool(stored));
    if (!stored) {
        g.name->setText(toQString(L10n::choose("なし", "None")));
        return;
    }
    g.name->setText(toQString(name(stored->style)));
    g.durationTitle->setText(toQString(L10n::choose("長さ", "Duration")));
    g.duration->clear();
    for (const double d : durationChoices(stored->duration)) {
        // The label is rounded to two decimals but the item carries the full value, so choosing it
        // doesn't lose precision.
        g.duration->addItem(seconds("%.2f s", d), d);
        // Exact equality is enough because durationChoices puts the stored value itself in the
        // list. The item was just appended, so its index is the count less one.
        if (d == stored->duration) g.duration->setCurrentIndex(g.duration->count() - 1);
    }
    // The picker shows the stored length, this label the one worked out for the boundary; the two
    // can differ on short clips.
    const double effective = transitionDuration(store_.project, boundary);
    g.effective->setText(L10n::english() ? seconds("Effective duration %.2f s", effective)
                                         : seconds("実際の長さ %.2f 秒", effective));
    g.remove->setText(toQString(L10n::choose("削除", "Remove")));
}

void TransitionLibrary::showStore() {
    // Set for the whole refresh so that the duration handler ignores anything arriving while the
    // pickers are cleared and filled.
    showing_ = true;
    hint_->setText(toQString(L10n::withPlatformKeys(
        L10n::choose("境目へドラッグして追加・置換\n⌘T：選択クリップの前後に追加",
                     "Drag onto a cut to add or replace\n⌘T: apply to both ends of selected clips"))));
    // Setting each card's own style again renews its translated texts.
    for (TransitionDragCard* card : cards_)
        card->setStyle(card->style());
    const bool clip = store_.segment() != nullptr;
    selected_->setVisible(clip);
    if (clip) {
        selectedTitle_->setText(toQString(L10n::choose("選択クリップの切替", "Selected clip transitions")));
        showGroup(0, store_.selected());
        // The end of clip 4 is boundary 5, which is also the start of clip 5, so neighbouring
        // clips show the same transition there.
        showGroup(1, store_.selected() + 1);
    }
    footer_->setText(
        toQString(L10n::choose("短いクリップでは長さを自動調整します。映像の余白がない場合は端のフレー"
                               "ムを保持します。音声のカット位置は変わりません。",
                               "Short clips limit duration. Missing media handles hold the edge frame. "
                               "Audio cut positions are unchanged.")));
    showing_ = false;
}

} // namespace zb
