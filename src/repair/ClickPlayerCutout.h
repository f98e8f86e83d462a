#pragma once

// Cutting a filmed player out of a small crop around them.

#include "model/Primitives.h"

#include <QImage>

namespace zb {

namespace vision {
class PersonSegmenter;
}

namespace ClickPlayerCutout {

// The player at `seed` (normalised to the crop, origin top left) cut out of `crop` by person
// segmentation: premultiplied ARGB32 of the crop's size, the player in the crop's colours,
// everything else transparent. `segmenter` nullptr uses the segmenter for crops. Throws
// RenderError when no person is found at the seed or the region found cannot be a player.
QImage personMask(const QImage& crop, Point seed, vision::PersonSegmenter* segmenter = nullptr);

// The same estimated from the colour difference between the player and the ground at the sides
// of the crop; the fallback when segmentation fails. Throws RenderError when no player stands out.
QImage localContrast(const QImage& crop, Point seed);

} // namespace ClickPlayerCutout
} // namespace zb
