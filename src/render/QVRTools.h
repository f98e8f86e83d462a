#pragma once

// Four of the tactical markers, drawn over the 1280×720 canvas by a fragment shader on the GL
// thread from the material's points (player positions) and a table of defaults per kind:
//   teamFill    segmented rings under each player, a closed outline through them and the area
//               between them filled with drifting diagonal bands;
//   teamRings   segmented rings under each player joined by an open line;
//   visionCone  a flat cone on the pitch from the first point towards the last, outlined,
//               lightly filled, with wave fronts travelling outwards;
//   loftedArc   a tube-shaded ball path rising between the first and last point with a head,
//               over a soft ground shadow.
// Without an image (no GL, any GPU failure) nothing is drawn for the material: these kinds have
// no CPU fallback.

#include "model/GraphicKind.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zb {

struct Graphic;

namespace gpu {
class GlThread;
}

struct RenderedMarker {
    QImage image; // ARGB32 premultiplied, first row at the rectangle's top
    QRect rect;   // the canvas pixels the image covers; the rest of the canvas is transparent
};

class QVRToolsRenderer {
  public:
    struct Options {
        // Shade and return the whole canvas instead of the marker's neighbourhood. For tests
        // that check the neighbourhood leaves nothing out.
        bool wholeCanvas = false;
    };

    // The process-wide renderer, drawing on the shared GL thread.
    static QVRToolsRenderer& shared();
    QVRToolsRenderer(std::shared_ptr<gpu::GlThread> gl, Options options);
    explicit QVRToolsRenderer(std::shared_ptr<gpu::GlThread> gl)
        : QVRToolsRenderer(std::move(gl), Options{}) {}
    QVRToolsRenderer(const QVRToolsRenderer&) = delete;
    QVRToolsRenderer& operator=(const QVRToolsRenderer&) = delete;

    // The marker of `graphic` (kind teamFill, teamRings, visionCone or loftedArc) through
    // `points` (canvas pixels, at most the first 12 are used) at material `time` (seconds) and
    // draw `progress` (0…1): the part of the 1280×720 canvas the marker can touch (its shapes
    // with their glow, shadow and antialiasing, cut to the canvas) and the image of it, pixel
    // for pixel what a render of the whole canvas holds there. Shading only that part is what
    // keeps a marker affordable on a software renderer. None without points, for a time whose 1/30 s step
    // does not fit 64 bits, without GL or on any GPU failure. Calls with an equal graphic, equal points, the
    // same 1/30 s step of material time and equal progress return the cached image. Safe from any thread;
    // calls are serialised.
    std::optional<RenderedMarker> render(const Graphic& graphic, const std::vector<QPointF>& points,
                                         double time, double progress);

    // The kind's marker preset: label → value (32-bit float values, unscaled). Empty for kinds
    // this renderer does not draw. The renderer reads only some rows; the others describe the
    // preset's controls.
    static const std::unordered_map<std::string, float>& defaults(GraphicKind kind);

    // Images held by the cache (at most 13: it is emptied before an insert when it holds more
    // than 12).
    std::size_t cachedImageCount();

  private:
    std::mutex lock_; // held for the whole of every render call; guards cache_
    const std::shared_ptr<gpu::GlThread> gl_;
    const Options options_;
    std::unordered_map<std::string, RenderedMarker> cache_;
};

} // namespace zb
