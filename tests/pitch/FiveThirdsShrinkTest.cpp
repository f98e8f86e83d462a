// The integer 3/5 area filter gives exactly what OpenCV's area filter gives for the same step.

#include "pitch/FiveThirdsShrink.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <random>

namespace zb {
namespace five_thirds_shrink_test {

// Kind 0 fills every byte at random, kind 1 is a checkerboard of black and white pixels, and kind
// 2 stays within two of either end, 0 to 2 or 253 to 255, where rounding and saturation matter
// most. The fixed seed repeats the same picture on every run.
cv::Mat pattern(int w, int h, int kind, unsigned seed) {
    cv::Mat m(h, w, CV_8UC4);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) {
            const int v = kind == 0   ? int(random() % 256)
                          : kind == 1 ? ((x / 4 + y) % 2 ? 255 : 0)
                                      : int(random() % 2 ? 255 - random() % 3 : random() % 3);
            m.ptr<std::uint8_t>(y)[x] = std::uint8_t(v);
        }
    return m;
}

TEST(FiveThirdsShrinkTest, MatchesTheAreaFilterExactly) {
    // All divide by five: 1280x720 gives 768x432, 20x15 gives 12x9, and 5x5 gives 3x3.
    const struct { int width, height; } sizes[] = {{1280, 720}, {20, 15}, {5, 5}};
    for (const auto& size : sizes)
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " pattern " << kind);
            const cv::Mat source = pattern(size.width, size.height, kind, unsigned(7 + kind));
            const int w = size.width * 3 / 5, h = size.height * 3 / 5;
            ASSERT_TRUE(FiveThirdsShrink::fits(size.width, size.height, w, h));
            cv::Mat expected;
            cv::resize(source, expected, cv::Size(w, h), 0, 0, cv::INTER_AREA);
            // Rows wider than the picture, as a QImage may have.
            cv::Mat padded(h, w + 3, CV_8UC4, cv::Scalar::all(17));
            FiveThirdsShrink::shrink(source.data, int(source.step), size.width, size.height, padded.data,
                                     int(padded.step));
            const cv::Mat shrunk = padded(cv::Rect(0, 0, w, h));
            EXPECT_EQ(cv::norm(shrunk, expected, cv::NORM_INF), 0);
            // The three spare columns become twelve of one channel, because countNonZero takes
            // single-channel input. A byte other than 17 means the filter wrote past the end of a
            // row.
            const cv::Mat margin = padded(cv::Rect(w, 0, 3, h)).reshape(1);
            EXPECT_EQ(cv::countNonZero(margin != 17), 0);
        }
}

TEST(FiveThirdsShrinkTest, OnlyAnExactThreeFifthsStepFits) {
    EXPECT_TRUE(FiveThirdsShrink::fits(1280, 720, 768, 432));
    EXPECT_FALSE(FiveThirdsShrink::fits(1920, 1080, 768, 432));
    // Integer division hides the remainder here: 721 * 3 / 5 is 432, though the true height is
    // 432.6. The size must be refused all the same, as must 1282, whose 769.2 is cut to 769.
    EXPECT_FALSE(FiveThirdsShrink::fits(1280, 721, 768, 432));
    EXPECT_FALSE(FiveThirdsShrink::fits(1282, 720, 769, 432));
    EXPECT_FALSE(FiveThirdsShrink::fits(0, 0, 0, 0));
}

} // namespace five_thirds_shrink_test
} // namespace zb
