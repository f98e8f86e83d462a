#pragma once

// The Multiply composition of premultiplied ARGB32 pixels, computed as the raster painter does
// (same rounding), for drawing a turned picture only where it is not transparent.

#include <cstdint>

namespace zb::MultiplyRows {

// Composes `count` pixels of `source` onto `target` with Multiply at `coverage` (0–255: the
// painter's opacity as it reaches its span functions).
void multiply(std::uint32_t* target, const std::uint32_t* source, int count, int coverage);

// The coverage the raster painter applies for an opacity.
int coverageOf(double opacity);

} // namespace zb::MultiplyRows
