/*
 * Turns closed outlines into runs of pixel coverage by exact area. A pen walks each edge over a
 * 1/256 pixel grid, adding to the current cell a signed height (`cover`) and twice the area
 * between the edge and the cell's left border (`area`). Leaving a cell stores it, so one pixel may
 * be stored several times. Asking for a row sorts the stored cells if new ones came in, then sums
 * them left to right: the running cover fills the pixels between edges, and the area corrects the
 * edge pixels.
 */
#include "render/CoverageRaster.h"

#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// Positions in 1/256 pixel; a cell's area in 1/(2·256²) pixel.
constexpr int pixelBits = 8;
constexpr int onePixel = 1 << pixelBits;

std::int64_t truncated(std::int64_t v) {
    return v >> pixelBits; // towards −∞, like the painter
}

// A point of the painter's outline: 1/64 pixel, rounded half up, then on the 1/256 grid.
std::int64_t upscaled(double v) {
    // 1.01 becomes 64.64 + 0.5, floored to 65, and 65 · 4 = 260 on the fine grid, so outline
    // points always fall on multiples of 4.
    return static_cast<std::int64_t>(std::floor(v * 64 + 0.5)) * 4;
}

// Floor division with its non-negative remainder.
void divide(std::int64_t p, std::int64_t d, std::int64_t& quotient, std::int64_t& remainder) {
    // Needs a positive `d`. C++ division rounds towards zero, so −7 / 3 gives −2 with remainder
    // −1, which the correction turns into −3 with remainder 2.
    quotient = p / d;
    remainder = p % d;
    if (remainder < 0) {
        --quotient;
        remainder += d;
    }
}

} // namespace

// The row range starts inverted, so it reads as empty until a polygon widens it.
CoverageRaster::CoverageRaster(const QRect& clip)
    : clip_(clip), firstRow_(clip.bottom() + 1), lastRow_(clip.top() - 1) {}

void CoverageRaster::reset(const QRect& clip) {
    clip_ = clip;
    cells_.clear();
    sortedValid_ = false;
    firstRow_ = clip.bottom() + 1;
    lastRow_ = clip.top() - 1;
    // The pending cell is zeroed with the rest, or the next moveTo would record a leftover of the
    // old outlines under the new clip.
    ex_ = ey_ = x_ = y_ = 0;
    area_ = cover_ = 0;
}

void CoverageRaster::recordCell() {
    // Either value alone still counts: two edges running opposite ways through one cell cancel
    // their cover but leave the area between them.
    if ((area_ | cover_) == 0) return;
    // Cells left of the clip stay, since their cover fills the row from its left border on. Rows
    // outside must be dropped here because sortRows indexes by row without checking.
    if (ey_ < clip_.top() || ey_ > clip_.bottom() || ex_ > clip_.right()) return;
    cells_.push_back({static_cast<int>(ex_), static_cast<int>(ey_), cover_, area_});
    sortedValid_ = false;
}

void CoverageRaster::setCell(std::int64_t ex, std::int64_t ey) {
    // Cells left of the clip only carry their cover: they share one cell just left of it; cells
    // right of it never show.
    ex = std::clamp<std::int64_t>(ex, clip_.left() - 1, clip_.right() + 1);
    if (ex != ex_ || ey != ey_) {
        recordCell();
        area_ = 0;
        cover_ = 0;
    }
    ex_ = ex;
    ey_ = ey;
}

void CoverageRaster::moveTo(std::int64_t x, std::int64_t y) {
    recordCell();
    area_ = 0;
    cover_ = 0;
    ex_ = std::clamp<std::int64_t>(truncated(x), clip_.left() - 1, clip_.right() + 1);
    ey_ = truncated(y);
    x_ = x;
    y_ = y;
}

