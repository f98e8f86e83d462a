/*
 * Paints two overlays for players: a grey, darkened copy of the frame in which the spotted ones
 * keep their colour, and a flat ring lying around a point. For the spot, the clip's graphics are
 * first resolved to the given frame, then turned into boxes, crops and cut-outs that are painted
 * over the grey copy, and the result is scaled onto the canvas. That result sits in a one-entry
 * cache shared by all callers behind a mutex, so redrawing the same picture with equal spots skips
 * the segmentation. The ring keeps no state and is built from its graphic on each call.
 */
#include "render/ColorSpotAndBroadcastRing.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/Finite.h"
#include "render/RendererGeometry.h"
#include "repair/ClickPlayerCutout.h"
#include "tracking/TrackingEvaluation.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace zb {
namespace {

constexpr double pi = std::numbers::pi;

// Infinity gives 0 here, not 1. NaN has to be caught first because std::clamp would pass it
// through.
double unit(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// The colour spot's one-entry cache. The base image is held, which keeps its pixels (and with
// them its cache key) alive, so an equal key means the very same picture.
struct SpotCache {
    std::mutex lock;
    std::optional<QImage> base;
    // Compared by value as the second half of the key. The frame number is not part of it: what
    // changes with the frame is already written into these graphics by spotsAt.
    std::vector<Graphic> graphics;
    std::optional<QImage> output;
};

SpotCache& spotCache() {
    static SpotCache cache;
    return cache;
}

// The spotted players' boxes on the canvas: the tracked box when the spot has three points,
// else a standard player's box standing on the foot.
QRectF spotBox(const Graphic& spot) {
    const QPointF scale(Renderer::canvasWidth, Renderer::canvasHeight);
    if (spot.points.size() == 3) {
        // Points are fractions of the canvas. Points 1 and 2 are opposite corners in either order,
        // which normalized() sorts out; point 0 is the foot.
        const QPointF a(spot.points[1].x * scale.x(), spot.points[1].y * scale.y());
        const QPointF b(spot.points[2].x * scale.x(), spot.points[2].y * scale.y());
        return QRectF(a, b).normalized();
    }
    const double s = spot.size;
    // At size 1 the box is 64 wide and runs from 105 above the foot to 5 below it; at size 2 it is
    // 128 wide, from 210 above to 10 below. Needs at least one point, which spottedPicture checks.
    return QRectF(spot.points[0].x * scale.x() - 32 * s, spot.points[0].y * scale.y() - 105 * s, 64 * s,
                  110 * s);
}

// The spots of a clip at a source frame. A video clip's spots follow their tracks and are left
// out where the track has no position; a freeze's stand where they were placed.
std::vector<Graphic> spotsAt(const Segment& segment, std::int64_t frame, const QImage& base) {
    std::vector<Graphic> spots;
    for (const Graphic& g : segment.graphics) {
        if (g.kind != GraphicKind::colorSpot) continue;
        if (segment.kind == Segment::Kind::freeze) {
            spots.push_back(g);
            continue;
        }
        if (!g.ringTrack) continue;
        const auto position = g.ringTrack->position(frame);
        if (!position) continue;
        Graphic spot = evaluatedTrackingGraphic(g, frame);
        // Back to the foot alone, so that the two corners added below make exactly the three
        // points spotBox looks for. Without a body box the single point selects the standard box.
        spot.points = {*position};
        const auto& samples = g.ringTrack->samples;
        // Searching from the back finds the last sample at or before the frame, provided samples
        // are in frame order: with samples at 10, 20 and 30, frame 25 takes 20. A frame before the
        // first sample finds none.
        const auto latest = std::find_if(samples.rbegin(), samples.rend(),
                                         [frame](const RingTrackSample& s) { return s.frame <= frame; });
        if (latest != samples.rend() && latest->bodyBox) {
            const QRectF fit = Renderer::fit(base, Renderer::canvasRect);
            // A box a little wider and taller than the tracked body, standing on the foot.
            const double hw = fit.width() * latest->bodyBox->width * spot.size * 1.25 / 2560;
            // The full height, since the box rises from the foot, while the width above is a half
            // to either side. With a fit of 1280×720, a body of 0.1×0.3 and size 1, hw is 0.0625
            // (0.125 across) and hh is 0.345.
            const double hh = fit.height() * latest->bodyBox->height * spot.size * 1.15 / 720;
            spot.points.push_back({position->x - hw, position->y - hh});
            spot.points.push_back({position->x + hw, position->y + 0.005});
        }
        spots.push_back(std::move(spot));
    }
    return spots;
}

std::optional<QImage> cutout(const QImage& crop) {
    // Only an exception leads to the second method; whatever the first returns is taken. When both
    // throw, the caller leaves this one player grey and goes on with the others.
    try {
        return ClickPlayerCutout::personMask(crop, {0.5, 0.5});
    } catch (...) {
    }
    try {
        return ClickPlayerCutout::localContrast(crop, {0.5, 0.5});
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QImage> spottedPicture(const QImage& source, const std::vector<Graphic>& graphics) {
    const QImage base = source.format() == QImage::Format_ARGB32_Premultiplied
                            ? source
                            : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (base.isNull()) return std::nullopt;
    QImage picture = ColorSpotEffect::colorControls(base, 0, 0, 1);
    if (picture.isNull()) return std::nullopt;

    QPainter p(&picture);
    if (!p.isActive()) return std::nullopt;
    // One dark layer covers the whole picture, as strong as the darkest spot asks: 0.3 and 0.6
    // give 0.6, not their sum. It goes down before the cut-outs, which therefore stay bright.
    double darkness = 0;
    for (const Graphic& g : graphics)
        darkness = std::max(darkness, g.colorSpotDarkness.value_or(0));
    p.fillRect(picture.rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(unit(darkness))));

    const QRectF fit = Renderer::fit(base, Renderer::canvasRect);
    const QRect bounds = base.rect();
    for (const Graphic& g : graphics) {
        if (g.points.empty()) continue;
        const QRectF box = spotBox(g);
        if (!finite(box)) continue;
        const QRectF r = box.intersected(fit);
        if (r.isEmpty() || r.width() <= 4 || r.height() <= 4) continue;
        // From canvas units to pixels of the base. With a fit starting at x 160 and 960 wide, and
        // a base 1920 wide, a box at x 400 starts at pixel 480.
        const QRectF inImage(base.width() * (r.left() - fit.left()) / fit.width(),
                             base.height() * (r.top() - fit.top()) / fit.height(),
                             base.width() * r.width() / fit.width(),
                             base.height() * r.height() / fit.height());
        // Rounding outwards can reach past the picture's edge, where copy() would add transparent
        // pixels.
        const QRect rect = inImage.toAlignedRect().intersected(bounds);
        if (rect.isEmpty()) continue;
        // Cropped from the base, not from the painted copy, so the player has its original
        // colours.
        const QImage crop = base.copy(rect);
        if (crop.isNull()) continue;
        const auto player = cutout(crop);
        if (!player) continue;
        p.save();
        p.setOpacity(unit(g.opacity.value_or(1)));
        p.drawImage(QRectF(rect), *player);
        p.restore();
    }
    return picture;
}

} // namespace

QImage ColorSpotEffect::colorControls(const QImage& image, double saturation, double brightness,
                                      double contrast) {
    // When the format already matches, this shares the input's pixels; the non-const scanLine
    // below detaches them before the first write, so the input is unchanged.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    const float sat = std::isfinite(saturation) ? float(saturation) : 1.f;
    const float bright = std::isfinite(brightness) ? float(brightness) : 0.f;
    const float con = std::isfinite(contrast) ? float(contrast) : 1.f;
    // Straight colour in 0…1 → adjusted straight colour in 0…1.
    const auto adjust = [&](float c, float luma) {
        // Saturation, then brightness, then contrast around mid-grey. For c 0.8, luma 0.5,
        // saturation 0, brightness 0.1 and contrast 2 the result is 0.7.
        return std::clamp(((luma + (c - luma) * sat) + bright - 0.5f) * con + 0.5f, 0.f, 1.f);
    };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            // Avoids dividing by zero below.
            if (a == 0) continue;
            // The adjustment works on straight (unpremultiplied) colour.
            const float unpremultiply = 1.f / float(a);
            const float r = float(qRed(px)) * unpremultiply;
            const float g = float(qGreen(px)) * unpremultiply;
            const float b = float(qBlue(px)) * unpremultiply;
            const float luma = 0.2125f * r + 0.7154f * g + 0.0721f * b;
            const float scale = float(a);
            // Premultiplied again, with 0.5 added to round. As adjust stays within 0…1, no channel
            // can exceed alpha, which the format requires.
            line[x] = qRgba(int(adjust(r, luma) * scale + 0.5f), int(adjust(g, luma) * scale + 0.5f),
                            int(adjust(b, luma) * scale + 0.5f), a);
        }
    }
    return out;
}

