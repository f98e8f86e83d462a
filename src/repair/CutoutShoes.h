#pragma once

// A refinement of the recognised cut-out: the player's shoes under his legs. A dark shoe on grey
// tarmac darkens the ground as evenly as his cast shadow does, so the refinement that adds his
// feet by colour leaves it out; but a shoe hangs straight down from the leg above it, while a cast
// shadow runs out sideways from below his lowest shoe row. Where the two meet, what lies under his
// legs down to a shoe's height below the figure is his.

#include <opencv2/core.hpp>

namespace zb::cutout {

// `figure` (255 on him) with what differs from the ground beside it hanging straight down from
// his legs to a shoe's height below the figure's lowest row, and along those rows as far as a
// shoe reaches forward or back. `smooth`: the raster lightly blurred (8-bit BGR); `groundOfLines`:
// painted lines, grass and a neighbour parted from him, never his shoes; `bodyHeight`: the
// figure's height in pixels of the raster.
cv::Mat withShoesUnderLegs(const cv::Mat& smooth, const cv::Mat& groundOfLines, const cv::Mat& figure,
                           double bodyHeight);

} // namespace zb::cutout
