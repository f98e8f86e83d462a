// Kept layers are drawn exactly as the target would be drawn on (same device transform up to a
// whole-pixel shift, same opacity and hints), and laid tile by tile where they hold pixels: a
// title's layer is mostly the empty inside of its frame.

#include "render/KeptLayer.h"

#include "render/Finite.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zb {
namespace {

// Tiles of this many pixels across and down: small enough that a thin outline lays little of
// the empty inside, large enough that laying costs few draws.
constexpr int kTileWidth = 32;
constexpr int kTileHeight = 8;

// The tiles of a premultiplied image that hold a pixel that is not fully transparent, joined
// into runs along each band of rows.
QRegion heldTiles(const QImage& image) {
    QRegion region;
    const int w = image.width();
    const int h = image.height();
    for (int top = 0; top < h; top += kTileHeight) {
        const int bottom = std::min(top + kTileHeight, h);
        int runStart = -1;
        const auto flush = [&](int end) {
            if (runStart >= 0) region += QRect(runStart, top, end - runStart, bottom - top);
            runStart = -1;
        };
        for (int left = 0; left < w; left += kTileWidth) {
            const int right = std::min(left + kTileWidth, w);
            bool any = false;
            for (int y = top; y < bottom && !any; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = left; x < right; ++x)
                    if (qAlpha(row[x]) != 0) {
                        any = true;
                        break;
                    }
            }
            if (any && runStart < 0) runStart = left;
            if (!any) flush(left);
        }
        flush(w);
    }
    return region;
}

} // namespace

std::optional<KeptLayerState> keptLayerState(const QPainter& target, const QRectF& bounds, int margin) {
    if (!target.isActive() || !finite(bounds) || bounds.isEmpty()) return std::nullopt;
    QPaintDevice* device = target.device();
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    const auto* image = static_cast<const QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    if (target.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
    KeptLayerState state;
    state.device = target.deviceTransform();
    if (!state.device.isInvertible()) return std::nullopt;
    const double ratio = image->devicePixelRatio();
    state.ratio = std::isfinite(ratio) && ratio > 0 ? ratio : 1;
    state.opacity = target.opacity();
    state.hints = int(target.renderHints());
    const double grow = std::clamp(margin, 0, 1000);
    const QRectF mapped = state.device.mapRect(bounds).adjusted(-grow, -grow, grow, grow);
    if (!finite(mapped) || std::abs(mapped.left()) > 1e6 || std::abs(mapped.top()) > 1e6 ||
        std::abs(mapped.right()) > 1e6 || std::abs(mapped.bottom()) > 1e6)
        return std::nullopt;
    QRect visible = image->rect();
    if (target.hasClipping()) {
        // A clip that cuts into the drawing changes how Qt draws some shapes inside it (a
        // dashed line starts its dashes where the clip begins): those are drawn as they are.
        if (target.clipRegion().rectCount() > 1) return std::nullopt;
        state.clip = state.device.mapRect(target.clipBoundingRect());
        if (!finite(*state.clip) || !state.clip->contains(mapped.intersected(QRectF(image->rect()))))
            return std::nullopt;
        visible &= state.clip->toAlignedRect();
    }
    state.rect = mapped.toAlignedRect() & visible;
    return state;
}

std::shared_ptr<const KeptLayer> drawKeptLayer(const QPainter& target, const KeptLayerState& state,
                                               const std::function<void(QPainter&)>& draw) {
    auto layer = std::make_shared<KeptLayer>();
    layer->at = state.rect.topLeft();
    if (state.rect.isEmpty()) return layer;
    QImage image(state.rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return layer;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(state.ratio);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::RenderHints(state.hints));
        p.setPen(target.pen());
        p.setBrush(target.brush());
        p.setFont(target.font());
        p.setLayoutDirection(target.layoutDirection());
        p.setOpacity(state.opacity);
        // The target's device mapping shifted to the layer's corner; the image's own pixel ratio
        // is applied by the painter after this transform.
        p.setWorldTransform(state.device * QTransform::fromTranslate(-state.rect.x(), -state.rect.y()) *
                            QTransform::fromScale(1 / state.ratio, 1 / state.ratio));
        if (state.clip) p.setClipRect(target.clipBoundingRect());
        draw(p);
    }
    image.setDevicePixelRatio(1);
    layer->laid = heldTiles(image);
    layer->image = std::move(image);
    return layer;
}

void layKeptLayer(QPainter& target, const KeptLayer& layer) {
    if (layer.laid.isEmpty() || !target.isActive() || !target.device()) return;
    const double deviceRatio = target.device()->devicePixelRatio();
    const double ratio = std::isfinite(deviceRatio) && deviceRatio > 0 ? deviceRatio : 1;
    target.save();
    target.setOpacity(1);
    target.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Pixel for pixel onto the device: no view transform, and a world transform that cancels the
    // device's pixel ratio.
    target.setViewTransformEnabled(false);
    target.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    for (const QRect& r : layer.laid)
        target.drawImage(layer.at + r.topLeft(), layer.image, r);
    target.restore();
}

} // namespace zb