std::optional<QImage> ColorSpotEffect::image(const QImage& base, const std::vector<Graphic>& graphics) {
    if (graphics.empty() || base.isNull()) return std::nullopt;
    SpotCache& cache = spotCache();
    // The cut-outs are computed under the lock: a second thread asking for the same frame waits
    // and then takes the cached result instead of repeating the segmentation.
    std::lock_guard guard(cache.lock);
    if (cache.base && cache.base->cacheKey() == base.cacheKey() && cache.graphics == graphics)
        return cache.output;
    auto output = spottedPicture(base, graphics);
    // A failure is not cached: the previous entry stays and the next call tries again.
    if (!output) return std::nullopt;
    cache.base = base;
    cache.graphics = graphics;
    cache.output = output;
    return output;
}

void ColorSpotEffect::draw(QPainter& c, const QImage* base, const Segment& segment, std::int64_t frame) {
    if (!base || base->isNull()) return;
    // With no spot at this frame the list is empty, image() returns nothing and the canvas is left
    // as it is.
    const auto picture = image(*base, spotsAt(segment, frame, *base));
    if (!picture) return;
    PainterState state(c);
    c.setRenderHint(QPainter::SmoothPixmapTransform);
    c.drawImage(Renderer::fit(*base, Renderer::canvasRect), *picture);
}