// The part of a line within row `ey`, from (x1, y1) to (x2, y2), the y in 1/256 pixel within the
// row.
void CoverageRaster::scanline(int ey, std::int64_t x1, int y1, std::int64_t x2, int y2) {
    std::int64_t dx = x2 - x1;
    std::int64_t ex1 = truncated(x1);
    const std::int64_t ex2 = truncated(x2);
    const int fx1 = static_cast<int>(x1 - (ex1 << pixelBits));
    const int fx2 = static_cast<int>(x2 - (ex2 << pixelBits));
    // A level edge adds neither height nor area, but the current cell must still follow the pen.
    if (y1 == y2) {
        setCell(ex2, ey);
        return;
    }
    // With both ends in one cell the edge bounds a trapezoid, so (fx1 + fx2) · height is twice its
    // area. From fx 64 to 192 over a full row that is 256 · 256 = 65536, half a pixel.
    if (ex1 == ex2) {
        const int delta = y2 - y1;
        area_ += (fx1 + fx2) * delta;
        cover_ += delta;
        return;
    }
    // A run of cells along the row.
    std::int64_t p = static_cast<std::int64_t>(onePixel - fx1) * (y2 - y1);
    // `first` is the border through which the line leaves its cell: 256 going right, 0 going left.
    // `p` / `dx` is then the height gained up to that border.
    int first = onePixel;
    int step = 1;
    if (dx < 0) {
        p = static_cast<std::int64_t>(fx1) * (y2 - y1);
        first = 0;
        step = -1;
        dx = -dx;
    }
    std::int64_t delta, mod;
    divide(p, dx, delta, mod);
    area_ += static_cast<int>((fx1 + first) * delta);
    cover_ += static_cast<int>(delta);
    ex1 += step;
    setCell(ex1, ey);
    y1 += static_cast<int>(delta);
    if (ex1 != ex2) {
        std::int64_t lift, rem;
        // `y1` has already moved by `delta`, so adding it back gives the whole height of the line.
        // `lift` is the height gained per full cell, `rem` what the division leaves over.
        divide(static_cast<std::int64_t>(onePixel) * (y2 - y1 + delta), dx, lift, rem);
        mod -= dx;
        while (ex1 != ex2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dx;
                ++delta;
            }
            area_ += static_cast<int>(onePixel * delta);
            cover_ += static_cast<int>(delta);
            y1 += static_cast<int>(delta);
            ex1 += step;
            setCell(ex1, ey);
        }
    }
    // The last cell takes whatever height remains, so the covers add up to exactly y2 − y1. It is
    // entered at its left border going right, at its right border going left.
    const int rest = y2 - y1;
    area_ += (fx2 + onePixel - first) * rest;
    cover_ += rest;
}

void CoverageRaster::lineTo(std::int64_t toX, std::int64_t toY) {
    std::int64_t ey1 = truncated(y_);
    const std::int64_t ey2 = truncated(toY);
    const int fy1 = static_cast<int>(y_ - (ey1 << pixelBits));
    const int fy2 = static_cast<int>(toY - (ey2 << pixelBits));
    std::int64_t dx = toX - x_, dy = toY - y_;
    // Each way out must move the pen, as the next edge starts from there.
    const auto end = [&] {
        x_ = toX;
        y_ = toY;
    };
    // Wholly above or below the clip: nothing of it shows.
    if (std::max(ey1, ey2) < clip_.top() || std::min(ey1, ey2) > clip_.bottom()) {
        // The cell is still moved, which records the pending one and leaves the right cell current
        // for an edge that comes back into the clip.
        setCell(truncated(toX), ey2);
        return end();
    }
    if (ey1 == ey2) {
        scanline(static_cast<int>(ey1), x_, fy1, toX, fy2);
        return end();
    }
    int step = 1;
    if (dx == 0) {
        // Vertical: one cell a row.
        const std::int64_t ex = truncated(x_);
        const int twoFx = static_cast<int>((x_ - (ex << pixelBits)) << 1);
        int first = onePixel;
        if (dy < 0) {
            first = 0;
            step = -1;
        }
        // Height left in the starting row: from fy1 = 64 it is 192 going down and −64 going up.
        int delta = first - fy1;
        area_ += twoFx * delta;
        cover_ += delta;
        ey1 += step;
        setCell(ex, ey1);
        // Full rows in between each add the same amounts, with a cover of 256 going down or −256
        // going up.
        delta = first + first - onePixel;
        const int area = twoFx * delta;
        while (ey1 != ey2) {
            area_ += area;
            cover_ += delta;
            ey1 += step;
            setCell(ex, ey1);
        }
        delta = fy2 - onePixel + first;
        area_ += twoFx * delta;
        cover_ += delta;
        return end();
    }
    // Several rows.
    std::int64_t p = (onePixel - fy1) * dx;
    // The same stepping as in scanline with the axes swapped: `first` is the row border the line
    // leaves by, and `delta` the x travelled up to it.
    int first = onePixel;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        step = -1;
        dy = -dy;
    }
    std::int64_t delta, mod;
    divide(p, dy, delta, mod);
    std::int64_t x = x_ + delta;
    scanline(static_cast<int>(ey1), x_, fy1, x, first);
    ey1 += step;
    setCell(truncated(x), ey1);
    if (ey1 != ey2) {
        std::int64_t lift, rem;
        divide(onePixel * dx, dy, lift, rem);
        mod -= dy;
        while (ey1 != ey2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dy;
                ++delta;
            }
            const std::int64_t x2 = x + delta;
            // Each row is entered at the border opposite to the one it is left by, hence `onePixel
            // - first`.
            scanline(static_cast<int>(ey1), x, onePixel - first, x2, first);
            x = x2;
            ey1 += step;
            setCell(truncated(x), ey1);
        }
    }
    // Ending on `toX` itself rather than on a stepped x keeps rounding from building up along the
    // outline.
    scanline(static_cast<int>(ey1), x, onePixel - first, toX, fy2);
    end();
}

