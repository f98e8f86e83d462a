/*
 * Checks two dilations by an ellipse, one on mask bytes and one on row runs, against cv::dilate
 * with an elliptical kernel of the same radius. Both draw their masks from one seeded generator,
 * so a given size and radius meet the same pixels in either check. The run check first scans the
 * mask into runs and compares these with a plain pixel-by-pixel scan, then dilates them and
 * compares the result with the runs of OpenCV's output. The scan is also tested alone, on runs
 * placed by hand.
 */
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
        // bounded(n) draws from 0 to n - 1, so a width lies in 1 to size.width / 8. The max keeps
        // the bound at 1 where the mask is narrower than eight pixels and the division gives 0.
        const int w = 1 + int(random.bounded(std::max(1, size.width / 8)));
        const int h = 1 + int(random.bounded(std::max(1, size.height / 5)));
        const cv::Rect box(int(random.bounded(size.width)), int(random.bounded(size.height)), w, h);
        // A box may stick out past the right or bottom edge, so it is clipped before the write.
        // The bound 256 is exclusive: values lie in 1 to 255 and no blob is drawn in zeros.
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
        // Radius 6 makes a 13 × 13 kernel; radius 0 makes a single pixel, which leaves the mask as
        // it is.
        cv::dilate(
            mask, expected,
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * c.radius + 1, 2 * c.radius + 1)));
        ASSERT_EQ(ours.size(), expected.size());
        EXPECT_EQ(cv::countNonZero(ours != expected), 0);
        EXPECT_GT(cv::countNonZero(ours), cv::countNonZero(mask) - 1);
    }
}

// The runs of the nonzero bytes of `mask`, one pixel at a time.
RowRuns runsOf(const cv::Mat& mask) {
    RowRuns runs;
    runs.clear(mask.cols);
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols;) {
            if (!mask.at<std::uint8_t>(y, x)) {
                ++x;
                continue;
            }
            // Runs are half-open: the bytes 0 9 9 0 9 give {1, 3} and {4, 5}, and a run reaching
            // the last column ends at mask.cols.
            const int begin = x;
            while (x < mask.cols && mask.at<std::uint8_t>(y, x))
                ++x;
            runs.runs.push_back({begin, x});
        }
        // A row without runs is closed too, so that the rows recorded match the rows of the mask.
        runs.endRow();
    }
    return runs;
}

TEST(EllipseDilation, RunsAreWhereOpenCVsBytesAreNotZero) {
    struct Case {
        cv::Size size;
        int radius;
    };
    for (const Case& c : {Case{{1280, 720}, 6}, Case{{7, 5}, 6}, Case{{1, 1}, 6}, Case{{13, 40}, 6},
                          Case{{300, 200}, 0}, Case{{300, 200}, 1}, Case{{301, 199}, 3}, Case{{64, 64}, 12}}) {
        SCOPED_TRACE(std::to_string(c.size.width) + "×" + std::to_string(c.size.height) + " radius " +
                     std::to_string(c.radius));
        const cv::Mat mask = sparseMask(c.size, quint32(c.size.area() + c.radius));
        RowRuns in, out;
        nonzeroRuns(mask.data, mask.step, mask.cols, mask.rows, in);
        EXPECT_EQ(in.runs, runsOf(mask).runs);
        EXPECT_EQ(in.rowStart, runsOf(mask).rowStart);
        dilateRunsByEllipse(in, out, c.radius);
        cv::Mat expected;
        cv::dilate(
            mask, expected,
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * c.radius + 1, 2 * c.radius + 1)));
        // Runs hold positions and no byte values, so this compares where the dilated mask is
        // nonzero, not how large its bytes are.
        const RowRuns wanted = runsOf(expected);
        EXPECT_EQ(out.width, c.size.width);
        EXPECT_EQ(out.rowStart, wanted.rowStart);
        EXPECT_EQ(out.runs, wanted.runs);
    }
}

TEST(EllipseDilation, NonzeroRunsEndAtEveryKindOfByte) {
    // Runs that start and end on and off the eight- and thirty-two-byte steps of the scan, of
    // bytes whose bits would fool a test for a zero byte done wrong (1, 0x80, 0xff, 0x7f).
    struct Case {
        int width;
        std::vector<std::pair<int, int>> runs;
        std::uint8_t value;
    };
    // At width 40, {7, 8} is the last byte of the first eight, {31, 33} straddles byte 32 and {39,
    // 40} ends with the row.
    for (const Case& c : {Case{1, {{0, 1}}, 1}, Case{8, {{0, 8}}, 0x80}, Case{9, {{8, 9}}, 0xff},
                          Case{40, {{0, 1}, {7, 8}, {31, 33}, {39, 40}}, 1},
                          Case{100, {{32, 64}, {65, 66}, {70, 99}}, 0x7f}, Case{17, {}, 1}}) {
        cv::Mat mask = cv::Mat::zeros(2, c.width, CV_8UC1);
        std::vector<PixelRun> expected;
        for (const auto& [begin, end] : c.runs) {
            mask.row(1).colRange(begin, end).setTo(c.value);
            expected.push_back({begin, end});
        }
        RowRuns runs;
        nonzeroRuns(mask.data, mask.step, mask.cols, mask.rows, runs);
        ASSERT_EQ(runs.height(), 2);
        EXPECT_TRUE(runs.row(0).empty());
        EXPECT_EQ(std::vector<PixelRun>(runs.row(1).begin(), runs.row(1).end()), expected) << c.width;
    }
}

} // namespace ellipse_dilation_test
} // namespace zb
