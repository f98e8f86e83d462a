#pragma once

// The area filter for the one size step every analysed HD frame takes: 32-bit pixels scaled by
// 3/5 in both directions (1280 × 720 to 768 × 432). Each output pixel averages the 5/3 × 5/3
// source pixels it covers, weighted by the share it covers, and rounds to the nearest value;
// done in integers, which give exactly what cv::resize with INTER_AREA gives for this step (its
// float weights never come near a rounding tie: every sum is a whole number of 25ths) at a
// fraction of the cost of its general path.

#include <cstdint>

namespace zb::FiveThirdsShrink {

// Whether a picture of `width` × `height` scales to `toWidth` × `toHeight` by exactly 3/5.
bool fits(int width, int height, int toWidth, int toHeight);

// Scales `source` (`width` × `height` pixels, rows `sourceStride` bytes apart, four bytes each)
// into `target` (3/5 of that, rows `targetStride` bytes apart). Every channel alike.
void shrink(const std::uint8_t* source, int sourceStride, int width, int height, std::uint8_t* target,
            int targetStride);

} // namespace zb::FiveThirdsShrink
