/*
 * Draws the overlay graphics: light cone, arrows, spaces, lines, spotlight and text box. The
 * functions map stored points to the canvas, put defaults in place of absent or non-finite
 * options, and draw nothing when the geometry is not finite. For an animated line, partialPolyline
 * builds the revealed part and reports its end and direction, and cap then sets the head there. A
 * spotlight can be split in two: spotlightDarkness tells what would be laid straight on the
 * pixels, and a caller that has laid it passes it back to spotlight, which then skips that step.
 */
#include "render/OverlayDrawing.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "model/TextLayout.h"
#include "pitch/SpacePerimeterGlow.h"
#include "render/DirectStroke.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/MovingArrowEffect.h"
#include "render/PixelRows.h"
#include "render/QVRArrow.h"
#include "render/QVRTools.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"
#include "render/SpaceFill.h"
#include "render/SpaceHatch.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace zb::OverlayDrawing {
namespace {

// Infinities and NaN become 0 before the clamp, so even +infinity ends up at 0 and not at 1.
double unit(double c) {
    return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0;
}

// A stored colour at an alpha; the default when the colour is absent or not three components.
QColor colorOf(const std::optional<RGB>& rgb, const RGB& fallback, double alpha = 1) {
    // Only the stored colour's length is checked; `fallback` is indexed as it is, so callers must
    // pass three components.
    const RGB& c = rgb && rgb->size() == 3 ? *rgb : fallback;
    return QColor::fromRgbF(static_cast<float>(unit(c[0])), static_cast<float>(unit(c[1])),
                            static_cast<float>(unit(c[2])), static_cast<float>(unit(alpha)));
}

// A stored length, else its default; non-finite values count as absent.
double valueOr(const std::optional<double>& value, double fallback) {
    // Only finiteness is tested: zero and negative values pass through unchanged.
    return value && std::isfinite(*value) ? *value : fallback;
}

// The material's points on the canvas; empty when any of them is not finite, so a broken point
// never drags a shape across the frame.
std::vector<QPointF> canvasPoints(const Graphic& graphic, const Segment& segment) {
    std::vector<QPointF> points;
    if (!std::isfinite(graphic.size)) return points; // no sensible width or extent
    points.reserve(graphic.points.size());
    for (const Point& p : graphic.points) {
        const QPointF c = Renderer::canvasPoint(segment, graphic, p);
        if (!finite(c)) return {};
        points.push_back(c);
    }
    return points;
}

// Radians, with y growing downwards: from (0, 0) to (0, 10) is +π/2, straight down the screen.
// Coinciding points give 0, which points right.
double angle(QPointF from, QPointF to) {
    return std::atan2(to.y() - from.y(), to.x() - from.x());
}

// The counterpart of angle: a step of `length` in that direction. Subtracting it from a tip steps
// back along the shaft.
QPointF along(double direction, double length) {
    return {length * std::cos(direction), length * std::sin(direction)};
}

QPen roundPen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The hatch's spacing along x + y and its last line (render/SpaceHatch.h).
constexpr double hatchSpacing = 22;

// Under a painter that rotates or shears: the fill, then the lines stroked by Qt into a layer
// the size of the space, and everything of the layer outside the space cut away (keeping the
// area's antialiased edge, as a clip would).
void fillAndHatchLines(QPainter& painter, const QPainterPath& area, const QColor& color, const QRectF& box) {
    // The fill goes on the painter before the layer opens, so the cutting further down erases
    // surplus line only and never the fill.
    painter.fillPath(area, color);
    TransparencyLayer layer(painter, 1, box);
    QPainter& p = layer.painter();
    p.setPen(QPen(color, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath lines;
    // Each line runs from (x, 720) up to (x + 720, 0), so x + y is constant along it. The sums go
    // 0, 22, 44 and so on, the last being 1980 at x = 1260, which stripes the canvas from corner
    // to corner. The literal 720 has to agree with the canvas height.
    for (double x = -720; x <= Renderer::canvasWidth; x += hatchSpacing) {
        lines.moveTo(x, Renderer::canvasHeight);
        lines.lineTo(x + 720, 0);
    }
    p.drawPath(lines);

    // The space filled by the winding rule, as one even-odd path without crossings, so that a
    // rectangle around it with it as a hole is exactly the rest.
    QPainterPath outside = area.simplified();
    // The rectangle reaches 4 units past the layer's box, so its own antialiased edge falls
    // outside the layer and leaves no trace along the border.
    outside.addRect(box.adjusted(-4, -4, 4, 4));
    // This mode erases by the source's alpha: full coverage clears the lines, partial coverage at
    // the edge thins them in proportion. The black itself never shows.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside, Qt::black);
}

// The space filled and hatched. Under a plain scale the fill and the stripes are drawn into a
// layer the size of the space and laid on the painter together, the stripes keeping to the fill.
void hatchedFill(QPainter& painter, const QPainterPath& area, const QColor& color) {
    const QRectF box = area.boundingRect().adjusted(-2, -2, 2, 2);
    // The margin of 2 is already in the box, so an area of zero height still passes here with a
    // height of 4.
    if (!box.isValid()) return;
    // Transform types rise from none through translate and scale to rotate, shear and project, so
    // this comparison picks out the last three.
    if (painter.deviceTransform().type() > QTransform::TxScale)
        return fillAndHatchLines(painter, area, color, box);
    // The painter's opacity goes into the layer, on the fill and the stripes each, as if each
    // were drawn on the painter itself.
    const double opacity = painter.opacity();
    painter.setOpacity(1);
    {
        // The inner scope destroys the layer before the opacity is put back below, so whatever the
        // layer does on its way out still meets an opacity of 1.
        TransparencyLayer layer(painter, 1, box);
        QPainter& p = layer.painter();
        p.setOpacity(opacity);
        p.fillPath(area, color);
        // The cast is valid only for an image device. On another device the pointer is null and
        // the space keeps its plain fill.
        auto* image = p.device() && p.device()->devType() == QInternal::Image
                          ? static_cast<QImage*>(p.device())
                          : nullptr;
        if (image) {
            // Has to follow fillPath, because the stripes keep to what the fill has covered.
            hatchOverFill(*image, p.deviceTransform(), color, opacity);
            // The fill's antialiasing reaches a pixel beyond the space's bounds at most.
            layer.setPaintedBounds(
                p.deviceTransform().mapRect(area.boundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1) &
                image->rect());
        }
    }
    painter.setOpacity(opacity);
}

} // namespace

// Draws an end mark at `tip`, facing `direction`. Triangle and circle are filled with the
// painter's brush, open and bar are stroked with its pen, so the caller sets both beforehand. With
// head 20, direction 0 and the tip at (100, 100), the wings lie at about (82, 108.7) and (82,
// 91.3).
void cap(QPainter& painter, ArrowEnd end, QPointF tip, double direction, double head) {
    if (end == ArrowEnd::none || !finite(tip) || !std::isfinite(direction) || !std::isfinite(head)) return;
    // Open and bar clear the brush; restoring it matters to simpleArrow, whose second cap may be a
    // filled one.
    PainterState saved(painter);
    const QPointF wing1 = tip - along(direction - 0.45, head);
    const QPointF wing2 = tip - along(direction + 0.45, head);
    // Half a head to each side of the tip, so a bar is one full head long.
    const QPointF across = along(direction + std::numbers::pi / 2, head / 2);
    switch (end) {
    // Already handled by the early return; the case keeps the switch complete.
    case ArrowEnd::none:
        return;
    case ArrowEnd::triangle: {
        QPainterPath triangle;
        triangle.setFillRule(Qt::WindingFill);
        triangle.moveTo(tip);
        triangle.lineTo(wing1);
        triangle.lineTo(wing2);
        triangle.closeSubpath();
        painter.fillPath(triangle, painter.brush());
        return;
    }
    case ArrowEnd::open: {
        // The tip stands in the middle, so both wings meet there in a single join.
        const QPointF wings[] = {wing1, tip, wing2};
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(wings, 3);
        return;
    }
    case ArrowEnd::circle: {
        QPainterPath dot;
        dot.addEllipse(tip, head / 3, head / 3);
        painter.fillPath(dot, painter.brush());
        return;
    }
    case ArrowEnd::bar:
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(tip - across, tip + across);
        return;
    }
}

// Every segment takes an equal share of the progress, whatever its length. With three points and
// progress 0.75 the position is 1.5 segments: the first is whole and the second is drawn halfway.
// Progress above 1 gives the whole line, negative or non-finite progress only its start.
QPainterPath partialPolyline(std::span<const QPointF> points, double progress, PolylineReach& reach) {
    QPainterPath path;
    // Cleared first, so that an empty list does not leave the caller with an earlier result.
    reach = {};
    if (points.empty()) return path;
    path.moveTo(points[0]);
    reach.end = points[0];
    const std::size_t n = points.size();
    if (n == 1) return path;
    const double q = std::isfinite(progress) ? progress : 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double local =
            std::clamp(q * static_cast<double>(n - 1) - static_cast<double>(i - 1), 0.0, 1.0);
        const QPointF end = points[i - 1] + (points[i] - points[i - 1]) * local;
        path.lineTo(end);
        reach.end = end;
        // Taken from the whole segment and not from the drawn piece, so the direction holds even
        // while the piece has no length.
        reach.direction = angle(points[i - 1], points[i]);
        // Without this stop the next segment, at local 0, would add a line to its own start and so
        // complete the segment that is only partly revealed.
        if (local < 1) break;
    }
    return path;
}

// Draws a trapezoid of light standing on the player's point. At size 1 and without stored measures
// it is 100 wide at the foot, 36 at the top and 220 high. A stored width or height is taken as it
// is and does not scale with the size.
void lightCone(QPainter& painter, const Graphic& graphic, const Segment& segment) {
    if (graphic.points.empty() || !std::isfinite(graphic.size)) return;
    const QPointF p0 = Renderer::canvasPoint(segment, graphic, graphic.points[0]);
    const double s = graphic.size;
    const double w = valueOr(graphic.lightWidth, 100 * s);
    const double h = valueOr(graphic.lightHeight, 220 * s);
    // The defaults are products with the size and can overflow, so they are tested again here.
    if (!finite(p0) || !std::isfinite(w) || !std::isfinite(h)) return;
    const double intensity = valueOr(graphic.spotlightIntensity, 1);
    const QColor base = colorOf(graphic.colorRGB, {1, 0.83, 0.35});
    const auto at = [&](double alpha) {
        QColor c = base;
        c.setAlphaF(static_cast<float>(unit(alpha)));
        return c;
    };

    QPainterPath cone;
    cone.setFillRule(Qt::WindingFill);
    cone.moveTo(p0.x() - 0.18 * w, p0.y() - h);
    cone.lineTo(p0.x() + 0.18 * w, p0.y() - h);
    cone.lineTo(p0.x() + 0.5 * w, p0.y());
    cone.lineTo(p0.x() - 0.5 * w, p0.y());
    cone.closeSubpath();
    // Runs from the top edge down to the player: faint, strongest a little past the middle, then
    // clear at the foot, so the base shows no hard edge. Intensity scales the alphas and unit caps
    // them: at 3 the middle stop would be 1.2 and becomes 1.
    const QGradientStops stops{{0, at(0.02 * intensity)}, {0.55, at(0.4 * intensity)}, {1, at(0)}};
    fillLinearGradient(painter, cone, stops, QPointF(p0.x(), p0.y() - h), p0);
}

void qvrTools(QPainter& painter, const Graphic& graphic, const Segment& segment, double time,
              double progress) {
    const std::vector<QPointF> points = canvasPoints(graphic, segment);
    if (points.empty()) return;
    const std::optional<RenderedMarker> marker =
        QVRToolsRenderer::shared().render(graphic, points, time, progress);
    // There is no substitute drawing here: without an image from the renderer the tool does not
    // appear.
    if (!marker || marker->image.isNull()) return;
    painter.drawImage(QRectF(marker->rect), marker->image);
}

void simpleArrow(QPainter& painter, const Graphic& graphic, const Segment& segment) {
    const std::vector<QPointF> points = canvasPoints(graphic, segment);
    // Only the first two points count; further ones are ignored.
    if (points.size() < 2) return;
    const QPointF p0 = points[0], p1 = points[1];
    const double s = graphic.size;
    PainterState saved(painter);
    const QColor color = colorOf(graphic.colorRGB, {1, 1, 1});
    QPen pen = roundPen(color, 4 * s);
    painter.setBrush(color);
    if (graphic.dashed.value_or(false)) {
        const double dash[] = {10 * s, 8 * s};
        setDash(pen, dash);
    }
    painter.setPen(pen);
    painter.drawLine(p0, p1);
    // A solid pen again, or the open and bar heads would be dashed like the shaft.
    painter.setPen(roundPen(color, 4 * s));

    // The default head is a fixed 20 units, while the shaft's width follows the size.
    const double head = valueOr(graphic.headSize, 20);
    // Each cap faces outwards: the start looks from p1 to p0, the end from p0 to p1.
    cap(painter, graphic.arrowStart.value_or(ArrowEnd::none), p0, angle(p1, p0), head);
    cap(painter, graphic.arrowEnd.value_or(ArrowEnd::triangle), p1, angle(p0, p1), head);
}

// Tries three ways in turn: the effect, if it handles this graphic, then the shared renderer's
// image, then a plain drawing with a glow. The first two take just the first two points, while the
// last follows the whole polyline and also serves a single point.
void movingArrow(QPainter& painter, const Graphic& graphic, const Segment& segment, double time,
                 double progress) {
    const std::vector<QPointF> points = canvasPoints(graphic, segment);
    if (points.empty()) return;
    const double s = graphic.size;
    if (points.size() >= 2) {
        if (MovingArrowEffect::handles(graphic)) {
            MovingArrowEffect::draw(painter, graphic, points[0], points[1], time, progress);
            return;
        }
        const std::optional<RenderedArrow> rendered = QVRArrowRenderer::shared().render(
            points[0], points[1], s, graphic.arrowStyle.value_or(ArrowStyle::passing), time, progress);
        if (rendered && !rendered->image.isNull()) {
            painter.drawImage(rendered->rect, rendered->image);
            return;
        }
    }

    // Without the GPU the arrow keeps its place and reveal as a glowing polyline and chevron.
    PolylineReach reach;
    const QPainterPath shaft = partialPolyline(points, progress, reach);
    const double head = 17 * s;
    QPainterPath chevron;
    // The wings trail the revealed end at 0.5 radians to either side, so the chevron travels with
    // the reveal and turns at corners.
    chevron.moveTo(reach.end - along(reach.direction - 0.5, head));
    chevron.lineTo(reach.end);
    chevron.lineTo(reach.end - along(reach.direction + 0.5, head));

    const double width = 4 * s;
    // Room for the stroke, the chevron and the glow, 4 + 17 + 48 = 69 units at size 1. The 12
    // repeats the blur given to the shadow below, so the two change together.
    const double margin = width + head + 4 * 12;
    const QRectF area =
        (shaft.boundingRect() | chevron.boundingRect()).adjusted(-margin, -margin, margin, margin);
    ShadowLayer glow(painter, Shadow{QPointF(0, 0), 12, QColor::fromRgbF(0.6f, 1, 0.1f, 0.45f)}, area);
    QPainter& p = glow.painter();
    p.setPen(roundPen(Renderer::mint(), width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    p.drawPath(chevron);
}

// Fills the space, strokes its edge, then lays the perimeter glow on top, all from the same
// outline.
void space(QPainter& painter, const Graphic& graphic, const Segment& segment, double time) {
    const std::vector<QPointF> outline = SpacePerimeterGlow::outline(graphic, segment);
    if (outline.size() < 2 || !std::isfinite(graphic.size) || !allFinite(outline)) return;
    const double s = graphic.size;
    const double alpha = painter.opacity();
    PainterState saved(painter);
    const QPainterPath area = SpaceFill::closedPath(outline);

    const QColor fill =
        colorOf(graphic.spaceFillRGB, {0.68, 1, 0.2}, valueOr(graphic.spaceFillOpacity, 0.22));
    const bool solid = graphic.spaceSolid.value_or(false);
    const double strokeAlpha = valueOr(graphic.spaceStrokeOpacity, 1);
    const QColor line = colorOf(graphic.colorRGB, {0.7, 1, 0.2}, strokeAlpha);
    // False means that nothing was drawn this way, and the painter then does both the fill and the
    // edge.
    if (!SpaceFill::draw(painter, outline, fill, solid, line, 4 * s)) {
        if (solid)
            painter.fillPath(area, fill);
        else
            hatchedFill(painter, area, fill);
        // Stroked after the fill, which would otherwise cover the inner half of the line.
        painter.setPen(roundPen(line, 4 * s));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(area);
    }

    // The glow gets its strength as a number: painter opacity 0.5 with stroke opacity 0.4 makes
    // 0.2.
    SpacePerimeterGlow::draw(painter, graphic, outline, time, alpha * strokeAlpha);
}

void line(QPainter& painter, const Graphic& graphic, const Segment& segment, double time) {
    const std::vector<QPointF> points = canvasPoints(graphic, segment);
    if (points.empty()) return;
    const double width = valueOr(graphic.lineWidth, 4 * graphic.size);
    PainterState saved(painter);
    const QColor color = colorOf(graphic.colorRGB, {0.7, 1, 0.2});
    QPen pen = roundPen(color, width);
    // The pattern is derived from the line width, so dashes and gaps keep their proportion on
    // thick lines.
    const std::vector<double> dash = lengths(graphic.linePattern.value_or(LinePattern::solid), width);
    setDash(pen, dash);
    painter.setPen(pen);
    painter.setBrush(color);

    // An absent flag means animated. The reveal is complete at time 1.5, so 0.75 gives progress
    // 0.5; a non-finite time shows the line as not yet begun.
    const double progress = graphic.lineAnimated.value_or(true)
                                ? (std::isfinite(time) ? std::clamp(time / 1.5, 0.0, 1.0) : 0.0)
                                : 1.0;
    PolylineReach reach;
    painter.strokePath(partialPolyline(points, progress, reach), pen);

    const QPointF run = reach.end - points[0];
    // At the very start the end still sits on the first point, and a head there would appear
    // before any line does.
    if (std::hypot(run.x(), run.y()) > 0.001) {
        // The dash pattern is dropped for the head.
        painter.setPen(roundPen(color, width));
        cap(painter, graphic.arrowEnd.value_or(ArrowEnd::none), reach.end, reach.direction,
            valueOr(graphic.headSize, 20));
    }
}

namespace {

// A spotlight's hole, in canvas units, and how dark the frame is around it (0…1).
struct SpotlightShape {
    QRectF hole;
    double darkness = 0;
};

std::optional<SpotlightShape> spotlightShape(const Graphic& graphic, const Segment& segment) {
    if (graphic.points.empty() || !std::isfinite(graphic.size)) return std::nullopt;
    const QPointF p0 = Renderer::canvasPoint(segment, graphic, graphic.points[0]);
    // The offset is a fraction of the canvas: 0.1 across is 128 units.
    const Point offset = graphic.lightVisualOffset();
    const QPointF o(offset.x * Renderer::canvasWidth, offset.y * Renderer::canvasHeight);
    const double s = graphic.size;
    // Centred on the shifted player point: at size 1 around (640, 360) it spans (575, 290) to
    // (705, 430).
    const QRectF hole(p0 + o + QPointF(-65 * s, -70 * s), QSizeF(130 * s, 140 * s));
    if (!finite(hole.topLeft()) || !finite(hole.bottomRight())) return std::nullopt;
    // Full intensity darkens by 0.55; an intensity of 2 would give 1.1 and is held at 1.
    return SpotlightShape{hole, unit(valueOr(graphic.spotlightIntensity, 1) * 0.55)};
}

// The darkness a spotlight lays on the painter's pixels itself, with its hole in image pixels:
// only where the canvas covers all that can be drawn.
struct DirectDarkness {
    DirectTarget direct;
    QRectF ellipse;
    PixelRows::Darkness darkness;
};

std::optional<DirectDarkness> directDarkness(QPainter& painter, const SpotlightShape& shape) {
    const std::optional<DirectTarget> direct = directTarget(painter);
    if (!direct) return std::nullopt;
    const QRectF canvas = direct->toImage.mapRect(Renderer::canvasRect);
    // Absorbs rounding in the mapped corners, which could otherwise make a canvas that fits the
    // image exactly seem too small.
    constexpr double slack = 1.0 / 256;
    if (!canvas.adjusted(-slack, -slack, slack, slack).contains(QRectF(direct->pixels))) return std::nullopt;
    // Pixels clear of the hole are darkened directly; Qt antialiases the hole's edge within the
    // pixels around it.
    const QRectF ellipse = direct->toImage.mapRect(shape.hole);
    const QRect edge = ellipse.toAlignedRect().adjusted(-1, -1, 1, 1) & direct->pixels;
    // Writing pixels bypasses the painter, so its opacity is multiplied in here. Darkness 0.55 at
    // full opacity becomes 140 of 255.
    const double alpha = std::clamp(shape.darkness * painter.opacity(), 0.0, 1.0);
    return DirectDarkness{*direct, ellipse, {direct->pixels, edge, static_cast<unsigned>(std::lround(alpha * 255))}};
}

} // namespace

// Draws nothing. None means that the spotlight has no valid shape or has to go through the
// painter.
std::optional<PixelRows::Darkness> spotlightDarkness(QPainter& painter, const Graphic& graphic,
                                                     const Segment& segment) {
    const std::optional<SpotlightShape> shape = spotlightShape(graphic, segment);
    if (!shape) return std::nullopt;
    const std::optional<DirectDarkness> direct = directDarkness(painter, *shape);
    if (!direct) return std::nullopt;
    return direct->darkness;
}

// `laid` is the darkness the caller has already put on the pixels, or null. It is compared with
// one computed afresh from the painter's current transform and opacity, so these must not change
// between spotlightDarkness and this call; on a mismatch the darkness is laid here.
void spotlight(QPainter& painter, const Graphic& graphic, const Segment& segment, const PixelRows::Darkness* laid) {
    const std::optional<SpotlightShape> shape = spotlightShape(graphic, segment);
    if (!shape) return;
    const QRectF& hole = shape->hole;

    PainterState saved(painter);
    // Carries the darkness alone, because the painter applies its opacity itself when filling.
    const QColor black = QColor::fromRgbF(0, 0, 0, static_cast<float>(shape->darkness));
    if (const std::optional<DirectDarkness> d = directDarkness(painter, *shape)) {
        if (!(laid && *laid == d->darkness)) {
            QImage& image = *d->direct.image;
            // QRect's bottom is the last row itself, hence the <=. constScanLine reaches the
            // image's own pixels, where scanLine would detach shared data and return a copy.
            for (int y = d->darkness.pixels.top(); y <= d->darkness.pixels.bottom(); ++y)
                PixelRows::darken(reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y))), y,
                                  d->darkness);
        }
        // The edge is drawn in image pixels, so that it meets the darkened pixels on whole pixels.
        const QRect& edge = d->darkness.kept;
        // Empty when the hole lies clear of the drawable pixels; the rows above then did all the
        // work.
        if (!edge.isEmpty()) {
            PainterState pixelSpace(painter);
            const double ratio = d->direct.image->devicePixelRatio();
            painter.setViewTransformEnabled(false);
            // Undoes the scaling Qt applies for the device pixel ratio: at ratio 2 a scale of 0.5
            // makes one unit one image pixel.
            painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
            QPainterPath dark;
            // Points inside both the rectangle and the ellipse count twice and stay clear, which
            // leaves the hole.
            dark.setFillRule(Qt::OddEvenFill);
            dark.addRect(QRectF(edge));
            dark.addEllipse(d->ellipse);
            painter.fillPath(dark, black);
        }
    } else {
        QPainterPath dark;
        dark.setFillRule(Qt::OddEvenFill);
        dark.addRect(Renderer::canvasRect);
        dark.addEllipse(hole);
        painter.fillPath(dark, black);
    }

