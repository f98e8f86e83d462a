/*
 * Places child cells by hand, without a QLayout. The width the neediest cell asks for is measured
 * in rearrange and cached in need_, and columnsFor turns a given width into a column count from
 * it. Both heightForWidth and place go through columnsFor and cellHeight, so the height reported
 * to the surrounding layout matches the rows laid out at that width. A resize places the cells
 * again without measuring them.
 */
#include "inspector/FittingGrid.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace zb {

FittingGrid::FittingGrid(int maxColumns, int horizontalSpacing, int verticalSpacing,
                         std::function<int(const QWidget&)> room, QWidget* parent)
    : QWidget(parent), maxColumns_(std::max(1, maxColumns)), spacingX_(horizontalSpacing),
      spacingY_(verticalSpacing), room_(std::move(room)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FittingGrid::addCell(QWidget* cell) {
    cell->setParent(this);
    cells_.push_back(cell);
    rearrange();
}

void FittingGrid::rearrange() {
    // Called on every refresh of its owner: the column lays out again only when the room changed.
    int need = 1;
    for (const QWidget* cell : cells_)
        need = std::max(need, room_(*cell));
    if (need == need_) return;
    need_ = need;
    updateGeometry();
    place();
}

int FittingGrid::columnsFor(int width) const {
    const int need = need_;
    // n columns take n * need + (n - 1) * spacing, so adding one spacing to the width leaves a
    // plain division. With width 200, need 60 and spacing 8, 208 / 68 gives 3 columns, which take
    // 196.
    const int fit = (width + spacingX_) / (need + spacingX_);
    // The inner max keeps the upper bound at 1 when there are no cells, since std::clamp requires
    // low <= high.
    return std::clamp(fit, 1, std::max(1, std::min(maxColumns_, int(cells_.size()))));
}

int FittingGrid::cellHeight() const {
    int height = 0;
    for (const QWidget* cell : cells_)
        height = std::max(height, cell->sizeHint().height());
    return height;
}

int FittingGrid::heightForWidth(int width) const {
    if (cells_.empty()) return 0;
    const int columns = columnsFor(width);
    // Rounds up, so a part-filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (int(cells_.size()) + columns - 1) / columns;
    return rows * cellHeight() + (rows - 1) * spacingY_;
}

QSize FittingGrid::sizeHint() const {
    int cell = need_;
    for (const QWidget* c : cells_)
        cell = std::max(cell, c->sizeHint().width());
    const int columns = std::max(1, std::min(maxColumns_, int(cells_.size())));
    const int width = columns * cell + (columns - 1) * spacingX_;
    return {width, heightForWidth(width)};
}

QSize FittingGrid::minimumSizeHint() const {
    // As narrow as the column gets; the height follows the width through heightForWidth.
    int cell = 0;
    for (const QWidget* c : cells_)
        cell = std::max(cell, c->minimumSizeHint().width());
    return {cell, heightForWidth(sizeHint().width())};
}

void FittingGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FittingGrid::place() {
    if (cells_.empty()) return;
    const int columns = columnsFor(width());
    const int height = cellHeight();
    // Equal shares of the width, each rounded with the remainder carried to the next column, as a
    // grid layout of equally stretched columns shares it out.
    const int free = std::max(0, width() - (columns - 1) * spacingX_);
    std::vector<int> left(static_cast<std::size_t>(columns)), share(static_cast<std::size_t>(columns));
    // The rounding error so far, which keeps the shares adding up to the free width: 100 over 3
    // columns gives 33, 34, 33.
    double carried = 0;
    for (int c = 0, x = 0; c < columns; ++c) {
        carried += double(free) / columns;
        const int w = int(std::floor(carried + 0.5));
        carried -= w;
        left[std::size_t(c)] = x;
        share[std::size_t(c)] = w;
        x += w + spacingX_;
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto column = i % std::size_t(columns);
        const int row = int(i / std::size_t(columns));
        cells_[i]->setGeometry(left[column], row * (height + spacingY_), share[column], height);
    }
}

} // namespace zb
