/*
 * Bends an arrow into a sampled curve and paints it with its caps, dashes and riding chevrons.
 * Bending works on the stored points, which are fractions of the canvas. Painting takes a separate
 * list of positions and cuts it to the part revealed so far; line, caps and chevrons are all
 * placed on that cut list, so the end cap travels with the growing tip.
 */
#include "render/ArrowCurve.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/MovingArrowEffect.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zb::ArrowCurve {
namespace {

constexpr double wingAngle = 0.45; // radians either side of the cap's direction

bool isArrowKind(GraphicKind kind) {
    return kind == GraphicKind::simpleArrow || kind == GraphicKind::arrow;
}

// The stored colour when it is three components within 0…1; otherwise the kind's default.
QColor colorOf(const Graphic& graphic, ArrowStyle style) {
    const auto& rgb = graphic.colorRGB;
    if (rgb && rgb->size() == 3 &&
        std::all_of(rgb->begin(), rgb->end(), [](double c) { return std::isfinite(c) && c >= 0 && c <= 1; }))
        return QColor::fromRgbF(static_cast<float>((*rgb)[0]), static_cast<float>((*rgb)[1]),
                                static_cast<float>((*rgb)[2]));
    // Only a moving arrow defaults to orange; a simple arrow, or any arrow in the drawPass style,
    // defaults to white.
    if (graphic.kind == GraphicKind::arrow && style != ArrowStyle::drawPass)
        return QColor::fromRgbF(1, 0.578105f, 0);
    return QColor::fromRgbF(1, 1, 1);
}

double direction(const QPointF& from, const QPointF& to) {
    return std::atan2(to.y() - from.y(), to.x() - from.x());
}

QPointF wing(const QPointF& tip, double d, double h) {
    return tip - h * QPointF(std::cos(d), std::sin(d));
}

// A cap at `tip` pointing along direction `d` (radians, canvas y down). The painter's pen and
// brush are the arrow's.
void drawCap(QPainter& painter, ArrowEnd end, const QPointF& tip, double d, double h) {
    // Each wing end lies `h` back from the tip along its own slant. With h = 20 that is about 18
    // behind the tip and 8.7 to the side.
    const QPointF left = wing(tip, d - wingAngle, h);
    const QPointF right = wing(tip, d + wingAngle, h);
    switch (end) {
    case ArrowEnd::none:
        return;
    case ArrowEnd::triangle: {
        PainterState guard(painter);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({tip, left, right}));
        return;
    }
    case ArrowEnd::open: {
        PainterState guard(painter);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({left, tip, right}));
        return;
    }
    case ArrowEnd::circle: {
        PainterState guard(painter);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(tip, h / 3, h / 3);
        return;
    }
    case ArrowEnd::bar: {
        // The cap's direction turned a quarter and cut to h / 2, so the bar is `h` long and
        // centred on the tip.
        const QPointF across = h / 2 * QPointF(-std::sin(d), std::cos(d));
        painter.drawLine(tip - across, tip + across);
        return;
    }
    }
}

double fractionalPart(double x) {
    return x - std::trunc(x);
}

} // namespace

bool isCurved(const Graphic& graphic) {
    // A bend of 0.001 or less either way counts as straight, as does one that is not finite.
    return isArrowKind(graphic.kind) && graphic.arrowBend && std::isfinite(*graphic.arrowBend) &&
           std::abs(*graphic.arrowBend) > 0.001;
}

