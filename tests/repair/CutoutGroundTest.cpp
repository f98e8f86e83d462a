// The ground a cut-out crop's border shows: drawn crops of flat colours, each case one thing the
// border holds and what the model makes of it.

#include "repair/CutoutGround.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>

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

// The masks the cut reads are the difference cut at one half, for every pixel, whichever shade
// makes it ground: crops of grass and of tarmac (with a shade and a painted line along and across
// the border), each with a sweep of colours from the ground's to a shirt's and a skin's so that the
// differences pass one half, and noise, with and without the clip's ground colour.
TEST(CutoutGround, TheMasksAreTheDifferenceCutAtOneHalf) {
    const auto sweep = [](cv::Mat& crop, const cv::Rect& at, const cv::Scalar& from, const cv::Scalar& to) {
        for (int x = 0; x < at.width; ++x) {
            const double t = double(x) / std::max(1, at.width - 1);
            cv::rectangle(crop, cv::Rect(at.x + x, at.y, 1, at.height), from * (1 - t) + to * t, cv::FILLED);
        }
    };
    const cv::Scalar kTarmac(92, 96, 104), kShade(60, 62, 70);
    cv::Mat grass = pitchCrop();
    sweep(grass, {14, 20, 40, 12}, kGrass, kShirt);
    sweep(grass, {14, 80, 40, 12}, kGrass, kSkin);
    cv::Mat tarmac(120, 70, CV_8UC3, kTarmac);
    cv::rectangle(tarmac, cv::Rect(0, 90, 70, 30), kShade, cv::FILLED);
    cv::line(tarmac, {0, 2}, {69, 2}, kLine, 3);
    cv::line(tarmac, {40, 0}, {44, 119}, kLine, 2);
    sweep(tarmac, {10, 30, 50, 14}, kTarmac, kShorts);
    sweep(tarmac, {10, 60, 50, 14}, kShade, kSkin);
    cv::Mat noise(tarmac.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
    cv::Mat noisy = tarmac.clone();
    cv::add(tarmac, noise, noisy, cv::noArray(), CV_8UC3);
    struct Case {
        const char* name;
        cv::Mat crop;
        std::optional<RGB> key;
    };
    const Case cases[] = {{"grass", grass, std::nullopt},
                          {"grass, keyed", grass, RGB{70 / 255.0, 140 / 255.0, 55 / 255.0}},
                          {"tarmac", tarmac, std::nullopt},
                          {"tarmac with noise", noisy, std::nullopt},
                          {"tarmac with noise, keyed", noisy, RGB{0.2, 0.6, 0.25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const cv::Rect& body : {cutout::GroundModel::likelyBody(c.crop.size()), cv::Rect(20, 0, 30, 40)}) {
            const cutout::GroundModel model(c.crop, c.key, 0.085, body);
            ASSERT_FALSE(model.empty());
            const cv::Mat difference = model.difference(c.crop), plain = model.difference(c.crop, false);
            const cv::Mat half = difference > 0.5f, plainHalf = plain > 0.5f;
            // Some pixels of each sweep on either side of one half, and some close to it.
            ASSERT_GT(cv::countNonZero(half), 0);
            ASSERT_LT(cv::countNonZero(half), half.total());
            ASSERT_GT(cv::countNonZero((difference > 0.3f) & (difference < 0.7f)), 0);
            EXPECT_EQ(cv::countNonZero(model.keyed(c.crop) != half), 0);
            EXPECT_EQ(cv::countNonZero(model.keyed(c.crop, false) != plainHalf), 0);
            const auto [keyed, keyedPlain] = model.keyedBoth(c.crop);
            EXPECT_EQ(cv::countNonZero(keyed != half), 0);
            EXPECT_EQ(cv::countNonZero(keyedPlain != plainHalf), 0);
        }
    }
}

} // namespace cutout_ground_test
} // namespace zb
