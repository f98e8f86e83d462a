#pragma once

// Four of the tactical markers, drawn over the whole 1280×720 canvas by a fragment shader on the
// GL thread from the material's points (player positions) and a table of defaults per kind:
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

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zb {

struct Graphic;

namespace gpu {
class GlThread;
}

class QVRToolsRenderer {
  public:
    // The process-wide renderer, drawing on the shared GL thread.
    static QVRToolsRenderer& shared();
    explicit QVRToolsRenderer(std::shared_ptr<gpu::GlThread> gl);
    QVRToolsRenderer(const QVRToolsRenderer&) = delete;
    QVRToolsRenderer& operator=(const QVRToolsRenderer&) = delete;

    // The marker of `graphic` (kind teamFill, teamRings, visionCone or loftedArc) through
    // `points` (canvas pixels, at most the first 12 are used) at material `time` (seconds) and
    // draw `progress` (0…1): a 1280×720 ARGB32 premultiplied image for the whole canvas, first
    // row at the top. None without points, for a time whose 1/30 s step does not fit 64 bits,
    // without GL or on any GPU failure. Calls with an equal graphic, equal points, the same
    // 1/30 s step of material time and equal progress return the cached image. Safe from any
    // thread; calls are serialised.
    std::optional<QImage> render(const Graphic& graphic, const std::vector<QPointF>& points, double time,
                                 double progress);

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
    std::unordered_map<std::string, QImage> cache_;
};

} // namespace zb
