#pragma once

// A piece of ground laid over a filmed player who is erased or moved away.
// The ground patch engine that makes these comes with the player-repair feature; the frame
// composition only places them.

#include <QImage>
#include <QRectF>

namespace zb::PlayerGroundRepair {

struct Patch {
    QImage image;     // premultiplied patch pixels, already multiplied by the mask
    QImage mask;      // the patch's coverage (alpha)
    QRectF rect;      // where the patch goes, canvas units
    QRectF donorRect; // where the ground was copied from, canvas units
};

} // namespace zb::PlayerGroundRepair
