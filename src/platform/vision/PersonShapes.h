#pragma once

// What a region of a person mask must look like to be people: the grass key marks everything
// that is not grass, and only people may stand in front of the materials drawn on the ground.
// A road, a running track, the stands or a row of advertising boards is not grass either, and
// taken for a player it would hide every material placed on it.

namespace zb::vision {

// A connected region of the mask: its bounding box and its number of pixels.
struct RegionShape {
    int width = 0, height = 0;
    int area = 0;
};

// Whether a region is sized and shaped like a person or a few people side by side, in an image
// of the given size: bounded against the image, not slender like a pole or a painted stripe,
// and either taller than wide or no wider than a few people and open between their legs and
// arms as people are (a solid wide block is a board or a patch of ground).
bool shapedLikePeople(const RegionShape& region, int imageWidth, int imageHeight);

} // namespace zb::vision
