// The moved player is drawn as one layer (faded copy, route arrow, sprite) bounded to what it
// covers, so that the material's opacity and a cross-fade dim the whole group once instead of
// letting the arrow show through the sprite.

#include "ghost/PlayerMovement.h"

#include "ghost/PlayerMovementRoute.h"
#include "model/Graphic.h"
#include "render/DrawingToolkit.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zb::PlayerMovement {

// The two points may be any pair of opposite corners. (0.5, 0.5) and (0.4, 0.3) give a box at 512,
// 216 that is 128 wide and 144 high.
QRectF sourceRect(const Graphic& graphic) {
    const auto& p = graphic.points;
    if (p.size() < 2) return {};
    return QRectF(std::min(p[0].x, p[1].x) * 1280, std::min(p[0].y, p[1].y) * 720,
                  std::abs(p[0].x - p[1].x) * 1280, std::abs(p[0].y - p[1].y) * 720);
}

namespace {

// The eased share of the move made at `time`: 0 before the delay, 1 once the move is done.
double movedShare(const Graphic& graphic, double time) {
    // A stored duration is raised to at least 0.3 s, which also keeps the division away from zero.
    // With a delay of 1 s and the default 2.5 s, time 2.25 gives u = 0.5.
    const double delay = graphic.moveDelay.value_or(0);
    const double duration = graphic.moveDuration ? std::max(*graphic.moveDuration, 0.3) : 2.5;
    double u = (time - delay) / duration;
    // NaN is handled first because clamping would let it through.
    u = std::isnan(u) ? 0 : std::clamp(u, 0.0, 1.0);
    // Starts and stops with zero speed: u = 0.25 gives 0.156, u = 0.5 gives 0.5, and 1 stays 1.
    return u * u * (3 - 2 * u);
}

// The filmed player whitened: no colour, 0.3 brighter, on the sprite's own alpha.
QImage greyCopy(const QImage& sprite) {
    // The loop below reads 32-bit pixels whose channels are already multiplied by alpha, so the
    // format must be fixed first.
    QImage out = sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(row[x]);
            // Also keeps the division by alpha below from dividing by zero.
            if (a == 0) continue;
            // Luma of the unpremultiplied colour, brightened, then premultiplied again.
            const double luma =
                (0.2125 * qRed(row[x]) + 0.7154 * qGreen(row[x]) + 0.0721 * qBlue(row[x])) / a;
            // Scaling by alpha again keeps the value at or below alpha, as the premultiplied
            // format demands. A luma of 0.5 at alpha 128 becomes 0.8 × 128, rounded to 102.
            const int v = int(std::lround(std::clamp(luma + 0.3, 0.0, 1.0) * a));
            row[x] = qRgba(v, v, v, a);
        }
    }
    return out;
}

// Scales about the middle of the bottom edge, so the feet stay on the ground. With a source height
// of 100, a centre at y 300 and scale 2, the box runs from 150 to 350; at scale 1 its bottom is
// also 350.
QRectF spriteRect(const QRectF& source, QPointF centre, double scale) {
    const double w = source.width() * scale, h = source.height() * scale;
    return {centre.x() - w / 2, centre.y() + source.height() / 2 - h, w, h};
}

} // namespace

QPointF center(const Graphic& graphic, double time) {
    return PlayerMovementPath::route(graphic).point(movedShare(graphic, time));
}

// A target that is not finite counts as 1. A target of 1.5 halfway through the eased move gives
// 1.25.
double scale(const Graphic& graphic, double time) {
    const double target = graphic.moveScale.value_or(1);
    return 1 + (std::isfinite(target) ? target - 1 : 0) * movedShare(graphic, time);
}

