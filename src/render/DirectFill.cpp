/*
 * Fills a polygon by writing pixels of the painter's image itself. Each edge leaves signed area
 * differences in a grid of float cells over the visible rows, and a running sum along a row turns
 * them into the covered part of each pixel, by which the colour is scaled and laid over the
 * picture. A false result leaves the image untouched for the caller to fill by other means; true
 * also covers the cases with nothing to draw.
 */
#include "render/DirectFill.h"

#include "render/DirectStroke.h"
#include "render/Finite.h"
#include "render/PixelMath.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zb {
namespace {

// Adds the signed area the edge from a to b leaves in each cell of the rows it crosses (the
// accumulation a running sum along each row turns into coverage). `cells` has `width` cells a
// row from column `left`, rows from `top`.
void accumulateEdge(std::vector<float>& cells, int width, int left, int top, int rows, QPointF a, QPointF b) {
    if (a.y() == b.y()) return;
    // The sign records which way the edge ran before the swap puts its upper end first, so
    // opposite sides of the polygon cancel in the running sum.
    const double direction = a.y() < b.y() ? 1 : -1;
    if (a.y() > b.y()) std::swap(a, b);
    const double dxdy = (b.x() - a.x()) / (b.y() - a.y());
    const int firstRow = std::max(top, static_cast<int>(std::floor(a.y())));
    // A lower end exactly on a row border, say 12.0, stops at row 11.
    const int lastRow = std::min(top + rows - 1, static_cast<int>(std::ceil(b.y())) - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        const double y0 = std::max<double>(row, a.y()), y1 = std::min<double>(row + 1, b.y());
        const double dy = y1 - y0;
        if (!(dy > 0)) continue;
        const double xa = a.x() + (y0 - a.y()) * dxdy - left, xb = a.x() + (y1 - a.y()) * dxdy - left;
        const double d = dy * direction;
        float* line = cells.data() + static_cast<std::size_t>(row - top) * static_cast<std::size_t>(width);
        const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
        const double x0floor = std::floor(x0);
        const int x0i = static_cast<int>(x0floor);
        const double x1ceil = std::ceil(x1);
        const int x1i = static_cast<int>(x1ceil);
        // The edge stays within one column here: its mean x splits the height between that cell
        // and the next. Upright at 2.25 over a full row, it leaves 0.75 in cell 2 and 0.25 in cell
        // 3, so the sum runs 0.75, then 1.
        if (x1i <= x0i + 1) {
            const double xmf = 0.5 * (xa + xb) - x0floor;
            line[x0i] += static_cast<float>(d - d * xmf);
            line[x0i + 1] += static_cast<float>(d * xmf);
        } else {
            // Across several columns, `a0` and `am` are the corner triangles in the first and last
            // one, and full columns between rise by `s` each. From x 0.5 to 2.5 over a full row
            // the cells get 0.0625, 0.4375, 0.4375 and 0.0625, which add up to 1.
            const double s = 1 / (x1 - x0);
            const double x0f = x0 - x0floor;
            const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
            const double x1f = x1 - x1ceil + 1;
            const double am = 0.5 * s * x1f * x1f;
            line[x0i] += static_cast<float>(d * a0);
            if (x1i == x0i + 2) {
                line[x0i + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                line[x0i + 1] += static_cast<float>(d * (a1 - a0));
                for (int xi = x0i + 2; xi < x1i - 1; ++xi)
                    line[xi] += static_cast<float>(d * s);
                const double a2 = a1 + (x1i - x0i - 3) * s;
                line[x1i - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            line[x1i] += static_cast<float>(d * am);
        }
    }
}

} // namespace

bool fillPolygonDirect(QPainter& painter, std::span<const QPointF> points, const QColor& color) {
    if (!painter.testRenderHint(QPainter::Antialiasing)) return false;
    const std::optional<DirectTarget> target = directTarget(painter);
    if (!target) return false;
    if (points.size() < 3) return true;
    // Qt places the outline's points on 1/64 of a pixel.
    std::vector<QPointF> device;
    device.reserve(points.size());
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const QPointF& p : points) {
        const QPointF d = target->toImage.map(p);
        // One non-finite point drops the whole polygon, and true keeps the caller from trying it
        // again.
        if (!finite(d)) return true;
        const QPointF snapped(std::round(d.x() * 64) / 64, std::round(d.y() * 64) / 64);
        device.push_back(snapped);
        left = std::min(left, snapped.x());
        right = std::max(right, snapped.x());
        top = std::min(top, snapped.y());
        bottom = std::max(bottom, snapped.y());
    }
    const QRect& clip = target->pixels;
    // Far beyond the image the accumulation would cost more than Qt's clipped fill.
    if (right - left > 4 * clip.width() + 64 || !(right - left < 32768)) return false;
    const int firstRow = std::max(clip.top(), static_cast<int>(std::floor(top)));
    const int lastRow = std::min(clip.bottom(), static_cast<int>(std::ceil(bottom)) - 1);
    if (firstRow > lastRow) return true;
    const int cellLeft = static_cast<int>(std::floor(left));
    // The two spare columns take the writes to the cell after an edge, even for one lying exactly
    // on the right border.
    const int width = static_cast<int>(std::ceil(right)) - cellLeft + 2;
    const int rows = lastRow - firstRow + 1;

    // Qt's solid colour at the painter's opacity, and its coverage in 256ths.
    QRgba64 rgba = color.rgba64();
    const int opacity = static_cast<int>(std::lround(std::clamp(painter.opacity(), 0.0, 1.0) * 256));
    if (opacity < 256) rgba.setAlpha(static_cast<quint16>((rgba.alpha() * opacity) >> 8));
    const std::uint32_t solid = rgba.premultiplied().toArgb32();
    if (!solid) return true;

    // Kept per thread to reuse its memory; `assign` clears what the last fill left.
    thread_local std::vector<float> cells;
    cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
    for (std::size_t i = 0; i < device.size(); ++i)
        accumulateEdge(cells, width, cellLeft, firstRow, rows, device[i], device[(i + 1) % device.size()]);

    QImage& image = *target->image;
    const int fromX = std::max(clip.left(), cellLeft), toX = std::min(clip.right(), cellLeft + width - 1);
    for (int row = 0; row < rows; ++row) {
        const float* line = cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        auto* pixels = reinterpret_cast<std::uint32_t*>(image.scanLine(firstRow + row));
        float sum = 0;
        // Columns left of the clip are not drawn, but their sums must be carried in or the first
        // visible pixel would start from zero.
        for (int x = cellLeft; x < fromX; ++x)
            sum += line[x - cellLeft];
        for (int x = fromX; x <= toX; ++x) {
            sum += line[x - cellLeft];
            // The sign depends only on the direction of the outline, so it is dropped. A sum of
            // 0.5 gives 128, and a full 1 gives 256, capped at 255.
            const int coverage = std::min(255, static_cast<int>(std::abs(sum) * 256));
            if (coverage <= 0) continue;
            const std::uint32_t source =
                coverage == 255 ? solid : byteMultiply(solid, static_cast<std::uint32_t>(coverage));
            const std::uint32_t under = pixels[x];
            // Source-over for premultiplied colours: the picture keeps the share that the source's
            // alpha leaves free.
            pixels[x] = source + byteMultiply(under, 255 - (source >> 24));
        }
    }
    return true;
}

} // namespace zb