void CoverageRaster::addPolygon(std::span<const QPointF> points) {
    if (points.size() < 2) return;
    const std::int64_t startX = upscaled(points[0].x()), startY = upscaled(points[0].y());
    moveTo(startX, startY);
    // Clamping only the near side keeps the range inverted for an outline wholly off the clip: one
    // above it gives first = top and last = top − 1.
    firstRow_ = std::min<std::int64_t>(firstRow_, std::max<std::int64_t>(clip_.top(), truncated(startY)));
    lastRow_ = std::max<std::int64_t>(lastRow_, std::min<std::int64_t>(clip_.bottom(), truncated(startY)));
    // The extra round returns to the start point and closes the outline, without which the covers
    // of a row would not cancel.
    for (std::size_t i = 1; i <= points.size(); ++i) {
        const QPointF& p = points[i % points.size()];
        const std::int64_t x = i < points.size() ? upscaled(p.x()) : startX;
        const std::int64_t y = i < points.size() ? upscaled(p.y()) : startY;
        const std::int64_t row = truncated(y);
        firstRow_ = std::min<std::int64_t>(firstRow_, std::max<std::int64_t>(clip_.top(), row));
        lastRow_ = std::max<std::int64_t>(lastRow_, std::min<std::int64_t>(clip_.bottom(), row));
        lineTo(x, y);
    }
    // The last cell is still pending here and would be lost without this.
    recordCell();
    area_ = 0;
    cover_ = 0;
}

// Qt's flattening of a cubic: halved until the control points lie within `threshold` of the
// chord (measured as Qt measures it), at most nine times, the end points appended in order.
void CoverageRaster::flattenCubic(std::vector<QPointF>& polygon, QPointF p1, QPointF p2, QPointF p3,
                                  QPointF p4, double threshold) const {
    struct Bezier {
        double x1, y1, x2, y2, x3, y3, x4, y4;
    };
    // Ten entries suffice: each level of the stack has at least one halving fewer left, so entry 9
    // has none and is never split.
    Bezier stack[10];
    int levels[10];
    stack[0] = {p1.x(), p1.y(), p2.x(), p2.y(), p3.x(), p3.y(), p4.x(), p4.y()};
    levels[0] = 9;
    int top = 0;
    while (top >= 0) {
        Bezier* b = &stack[top];
        const double y4y1 = b->y4 - b->y1, x4x1 = b->x4 - b->x1;
        double l = std::abs(x4x1) + std::abs(y4y1);
        double d;
        // `d` is compared with `threshold * l` to avoid a division by the chord's length. For
        // chords up to 1 long, the control points' distances from the start are used instead,
        // which also handles a closed loop.
        if (l > 1.) {
            d = std::abs(x4x1 * (b->y1 - b->y2) - y4y1 * (b->x1 - b->x2)) +
                std::abs(x4x1 * (b->y1 - b->y3) - y4y1 * (b->x1 - b->x3));
        } else {
            d = std::abs(b->x1 - b->x2) + std::abs(b->y1 - b->y2) + std::abs(b->x1 - b->x3) +
                std::abs(b->y1 - b->y3);
            l = 1.;
        }
        if (d < threshold * l || levels[top] == 0) {
            // Only the end point is added, since the start is already the polygon's last point.
            polygon.emplace_back(b->x4, b->y4);
            --top;
            continue;
        }
        // The first half goes on top of the stack, the second stays below it.
        Bezier* first = b + 1;
        // Copied because the second half overwrites `*b`.
        const Bezier whole = *b;
        const auto split = [](double a1, double a2, double a3, double a4, double* f, double* s) {
            const double c = (a2 + a3) * .5;
            f[0] = a1;
            f[1] = (a1 + a2) * .5;
            s[2] = (a3 + a4) * .5;
            s[3] = a4;
            f[2] = (f[1] + c) * .5;
            s[1] = (s[2] + c) * .5;
            f[3] = s[0] = (f[2] + s[1]) * .5;
        };
        double fx[4], fy[4], sx[4], sy[4];
        split(whole.x1, whole.x2, whole.x3, whole.x4, fx, sx);
        split(whole.y1, whole.y2, whole.y3, whole.y4, fy, sy);
        *first = {fx[0], fy[0], fx[1], fy[1], fx[2], fy[2], fx[3], fy[3]};
        *b = {sx[0], sy[0], sx[1], sy[1], sx[2], sy[2], sx[3], sy[3]};
        levels[top + 1] = --levels[top];
        ++top;
    }
}