std::vector<Point> points(const Graphic& graphic) {
    // A curve is built from the first two points only; with fewer there is no chord to bend.
    if (!isCurved(graphic) || graphic.points.size() < 2) return graphic.points;
    const Point a = graphic.points[0];
    const Point b = graphic.points[1];
    const double c = std::clamp(*graphic.arrowBend, -1.0, 1.0);
    // The chord measured on the canvas, turned a quarter clockwise on screen and scaled by the
    // bend, so the bulge looks the same whatever the frame's aspect.
    const double mx = (b.x - a.x) * Renderer::canvasWidth;
    const double my = (b.y - a.y) * Renderer::canvasHeight;
    const Point l{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // The control point of a quadratic curve, which passes halfway between the chord's middle and
    // this point. A level chord of 400 canvas pixels running right with a bend of 0.5 puts it 200
    // pixels below the middle, so the curve bulges 100 pixels. Dividing by the canvas size returns
    // to fractions.
    const Point q{l.x - my * c / Renderer::canvasWidth, l.y + mx * c / Renderer::canvasHeight};
    std::vector<Point> samples;
    samples.reserve(sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        // Dividing by one less than the count makes the last sample land on `b` itself.
        const double t = static_cast<double>(i) / (sampleCount - 1);
        const double u = 1 - t;
        samples.push_back(
            {u * u * a.x + 2 * u * t * q.x + t * t * b.x, u * u * a.y + 2 * u * t * q.y + t * t * b.y});
    }
    return samples;
}

// The path comes from `points` alone; the graphic's own points are not read here, so a bend shows
// only if the caller passes the sampled curve.
void draw(QPainter& painter, const Graphic& graphic, std::span<const QPointF> points, double time,
          double progress) {
    const std::size_t n = points.size();
    if (n <= 1 || !painter.isActive()) return;
    if (!std::isfinite(time) || !std::isfinite(progress) || !std::isfinite(graphic.size)) return;
    if (!std::all_of(points.begin(), points.end(), [](const QPointF& p) { return finite(p); })) return;

    const ArrowStyle style = graphic.arrowStyle.value_or(ArrowStyle::passing);
    const bool drawPass = style == ArrowStyle::drawPass;
    double reveal = std::clamp(progress, 0.0, 1.0);
    if (drawPass) {
        const double u = std::clamp(time / 0.8, 0.0, 1.0);
        // Starts fast and settles at 0.8 seconds: at 0.4 the line is already 0.875 drawn. The
        // smaller value wins, so `progress` can still hold the line back.
        reveal = std::min(reveal, 1 - std::pow(1 - u, 3));
    }
    if (reveal <= 0) return;
    // Counts revealed segments, rounded up: 33 points at half reveal give 16 segments, hence 17
    // points. At least one segment is kept because the cap directions below need two points.
    const std::size_t k =
        std::max<std::size_t>(static_cast<std::size_t>(std::ceil(static_cast<double>(n - 1) * reveal)), 1);
    const std::span<const QPointF> drawn = points.first(std::min(k + 1, n));

    const double s = graphic.size;
    const QColor color = colorOf(graphic, style);
    PainterState guard(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 4 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setBrush(color);

    LinePattern pattern = LinePattern::solid;
    double phase = 0;
    if (graphic.kind == GraphicKind::simpleArrow) {
        if (graphic.dashed.value_or(false)) pattern = LinePattern::shortDash;
    } else {
        pattern = MovingArrowEffect::pattern(&graphic);
        // Dashes march along the curve at 30 canvas pixels a second.
        if (!drawPass) phase = -30 * time;
    }
    QPen dashed = pen;
    const std::vector<double> dashes = lengths(pattern, 4 * s);
    setDash(dashed, dashes, phase);
    painter.setPen(dashed);
    painter.drawPolyline(QPolygonF(QList<QPointF>(drawn.begin(), drawn.end())));
    // Back to the undashed pen, so that open and bar caps and the chevrons are drawn with solid
    // strokes.
    painter.setPen(pen);

    // A stored head size is taken as it is; only the default grows with the arrow's size.
    const double h = graphic.headSize && std::isfinite(*graphic.headSize) ? *graphic.headSize : 20 * s;
    // Measured from the second point back to the first, so the start cap points outwards, away
    // from the line.
    drawCap(painter, graphic.arrowStart.value_or(ArrowEnd::none), drawn[0], direction(drawn[1], drawn[0]), h);
    const std::size_t last = drawn.size() - 1;
    drawCap(painter, graphic.arrowEnd.value_or(ArrowEnd::triangle), drawn[last],
            direction(drawn[last - 1], drawn[last]), h);

    // Three chevrons ride along the drawn part, each crossing the whole arrow every 4 seconds.
    if (graphic.kind != GraphicKind::arrow || drawPass || drawn.size() < 4) return;
    const double cycle = fractionalPart(0.25 * time);
    for (const double offset : {0.0, 0.33, 0.66}) {
        const double f = fractionalPart(offset + cycle);
        // Kept off both ends so that a point exists on either side to take the direction from; the
        // four-point minimum above leaves room for that. With last = 32 at 1 second, the offset
        // 0.33 gives f = 0.58 and point 18.
        const auto j = static_cast<std::size_t>(
            std::clamp(std::trunc(f * static_cast<double>(last)), 1.0, static_cast<double>(last - 1)));
        drawCap(painter, ArrowEnd::open, drawn[j], direction(drawn[j - 1], drawn[std::min(j + 1, last)]), h);
    }
}

} // namespace zb::ArrowCurve
