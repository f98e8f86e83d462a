#include "repair/CutoutRepair.h"

#include "ghost/PlayerMovement.h"
#include "repair/StoredPng.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace zb::CutoutRepair {

namespace {

QPainterPath strokeArea(const ProtectionStroke& stroke, double w, double h) {
    const double width = stroke.width / 320 * w;
    QPainterPath path;
    if (stroke.points.size() == 1) {
        const QPointF c(stroke.points[0].x * w, stroke.points[0].y * h);
        path.addEllipse(c, width / 2, width / 2);
        return path;
    }
    QPainterPath line;
    line.moveTo(stroke.points[0].x * w, stroke.points[0].y * h);
    for (std::size_t i = 1; i < stroke.points.size(); ++i)
        line.lineTo(stroke.points[i].x * w, stroke.points[i].y * h);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    path = stroker.createStroke(line);
    path.setFillRule(Qt::WindingFill);
    return path;
}

double clamped3(double v) {
    return std::isfinite(v) ? std::clamp(v, -3.0, 3.0) : 0;
}

} // namespace

QImage apply(const QImage& automatic, const QImage& source, const std::vector<ProtectionStroke>& strokes) {
    if (strokes.empty()) return automatic;
    const int w = source.width();
    const int h = source.height();
    if (w < 1 || h < 1) return automatic;
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return automatic;
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(0, 0, w, h), automatic);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const ProtectionStroke& stroke : strokes) {
        if (stroke.points.empty()) continue;
        const QPainterPath area = strokeArea(stroke, w, h);
        p.save();
        p.setClipPath(area);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(out.rect(), Qt::transparent);
        // A restore replaces what was there with the source, it does not blend with it.
        if (stroke.mode == ProtectionStroke::Mode::restore) p.drawImage(QRectF(0, 0, w, h), source);
        p.restore();
    }
    p.end();
    return out;
}

bool canExpand(const Graphic& graphic, const QRectF& limit) {
    if (graphic.points.size() < 3) return false;
    const QRectF old = PlayerMovement::sourceRect(graphic);
    if (!std::isfinite(old.width()) || !std::isfinite(old.height()) || !(old.width() > 0) ||
        !(old.height() > 0))
        return false;
    const QRectF grown = old.adjusted(-expandX, -expandY, expandX, expandY).intersected(limit.normalized());
    return old.intersects(limit.normalized()) && grown.width() > 0 && grown.height() > 0;
}

Graphic expanded(const Graphic& graphic, const QRectF& limit) {
    if (!canExpand(graphic, limit)) return graphic;
    const QRectF old = PlayerMovement::sourceRect(graphic);
    const QRectF next = old.adjusted(-expandX, -expandY, expandX, expandY).intersected(limit.normalized());
    Graphic g = graphic;

    if (g.playerCutoutPNG) {
        if (const auto image = StoredPng::decode(*g.playerCutoutPNG)) {
            const double s = image->width() / old.width();
            const int w = std::max(1, int(std::ceil(next.width() * s)));
            const int h = std::max(1, int(std::ceil(next.height() * s)));
            QImage raster(w, h, QImage::Format_ARGB32_Premultiplied);
            std::optional<Blob> png;
            if (!raster.isNull()) {
                raster.fill(Qt::transparent);
                QPainter p(&raster);
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRectF((old.left() - next.left()) * s, (old.top() - next.top()) * s,
                                   old.width() * s, old.height() * s),
                            *image);
                p.end();
                png = StoredPng::encode(raster);
            }
            g.playerCutoutPNG = png;
        }
    }

    g.points[0] = {next.left() / 1280, next.top() / 720};
    g.points[1] = {next.right() / 1280, next.bottom() / 720};
    const double dx = (next.center().x() - old.center().x()) / 1280;
    const double dy = (next.center().y() - old.center().y()) / 720;
    g.points[2] = {clamped3(g.points[2].x + dx), clamped3(g.points[2].y + dy)};
    if (g.moveWaypoints)
        for (Point& p : *g.moveWaypoints)
            p = {clamped3(p.x + dx), clamped3(p.y + dy)};
    if (g.cutoutStrokes)
        for (ProtectionStroke& stroke : *g.cutoutStrokes) {
            for (Point& p : stroke.points)
                p = {(old.left() + p.x * old.width() - next.left()) / next.width(),
                     (old.top() + p.y * old.height() - next.top()) / next.height()};
            stroke.width *= old.width() / next.width();
        }
    return g;
}

} // namespace zb::CutoutRepair
