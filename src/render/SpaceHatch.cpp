#include "render/SpaceHatch.h"

#include "render/PixelMath.h"
#include "render/RendererGeometry.h"

#include <QColor>
#include <QImage>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// The row pass also carries an x86-64-v3 build chosen at run time, which rounds without a call
// and, laid between the fill's vector loops, does not pay for switching the vector state. Built
// without fused multiply-adds (see CMakeLists.txt), either build gives the same pixels.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_HATCH_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_HATCH_ROWS
#endif

namespace zb {
namespace {

constexpr double hatchSpacing = 22;
constexpr double hatchLast = 1980;
constexpr int steps = 256; // table entries per canvas unit across the stripes
constexpr int period = static_cast<int>(hatchSpacing) * steps;

// The share of a pixel covered by a stripe of half-width 0.5 whose centre lies `d` canvas units
// away along the stripes' normal. A pixel of pw × ph canvas units, seen along that normal, spreads
// as the sum of two uniform widths pw/√2 and ph/√2; its coverage is the spread's mass over the
// stripe.
double stripeCoverage(double d, double a, double b) {
    const auto ramp = [](double t) { return t > 0 ? t * t / 2 : 0.0; };
    const auto cdf = [&](double t) {
        t += (a + b) / 2;
        return (ramp(t) - ramp(t - a) - ramp(t - b) + ramp(t - a - b)) / (a * b);
    };
    return std::clamp(cdf(d + 0.5) - cdf(d - 0.5), 0.0, 1.0);
}

// The stripe's pixel `v` over the fill's pixel `under`, counted as much as the fill covers the
// pixel (its alpha over the fill colour's, `fillAlpha`) times the opacity (`most`, in 256ths).
QRgb stripeOver(QRgb v, QRgb under, unsigned fillAlpha, unsigned most) {
    const unsigned c = std::min(most, (qAlpha(under) * 256 + fillAlpha / 2) / fillAlpha);
    const unsigned keep = 255 * 256 - c * qAlpha(v);
    const auto mix = [&](unsigned stripe, unsigned fill) {
        return std::min<unsigned>(255, (c * stripe * 255 + keep * fill + 255 * 128) / (255 * 256));
    };
    return qRgba(mix(qRed(v), qRed(under)), mix(qGreen(v), qGreen(under)), mix(qBlue(v), qBlue(under)),
                 mix(qAlpha(v), qAlpha(under)));
}

} // namespace

std::optional<SpaceHatch> SpaceHatch::make(const QTransform& toImage, const QColor& color, double opacity) {
    if (toImage.type() > QTransform::TxScale) return std::nullopt;
    const double sx = toImage.m11(), sy = toImage.m22();
    if (!(std::abs(sx) > 1e-6) || !(std::abs(sy) > 1e-6) || !std::isfinite(sx) || !std::isfinite(sy))
        return std::nullopt;
    SpaceHatch hatch;
    hatch.sx_ = sx;
    hatch.sy_ = sy;
    hatch.dx_ = toImage.dx();
    hatch.dy_ = toImage.dy();
    const double pw = 1 / std::abs(sx), ph = 1 / std::abs(sy);
    hatch.ph_ = ph;
    const double a = pw / std::numbers::sqrt2, b = ph / std::numbers::sqrt2;
    // Qt draws lines no wider than a pixel as hairlines: one pixel across the line's major axis,
    // shared between the two pixels nearest to it, and half a pixel before the line's position.
    const bool thin = std::max(std::abs(sx), std::abs(sy)) <= 1;
    const double minor = std::abs(sy) >= std::abs(sx) ? std::abs(sx) : std::abs(sy);

    // Coverage by position across the stripes (u = x + y modulo the spacing, taken within half a
    // spacing of a stripe), sampled finely, and the span of u around a stripe that is covered.
    // The table is kept per thread for the next space drawn at the same scale.
    thread_local std::vector<QRgb> table, overInside;
    thread_local double tableA = -1, tableB = -1, nearest = 0, farthest = 0;
    thread_local QRgb tableColor = 0, tableInside = 0;
    thread_local unsigned tableMost = 0;
    const QRgb premultiplied = qPremultiply(color.rgba());
    hatch.fillAlpha_ = qAlpha(premultiplied);
    if (hatch.fillAlpha_ == 0) return hatch; // neither fill nor stripes show
    hatch.most_ = static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 256));
    // The fill as the painter lays it at the opacity where it covers a whole pixel.
    hatch.inside_ = painterSolid(color, opacity);
    const bool stale = a != tableA || b != tableB || premultiplied != tableColor;
    if (stale) {
        table.assign(static_cast<std::size_t>(period), 0);
        nearest = hatchSpacing / 2;
        farthest = -hatchSpacing / 2;
        for (int i = 0; i < period; ++i) {
            double u = (i + 0.5) / steps;
            if (u > hatchSpacing / 2) u -= hatchSpacing;
            const double c = thin ? std::max(0.0, 1 - std::abs(minor * u + 0.5))
                                  : stripeCoverage(u / std::numbers::sqrt2, a, b);
            const auto scale = [c](int v) { return static_cast<unsigned>(std::lround(v * c)); };
            const QRgb v = qRgba(scale(qRed(premultiplied)), scale(qGreen(premultiplied)),
                                 scale(qBlue(premultiplied)), scale(qAlpha(premultiplied)));
            table[static_cast<std::size_t>(i)] = v;
            if (v) {
                nearest = std::min(nearest, u - 1.0 / steps);
                farthest = std::max(farthest, u + 1.0 / steps);
            }
        }
        tableA = a;
        tableB = b;
        tableColor = premultiplied;
    }
    if (stale || hatch.inside_ != tableInside || hatch.most_ != tableMost || overInside.empty()) {
        overInside.resize(table.size());
        for (std::size_t i = 0; i < table.size(); ++i)
            overInside[i] = table[i] && qAlpha(hatch.inside_)
                                ? stripeOver(table[i], hatch.inside_, hatch.fillAlpha_, hatch.most_)
                                : hatch.inside_;
        tableInside = hatch.inside_;
        tableMost = hatch.most_;
    }
    hatch.overInside_ = overInside.data();
    hatch.nearest_ = nearest;
    hatch.farthest_ = farthest;
    hatch.table_ = table.data();
    hatch.shows_ = nearest <= farthest; // else the stripes are too faint to show
    return hatch;
}

