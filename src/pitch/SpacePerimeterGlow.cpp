#include "pitch/SpacePerimeterGlow.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/DirectStroke.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zb::SpacePerimeterGlow {
namespace {

constexpr double closeDistance = 1e-4;

double distance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// Three finite components, else none: a malformed colour draws no glow rather than a guessed one.
std::optional<QColor> glowColor(const Graphic& graphic) {
    static const RGB fallback{0.7, 1.0, 0.2};
    const RGB& rgb = graphic.spaceGlowRGB ? *graphic.spaceGlowRGB
                     : graphic.colorRGB   ? *graphic.colorRGB
                                          : fallback;
    if (rgb.size() != 3 || !std::all_of(rgb.begin(), rgb.end(), [](double c) { return std::isfinite(c); }))
        return std::nullopt;
    const auto unit = [](double c) { return static_cast<float>(std::clamp(c, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(rgb[0]), unit(rgb[1]), unit(rgb[2]));
}

QColor lightened(const QColor& color) {
    const auto towardsWhite = [](float c) { return c * 0.3f + 0.7f; };
    return QColor::fromRgbF(towardsWhite(color.redF()), towardsWhite(color.greenF()),
                            towardsWhite(color.blueF()));
}

QPainterPath openPath(const std::vector<QPointF>& points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

} // namespace

Perimeter::Perimeter(std::span<const QPointF> outline) {
    for (const QPointF& p : outline) {
        if (!finite(p)) continue;
        if (!points.empty() && distance(points.back(), p) < closeDistance) continue;
        points.push_back(p);
    }
    if (points.size() > 1 && distance(points.back(), points.front()) < closeDistance) points.pop_back();
    if (points.size() < 2) return;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i)
        distances.push_back(distances.back() + distance(points[i], points[(i + 1) % n]));
    length = distances.back();
}

QPointF Perimeter::point(double d) const {
    if (points.empty()) return {};
    if (!std::isfinite(d) || !(length > 0)) return points.front();
    const double wrapped = std::fmod(std::fmod(d, length) + length, length);
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (wrapped > distances[i + 1]) continue;
        const double edge = distances[i + 1] - distances[i];
        const double t = edge > 0 ? (wrapped - distances[i]) / edge : 0;
        const QPointF a = points[i], b = points[(i + 1) % n];
        return a + (b - a) * t;
    }
    return points.front(); // rounding left the distance a hair past the end: the start
}

std::vector<QPointF> Perimeter::section(double from, double to) const {
    std::vector<QPointF> result;
    if (!std::isfinite(from) || !std::isfinite(to) || !(length > 0) || from >= to || to - from > length)
        return result;
    result.push_back(point(from));
    const double lap = std::floor(from / length);
    const std::size_t n = points.size();
    for (double k : {lap, lap + 1}) {
        for (std::size_t i = 1; i <= n; ++i) {
            const double at = distances[i] + k * length;
            if (at > from && at < to) result.push_back(point(at));
        }
    }
    result.push_back(point(to));
    return result;
}

std::vector<Point> shape(const Graphic& graphic) {
    if (graphic.points.size() < 2) return {};
    const Point a = graphic.points[0], b = graphic.points[1];
    switch (graphic.spaceShape.value_or(SpaceShape::rectangle)) {
    case SpaceShape::ellipse: {
        std::vector<Point> ellipse;
        ellipse.reserve(72);
        const Point centre{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
        for (int i = 0; i < 72; ++i) {
            const double theta = i * 2 * std::numbers::pi / 72;
            ellipse.push_back({centre.x + std::cos(theta) * rx, centre.y + std::sin(theta) * ry});
        }
        return ellipse;
    }
    case SpaceShape::polygon:
        return graphic.points;
    case SpaceShape::rectangle:
        break;
    }
    return {a, {b.x, a.y}, b, {a.x, b.y}};
}

std::vector<QPointF> outline(const Graphic& graphic, const Segment& segment) {
    std::vector<QPointF> result;
    for (Point p : shape(graphic)) {
        if (segment.perspective) p = Renderer::project(p, segment.pitch);
        result.emplace_back(p.x * Renderer::canvasWidth, p.y * Renderer::canvasHeight);
    }
    return result;
}

void draw(QPainter& painter, const Graphic& graphic, std::span<const QPointF> outline, double time,
          double alpha) {
    if (!graphic.spaceGlowEnabled.value_or(false) || !(alpha > 0)) return;
    const Perimeter perimeter(outline);
    if (!(perimeter.length > 1)) return;
    const std::optional<QColor> glow = glowColor(graphic);
    if (!glow) return;
    const QColor core = lightened(*glow);

    const double speed = graphic.spaceGlowSpeed.value_or(0);
    const double period = std::isfinite(speed) && speed > 0 ? speed : 2.4;
    const double phase =
        std::isfinite(time) ? std::clamp(std::fmod(std::max(time, 0.0), period) / period, 0.0, 1.0) : 0.0;

    const double length = perimeter.length;
    const double trail = std::min(0.28 * length, 280.0);
    const int pieces = std::clamp(static_cast<int>(std::ceil(trail / 3)), 12, 96);
    const double widthScale = std::isfinite(graphic.size) ? std::max(4 * graphic.size, 1.0) : 1.0;
    const double opacity = std::min(alpha, 1.0);
    const double head = phase * length;
    const double tail = head - trail;

    std::vector<std::vector<QPointF>> sections(pieces);
    for (int j = 0; j < pieces; ++j)
        sections[j] = perimeter.section(tail + j * trail / pieces, tail + (j + 1) * trail / pieces);
    const auto strength = [&](int j) { return std::pow(static_cast<double>(j + 1) / pieces, 1.7); };

    painter.save();
    // The opacities below are absolute, like every alpha this glow is given.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    // The halo's layer spans the trail's own points (a union of empty rectangles would keep only
    // the last one, as Qt skips them).
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const auto& section : sections)
        for (const QPointF& p : section) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    QRectF reach = left <= right ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
    // Only the pen's half width and its antialiased rim: the layer adds the blur's spread
    // itself, and a wider layer costs its whole area in clearing and searching.
    const double margin = 1.2 * widthScale + 2;
    reach.adjust(-margin, -margin, margin, margin);

    // The halo: the trail's pieces share one shadow, which spares a blur per piece and looks
    // the same, since the pieces only touch at their ends.
    {
        ShadowLayer halo(painter, Shadow{QPointF(0, 0), 2.8 * widthScale, *glow}, reach);
        QPainter& p = halo.painter();
        QPen pen(*glow, 2.4 * widthScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The image to write into is found once for all the pieces.
        const std::optional<DirectTarget> direct =
            p.testRenderHint(QPainter::Antialiasing) ? directTarget(p) : std::nullopt;
        // Where the pieces written directly lie, in the layer's pixels, a few pieces to a
        // rectangle: the shadow then reads and lays the band along the trail, not the whole box
        // around it, which is mostly empty once the trail turns a corner.
        QRegion painted;
        bool allDirect = direct.has_value();
        constexpr int piecesPerRect = 8;
        double gLeft = INFINITY, gTop = INFINITY, gRight = -INFINITY, gBottom = -INFINITY;
        const auto flushGroup = [&] {
            if (!(gLeft <= gRight)) return;
            // Half the pen and its antialiased rim, in pixels, and a pixel to spare.
            const double rim = pen.widthF() * std::abs(direct->toImage.m11()) / 2 + 2;
            // Cut to what was painted: the shadow is reduced in blocks counted from the corner
            // of what was painted, so its rectangle must be the very one a search would find.
            const QRect group = QRectF(QPointF(gLeft - rim, gTop - rim), QPointF(gRight + rim, gBottom + rim))
                                    .toAlignedRect() &
                                direct->image->rect();
            if (!group.isEmpty()) painted += paintedBounds(*direct->image, group);
            gLeft = gTop = INFINITY;
            gRight = gBottom = -INFINITY;
        };
        for (int j = 0; j < pieces; ++j) {
            if (sections[j].size() < 2) continue;
            const double pieceOpacity = strength(j) * 0.32 * opacity;
            if (direct &&
                strokeRoundPolyline(*direct, pieceOpacity, sections[j], false, pen.widthF(), *glow)) {
                for (const QPointF& point : sections[j]) {
                    const QPointF at = direct->toImage.map(point);
                    gLeft = std::min(gLeft, at.x());
                    gRight = std::max(gRight, at.x());
                    gTop = std::min(gTop, at.y());
                    gBottom = std::max(gBottom, at.y());
                }
                if (j % piecesPerRect == piecesPerRect - 1) flushGroup();
                continue;
            }
            allDirect = false;
            p.setOpacity(pieceOpacity);
            p.drawPath(openPath(sections[j]));
        }
        flushGroup();
        if (allDirect) halo.setPaintedRegion(painted);
    }
    const std::optional<DirectTarget> direct =
        painter.testRenderHint(QPainter::Antialiasing) ? directTarget(painter) : std::nullopt;
    for (int j = 0; j < pieces; ++j) {
        if (sections[j].size() < 2) continue;
        const double f = static_cast<double>(j + 1) / pieces;
        const double width = (0.58 * f + 0.22) * widthScale;
        const double pieceOpacity = strength(j) * 0.9 * opacity;
        if (direct && strokeRoundPolyline(*direct, pieceOpacity, sections[j], false, width, core)) continue;
        painter.setOpacity(pieceOpacity);
        painter.setPen(QPen(core, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(openPath(sections[j]));
    }

    painter.setOpacity(opacity);
    const double radius = std::max(0.55 * widthScale, 1.5);
    const QPointF centre = perimeter.point(head);
    {
        const double r = radius + 4 * 2.5 * widthScale;
        ShadowLayer glowHead(painter, Shadow{QPointF(0, 0), 2.5 * widthScale, *glow},
                             QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
        QPainter& p = glowHead.painter();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(centre, radius, radius);
    }
    painter.restore();
}

} // namespace zb::SpacePerimeterGlow
