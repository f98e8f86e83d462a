#pragma once

// The antialiased coverage of filled outlines, computed as Qt's raster painter computes it: each
// pixel covered by the exact area of the outline within it, the outline's points taken to 1/64
// of a pixel and its curves flattened as the painter flattens them, areas measured on a grid of
// 1/256 pixel, nonzero winding. A drawing of our own can then lay a fill or a stroke in the same
// pass as its other parts and still give the painter's pixels.

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <span>
#include <vector>

class QPainterPath;
class QTransform;

namespace zb {

class CoverageRaster {
  public:
    // Coverage is kept for the pixels of `clip` only.
    explicit CoverageRaster(const QRect& clip = QRect());
    // Starts again with no outlines and `clip`, keeping the memory taken so far.
    void reset(const QRect& clip);

    // Adds the closed polygon through `points` (device pixels).
    void addPolygon(std::span<const QPointF> points);
    // Adds every subpath of `path` (user units, mapped by `toDevice`, a scale and an offset),
    // each closed, its cubic curves flattened as the painter flattens them under that mapping.
    void addPath(const QPainterPath& path, const QTransform& toDevice);

    // The rows that may hold coverage (first > last when none).
    int firstRow() const { return firstRow_; }
    int lastRow() const { return lastRow_; }

    // A run of `length` pixels from column `x` on one row, all covered by `coverage` (1…255).
    struct Span {
        int x;
        int length;
        int coverage;
    };
    // The runs of row `y` within the clip, left to right, into `out` (cleared first).
    void spans(int y, std::vector<Span>& out);

  private:
    struct Cell {
        int x, y;
        int cover, area;
    };
    void moveTo(std::int64_t x, std::int64_t y);
    void lineTo(std::int64_t x, std::int64_t y);
    void scanline(int ey, std::int64_t x1, int y1, std::int64_t x2, int y2);
    void setCell(std::int64_t ex, std::int64_t ey);
    void recordCell();
    void sortRows();
    void flattenCubic(std::vector<QPointF>& polygon, QPointF p1, QPointF p2, QPointF p3, QPointF p4,
                      double threshold) const;

    QRect clip_;
    std::vector<Cell> cells_;
    // After sorting: the cells of row y are rowStart_[y − clip top] … rowStart_[y − clip top + 1].
    std::vector<Cell> sorted_;
    std::vector<int> rowStart_, next_;
    bool sortedValid_ = false;
    int firstRow_, lastRow_;
    // The cell being accumulated, and the pen's position in 1/256 pixel.
    std::int64_t ex_ = 0, ey_ = 0;
    int area_ = 0, cover_ = 0;
    std::int64_t x_ = 0, y_ = 0;
};

} // namespace zb
