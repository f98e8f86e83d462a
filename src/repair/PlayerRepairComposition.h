#pragma once

// When and how strongly the ground patches of erased and moved players show on a frame, and
// their drawing. Pure functions of their arguments; callable from any thread.

#include "repair/PlayerGroundRepair.h"

#include "model/Uuid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

class QPainter;

namespace zb {
struct Graphic;
struct Media;
struct Segment;
} // namespace zb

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

// The ground patches of one source frame of a freeze clip, by material id: for every erasing
// move or erase material of the clip (or of `previous`, the freeze before it, unless the clip has
// the same id), its pitch cover's patch when it has a cover, else the automatic ground patch from
// its cut-out in `sprites`. `base` absent: the demo pitch of `frame`. Video clips get none.
// Reads no state but the process-wide patch caches; callable from any thread.
std::unordered_map<Uuid, PlayerGroundRepair::Patch> repairs(const Media& media, std::int64_t frame,
                                                            const Segment& segment, const Segment* previous,
                                                            const QImage* base,
                                                            const std::unordered_map<Uuid, QImage>& sprites);

// The text naming a source frame in the ground patch cache: medium id, path ("demo" without a
// file) and frame number.
std::string repairCacheID(const Media& media, std::int64_t frame);

// The demo pitch with its players at `frame`, 1280 × 720, as a medium without a file shows it.
// Keeps the last few frames (emptied whole when full). None when no image can be made.
std::optional<QImage> demoFrame(std::int64_t frame);

} // namespace zb::PlayerRepairComposition
