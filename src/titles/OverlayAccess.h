#pragma once

// Timeline text keeps its transform keys in its own motion, an image material inside the
// material; everything that moves, scales or turns an overlay sees both through these two.

#include "model/Graphic.h"

#include <optional>

namespace zb {

// The graphic carries an image material or a timeline-text motion, and is therefore moved,
// scaled and turned freely as an overlay.
bool hasTransformOverlay(const Graphic& g);

// The image material's flag and keys when it has one, else the timeline text's motion.
std::optional<OverlayMotion> overlayMotion(const Graphic& g);
// Writes into the image material when there is one (an absent motion empties its keys and turns
// tracking mode off, the picture stays); otherwise sets or removes the timeline text.
void setOverlayMotion(Graphic& g, std::optional<OverlayMotion> motion);

} // namespace zb
