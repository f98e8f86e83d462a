#pragma once

// What the ground around a clicked player looks like, learnt from the crop itself: the colours
// along the crop's border (grass, tarmac, a painted line, a shade, a verge) and the clip's
// ground key. The three ways of cutting a player out all ask it which pixels are ground, so
// that on a road as on grass each of them separates a person-shaped region.

#include "model/Primitives.h"

#include <opencv2/core.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace zb::cutout {

class GroundModel {
  public:
    // Learns the ground of `bgr` (8-bit BGR) from its border, leaving out the stretches of border
    // inside `body` (pixels of `bgr`; where the player himself crosses the crop's edge), and from
    // the ground key: `keyColor` (the clip's, when chosen) and any grass along the border,
    // compared by chromaticity within `tolerance` as the key compares them, so mowing stripes
    // and shade on the grass stay ground.
    GroundModel(const cv::Mat& bgr, const std::optional<RGB>& keyColor, double tolerance,
                const cv::Rect& body);

    // Where the player may cross the edge of a crop of `size` around a chest click when nothing
    // better is known: the middle of its top and bottom edges (head and feet).
    static cv::Rect likelyBody(cv::Size size);

    // The widest stretch of border (pixels of a crop of `size`) that a painted line crossing it
    // covers.
    static int thinRun(cv::Size size);

    // How surely each pixel of `bgr` is not ground, 0 (ground) … 1, as CV_32F. Without `thin`,
    // colours that reach the border only in thin stretches (painted lines) do not count as ground:
    // white shorts are as white as a line, and a line never covers a body's middle.
    cv::Mat difference(const cv::Mat& bgr, bool thin = true) const;
    // 255 where a pixel of `bgr` surely is grass: of a grass shade's chromaticity within the
    // key's tolerance, and bright enough for its chromaticity to mean something.
    cv::Mat grass(const cv::Mat& bgr) const;
    // The same as a mask: 255 where a pixel is more likely player than ground.
    cv::Mat keyed(const cv::Mat& bgr, bool thin = true) const;
    // keyed(bgr) and keyed(bgr, false) at once.
    std::pair<cv::Mat, cv::Mat> keyedBoth(const cv::Mat& bgr) const;

    // Whether the model learnt anything; without ground along the border nothing tells a player
    // from what stands around him.
    bool empty() const { return shades_.empty(); }

    struct Shade {
        cv::Vec3f chroma; // red, green, blue over their sum
        float brightness; // the sum, 0…3
        float tolerance;
        bool thin;  // reaches the border only in stretches as narrow as a painted line
        bool grass; // compared by chromaticity alone, as the ground key does
    };

  private:
    std::vector<Shade> shades_;
};

// The median of `samples` (8-bit colours, at least one) on each channel, reordering them.
cv::Vec3d medianColour(std::vector<cv::Vec3s>& samples);

// The ground beside a figure on row `y` of `smooth` (8-bit BGR): the median colour of the row from
// `far` pixels left of `span` to `far` right of it, where `off` (the figure grown by `near`) is not
// set; none with fewer than 2 × `near` such pixels. `samples` is scratch kept between rows.
std::optional<cv::Vec3d> groundOnRow(const cv::Mat& smooth, const cv::Mat& off, int y, const cv::Rect& span,
                                     int far, int near, std::vector<cv::Vec3s>& samples);

} // namespace zb::cutout
