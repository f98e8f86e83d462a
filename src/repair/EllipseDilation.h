#pragma once

// Widening a mask by a round brush, as the players layer does to keep what lies near people.

#include <opencv2/core.hpp>

namespace zb {

// cv::dilate of the 8-bit one-channel `in` by the ellipse of cv::getStructuringElement(
// MORPH_ELLIPSE) of radius `radius`, byte for byte, into `out` (not `in`). The ellipse is a stack
// of centred runs, so every row is widened once for each run's width and each result row takes
// the largest of the rows of the stack; only the stretch of each row from its first to its last
// nonzero byte (and the radius around it) is worked on, and a mask of a few players is mostly 0.
void dilateByEllipse(const cv::Mat& in, cv::Mat& out, int radius);

} // namespace zb
