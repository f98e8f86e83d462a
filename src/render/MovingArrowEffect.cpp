#include "render/MovingArrowEffect.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "model/Localization.h"
#include "render/DrawingToolkit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zb::MovingArrowEffect {
namespace {

// Bars, small arrows and dash steps are capped so an absurdly long arrow stays cheap to draw.
constexpr int maxRepeats = 600;
constexpr int maxDashSteps = 2000;

// The arrow's colour, handed from draw to the style functions.
struct Palette {
    double r = 1, g = 1, b = 1;

    QColor at(double alpha) const { return lightened(1, 0, alpha); }
    // Each component c becomes factor·c + lift.
    QColor lightened(double factor, double lift, double alpha) const {
        const auto f = [&](double c) { return static_cast<float>(std::clamp(factor * c + lift, 0.0, 1.0)); };
        return QColor::fromRgbF(f(r), f(g), f(b), static_cast<float>(alpha));
    }
};

ArrowStyle styleOf(const Graphic& graphic) {
    return graphic.arrowStyle.value_or(ArrowStyle::passing);
}

std::optional<Palette> paletteOf(const Graphic& graphic) {
    if (!graphic.colorRGB) {
        if (styleOf(graphic) == ArrowStyle::drawPass) return Palette{1, 1, 1};
        return Palette{1, 0.578105, 0};
    }
    const RGB& rgb = *graphic.colorRGB;
    if (rgb.size() != 3) return std::nullopt;
    for (const double c : rgb)
        if (!std::isfinite(c) || c < 0 || c > 1) return std::nullopt;
    return Palette{rgb[0], rgb[1], rgb[2]};
}

// The positive fractional part: time before zero keeps the motion going the same way.
double positiveFraction(double x) {
    return x - std::floor(x);
}

// An affine function of the plane, a·x + b·y + c; its zero line cuts polygons.
struct Cut {
    double a = 0, b = 0, c = 0;
    double at(QPointF p) const { return a * p.x() + b * p.y() + c; }
};

// The part of `polygon` where `cut` is not negative (Sutherland–Hodgman against one half-plane).
// A non-convex polygon may come out with edges running to and fro along the cut line; they
// enclose no area, so filling the result is unchanged by them.
QPolygonF keptBy(const QPolygonF& polygon, const Cut& cut) {
    QPolygonF kept;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF p = polygon[i], q = polygon[(i + 1) % n];
        const double vp = cut.at(p), vq = cut.at(q);
        if (vp >= 0) kept.append(p);
        if ((vp >= 0) != (vq >= 0)) kept.append(p + (q - p) * (vp / (vp - vq)));
    }
    return kept;
}

// The part of `polygon` with `x` between `left` and `right`, where `x` is a coordinate given by
// an affine function.
QPolygonF between(const QPolygonF& polygon, const Cut& x, double left, double right) {
    return keptBy(keptBy(polygon, {x.a, x.b, x.c - left}), {-x.a, -x.b, right - x.c});
}

// Device columns this wide: Qt's antialiasing rasteriser slows down sharply on a shape with
// many partly covered pixels per row band (its cell pool overflows and it renders again in
// smaller bands), which a long, thin, rotated stroke has. A 1080p arrow's stroke costs about half
// as much filled in 32-pixel columns as in one fill; narrower columns pay more per fill call.
constexpr int columnWidth = 32;

