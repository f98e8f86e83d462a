#include "inspector/SegmentRow.h"

#include "app/StudioStyle.h"

#include <QAbstractButton>
#include <QBoxLayout>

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
}

void SegmentRow::addSegment(QAbstractButton* button) {
    button->setParent(this);
    layout_->addWidget(button);
    buttons_.push_back(button);
    arrange();
}

bool SegmentRow::stacked() const {
    return layout_->direction() == QBoxLayout::TopToBottom;
}

void SegmentRow::arrange() {
    std::vector<int> least;
    int need = 0;
    for (const QAbstractButton* b : buttons_) {
        least.push_back(StudioStyle::leastButtonWidth(b->fontMetrics(), b->text(),
                                                      b->icon().isNull() ? QSize() : b->iconSize()));
        need += least.back();
    }
    const bool stack = need > width();
    // Side by side, none is squeezed below the width that shows its title whole; stacked, each
    // may shrink with the column rather than widen the page.
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setMinimumWidth(stack ? kStackedLeast : least[i]);
    if (stack == stacked()) return;
    layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setSpacing(stack ? kStackedSpacing : 0);
    updateGeometry();
}

void SegmentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

} // namespace zb
