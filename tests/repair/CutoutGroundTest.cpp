// The ground a cut-out crop's border shows: drawn crops of flat colours, each case one thing the
// border holds and what the model makes of it.

#include "repair/CutoutGround.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace zb {
namespace cutout_ground_test {

const cv::Scalar kGrass(55, 140, 70), kLine(236, 240, 238), kSkin(128, 160, 214), kShirt(180, 70, 40),
    kShorts(26, 22, 22);

// A crop of grass 60 × 100 with a painted line crossing it and the clicked player's forearm
// (skin) in the middle.
cv::Mat pitchCrop() {
    cv::Mat crop(100, 60, CV_8UC3, kGrass);
    cv::line(crop, {10, 0}, {12, 99}, kLine, 3);
    cv::rectangle(crop, cv::Rect(28, 50, 4, 20), kSkin, cv::FILLED);
    return crop;
}

float differenceAt(const cv::Mat& crop, cv::Point p, bool thin = true) {
    const cutout::GroundModel model(crop, std::nullopt, 0.085, cutout::GroundModel::likelyBody(crop.size()));
    return model.difference(crop, thin).at<float>(p);
}

TEST(CutoutGround, AThinStretchOfBorderIsALineOnlyBetweenGround) {
    // A line crossing the border between grass is ground, where the model takes lines as ground.
    const cv::Mat alone = pitchCrop();
    EXPECT_LT(differenceAt(alone, {11, 30}), 0.5);
    EXPECT_GT(differenceAt(alone, {11, 30}, false), 0.5);
    EXPECT_GT(differenceAt(alone, {29, 60}), 0.5);

    // A second player standing at the crop's edge shows his shirt, shorts and a leg of bare skin
    // there: the skin's stretch of border is as thin as a line, but it lies between his clothes,
    // and the clicked player's skin stays player.
    cv::Mat beside = pitchCrop();
    cv::rectangle(beside, cv::Rect(52, 20, 8, 30), kShirt, cv::FILLED);
    cv::rectangle(beside, cv::Rect(53, 50, 7, 12), kShorts, cv::FILLED);
    cv::rectangle(beside, cv::Rect(55, 62, 5, 4), kSkin, cv::FILLED);
    cv::rectangle(beside, cv::Rect(52, 66, 8, 16), kShorts, cv::FILLED);
    EXPECT_GT(differenceAt(beside, {29, 60}), 0.5);
    EXPECT_LT(differenceAt(beside, {11, 30}), 0.5);
}

} // namespace cutout_ground_test
} // namespace zb