// Fills the union of `polygons`, given in device pixels, with `color`, antialiased and without
// a clip path. It is filled column by column; as each column edge lies on a whole device pixel,
// every pixel is covered exactly as one fill of the whole would cover it.
void fillInColumns(QPainter& painter, const QList<QPolygonF>& polygons, const QColor& color) {
    QRectF bounds;
    for (const QPolygonF& polygon : polygons)
        bounds |= polygon.boundingRect();
    bool invertible = false;
    const QTransform fromDevice = painter.deviceTransform().inverted(&invertible);
    if (bounds.isNull() || !invertible) return;
    PainterState guard(painter);
    // World coordinates become device pixels, whatever view and pixel ratio lie beyond them.
    painter.setWorldTransform(fromDevice * painter.worldTransform());
    const Cut x{1, 0, 0};
    const double end = std::ceil(bounds.right());
    for (double left = std::floor(bounds.left()); left < end; left += columnWidth) {
        QPainterPath column;
        column.setFillRule(Qt::WindingFill);
        for (const QPolygonF& polygon : polygons) {
            const QPolygonF piece = between(polygon, x, left, left + columnWidth);
            if (piece.size() > 2) column.addPolygon(piece);
        }
        if (!column.isEmpty()) painter.fillPath(column, color);
    }
}

// The outline of a block arrow along +x from 0 to `length`: a shaft `half` wide on each side and
// a head `head` long, 2.15 times as wide as the shaft.
QPolygonF arrowOutline(double length, double half, double head) {
    const double neck = std::max(length - head, 0.0);
    return QPolygonF({QPointF(0, -half), QPointF(neck, -half), QPointF(neck, -2.15 * half),
                      QPointF(length, 0), QPointF(neck, 2.15 * half), QPointF(neck, half), QPointF(0, half)});
}

// Keeps a style's drawing between the arrow's start and end. The solid passing and flowing
// styles cut their pieces themselves instead: under the arrow's rotation this rectangle is a clip
// path for Qt, which then clips every later fill through it.
void clipToArrow(QPainter& painter, double length, double size) {
    painter.setClipRect(QRectF(0, -60 * size, length, 120 * size), Qt::IntersectClip);
}

