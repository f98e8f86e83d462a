#pragma once

// The straight tactical arrow in the styles `extruded` (a raised arrow with a side wall) and
// `inset` (an arrow sunk into the pitch), drawn by a fragment shader on the GL thread over the
// arrow's neighbourhood of the canvas. Any GPU failure gives no arrow; the caller then draws the
// arrow's polyline instead.

#include "model/GraphicKind.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zb {

namespace gpu {
class GlThread;
}

struct RenderedArrow {
    QImage image; // ARGB32 premultiplied, first row at the rectangle's top
    QRectF rect;  // the canvas rectangle the image covers pixel for pixel
};

class QVRArrowRenderer {
  public:
    // The process-wide renderer, drawing on the shared GL thread.
    static QVRArrowRenderer& shared();
    explicit QVRArrowRenderer(std::shared_ptr<gpu::GlThread> gl);
    QVRArrowRenderer(const QVRArrowRenderer&) = delete;
    QVRArrowRenderer& operator=(const QVRArrowRenderer&) = delete;

    // The arrow from `start` towards `end` (canvas points) for a material of `size` (0.2…4) at
    // material `time` (seconds) and draw `progress` (0…1). The arrow's colour is fixed. None
    // without GL, for a size out of range, an arrow entirely off the canvas, a non-finite input
    // or any GPU failure. Repeated calls in the same 1/30 s of material time with the same
    // geometry return the cached image. Safe from any thread; calls are serialised.
    std::optional<RenderedArrow> render(QPointF start, QPointF end, double size, ArrowStyle style,
                                        double time, double progress);

    // The canvas rectangle the arrow's raster covers: the reached part of the arrow with a margin
    // of ⌈max(75·size, 40)⌉ pixels, cut to the canvas plus that margin. None for a non-finite
    // input, a size outside 0.2…4 or a rectangle off the canvas.
    static std::optional<QRectF> rasterRect(QPointF start, QPointF end, double size, double progress);

    // Images held by the cache (at most 7: it is emptied before an insert when it holds more
    // than 6).
    std::size_t cachedImageCount();

  private:
    std::mutex lock_; // held for the whole of every render call; guards cache_
    const std::shared_ptr<gpu::GlThread> gl_;
    std::unordered_map<std::string, QImage> cache_;
};

} // namespace zb
