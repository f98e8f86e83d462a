#include "render/SpaceFill.h"

#include "render/CoverageRaster.h"
#include "render/DirectStroke.h"
#include "render/Finite.h"
#include "render/PixelMath.h"
#include "render/SpaceHatch.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// The row loops also carry an x86-64-v3 build chosen at run time; they compute in integers
// only, so either build gives the same pixels.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_SPACE_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_SPACE_ROWS
#endif

namespace zb::SpaceFill {
namespace {

// Qt's solid source-over on a run of pixels covered by `coverage`.
ZB_SPACE_ROWS void blendSolid(std::uint32_t* pixels, int length, std::uint32_t color, int coverage) {
    if ((static_cast<std::uint32_t>(coverage) & (color >> 24)) == 255) {
        std::fill(pixels, pixels + length, color);
        return;
    }
    if (coverage != 255) color = byteMultiply(color, static_cast<std::uint32_t>(coverage));
    const std::uint32_t keep = 255 - (color >> 24);
    for (int i = 0; i < length; ++i)
        pixels[i] = color + byteMultiply(pixels[i], keep);
}

// A layer's premultiplied pixels laid source-over onto the picture, as Qt lays an image: a
// transparent pixel leaves the picture as it is, an opaque one replaces it.
ZB_SPACE_ROWS void layOver(std::uint32_t* pixels, const std::uint32_t* layer, int length) {
    for (int i = 0; i < length; ++i) {
        const std::uint32_t s = layer[i];
        pixels[i] = s + byteMultiply(pixels[i], 255 - (s >> 24));
    }
}

} // namespace

QPainterPath closedPath(std::span<const QPointF> points) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
    return path;
}

bool draw(QPainter& painter, std::span<const QPointF> outline, const QColor& fill, bool solid,
          const QColor& line, double lineWidth) {
    if (!painter.testRenderHint(QPainter::Antialiasing)) return false;
    const std::optional<DirectTarget> target = directTarget(painter);
    if (!target) return false;
    const QTransform& toImage = target->toImage;
    // Qt strokes a line up to a pixel wide as a hairline, another rasterization.
    const double scale = std::max(std::abs(toImage.m11()), std::abs(toImage.m22()));
    if (!std::isfinite(lineWidth) || !(lineWidth * scale > 1)) return false;
    if (outline.size() < 2) return true;
    std::vector<QPointF> device;
    device.reserve(outline.size());
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const QPointF& p : outline) {
        const QPointF d = toImage.map(p);
        if (!finite(d)) return true;
        device.push_back(d);
        left = std::min(left, d.x());
        right = std::max(right, d.x());
        top = std::min(top, d.y());
        bottom = std::max(bottom, d.y());
    }
    // Far beyond the image, walking the outline cell by cell costs more than Qt's clipped fill.
    constexpr double reach = 16384;
    if (left < -reach || top < -reach || right > reach || bottom > reach) return false;

    const double opacity = painter.opacity();
    std::optional<SpaceHatch> hatch;
    if (!solid) {
        hatch = SpaceHatch::make(toImage, fill, opacity);
        if (!hatch) return false;
    }
    const QRect& clip = target->pixels;
    if (clip.isEmpty()) return true;
    // Kept per thread, so that drawing a space allocates nothing once a few have been drawn.
    thread_local CoverageRaster area, stroke;
    area.reset(clip);
    area.addPolygon(device);
    stroke.reset(clip);
    const QPen pen(line, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    stroke.addPath(QPainterPathStroker(pen).createStroke(closedPath(outline)), toImage);

    // The fill at the painter's opacity: straight on the picture when solid; else in a layer
    // (the painter's opacity inside it, the layer laid at full opacity) with the hatch over it.
    const std::uint32_t fillColor = painterSolid(fill, opacity);
    const std::uint32_t lineColor = painterSolid(line, opacity);
    thread_local std::vector<std::uint32_t> layer;
    thread_local std::vector<CoverageRaster::Span> fillSpans, lineSpans;
    QImage& image = *target->image;
    const int first = std::min(area.firstRow(), stroke.firstRow());
    const int last = std::max(area.lastRow(), stroke.lastRow());
    for (int y = first; y <= last; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        area.spans(y, fillSpans);
        if (!fillSpans.empty()) {
            if (solid) {
                for (const CoverageRaster::Span& s : fillSpans)
                    blendSolid(row + s.x, s.length, fillColor, s.coverage);
            } else {
                const int from = fillSpans.front().x;
                const int to = fillSpans.back().x + fillSpans.back().length - 1;
                if (layer.size() < static_cast<std::size_t>(to - from + 1))
                    layer.resize(static_cast<std::size_t>(to - from + 1));
                std::uint32_t* layerRow = layer.data() - from;
                // Every pixel from…to written once: the spans, and nothing between them.
                int next = from;
                for (const CoverageRaster::Span& s : fillSpans) {
                    std::fill(layerRow + next, layerRow + s.x, 0u);
                    std::fill(layerRow + s.x, layerRow + s.x + s.length,
                              s.coverage == 255
                                  ? fillColor
                                  : byteMultiply(fillColor, static_cast<std::uint32_t>(s.coverage)));
                    next = s.x + s.length;
                }
                hatch->layRow(reinterpret_cast<QRgb*>(layerRow), y, from, to);
                layOver(row + from, layer.data(), to - from + 1);
            }
        }
        stroke.spans(y, lineSpans);
        for (const CoverageRaster::Span& s : lineSpans)
            blendSolid(row + s.x, s.length, lineColor, s.coverage);
    }
    return true;
}

} // namespace zb::SpaceFill

#undef ZB_SPACE_ROWS
