/*
 * Draws erase and restore strokes over a cut-out, and widens a material's box while its cut-out,
 * route and strokes stay on the same picture content. For drawing, `apply` has each stroke stamped
 * as discs into a coverage mask and blends by that mask, so a later stroke works on the result of
 * the earlier ones. For widening, `expansionRefusal` and `expanded` get the new box and raster
 * size from the same helpers, so the size checked is the size allocated. `reboxed` then
 * re-expresses what was measured against the old box, and so has to run after the raster is
 * redrawn.
 */
#include "repair/CutoutRepair.h"

#include "ghost/PlayerMovement.h"
#include "model/Localization.h"
#include "repair/StoredPng.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zb::CutoutRepair {

namespace {

// The brush's disc, antialiased, for each quarter-pixel offset of its centre: stamping it along
// the stroke is what keeps a long stroke cheap (building its outline as a path cost five frames'
// decoding for twenty strokes).
class DiscStamps {
  public:
    // Above a radius of 16 pixels one whole-pixel stamp serves; below it there are 4 × 4 offsets.
    // The side leaves room for the soft rim and the offset: radius 4 gives 11 pixels, with the
    // centre between 5 and 5.75 and the rim ending by 10.25.
    explicit DiscStamps(double radius)
        : radius_(radius), steps_(radius > 16 ? 1 : 4), side_(int(std::ceil(2 * radius)) + 3),
          stamps_(std::size_t(steps_ * steps_)) {
        for (int fy = 0; fy < steps_; ++fy)
            for (int fx = 0; fx < steps_; ++fx) {
                cv::Mat& stamp = stamps_[std::size_t(fy * steps_ + fx)];
                stamp.create(side_, side_, CV_8UC1);
                const double cx = half() + double(fx) / steps_, cy = half() + double(fy) / steps_;
                for (int y = 0; y < side_; ++y)
                    for (int x = 0; x < side_; ++x) {
                        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                        // Coverage falls from full to none over one pixel across the edge: at
                        // radius 4, a pixel centre 4.3 away gets 0.2, stored as 51.
                        stamp.at<std::uint8_t>(y, x) =
                            std::uint8_t(std::lround(255 * std::clamp(radius_ + 0.5 - d, 0.0, 1.0)));
                    }
            }
    }

    // Raises `mask` to the disc's coverage around (x, y) pixels.
    void stamp(cv::Mat& mask, double x, double y) const {
        // Flooring, not truncating, keeps the offset index within 0 to `steps_` − 1 left of or
        // above the mask too: with four steps, x = −0.3 becomes −2 quarters, which is pixel −1 and
        // offset 2.
        const double fx = std::floor(x * steps_), fy = std::floor(y * steps_);
        const int ix = int(std::floor(fx / steps_)), iy = int(std::floor(fy / steps_));
        const cv::Mat& disc =
            stamps_[std::size_t((int(fy) - iy * steps_) * steps_ + (int(fx) - ix * steps_))];
        const cv::Rect at(ix - half(), iy - half(), side_, side_);
        const cv::Rect inside = at & cv::Rect(0, 0, mask.cols, mask.rows);
        if (inside.empty()) return;
        for (int y = 0; y < inside.height; ++y) {
            std::uint8_t* m = mask.ptr<std::uint8_t>(inside.y + y) + inside.x;
            const std::uint8_t* d = disc.ptr<std::uint8_t>(inside.y - at.y + y) + (inside.x - at.x);
            // The maximum, not a sum, so that overlapping stamps of one stroke do not thicken its
            // soft edge.
            for (int x = 0; x < inside.width; ++x)
                m[x] = std::max(m[x], d[x]);
        }
    }

    // The spacing of stamps along a segment: their union's edge then waves by under a fiftieth of
    // a pixel.
    double spacing() const { return std::max(0.35, radius_ / 4); }

  private:
    int half() const { return side_ / 2; }

