#pragma once

// The sprites of player materials: the filmed player under a material's box, cut out. Sprites
// are made on whichever thread composes a frame (preview worker, export, transitions, the
// cut-out editor on the main thread), so the two caches below carry their own locks.

#include "model/Model.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <optional>

namespace zb::PlayerMovement {

// The frame pixels under the material's box (points 0 and 1 on the 1280 × 720 canvas, where
// `base` is aspect-fitted), widened to whole pixels. Without `base` (generated footage) the demo
// players of `frame` on a transparent canvas stand in for it. Throws RenderError "The cutout
// area is outside the video." when the box misses the picture.
QImage sourceCrop(std::int64_t frame, const Graphic& graphic, const std::optional<QImage>& base);
// Where sourceCrop cuts `image`: the pixel rectangle, empty when the box misses the picture.
QRect sourcePixels(const Graphic& graphic, const QImage& image);

// Whether a cut-out shows a subject: more than 2 pixels, and more than 0.5 % of all, with alpha
// above 64.
bool hasSubject(const QImage& image);

// The sprite of a player material at source frame `frame`: its stored cut-out (else an automatic
// one) with its refinement strokes drawn over it. Cached per process (32 sprites, 64 MB, least
// recently used out first). Throws RenderError.
QImage extract(const Media& media, std::int64_t frame, const Graphic& graphic,
               const std::optional<QImage>& base);

// Empties both caches (tests and benchmarks start from a cold cache).
void clearSpriteCaches();
// How many automatic cut-outs and finished sprites are cached now.
std::size_t automaticCutoutCount();
std::size_t spriteCount();

} // namespace zb::PlayerMovement
