#pragma once

// A picture plane shrunk to two thirds of its width and height by averaging areas, the way an
// area filter shrinks it: each block of three by three samples gives two by two, each of which
// weighs the samples by how much of them its own area covers (four, two, two and one ninths).
// This is the shrink from 1080p to 720p, the most common export of the most common footage,
// made in two plain passes (three rows into two, then three columns into two) that the compiler
// turns into vector code: a fraction of a general scaler's time for the same picture.

#include <cstddef>
#include <cstdint>

namespace zb::media {

// Whether a planar 4:2:0 picture of `sourceWidth` × `sourceHeight` shrinks to exactly two thirds,
// `width` × `height`, in all three planes.
bool shrinksToTwoThirds(int sourceWidth, int sourceHeight, int width, int height);

// Writes `width` × `height` samples (both even) of `target` from the 3/2 larger plane `source`.
// Safe to call from several threads at once.
void shrinkPlaneToTwoThirds(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint8_t* target,
                            std::ptrdiff_t targetStride, int width, int height);

} // namespace zb::media
