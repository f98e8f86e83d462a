#pragma once

#include <opencv2/core.hpp>

namespace zb::cutout {

// The part of `player` (8-bit, non-zero where the cut kept a figure) that belongs to the figure
// under `seed`, when another figure touches him in the crop: a click means one player, and two
// bodies joined at a shoulder or a leg are still two. `bgr` is the crop the mask was cut from.
// Returns `player` itself when no second body stands out. `leastHeight` is how tall (pixels) the
// clicked player is at least, when known.
cv::Mat clickedFigure(const cv::Mat& bgr, const cv::Mat& player, cv::Point seed, double leastHeight = 0);

} // namespace zb::cutout
