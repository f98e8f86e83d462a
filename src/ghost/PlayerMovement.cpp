// A plain stand-in for the player movement: the cut-out glides in a straight line from its box
// to the destination, eased, scaling by `moveScale`. The movement feature replaces this body
// with its routes, arrows and trails.

#include "ghost/PlayerMovement.h"

#include "model/Graphic.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zb::PlayerMovement {

QRectF sourceRect(const Graphic& graphic) {
    const auto& p = graphic.points;
    if (p.size() < 2) return {};
    return QRectF(std::min(p[0].x, p[1].x) * 1280, std::min(p[0].y, p[1].y) * 720,
                  std::abs(p[0].x - p[1].x) * 1280, std::abs(p[0].y - p[1].y) * 720);
}

namespace {
// The eased share of the move made at `time`: 0 before the delay, 1 once the move is done.
double movedShare(const Graphic& graphic, double time) {
    const double delay = graphic.moveDelay.value_or(0);
    const double duration = graphic.moveDuration ? std::max(*graphic.moveDuration, 0.3) : 2.5;
    double u = (time - delay) / duration;
    u = std::isnan(u) ? 0 : std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}
} // namespace

QPointF center(const Graphic& graphic, double time) {
    const QPointF from = sourceRect(graphic).center();
    const auto& p = graphic.points;
    if (p.size() < 3) return from;
    const QPointF to(p[2].x * 1280, p[2].y * 720);
    return from + (to - from) * movedShare(graphic, time);
}

double scale(const Graphic& graphic, double time) {
    const double target = graphic.moveScale.value_or(1);
    return 1 + (std::isfinite(target) ? target - 1 : 0) * movedShare(graphic, time);
}

void draw(QPainter& c, const Graphic& graphic, const QImage& sprite, double time, double alpha,
          bool erasesOriginal) {
    (void)erasesOriginal;
    const auto& p = graphic.points;
    if (sprite.isNull() || p.size() < 3 || !(alpha > 0) || !std::isfinite(time)) return;
    for (std::size_t i = 0; i < 3; ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return;
    const QRectF source = sourceRect(graphic);
    if (source.isEmpty()) return;
    const double scale = PlayerMovement::scale(graphic, time);
    const QPointF centre = center(graphic, time);
    const QRectF target(centre.x() - source.width() * scale / 2, centre.y() - source.height() * scale / 2,
                        source.width() * scale, source.height() * scale);
    c.save();
    c.setOpacity(c.opacity() * std::min(alpha * graphic.opacity.value_or(1), 1.0));
    c.setRenderHint(QPainter::SmoothPixmapTransform, true);
    c.drawImage(target, sprite);
    c.restore();
}

} // namespace zb::PlayerMovement