    double radius_;
    int steps_;
    int side_;
    std::vector<cv::Mat> stamps_;
};

// The stroke's coverage (0…255) drawn into `mask`, cleared first; the bounds it touched: the disc
// at one point, else the polyline with round caps and joins.
QRect strokeCoverage(cv::Mat& mask, const ProtectionStroke& stroke, double w, double h) {
    // Stroke widths are in 1/320 of the picture's width: 16 on a picture 640 pixels wide is 32
    // pixels, a radius of 16.
    const double width = stroke.width / 320 * w;
    if (!(width > 0) || !std::isfinite(width)) return {};
    std::vector<QPointF> line;
    line.reserve(stroke.points.size());
    double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
    for (const Point& p : stroke.points) {
        // Far outside the crop a point only sets the direction of the segment into it.
        const double x = std::clamp(p.x * w, -4.0 * w - width, 5.0 * w + width);
        const double y = std::clamp(p.y * h, -4.0 * h - width, 5.0 * h + width);
        // An infinite coordinate has been clamped by now; NaN passes through the clamp and its
        // point is dropped here, joining its neighbours directly.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        line.emplace_back(x, y);
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
    }
    if (line.empty()) return {};
    // The margin of 2 covers the half-pixel soft rim and the shift of under a pixel from rounding
    // the centre down to a stamp's offset.
    const QRect bounds = QRectF(QPointF(left, top), QPointF(right, bottom))
                             .adjusted(-width / 2 - 2, -width / 2 - 2, width / 2 + 2, width / 2 + 2)
                             .toAlignedRect()
                             .intersected(QRect(0, 0, mask.cols, mask.rows));
    if (bounds.isEmpty()) return {};
    // Only the bounds are cleared, so the mask outside them may hold an earlier stroke or
    // uninitialised memory; callers must read no further than the returned rectangle.
    mask(cv::Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height())).setTo(0);
    const DiscStamps discs(width / 2);
    // Stamped on its own so that a single point still leaves a dot; the segments below can then
    // start at k = 1, their start being covered already.
    discs.stamp(mask, line[0].x(), line[0].y());
    for (std::size_t i = 1; i < line.size(); ++i) {
        const QPointF from = line[i - 1], to = line[i];
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        // At least one step, so repeated points do not divide by zero. A 10-pixel segment at
        // radius 4 has a spacing of 1 and takes 10 stamps.
        const int n = std::max(1, int(std::ceil(length / discs.spacing())));
        for (int k = 1; k <= n; ++k) {
            const double t = double(k) / n;
            discs.stamp(mask, from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t);
        }
    }
    return bounds;
}

// A premultiplied pixel times k / 255.
QRgb multiplied(QRgb pixel, int k) {
    // Scaling all four channels alike keeps each colour no greater than alpha, as premultiplied
    // pixels require. The division rounds down.
    return qRgba(qRed(pixel) * k / 255, qGreen(pixel) * k / 255, qBlue(pixel) * k / 255,
                 qAlpha(pixel) * k / 255);
}

QRgb addedPremultiplied(QRgb a, QRgb b) {
    return qRgba(std::min(255, qRed(a) + qRed(b)), std::min(255, qGreen(a) + qGreen(b)),
                 std::min(255, qBlue(a) + qBlue(b)), std::min(255, qAlpha(a) + qAlpha(b)));
}

// Keeps destinations and waypoints within three canvas sizes of the origin; a value that is not
// finite becomes 0.
double clamped3(double v) {
    return std::isfinite(v) ? std::clamp(v, -3.0, 3.0) : 0;
}

// A side at the limit does not grow, so the box's centre can move. With room all round, x 100…150
// and y 200…300 become 84…166 and 180…320.
QRectF grownBox(const QRectF& old, const QRectF& limit) {
    return old.adjusted(-expandX, -expandY, expandX, expandY).intersected(limit.normalized());
}

// The pixels of the widened cut-out: the stored one, `storedWidth` pixels across the old box,
// keeps its pixels per canvas unit over the new one.
QSize grownCutoutSize(int storedWidth, const QRectF& old, const QRectF& next) {
    // The width's scale serves both axes, and `old` must have a width. 200 pixels over 50 units is
    // 4 per unit, so a new box of 82 × 140 needs 328 × 560. The bounds in `side` keep the
    // conversion to int from overflowing.
    const double s = storedWidth / old.width();
    const auto side = [](double units) {
        const double pixels = std::ceil(units);
        return pixels < 1                                 ? 1
               : pixels > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                          : int(pixels);
    };
    return {side(next.width() * s), side(next.height() * s)};
}

} // namespace

QImage apply(const QImage& automatic, const QImage& source, const std::vector<ProtectionStroke>& strokes) {
    if (strokes.empty()) return automatic;
    const int w = source.width();
    const int h = source.height();
    if (w < 1 || h < 1) return automatic;
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return automatic;
    if (automatic.size() == source.size()) {
        out = automatic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out.detach();
    } else {
        // A new QImage holds uninitialised pixels, and the cut-out is composited over them, so
        // they must be made transparent first.
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, w, h), automatic);
    }
    const QImage whole = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each stroke clears its area and, restoring, puts the source there: out = out · (1 − c) +
    // source · c for restore, out · (1 − c) for erase, c the stroke's coverage.
    cv::Mat mask(h, w, CV_8UC1);
    for (const ProtectionStroke& stroke : strokes) {
        if (stroke.points.empty()) continue;
        const QRect area = strokeCoverage(mask, stroke, w, h);
        const bool restore = stroke.mode == ProtectionStroke::Mode::restore;
        // For a stroke that touched nothing the rectangle is empty, its bottom above its top, and
        // neither loop runs.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::uint8_t* c = mask.ptr<std::uint8_t>(y);
            const auto* in = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                const int k = c[x];
                if (k == 0) continue;
                // With coverage 51, an alpha of 200 keeps 160; restoring from an opaque source
                // adds 51 and makes 211.
                const QRgb kept = k == 255 ? 0 : multiplied(o[x], 255 - k);
                o[x] = restore ? addedPremultiplied(kept, multiplied(in[x], k)) : kept;
            }
        }
    }
    return out;
}

