#include "platform/vision/PersonShapes.h"

namespace zb::vision {

namespace {

// A player near the camera still stands in less than this share of the frame's height, and a
// group of players covers less than this share of its area.
constexpr double kMaxHeight = 0.6;
constexpr double kMaxArea = 0.05;
// Width over height: a person with arms down and feet together is still a fifth as wide as
// tall; a pole, a corner flag or a lane marking is thinner.
constexpr double kMinWidth = 0.15;
// Up to this many heights wide: a wall at a free kick, a few players shoulder to shoulder.
constexpr double kMaxWidth = 3;
// People fill about half of their bounding box; a board, a bench or a patch of tarmac fills it.
constexpr double kMaxWideFill = 0.7;

} // namespace

bool shapedLikePeople(const RegionShape& r, int imageWidth, int imageHeight) {
    if (r.width <= 0 || r.height <= 0 || r.area <= 0) return false;
    if (r.height > kMaxHeight * imageHeight) return false;
    if (r.area > kMaxArea * double(imageWidth) * imageHeight) return false;
    if (r.width < kMinWidth * r.height || r.width > kMaxWidth * r.height) return false;
    const double fill = double(r.area) / (double(r.width) * r.height);
    return r.width <= r.height || fill <= kMaxWideFill;
}

} // namespace zb::vision
