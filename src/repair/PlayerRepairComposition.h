#pragma once

// When and how strongly the ground patches of erased and moved players show on a frame, and
// their drawing. Pure functions of their arguments; callable from any thread.

#include "repair/PlayerGroundRepair.h"

#include <cstdint>
#include <optional>
#include <span>

class QPainter;

namespace zb {
struct Graphic;
}

namespace zb::PlayerRepairComposition {

// One patch to draw on the current frame.
struct Active {
    PlayerGroundRepair::Patch patch;
    double opacity = 1; // 0 < opacity ≤ 1
};

// The patch of a player-erase or erasing player-move material at its animation `time`, drawn at
// `alpha` (the cross-fade included), or none: no patch, not erasing, fewer than three points,
// a move that neither moves nor rescales or has not started yet, or no opacity left.
std::optional<Active> active(const Graphic& graphic, const PlayerGroundRepair::Patch* patch, double time,
                             double alpha);

// Draws the patches (their masks when `mask`) into their canvas rectangles, in order, each at
// its opacity. The painter is on the 1280×720 canvas.
void draw(std::span<const Active> repairs, QPainter& c, bool mask);

// The frame with the patches painted in, for lenses that magnify the picture: `base` (or the
// demo pitch of `frame` when there is none) on a 16:9 image 1280…3840 pixels wide. With no
// repairs, `base` unchanged (absent stays absent).
std::optional<QImage> cleanedBase(const QImage* base, std::int64_t frame, std::span<const Active> repairs);

} // namespace zb::PlayerRepairComposition
