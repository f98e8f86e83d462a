#include "render/DirectStroke.h"

#include "render/Finite.h"

#include <QColor>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The row loops also carry an x86-64-v3 build chosen at run time; built without fused
// multiply-adds (see CMakeLists.txt), either build gives the same pixels.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_STROKE_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_STROKE_ROWS
#endif

namespace zb {

std::optional<DirectTarget> directTarget(QPainter& painter) {
    if (!painter.isActive() || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster)
        return std::nullopt;
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
    const QTransform toImage = painter.deviceTransform();
    if (toImage.type() > QTransform::TxScale) return std::nullopt;
    QRect pixels = image->rect();
    if (painter.hasClipping()) {
        const QPainterPath clip = toImage.map(painter.clipPath());
        const QRectF box = clip.boundingRect();
        if (clip.elementCount() > 5) return std::nullopt;
        const auto onEdge = [](double v, double a, double b) { return v == a || v == b; };
        for (int i = 0; i < clip.elementCount(); ++i) {
            const QPainterPath::Element e = clip.elementAt(i);
            if (!onEdge(e.x, box.left(), box.right()) || !onEdge(e.y, box.top(), box.bottom()))
                return std::nullopt;
        }
        const QRect whole = box.toRect();
        if (QRectF(whole) != box) return std::nullopt; // partly covered pixels need Qt's clip
        pixels &= whole;
    }
    return DirectTarget{image, toImage, pixels};
}

namespace {

struct StrokeSegment {
    double ax, ay, bx, by;
    double dx, dy, length; // unit direction (zero for a point) and length
    double top, bottom;    // rows of pixel centres it may reach
};

// The x range of pixel centres on the row at `y` within `reach` of the segment (a convex
// capsule, so one interval); empty (lo > hi) when none.
void capsuleRow(const StrokeSegment& s, double y, double reach, double& lo, double& hi) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    const auto disk = [&](double cx, double cy) {
        const double dy = y - cy;
        if (std::abs(dy) > reach) return;
        const double h = std::sqrt(reach * reach - dy * dy);
        lo = std::min(lo, cx - h);
        hi = std::max(hi, cx + h);
    };
    disk(s.ax, s.ay);
    disk(s.bx, s.by);
    if (!(s.length > 0)) return;
    // The band between the ends: 0 ≤ along ≤ length and |across| ≤ reach, both linear in x.
    double from = -std::numeric_limits<double>::infinity(), to = -from;
    const auto within = [&](double a, double b, double min, double max) {
        // min ≤ a x + b ≤ max
        if (std::abs(a) < 1e-12) {
            if (b < min || b > max) from = to + 1;
            return;
        }
        double x0 = (min - b) / a, x1 = (max - b) / a;
        if (x0 > x1) std::swap(x0, x1);
        from = std::max(from, x0);
        to = std::min(to, x1);
    };
    const double ry = y - s.ay;
    within(s.dx, -s.ax * s.dx + ry * s.dy, 0, s.length);
    within(-s.dy, s.ax * s.dy + ry * s.dx, -reach, reach);
    if (from <= to) {
        lo = std::min(lo, from);
        hi = std::max(hi, to);
    }
}

// The squared distance of each pixel centre of a row (at `y`, from column `from`) to the nearest
// of the segments. Segment by segment over the whole run, which the compiler turns into vector
// code.
ZB_STROKE_ROWS void squaredDistances(std::span<const StrokeSegment* const> segments, double y, int from,
                                     std::span<double> out) {
    std::fill(out.begin(), out.end(), INFINITY);
    const std::size_t n = out.size();
    double* const result = out.data();
    for (const StrokeSegment* segment : segments) {
        const StrokeSegment s = *segment;
        const double py = y - s.ay;
        for (std::size_t i = 0; i < n; ++i) {
            const double px = (static_cast<double>(from + static_cast<int>(i)) + 0.5) - s.ax;
            const double t = std::clamp(px * s.dx + py * s.dy, 0.0, s.length);
            const double ex = px - t * s.dx, ey = py - t * s.dy;
            result[i] = std::min(result[i], ex * ex + ey * ey);
        }
    }
}

// Lays the pen (premultiplied components `sr` … `sa`) on the pixels of a row at their distances
// from the line: each covered by the part of its width [d − ½, d + ½] within the pen's
// [−half, half]. An uncovered pixel is left as it is (kept whole and rounded back to itself).
ZB_STROKE_ROWS void layCovered(QRgb* line, std::span<const double> squared, double half, float sr, float sg,
                               float sb, float sa) {
    const std::size_t n = squared.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Selections rather than std::min and std::clamp, which the compiler leaves as branches.
        const double d = std::sqrt(squared[i]);
        const double inner = d + 0.5 < half ? d + 0.5 : half, outer = d - 0.5 > -half ? d - 0.5 : -half;
        const double covered = inner - outer;
        const float c = static_cast<float>(covered < 0 ? 0.0 : covered > 1 ? 1.0 : covered);
        const std::uint32_t under = line[i];
        const float keep = 1 - sa * c / 255;
        const auto mix = [&](float source, std::uint32_t target) {
            const int v =
                static_cast<int>(source * c + static_cast<float>(static_cast<int>(target)) * keep + 0.5f);
            return static_cast<std::uint32_t>(v < 255 ? v : 255);
        };
        line[i] = mix(sa, under >> 24) << 24 | mix(sr, (under >> 16) & 0xff) << 16 |
                  mix(sg, (under >> 8) & 0xff) << 8 | mix(sb, under & 0xff);
    }
}

} // namespace