    // The rim comes last, after the pixel transform has been undone, since `hole` is in canvas
    // units.
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(hole);
}

void textBox(QPainter& painter, const Graphic& graphic, const Segment& segment) {
    if (graphic.points.empty() || !std::isfinite(graphic.size)) return;
    const QPointF p0 = Renderer::canvasPoint(segment, graphic, graphic.points[0]);
    if (!finite(p0)) return;
    const double w = TextLayout::wrapWidth(graphic);
    const double h = TextLayout::height(graphic);
    if (!std::isfinite(w) || !std::isfinite(h)) return;

    PainterState saved(painter);
    if (graphic.textBackground.value_or(true)) {
        // The text starts at p0 and the plate reaches 14 units past it at the sides and 8 above
        // and below. A 200 by 40 text at (100, 100) gets a plate from (86, 92), 228 by 56. Its
        // width follows the wrap width, not the longest line.
        painter.fillRect(QRectF(p0.x() - 14, p0.y() - 8, w + 28, h + 16),
                         colorOf(graphic.backgroundRGB, {0.03, 0.03, 0.03}, 0.86));
    }
    // The same styled text goes into the layout and the drawing, so the two agree on every
    // character.
    const StyledText styled = TextLayout::attributed(graphic);
    const auto layout = TextLayout::layOut(styled, w);
    drawStyledText(painter, *layout, styled, p0);
}

} // namespace zb::OverlayDrawing
