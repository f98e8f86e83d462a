/*
 * Redraws the picture enlarged about the lens centre under a circular clip, then strokes the rim
 * over it. Both go into one transparency layer, opened after the opacity is set on the caller's
 * painter.
 */
#include "render/ZoomLens.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "render/DrawingToolkit.h"
#include "render/RendererGeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

double unit(double value) {
    // Clamping alone would let NaN through; infinities give 0 too, even positive ones.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

} // namespace

void ZoomLens::draw(const Graphic& graphic, const QImage* base, std::int64_t frame, QPainter& c,
                    double alpha) {
    if (graphic.points.empty()) return;
    const double r = graphic.size * graphic.zoomRadius.value_or(90);
    const double f = graphic.zoomFactor.value_or(2);
    const QPointF centre(graphic.points[0].x * Renderer::canvasWidth,
                         graphic.points[0].y * Renderer::canvasHeight);
    // A lens that cannot be placed or sized draws nothing rather than a frame-sized smear.
    if (!(r > 0) || !std::isfinite(r) || !(f > 0) || !std::isfinite(f) || !std::isfinite(centre.x()) ||
        !std::isfinite(centre.y()))
        return;
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    QPainterPath lens;
    lens.addEllipse(circle);

    PainterState state(c);
    c.setOpacity(unit(alpha * graphic.opacity.value_or(1)));
    // The rim's pen is 2 wide and centred on the circle, so it reaches 1 past it; the margin
    // leaves room for that and its soft edge.
    TransparencyLayer layer(c, 1, circle.adjusted(-2, -2, 2, 2));
    QPainter& p = layer.painter();
    {
        // Ends before the rim, which would otherwise be clipped to its inner half and drawn f
        // times as large.
        PainterState magnified(p);
        // Set before the scaling, which would enlarge the circle as well.
        p.setClipPath(lens, Qt::IntersectClip);
        // Keeps the centre fixed: at f = 2, a point 10 units right of it lands 20 right.
        p.translate(centre);
        p.scale(f, f);
        p.translate(-centre);
        if (base && !base->isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(Renderer::fit(*base, Renderer::canvasRect), *base);
        } else {
            Renderer::pitch(p, frame, true);
        }
    }
    const RGB fallback{0.72, 1, 0.24};
    const RGB& rim = graphic.colorRGB && graphic.colorRGB->size() == 3 ? *graphic.colorRGB : fallback;
    QPen pen(QColor::fromRgbF(static_cast<float>(unit(rim[0])), static_cast<float>(unit(rim[1])),
                              static_cast<float>(unit(rim[2])), 0.95f),
             2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(circle);
}

} // namespace zb
