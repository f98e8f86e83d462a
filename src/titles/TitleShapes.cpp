/*
 * Solid fills, square-capped strokes and alpha scaling for drawing titles, plus the step that
 * redirects a title's drawing to another painter.
 */
#include "titles/TitleDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>

namespace zb::OpeningTitleRenderer {

// Transforms apply left to right, so the layer's current transform cancels out and the original
// painter's takes its place. Transforms added to the layer afterwards still count in reported
// regions, so call this once the layer's base transform is set.
TitleDrawing TitleDrawing::onLayer(QPainter& layer) const {
    TitleDrawing d{layer,   style,   settings, title,      subtitle, accent,
                   ink,     accentRGB, ease,   leaving,    textRegion};
    // Regions keep the coordinates of the painter the layer was made over.
    d.regionCorrection = layer.worldTransform().inverted() * c.worldTransform() * regionCorrection;
    return d;
}

void fill(QPainter& c, const QRectF& rect, const QColor& color) {
    // Written as negated comparisons so that NaN sizes are refused too.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    QPainterPath path;
    path.addRect(rect);
    c.fillPath(path, color);
}

void fill(QPainter& c, std::initializer_list<QPointF> polygon, const QColor& color) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(QList<QPointF>(polygon)));
    path.closeSubpath();
    c.fillPath(path, color);
}

void fill(QPainter& c, const QPainterPath& path, const QColor& color) {
    c.fillPath(path, color);
}

void stroke(QPainter& c, const QPointF& from, const QPointF& to, double width, const QColor& color) {
    QPainterPath path(from);
    path.lineTo(to);
    stroke(c, path, width, color);
}

void stroke(QPainter& c, const QPainterPath& path, double width, const QColor& color) {
    // Square caps lengthen an open line by half its width at each end: 10 to 50 at width 4 covers
    // 8 to 52.
    c.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

QColor withAlpha(const QColor& color, double alpha) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return c;
}

} // namespace zb::OpeningTitleRenderer
