#pragma once

// Widening a mask by a round brush, as the players layer does to keep what lies near people.

#include "repair/RowRuns.h"

#include <opencv2/core.hpp>

namespace zb {

// cv::dilate of the 8-bit one-channel `in` by the ellipse of cv::getStructuringElement(
// MORPH_ELLIPSE) of radius `radius`, byte for byte, into `out` (not `in`). The ellipse is a stack
// of centred runs, so every row is widened once for each run's width and each result row takes
// the largest of the rows of the stack; only the stretch of each row from its first to its last
// nonzero byte (and the radius around it) is worked on, and a mask of a few players is mostly 0.
void dilateByEllipse(const cv::Mat& in, cv::Mat& out, int radius);

// The runs of nonzero bytes of `height` rows of `width` bytes, `stride` bytes apart.
void nonzeroRuns(const std::uint8_t* bytes, std::size_t stride, int width, int height, RowRuns& out);

// Where dilateByEllipse() of a mask is not zero, from and as runs: `in` holds the mask's nonzero
// pixels. Each result row is the union of the nearby rows' runs, each widened by its row's half
// width in the ellipse, so the work follows the number of runs, not of pixels.
void dilateRunsByEllipse(const RowRuns& in, RowRuns& out, int radius);

} // namespace zb
