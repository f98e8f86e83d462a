#pragma once

// Cells of equal width in rows, as many to a row (at most a given number) as the width gives each
// the room its name needs, down to one to a row in a narrow column. The cells draw their names
// themselves; the owner says how wide a cell must be for its name to show whole. The grid reports
// its height for a width, so the column it stands in gives it the rows it needs.

#include <QWidget>

#include <functional>
#include <vector>

namespace zb {

class FittingGrid : public QWidget {
  public:
    // `room(cell)` is the width `cell` needs to show its name whole.
    FittingGrid(int maxColumns, int horizontalSpacing, int verticalSpacing,
                std::function<int(const QWidget&)> room, QWidget* parent = nullptr);

    // Adds `cell` after the others; the grid becomes its parent.
    void addCell(QWidget* cell);
    // Lays the cells out again, for names that changed (a new language).
    void rearrange();

    // Cells to a row at `width`.
    int columnsFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int cellHeight() const;
    void place();

    int maxColumns_;
    int spacingX_;
    int spacingY_;
    std::function<int(const QWidget&)> room_;
    std::vector<QWidget*> cells_;
    int need_ = 1; // the widest room of a cell, as of the last rearrange
};

} // namespace zb
