#pragma once

// The pixels beside a recognised player's edge that are more him than ground, where the cut left
// them outside him. At the crop's own size the pixel at his edge is part his colour and part the
// ground's, and the cut, made on an enlarged raster, may put his edge's half mark a pixel inside
// where his colours put it: moved, he then loses that much of his outline. A pixel next to him is
// his where it differs visibly from the ground around it and its colour lies at least halfway
// from that ground's to his own just inside his edge. A cone, a painted line or another person
// beside him is no such blend and stays out, and beside a hard edge nothing is added: the ground
// there is the ground's.

#include <opencv2/core.hpp>

namespace zb::cutout {

// `alpha` (CV_32F, 0…1, over `bgr`: the crop, 8-bit BGR) raised above half at the pixels touching
// the figure (where alpha > 0.5) that are more his than the ground's; `others` (CV_8UC1, the size
// of `bgr`, or empty): what is surely none of his (painted lines, a neighbour parted from him).
// Elsewhere alpha is left as it is.
void withRim(const cv::Mat& bgr, const cv::Mat& others, cv::Mat& alpha);

} // namespace zb::cutout
