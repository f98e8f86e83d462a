#include "repair/EllipseDilation.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace zb {
namespace ellipse_dilation_test {

// A mask of sparse blobs of any byte value, with pixels on every edge and corner.
cv::Mat sparseMask(cv::Size size, quint32 seed) {
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    QRandomGenerator random(seed);
    for (int i = 0; i < 6; ++i) {
        const int w = 1 + int(random.bounded(std::max(1, size.width / 8)));
        const int h = 1 + int(random.bounded(std::max(1, size.height / 5)));
        const cv::Rect box(int(random.bounded(size.width)), int(random.bounded(size.height)), w, h);
        mask(box & cv::Rect(0, 0, size.width, size.height)).setTo(int(random.bounded(1, 256)));
    }
    for (const cv::Point at : {cv::Point(0, 0), cv::Point(size.width - 1, 0), cv::Point(0, size.height - 1),
                               cv::Point(size.width - 1, size.height - 1), cv::Point(size.width / 2, 0),
                               cv::Point(0, size.height / 2)})
        mask.at<std::uint8_t>(at) = 255;
    return mask;
}

TEST(EllipseDilation, GivesOpenCVsBytes) {
    struct Case {
        cv::Size size;
        int radius;
    };
    for (const Case& c : {Case{{1280, 720}, 6}, Case{{7, 5}, 6}, Case{{1, 1}, 6}, Case{{13, 40}, 6},
                          Case{{300, 200}, 0}, Case{{300, 200}, 1}, Case{{301, 199}, 3}}) {
        SCOPED_TRACE(std::to_string(c.size.width) + "×" + std::to_string(c.size.height) + " radius " +
                     std::to_string(c.radius));
        const cv::Mat mask = sparseMask(c.size, quint32(c.size.area() + c.radius));
        cv::Mat ours, expected;
        dilateByEllipse(mask, ours, c.radius);
        cv::dilate(
            mask, expected,
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * c.radius + 1, 2 * c.radius + 1)));
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_EQ(cv::countNonZero(ours != expected), 0);
        EXPECT_GT(cv::countNonZero(ours), cv::countNonZero(mask) - 1);
    }
}

} // namespace ellipse_dilation_test
} // namespace zb
