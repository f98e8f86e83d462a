#include "inspector/SegmentRow.h"

#include "app/StudioStyle.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QPushButton>

#include <algorithm>

namespace zb {

namespace {

// Stacked segments keep a little air between them; side by side they touch.
constexpr int kStackedSpacing = 4;
constexpr int kStackedLeast = 24;

} // namespace

SegmentRow::SegmentRow(QWidget* parent) : QWidget(parent) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The row may be given less than its buttons need side by side: it then stacks them.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize SegmentRow::sizeHint() const {
    return layout_->sizeHint();
}

QSize SegmentRow::minimumSizeHint() const {
    return {kStackedLeast, layout_->minimumSize().height()};
}

bool SegmentRow::event(QEvent* event) {
    // A button's new title asks its parent for a new layout: the titles decide again.
    if (event->type() == QEvent::LayoutRequest) arrange();
    return QWidget::event(event);
}

void SegmentRow::addSegment(QAbstractButton* button) {
    button->setParent(this);
    layout_->addWidget(button);
    buttons_.push_back(button);
    arrange();
}

void SegmentRow::spaceAs(const QLayout* layout) {
    spacingSource_ = layout;
    arrange();
}

bool SegmentRow::stacked() const {
    return layout_->direction() == QBoxLayout::TopToBottom;
}

void SegmentRow::arrange() {
    std::vector<int> least;
    const int between = spacingSource_ ? std::max(0, spacingSource_->spacing()) : 0;
    int need = between * std::max(0, int(buttons_.size()) - 1);
    for (const QAbstractButton* b : buttons_) {
        const QSize icon = b->icon().isNull() ? QSize() : b->iconSize();
        // A framed push button shrinks its padding first; a tool button's title keeps 4 px
        // clear of its frame at either side.
        least.push_back(qobject_cast<const QPushButton*>(b)
                            ? StudioStyle::leastButtonWidth(b->fontMetrics(), b->text(), icon)
                            : b->fontMetrics().horizontalAdvance(b->text()) + 8 +
                                  (icon.isValid() ? icon.width() + 4 : 0));
        need += least.back();
    }
    const bool stack = need > width();
    // Side by side, none is squeezed below the width that shows its title whole; stacked, each
    // may shrink with the column rather than widen the page.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setMinimumWidth(stack ? kStackedLeast : least[i]);
    const int spacing = stack ? kStackedSpacing : spacingSource_ ? spacingSource_->spacing() : 0;
    if (layout_->spacing() != spacing) layout_->setSpacing(spacing);
    if (stack == stacked()) return;
    layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    updateGeometry();
}

void SegmentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

} // namespace zb
