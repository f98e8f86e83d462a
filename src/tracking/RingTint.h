#pragma once

// Recolouring of ring-movie frames to a chosen tint.

#include "model/Primitives.h"

#include <QImage>

#include <optional>

namespace zb::RingTint {

// `image` recoloured to `rgb`, or none when `rgb` is absent, does not hold three components or
// the image cannot be drawn. Three modes, the first that applies:
// - recolorDark: every pixel takes the flat tint at its own opacity (for the black ring, whose
//   dark and grey parts would otherwise stay dark);
// - preserveHighlights: saturated pixels take the tint at their brightness, white and grey stay;
// - otherwise the tint at the pixel's (slightly brightened) luminance.
// Results are cached per source image object, colour and flags, because a looping ring movie
// hands in the same frames again and again. Safe to call from several threads.
std::optional<QImage> image(const QImage& image, const std::optional<RGB>& rgb, bool preserveHighlights,
                            bool recolorDark);

} // namespace zb::RingTint