std::optional<std::string> expansionRefusal(const Graphic& graphic, const QRectF& limit) {
    const auto outside = [] { return L10n::text("切り抜き範囲が映像外です。"); };
    if (graphic.points.size() < 3) return outside();
    const QRectF old = PlayerMovement::sourceRect(graphic);
    if (!std::isfinite(old.width()) || !std::isfinite(old.height()) || !(old.width() > 0) ||
        !(old.height() > 0))
        return outside();
    const QRectF next = grownBox(old, limit);
    // The old box itself must meet the limit, since its margins alone might: a box starting at
    // 1285 beside a limit ending at 1280 would grow back to 1269 and show none of its former
    // content.
    if (!old.intersects(limit.normalized()) || !(next.width() > 0) || !(next.height() > 0)) return outside();
    if (graphic.playerCutoutPNG)
        if (const auto stored = StoredPng::storedSize(*graphic.playerCutoutPNG)) {
            const QSize grown = grownCutoutSize(stored->width(), old, next);
            if (!StoredPng::decodableSize(grown) ||
                qint64(grown.width()) * grown.height() * 4 > StoredPng::cutoutByteLimit)
                return L10n::text("切り抜き画像が大きくなりすぎるため、範囲を広げられません。");
        }
    return std::nullopt;
}

Graphic expanded(const Graphic& graphic, const QRectF& limit) {
    if (expansionRefusal(graphic, limit)) return graphic;
    const QRectF old = PlayerMovement::sourceRect(graphic);
    const QRectF next = grownBox(old, limit);
    Graphic g = graphic;

    if (g.playerCutoutPNG) {
        if (const auto image = StoredPng::decode(*g.playerCutoutPNG)) {
            const double s = image->width() / old.width();
            const QSize size = grownCutoutSize(image->width(), old, next);
            QImage raster(size, QImage::Format_ARGB32_Premultiplied);
            std::optional<Blob> png;
            if (!raster.isNull()) {
                raster.fill(Qt::transparent);
                QPainter p(&raster);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                // The old picture lands at its own place in the wider raster: with the left edge
                // moved from 100 to 84 at 4 pixels per unit, it starts 64 pixels in. The added
                // margin stays transparent.
                p.drawImage(QRectF((old.left() - next.left()) * s, (old.top() - next.top()) * s,
                                   old.width() * s, old.height() * s),
                            *image);
                // The painter must be finished before the raster is encoded.
                p.end();
                png = StoredPng::encode(raster);
            }
            g.playerCutoutPNG = png;
        }
    }

    // `g` still has its old points here, from which `reboxed` reads the box it converts from.
    return reboxed(g, next);
}

Graphic reboxed(const Graphic& graphic, const QRectF& next) {
    // Point 2 is written below, so three points are needed. `next` must have a width and height,
    // as the strokes are divided by them.
    if (graphic.points.size() < 3) return graphic;
    const QRectF old = PlayerMovement::sourceRect(graphic);
    Graphic g = graphic;
    g.points[0] = {next.left() / 1280, next.top() / 720};
    g.points[1] = {next.right() / 1280, next.bottom() / 720};
    // Destination and route move with the box's centre: x 0…50 widened to 0…66 moves it by 8
    // units, or 0.00625. Growth equal on both sides moves nothing.
    const double dx = (next.center().x() - old.center().x()) / 1280;
    const double dy = (next.center().y() - old.center().y()) / 720;
    g.points[2] = {clamped3(g.points[2].x + dx), clamped3(g.points[2].y + dy)};
    if (g.moveWaypoints)
        for (Point& p : *g.moveWaypoints)
            p = {clamped3(p.x + dx), clamped3(p.y + dy)};
    if (g.cutoutStrokes)
        for (ProtectionStroke& stroke : *g.cutoutStrokes) {
            // From a fraction of the old box to canvas units to a fraction of the new: x = 0 in
            // 100…150 is 100, which in 84…166 is about 0.195.
            for (Point& p : stroke.points)
                p = {(old.left() + p.x * old.width() - next.left()) / next.width(),
                     (old.top() + p.y * old.height() - next.top()) / next.height()};
            // Widths are relative to the box's width alone, so a box grown from 50 to 82 turns 8
            // into about 4.9, the same thickness on the picture.
            stroke.width *= old.width() / next.width();
        }
    return g;
}

} // namespace zb::CutoutRepair