bool strokeRoundPolyline(QPainter& painter, std::span<const QPointF> points, bool closed, double width,
                         const QColor& color) {
    if (!painter.testRenderHint(QPainter::Antialiasing)) return false;
    const std::optional<DirectTarget> target = directTarget(painter);
    if (!target) return false;
    return strokeRoundPolyline(*target, painter.opacity(), points, closed, width, color);
}

bool strokeRoundPolyline(const DirectTarget& target, double opacity, std::span<const QPointF> points,
                         bool closed, double width, const QColor& color) {
    const QTransform& m = target.toImage;
    const double scale = std::abs(m.m11());
    if (!(scale > 0) || std::abs(std::abs(m.m22()) - scale) > 1e-9 * scale) return false;
    // Thinner lines are all rim, where Qt's shading (hairlines up to a pixel) differs most.
    if (!std::isfinite(width) || width * scale < 2) return false;
    if (points.empty()) return true;
    const double alpha = std::clamp(color.alphaF() * opacity, 0.0, 1.0);
    if (!(alpha > 0)) return true;

    const double half = width * scale / 2;
    const double reach = half + 0.5; // a pixel whose centre is further off shares nothing with the line
    // Kept per thread: a glow strokes a hundred short pieces a frame.
    thread_local std::vector<StrokeSegment> segments;
    segments.clear();
    const std::size_t n = points.size();
    const std::size_t count = closed && n > 2 ? n : std::max<std::size_t>(n - 1, 1);
    segments.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QPointF a = m.map(points[i]), b = m.map(points[n == 1 ? 0 : (i + 1) % n]);
        if (!finite(a) || !finite(b)) return true;
        StrokeSegment s{a.x(), a.y(), b.x(), b.y(), 0, 0, std::hypot(b.x() - a.x(), b.y() - a.y()), 0, 0};
        if (s.length > 0) {
            s.dx = (b.x() - a.x()) / s.length;
            s.dy = (b.y() - a.y()) / s.length;
        }
        s.top = std::min(a.y(), b.y()) - reach;
        s.bottom = std::max(a.y(), b.y()) + reach;
        segments.push_back(s);
    }

    const QRect& clip = target.pixels;
    double top = INFINITY, bottom = -INFINITY, left = INFINITY, right = -INFINITY, length = 0;
    for (const StrokeSegment& s : segments) {
        top = std::min(top, s.top);
        bottom = std::max(bottom, s.bottom);
        left = std::min({left, s.ax - reach, s.bx - reach});
        right = std::max({right, s.ax + reach, s.bx + reach});
        length += s.length;
    }
    // A short piece is visited over its whole box, which costs less than finding, row by row,
    // where its capsules lie; a long outline only where the line passes.
    const bool wholeBox = (right - left) * (bottom - top) <= 4 * (length + 2 * reach) * 2 * reach;
    const int boxLeft = std::max(clip.left(), static_cast<int>(std::ceil(left - 0.5)));
    const int boxRight = std::min(clip.right(), static_cast<int>(std::floor(right - 0.5)));
    const int firstRow = std::max(clip.top(), static_cast<int>(std::ceil(top - 0.5)));
    const int lastRow = std::min(clip.bottom(), static_cast<int>(std::floor(bottom - 0.5)));
    const float sr = static_cast<float>(color.redF() * alpha * 255),
                sg = static_cast<float>(color.greenF() * alpha * 255),
                sb = static_cast<float>(color.blueF() * alpha * 255), sa = static_cast<float>(alpha * 255);
    QImage& image = *target.image;
    thread_local std::vector<const StrokeSegment*> near;
    thread_local std::vector<std::pair<int, int>> spans;
    thread_local std::vector<double> squared;
    for (int row = firstRow; row <= lastRow; ++row) {
        const double y = row + 0.5;
        near.clear();
        spans.clear();
        for (const StrokeSegment& s : segments) {
            if (y < s.top || y > s.bottom) continue;
            if (wholeBox) {
                near.push_back(&s);
                continue;
            }
            double lo, hi;
            capsuleRow(s, y, reach, lo, hi);
            if (lo > hi) continue;
            near.push_back(&s);
            const int from = std::max(clip.left(), static_cast<int>(std::ceil(lo - 0.5)));
            const int to = std::min(clip.right(), static_cast<int>(std::floor(hi - 0.5)));
            if (from <= to) spans.emplace_back(from, to);
        }
        if (wholeBox && !near.empty() && boxLeft <= boxRight) spans.emplace_back(boxLeft, boxRight);
        if (spans.empty()) continue;
        // Overlapping capsules (at the joins) are one shape: each pixel is laid once.
        std::sort(spans.begin(), spans.end());
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        int done = clip.left() - 1;
        for (const auto& [spanFrom, spanTo] : spans) {
            const int from = std::max(spanFrom, done + 1);
            if (from <= spanTo) {
                squared.resize(static_cast<std::size_t>(spanTo - from + 1));
                squaredDistances(near, y, from, squared);
                layCovered(line + from, squared, half, sr, sg, sb, sa);
            }
            done = std::max(done, spanTo);
        }
    }
    return true;
}

} // namespace zb

#undef ZB_STROKE_ROWS