void CoverageRaster::addPath(const QPainterPath& path, const QTransform& toDevice) {
    // The painter flattens in user units, to a quarter of a device pixel.
    const double scale = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    // At a scale of 2 the tolerance is 0.125 user units. Points are mapped only after flattening,
    // in `flush`.
    const double threshold = scale > 0 ? 0.25 / scale : 0.25;
    std::vector<QPointF> polygon;
    const auto flush = [&] {
        for (QPointF& p : polygon)
            p = toDevice.map(p);
        addPolygon(polygon);
        polygon.clear();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            flush();
            polygon.emplace_back(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            polygon.emplace_back(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            // A curve needs a current point and both its data elements.
            if (polygon.empty() || i + 2 >= path.elementCount()) break;
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            flattenCubic(polygon, polygon.back(), QPointF(e.x, e.y), QPointF(c2.x, c2.y),
                         QPointF(end.x, end.y), threshold);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    flush();
}

void CoverageRaster::sortRows() {
    const int rows = clip_.height();
    // A counting sort by row: counts go one slot late, so that summing them up turns each slot
    // into its row's start.
    rowStart_.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (const Cell& c : cells_)
        ++rowStart_[static_cast<std::size_t>(c.y - clip_.top()) + 1];
    for (int r = 0; r < rows; ++r)
        rowStart_[static_cast<std::size_t>(r) + 1] += rowStart_[static_cast<std::size_t>(r)];
    sorted_.resize(cells_.size());
    // A separate write position per row, so `rowStart_` survives for spans.
    next_.assign(rowStart_.begin(), rowStart_.end() - 1);
    for (const Cell& c : cells_)
        sorted_[static_cast<std::size_t>(next_[static_cast<std::size_t>(c.y - clip_.top())]++)] = c;
    for (int r = 0; r < rows; ++r) {
        const auto from = sorted_.begin() + rowStart_[static_cast<std::size_t>(r)];
        const auto to = sorted_.begin() + rowStart_[static_cast<std::size_t>(r) + 1];
        // Cells of one pixel are summed, so their order among themselves does not matter. Most
        // rows hold a few cells; rows along a nearly level edge hold many, in either order.
        const auto byColumn = [](const Cell& a, const Cell& b) { return a.x < b.x; };
        if (to - from > 16) {
            std::sort(from, to, byColumn);
        } else {
            for (auto i = from + (from != to ? 1 : 0); i < to; ++i)
                for (auto j = i; j > from && byColumn(*j, *(j - 1)); --j)
                    std::iter_swap(j - 1, j);
        }
    }
    sortedValid_ = true;
}

void CoverageRaster::spans(int y, std::vector<Span>& out) {
    out.clear();
    if (y < clip_.top() || y > clip_.bottom()) return;
    if (!sortedValid_) sortRows();
    const std::size_t r = static_cast<std::size_t>(y - clip_.top());
    const Cell* cell = sorted_.data() + rowStart_[r];
    const Cell* const last = sorted_.data() + rowStart_[r + 1];
    // A full pixel is 256 · 512 = 131072, which shifts down to 256 and is capped at 255; half a
    // pixel gives 128. Dropping the sign makes the outline's direction irrelevant, and the cap
    // absorbs multiple windings.
    const auto coverageOf = [](int area) {
        int c = area >> (pixelBits * 2 + 1 - 8);
        if (c < 0) c = -c;
        return std::min(c, 255);
    };
    const auto add = [&](int x, int length, int coverage) {
        if (!coverage || length <= 0) return;
        if (!out.empty() && out.back().coverage == coverage && out.back().x + out.back().length == x)
            out.back().length += length;
        else
            out.push_back({x, length, coverage});
    };
    int cover = 0;
    int x = clip_.left();
    while (cell != last) {
        // Cells of the same pixel (from different edges) count as one.
        const int cx = cell->x;
        int cellCover = 0, cellArea = 0;
        for (; cell != last && cell->x == cx; ++cell) {
            cellCover += cell->cover;
            cellArea += cell->area;
        }
        // Pixels between two cells have no edge inside, so the running cover alone gives their
        // coverage.
        if (cx > x && cover != 0) add(x, cx - x, coverageOf(cover * (onePixel * 2)));
        cover += cellCover;
        const int area = cover * (onePixel * 2) - cellArea;
        if (area != 0 && cx >= clip_.left()) add(cx, 1, coverageOf(area));
        x = cx + 1;
    }
    // Cells right of the clip were dropped, so an outline still open here covers the row up to the
    // border.
    if (cover != 0 && x <= clip_.right()) add(x, clip_.right() + 1 - x, coverageOf(cover * (onePixel * 2)));
}

} // namespace zb