void BroadcastRing::draw(QPainter& c, const Graphic& graphic, const Segment& segment) {
    if (graphic.points.empty()) return;
    const Point c0 = graphic.points[0];
    const double s = graphic.size;
    const double theta = graphic.rotation.value_or(0) * pi / 180;
    if (!std::isfinite(s) || !std::isfinite(theta) || !std::isfinite(c0.x) || !std::isfinite(c0.y)) return;
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    const auto ellipsePoint = [&](double radius, double t) {
        // The ellipse is turned in canvas units and only then divided into fractions; as width and
        // height have different divisors, turning fractions would skew it. Unrotated at size 1,
        // radius 100 and t = pi/2 land 34 units below the centre.
        const double x = radius * std::cos(t) * s;
        const double y = 0.34 * radius * std::sin(t) * s;
        const Point p{c0.x + (x * cosT - y * sinT) / Renderer::canvasWidth,
                      c0.y + (x * sinT + y * cosT) / Renderer::canvasHeight};
        return Renderer::canvasPoint(segment, graphic, p);
    };
    // A ring band: the outer ellipse one way round and the inner the other, filled even-odd.
    const auto band = [&](double outer, double inner) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const auto& [radius, sign] : {std::pair{outer, 1.0}, std::pair{inner, -1.0}}) {
            // Step 128 returns to the starting angle, so the outline is 128 short straight pieces.
            for (int i = 0; i <= 128; ++i) {
                const QPointF p = ellipsePoint(radius, sign * 2 * pi * i / 128);
                if (i == 0)
                    path.moveTo(p);
                else
                    path.lineTo(p);
            }
            path.closeSubpath();
        }
        return path;
    };

    PainterState state(c);
    // The tinted band painted next is narrower, which leaves a white rim of 6 radius units on both
    // its outer (82 to 76) and inner (61 to 55) side.
    c.fillPath(band(82, 55), Qt::white);
    const RGB fallback{0.025, 0.06, 0.45};
    const RGB& tint =
        graphic.ringTintRGB && graphic.ringTintRGB->size() == 3 ? *graphic.ringTintRGB : fallback;
    c.fillPath(band(76, 61),
               QColor::fromRgbF(static_cast<float>(unit(tint[0])), static_cast<float>(unit(tint[1])),
                                static_cast<float>(unit(tint[2]))));
    // Ticks at the front of the ring, towards the viewer.
    QPen tick(Qt::white, 2.5 * s);
    // The default square cap would lengthen each tick by half the pen's width at both ends.
    tick.setCapStyle(Qt::FlatCap);
    // The canvas's y grows downwards, so pi/2 is the lowest point of an unrotated ring. The ticks
    // turn with the ring and start at 83, just outside the white band's 82.
    for (const double offset : {-0.1, 0.0, 0.1}) {
        QPainterPath path;
        path.moveTo(ellipsePoint(83, pi / 2 + offset));
        path.lineTo(ellipsePoint(101, pi / 2 + offset));
        c.strokePath(path, tick);
    }
}

} // namespace zb