ZB_HATCH_ROWS void SpaceHatch::layRow(QRgb* row, int y, int from, int to) const {
    if (!shows_) return;
    // Canvas position of pixel centres: x = (X + 0.5 - dx) / sx, likewise y; along a row
    // u = x + y grows by 1 / sx a pixel.
    const double cy = (y + 0.5 - dy_) / sy_;
    // The lines end at the canvas's top and bottom edges, with round caps.
    if (cy < -0.5 - ph_ || cy > Renderer::canvasHeight + 0.5 + ph_) return;
    const double u0 = (from + 0.5 - dx_) / sx_ + cy, u1 = (to + 0.5 - dx_) / sx_ + cy;
    const int firstStripe =
        std::max(0, static_cast<int>(std::floor((std::min(u0, u1) - farthest_) / hatchSpacing)));
    const int lastStripe =
        std::min(static_cast<int>(hatchLast / hatchSpacing),
                 static_cast<int>(std::ceil((std::max(u0, u1) - nearest_) / hatchSpacing)));
    // A multiplication where a division per pixel cost most of the pass; the position moves by
    // at most an ulp, a 256th of a canvas unit across the stripe in the rarest case.
    const double perX = 1 / sx_;
    for (int k = firstStripe; k <= lastStripe; ++k) {
        const double centre = k * hatchSpacing;
        // Pixels whose u lies within nearest…farthest of the stripe's centre. Those margins
        // are a table step wider than the stripe, far more than the rounding of u along the
        // row, so a pixel outside them is not touched by the stripe.
        const double xa = (centre + nearest_ - cy) * sx_ + dx_ - 0.5,
                     xb = (centre + farthest_ - cy) * sx_ + dx_ - 0.5;
        const int first = std::max(from, static_cast<int>(std::ceil(std::min(xa, xb))));
        const int last = std::min(to, static_cast<int>(std::floor(std::max(xa, xb))));
        for (int x = first; x <= last; ++x) {
            const QRgb under = row[x];
            double phase = (x + 0.5 - dx_) * perX + cy - centre;
            phase += phase < 0 ? hatchSpacing : 0.0;
            const int index = std::clamp(static_cast<int>(phase * steps), 0, period - 1);
            // Inside the space, one lookup (the fill where no stripe reaches).
            if (under == inside_) {
                row[x] = overInside_[index];
                continue;
            }
            if (!qAlpha(under)) continue;
            const QRgb v = table_[index];
            if (!v) continue;
            row[x] = stripeOver(v, under, fillAlpha_, most_);
        }
    }
}

bool hatchOverFill(QImage& image, const QTransform& toImage, const QColor& color, double opacity) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const std::optional<SpaceHatch> hatch = SpaceHatch::make(toImage, color, opacity);
    if (!hatch) return false;
    for (int y = 0; y < image.height(); ++y)
        // Written in place: the image may be a painter's device, which a detach would leave behind.
        hatch->layRow(reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y))), y, 0,
                      image.width() - 1);
    return true;
}

} // namespace zb

#undef ZB_HATCH_ROWS
