#pragma once

// A piece of ground laid over a filmed player who is erased or moved away, and the engine that
// rebuilds that ground from the same frame: the player's silhouette grown into a feathered hole,
// a clear piece of pitch nearby that continues the colours and texture around the hole, copied in
// and corrected for the lighting difference. No patch (std::nullopt) is never an error: the
// frame is then shown unrepaired and the repair status tells the user.

#include "model/Primitives.h"

#include <QImage>
#include <QRectF>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zb {
struct Graphic;
}

namespace zb::PlayerGroundRepair {

struct Patch {
    QImage image;     // premultiplied patch pixels, already multiplied by the mask
    QImage mask;      // the patch's coverage (alpha) in all four channels
    QRectF rect;      // where the patch goes, canvas units
    QRectF donorRect; // where the ground was copied from, canvas units
};

// The ground under the player whose box on the canvas is `source` and whose cut-out `sprite` is
// stretched over that box. `donor` (normalised canvas point) is ground the user chose, else the
// engine searches; `ground` (0…1) is a ground colour to trust, else it is estimated. No donor may
// overlap an `excluding` box; what stays as filmed in a `preserving` box is neither erased nor
// sampled: the player of `preservedCutouts` at the same place (his cut-out stretched over the
// box, its opaque pixels and two raster pixels around them), else the whole box. So a player
// erased beside a moved one goes inside the moved one's box too. Boxes equal to `source` (within
// 0.001) are ignored in both lists. Deterministic; touches no shared state.
std::optional<Patch> make(const QImage& base, const QImage& sprite, const QRectF& source,
                          std::optional<Point> donor, std::optional<std::array<double, 3>> ground,
                          const std::vector<QRectF>& excluding, const std::vector<QRectF>& preserving,
                          const std::vector<QImage>& preservedCutouts = {});

// The patch of an erasing player material on `base`, from the process-wide cache or made on a
// miss (under the cache's lock, so one patch at a time is made in the process). `cacheID` names
// the source frame; `preserving` absent means the `excluding` boxes (then whole), else with the
// cut-outs of `preservedCutouts` as `make` takes them. Invalid material data gives none and
// leaves the cache alone; a none from the engine is cached like a patch.
std::optional<Patch> cached(const QImage& base, const QImage& sprite, const Graphic& graphic,
                            const std::vector<QRectF>& excluding, const std::string& cacheID,
                            const std::vector<QRectF>* preserving,
                            const std::vector<QImage>& preservedCutouts = {});

} // namespace zb::PlayerGroundRepair