void draw(QPainter& c, const Graphic& graphic, const QImage& sprite, double time, double alpha,
          bool erasesOriginal) {
    if (graphic.points.size() < 3 || sprite.isNull()) return;
    const PlayerMovementPath::Route route = PlayerMovementPath::route(graphic);
    const bool scaleChanges = graphic.moveScale && std::abs(*graphic.moveScale - 1) > 0.001;
    // A route of at most one canvas unit without a change of size is no move, so nothing is drawn,
    // not even the faded copy.
    if (route.length() <= 1 && !scaleChanges) return;

    const double s = movedShare(graphic, time);
    const QRectF r = sourceRect(graphic);
    const QPointF centre = route.point(s);
    const double opacity = alpha * graphic.opacity.value_or(1);
    // Written as a negation so that NaN returns here too.
    if (!(opacity > 0)) return;

    const bool copyShown = !erasesOriginal;
    std::vector<QPointF> arrow;
    double arrowLength = 0;
    const double k = graphic.moveArrowScale.value_or(1);
    // At the very start the arrow would have no length and so no direction for its head.
    if (graphic.moveArrow.value_or(true) && s > 0.001) {
        // The arrow has its own route, which need not equal the player's, but it grows by the same
        // eased share, so both finish together.
        const PlayerMovementPath::Route full = PlayerMovementPath::arrowRoute(graphic);
        arrow = full.prefix(s);
        arrowLength = full.length();
    }
    const QRectF target = spriteRect(r, centre, scale(graphic, time));

    // What the layer must hold, in canvas units.
    QRectF bounds = target;
    if (copyShown) bounds |= r;
    if (arrow.size() >= 2) {
        // Spanned by hand: Qt unites no rectangle of zero size, as a single point is.
        double left = arrow.front().x(), right = left, top = arrow.front().y(), bottom = top;
        for (const QPointF& p : arrow) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        const QRectF line(QPointF(left, top), QPointF(right, bottom));
        // Absolute values keep the margin outward for a negative factor; at factor 1 it is 18
        // units on each side.
        const double reach = 3 * std::abs(k) + 15 * std::abs(k); // the line's width and the head
        bounds |= line.adjusted(-reach, -reach, reach, reach);
    }
    const QTransform toDevice = c.deviceTransform();
    const QRect deviceRect = QRect(0, 0, c.device()->width(), c.device()->height());
    // The extra pixel on each side leaves room for antialiased edges. Clipping to the device keeps
    // the layer no larger than the output, however far the view is zoomed in.
    const QRect area =
        toDevice.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(deviceRect);
    if (area.isEmpty()) return;

    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // This scope ends the inner painter before the layer is drawn onto the target.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The shift comes after the device transform, so it counts in device pixels and puts the
        // corner of `area` at the layer's origin.
        p.setTransform(toDevice * QTransform::fromTranslate(-area.left(), -area.top()));

        if (copyShown) {
            // The copy fades in with the move: it is invisible at the start, while the sprite
            // still covers the filmed player, and reaches 0.65 by default at the end.
            p.setOpacity(graphic.ghostFade.value_or(0.65) * s);
            p.drawImage(r, greyCopy(sprite));
            p.setOpacity(1);
        }

        if (arrow.size() >= 2) {
            const RGB rgb =
                graphic.colorRGB && graphic.colorRGB->size() >= 3 ? *graphic.colorRGB : RGB{1, 1, 1};
            const QColor colour =
                QColor::fromRgbF(float(std::clamp(rgb[0], 0.0, 1.0)), float(std::clamp(rgb[1], 0.0, 1.0)),
                                 float(std::clamp(rgb[2], 0.0, 1.0)));
            const double width = 3 * k;
            QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            setDash(pen, lengths(graphic.linePattern.value_or(LinePattern::solid), width), 0);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(arrow.data(), int(arrow.size()));

            const QPointF e = arrow.back(), b = arrow[arrow.size() - 2];
            const double a = std::atan2(e.y() - b.y(), e.x() - b.x());
            // The head grows with the line until it reaches full size. On an arrow 100 long at
            // factor 1 it is 8 at a share of 0.2 and stays at 15 from 0.375 on.
            const double h = std::min(s * arrowLength * 0.4, 15 * k);
            QPainterPath head;
            head.moveTo(e);
            head.lineTo(e - h * QPointF(std::cos(a - 0.45), std::sin(a - 0.45)));
            head.lineTo(e - h * QPointF(std::cos(a + 0.45), std::sin(a + 0.45)));
            head.closeSubpath();
            head.setFillRule(Qt::WindingFill);
            p.fillPath(head, colour);
        }

        // Drawn last, so the player covers the arrow and the copy.
        p.drawImage(target, sprite);
    }

    c.save();
    // The layer already is in device pixels, so the painter's own transforms must be off or they
    // would apply twice.
    c.setWorldMatrixEnabled(false);
    c.setViewTransformEnabled(false);
    // Multiplied into the painter's current opacity, which a caller may have lowered already.
    c.setOpacity(c.opacity() * std::min(opacity, 1.0));
    c.drawImage(area.topLeft(), layer);
    c.restore();
}

} // namespace zb::PlayerMovement
