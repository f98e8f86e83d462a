#include "support/PeopleFootage.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace zb {
namespace people_footage_truth_test {

using test::PeopleFootage;

// The truth of a person in the smaller picture is his full-size truth at half size: the clean-up
// of what differs from the ground works at the picture's own scale. A full-size closing there
// fills the ground between a small person's parted legs and joins them into one.
TEST(PeopleFootageTruth, APersonsTruthInTheSmallerPictureIsHisFullSizeTruthAtHalfSize) {
    const PeopleFootage* f = PeopleFootage::shared();
    ASSERT_TRUE(f) << "the people footage is not installed (Debian package opencv-doc, scripts/setup)";
    std::vector<double> overlaps;
    for (const test::FootageClick& c : test::checkedClicks()) {
        const cv::Mat frame = test::bgrOf(f->frame(c.frame));
        const cv::Mat full = f->personMask(frame, {c.x, c.y});
        const cv::Mat half = f->personMask(f->halfSizePicture(frame), {c.x / 2, c.y / 2}, true);
        ASSERT_GT(cv::countNonZero(full), 0) << c.frame << " " << c.x << "," << c.y;
        cv::Mat shrunk;
        cv::resize(full, shrunk, {full.cols / 2, full.rows / 2}, 0, 0, cv::INTER_AREA);
        shrunk = shrunk > 127;
        const cv::Mat quadrant = half(cv::Rect(0, 0, shrunk.cols, shrunk.rows));
        overlaps.push_back(double(cv::countNonZero(quadrant & shrunk)) /
                           std::max(1, cv::countNonZero(quadrant | shrunk)));
    }
    std::sort(overlaps.begin(), overlaps.end());
    // With the full-size clean-up at half size: a median of 0.88 and a tenth of 0.79.
    EXPECT_GE(overlaps[overlaps.size() / 2], 0.9) << "the median overlap";
    EXPECT_GE(overlaps[overlaps.size() / 10], 0.82) << "the overlap of the lowest tenth";
}

} // namespace people_footage_truth_test
} // namespace zb