void passing(QPainter& painter, double length, double size, double time, LinePattern pattern,
             const Palette& palette) {
    const double s = size;
    const double head = std::min(0.4 * length, 34 * s);
    const double w = 11 * s;
    if (pattern != LinePattern::solid) {
        clipToArrow(painter, length, s);
        const double neck = std::max(length - head, 0.0);
        QPen pen(palette.at(1), 9 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Dashes march forward at 40 pixels a second at size 1.
        setDash(pen, lengths(pattern, 9 * s), -40 * s * time);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, 0), QPointF(neck, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.at(1));
        painter.drawPolygon(QPolygonF({QPointF(neck, -1.6 * w), QPointF(length, 0), QPointF(neck, 1.6 * w)}));
        return;
    }

    // The body, its outline stroke cut off where the arrow starts and ends, and light bars
    // within the body. Every piece is cut to shape here: a clip path under the arrow's rotation
    // would make Qt rasterise a clip for the whole device and clip every fill through it.
    const QPolygonF outline = arrowOutline(length, w, head);
    const QTransform toDevice = painter.deviceTransform();
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible) return;
    fillInColumns(painter, {toDevice.map(outline)}, palette.at(0.23));
    QPainterPath closed;
    closed.addPolygon(outline);
    closed.closeSubpath();
    const QPainterPathStroker stroker(QPen(Qt::black, 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Flattened four times finer than Qt would by default, the round joins stay as round as a
    // stroke Qt draws itself.
    QList<QPolygonF> stroke =
        stroker.createStroke(closed).toSubpathPolygons(toDevice * QTransform::fromScale(4, 4));
    for (QPolygonF& polygon : stroke)
        polygon = QTransform::fromScale(0.25, 0.25).map(polygon);
    // The arrow's own x of a device point.
    const Cut deviceAlong{fromDevice.m11(), fromDevice.m21(), fromDevice.m31()};
    for (QPolygonF& polygon : stroke)
        polygon = between(polygon, deviceAlong, 0, length);
    fillInColumns(painter, stroke, palette.at(0.95));

    // Light bars sweep through the arrow, 0.75 spacings a second.
    PainterState guard(painter);
    painter.setPen(Qt::NoPen);
    const double spacing = std::max(35 * s, std::min(0.3 * length, 130 * s));
    const int count = static_cast<int>(std::min(std::ceil(length / spacing) + 2, double(maxRepeats)));
    const double shift = spacing * positiveFraction(0.75 * time);
    const QColor soft = palette.at(0.18);
    const QColor core = palette.lightened(0.7, 0.3, 0.8);
    const Cut along{1, 0, 0};
    for (int i = -1; i <= count; ++i) {
        const double x = i * spacing + shift;
        if (x + 5 * s <= 0 || x - 5 * s >= length) continue;
        for (const auto& [half, color] : {std::pair(5 * s, soft), std::pair(1.4 * s, core)}) {
            const QPolygonF bar = between(outline, along, x - half, x + half);
            if (bar.size() < 3) continue;
            painter.setBrush(color);
            painter.drawPolygon(bar);
        }
    }
}

// The pattern's dashes along a small arrow's shaft, as areas to clip to, and its whole head.
QPainterPath dashedShaft(LinePattern pattern, double size, double neck, double length) {
    const double s = size;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const std::vector<double> dashes = lengths(pattern, 3.5 * s);
    double position = 0;
    for (int step = 0; !dashes.empty() && position < neck && step < maxDashSteps; ++step) {
        const double dash = std::max(dashes[static_cast<std::size_t>(step) % dashes.size()], 0.1);
        if (step % 2 == 0) {
            if (pattern == LinePattern::dotted)
                path.addEllipse(QRectF(position, -1.75 * s, 3.5 * s, 3.5 * s));
            else
                path.addRect(QRectF(position, -16.1 * s, std::min(neck - position, dash), 32.2 * s));
        }
        position += dash;
    }
    path.addRect(QRectF(neck, -16.1 * s, length - neck, 32.2 * s));
    return path;
}

void flowing(QPainter& painter, double length, double size, double time, LinePattern pattern,
             const Palette& palette) {
    const double s = size;
    const double spacing = 94 * s;
    const int count = static_cast<int>(std::min(std::ceil(length / spacing) + 2, double(maxRepeats)));
    const double small = std::min(length, 72 * s);
    const double head = std::min(0.4 * small, 23 * s);
    const double neck = std::max(small - head, 0.0);
    const QPolygonF outline = arrowOutline(small, 7 * s, head);
    const QGradientStops stops{{0, palette.at(0.38)}, {1, palette.lightened(0.86, 0.14, 1)}};
    // The train advances 0.8 spacings a second.
    const double shift = spacing * positiveFraction(0.8 * time);

    if (pattern == LinePattern::solid) {
        // Each small arrow cut where the arrow starts and ends, without clip paths. (Clipped by
        // its own outline, a small arrow's edge pixels had their coverage squared; now they keep
        // the plain antialiasing of one fill.)
        PainterState guard(painter);
        painter.setPen(Qt::NoPen);
        const Cut along{1, 0, 0};
        for (int i = -1; i <= count; ++i) {
            const double x = i * spacing + shift;
            if (!(x < length && x + small > 0)) continue;
            const QPolygonF car = between(outline.translated(x, 0), along, 0, length);
            if (car.size() < 3) continue;
            QLinearGradient gradient(QPointF(x, 0), QPointF(x + small, 0));
            gradient.setStops(stops);
            gradient.setInterpolationMode(QGradient::ComponentInterpolation);
            painter.setBrush(gradient);
            painter.drawPolygon(car);
        }
        return;
    }

    clipToArrow(painter, length, s);
    QPainterPath closed;
    closed.addPolygon(outline);
    closed.closeSubpath();
    const QPainterPath dashes = dashedShaft(pattern, s, neck, small);
    for (int i = -1; i <= count; ++i) {
        const double x = i * spacing + shift;
        if (!(x < length && x + small > 0)) continue;
        PainterState guard(painter);
        painter.translate(x, 0);
        painter.setClipPath(dashes, Qt::IntersectClip);
        painter.setClipPath(closed, Qt::IntersectClip);
        fillLinearGradient(painter, closed, stops, QPointF(0, 0), QPointF(small, 0));
    }
}

void drawPassDart(QPainter& painter, double length, double size, LinePattern pattern,
                  const Palette& palette) {
    const double s = size;
    clipToArrow(painter, length, s);
    const QRectF area(0, -60 * s, length, 120 * s);
    ShadowLayer shadowed(painter, Shadow{QPointF(0, 0), 4 * s, palette.at(0.32)}, area);
    QPainter& p = shadowed.painter();
    QPen pen(palette.at(1), 3.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    setDash(pen, lengths(pattern, 3.6 * s), 0);
    const double g = std::min(0.45 * length, 17 * s);
    p.setPen(pen);
    p.drawLine(QPointF(0, 0), QPointF(std::max(length - 0.75 * g, 0.0), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(palette.at(1));
    p.drawPolygon(QPolygonF({QPointF(length, 0), QPointF(length - g, -0.43 * g),
                             QPointF(length - 0.76 * g, 0), QPointF(length - g, 0.43 * g)}));
}

} // namespace

bool handles(const Graphic& graphic) {
    if (graphic.kind != GraphicKind::arrow) return false;
    const ArrowStyle style = styleOf(graphic);
    return style == ArrowStyle::passing || style == ArrowStyle::flowing || style == ArrowStyle::drawPass;
}

LinePattern pattern(const Graphic* graphic) {
    if (!graphic) return LinePattern::solid;
    if (graphic->linePattern) return *graphic->linePattern;
    if (graphic->dashed.value_or(false) || styleOf(*graphic) == ArrowStyle::drawPass)
        return LinePattern::shortDash;
    return LinePattern::solid;
}

std::string styleName(ArrowStyle style) {
    switch (style) {
    case ArrowStyle::passing:
        return L10n::text("流れるパスコース");
    case ArrowStyle::extruded:
        return L10n::text("立体");
    case ArrowStyle::flowing:
        return L10n::text("連続");
    case ArrowStyle::inset:
        return L10n::text("地面");
    case ArrowStyle::drawPass:
        return L10n::choose("ドローパス", "Draw pass");
    }
    return {};
}

void draw(QPainter& painter, const Graphic& graphic, QPointF start, QPointF end, double time,
          double progress) {
    if (!handles(graphic) || !painter.isActive()) return;
    const double s = graphic.size;
    for (const double v : {start.x(), start.y(), end.x(), end.y(), time, progress, s})
        if (!std::isfinite(v)) return;
    if (s < 0.2 || s > 4) return;

    const ArrowStyle style = styleOf(graphic);
    double reveal = std::clamp(progress, 0.0, 1.0);
    if (style == ArrowStyle::drawPass) {
        const double u = std::clamp(time / 0.8, 0.0, 1.0);
        reveal = std::min(reveal, 1 - std::pow(1 - u, 3));
    }
    const QPointF chord = end - start;
    const double length = std::hypot(chord.x(), chord.y()) * reveal;
    if (!(length > 0.01 && length < 100000)) return;
    const std::optional<Palette> palette = paletteOf(graphic);
    if (!palette) return;

    PainterState guard(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(start);
    painter.rotate(std::atan2(chord.y(), chord.x()) * 180 / M_PI);
    // The animation repeats every two minutes; keeping the time small keeps phases exact.
    const double t = std::fmod(time, 120.0);

    switch (style) {
    case ArrowStyle::passing:
        passing(painter, length, s, t, pattern(&graphic), *palette);
        break;
    case ArrowStyle::flowing:
        flowing(painter, length, s, t, pattern(&graphic), *palette);
        break;
    case ArrowStyle::drawPass:
        drawPassDart(painter, length, s, pattern(&graphic), *palette);
        break;
    case ArrowStyle::extruded:
    case ArrowStyle::inset:
        break;
    }
}

} // namespace zb::MovingArrowEffect
