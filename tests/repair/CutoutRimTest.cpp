// The pixels beside a recognised player's edge: one that is more him than the grass by its colour
// is his (above half), while beside a hard edge nothing is added, whatever stands there: the grass
// itself, a cone, another player's kit, a painted line, or a patch of the ground's own darker
// colour that his blend happens to match; and a faint blend stays where the unmixing put it.

#include "repair/CutoutRim.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zb {
namespace cutout_rim_test {

const cv::Scalar kGrass(60, 140, 70), kKit(40, 30, 90);

// 8-bit BGR: `share` of `a` and the rest of `b`.
cv::Scalar mixed(const cv::Scalar& a, const cv::Scalar& b, double share) {
    return a * share + b * (1 - share);
}

// A dark figure, columns 30–49 and rows 10–69, on grass: his alpha 1, and the column left of him
// (column 29) what the unmixing gave a pixel it found some of him in, under half.
struct Edge {
    cv::Mat bgr = cv::Mat(80, 80, CV_8UC3, kGrass);
    cv::Mat alpha = cv::Mat::zeros(80, 80, CV_32F);
    cv::Mat others;
    Edge() {
        bgr(cv::Rect(30, 10, 20, 60)).setTo(kKit);
        alpha(cv::Rect(30, 10, 20, 60)).setTo(1);
        alpha(cv::Rect(29, 10, 1, 60)).setTo(0.3);
    }
    cv::Mat rimmed() const {
        cv::Mat out = alpha.clone();
        cutout::withRim(bgr, others, out);
        return out;
    }
};

TEST(CutoutRim, TakesWhatIsMoreHimThanGrassBesideHisEdgeAndNothingBesideAHardEdge) {
    struct Case {
        std::string name;
        cv::Scalar beside;             // the colour of column 29
        bool line = false;             // column 29 is known to be a painted line
        std::optional<cv::Rect> patch; // ground of the colour `beside` about it
        bool his;
    };
    const Case cases[] = {
        {"more his kit than grass", mixed(kKit, kGrass, 0.6), false, std::nullopt, true},
        {"his kit itself, the cut's edge a pixel in", kKit, false, std::nullopt, true},
        {"a faint blend, under the unmixing's half mark", mixed(kKit, kGrass, 0.3), false, std::nullopt,
         false},
        {"the grass itself beside a hard edge", kGrass, false, std::nullopt, false},
        {"a cone beside a hard edge", cv::Scalar(0, 120, 240), false, std::nullopt, false},
        {"another player's white kit", cv::Scalar(235, 235, 235), false, std::nullopt, false},
        {"a painted line of his blend's colour", mixed(kKit, kGrass, 0.6), true, std::nullopt, false},
        {"a patch of darker ground beside him", mixed(kKit, kGrass, 0.6), false, cv::Rect(24, 10, 5, 60),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edge e;
        e.bgr(cv::Rect(29, 10, 1, 60)).setTo(c.beside);
        if (c.patch) e.bgr(*c.patch).setTo(c.beside);
        if (c.line) {
            e.others = cv::Mat::zeros(e.bgr.size(), CV_8UC1);
            e.others(cv::Rect(29, 0, 1, 80)).setTo(255);
        }
        const cv::Mat out = e.rimmed();
        for (const int y : {20, 40, 60})
            EXPECT_EQ(out.at<float>(y, 29) > 0.5f, c.his) << "row " << y << ": " << out.at<float>(y, 29);
        // One pixel at most: the grass past it, and all of him, stay as they were.
        cv::Mat changed = out != e.alpha;
        changed(cv::Rect(29, 0, 1, 80)).setTo(0);
        EXPECT_EQ(cv::countNonZero(changed), 0);
    }
}

} // namespace cutout_rim_test
} // namespace zb
