// The shoes under a player's legs: taken where they hang from his legs, however evenly they
// darken the ground, while his cast shadow running out sideways below them and a painted line
// under them stay the ground's.

#include "repair/CutoutShoes.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace zb {
namespace cutout_shoes_test {

// A figure 90 rows tall on grey tarmac: a trunk over two legs (columns 60–64 and 76–80) down to
// row 99. Under the left leg a dark shoe, the tarmac darkened evenly to half (rows 100–102, columns
// 58–66); from there his shadow runs out to the right, below both shoes and past them (rows
// 100–104, columns 67–95).
struct Walker {
    cv::Mat smooth = cv::Mat(140, 160, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::Mat figure = cv::Mat::zeros(140, 160, CV_8UC1);
    cv::Mat lines = cv::Mat::zeros(140, 160, CV_8UC1);
    Walker() {
        figure(cv::Rect(55, 10, 31, 50)).setTo(255);
        figure(cv::Rect(60, 60, 5, 40)).setTo(255);
        figure(cv::Rect(76, 60, 5, 40)).setTo(255);
        smooth.setTo(cv::Scalar(40, 30, 90), figure);
        smooth(cv::Rect(67, 100, 29, 5)).setTo(cv::Scalar(90, 90, 90));
        smooth(cv::Rect(58, 100, 9, 3)).setTo(cv::Scalar(70, 70, 70));
    }
    cv::Mat refined(double bodyHeight = 100) const {
        return cutout::withShoesUnderLegs(smooth, lines, figure, bodyHeight);
    }
};

bool at(const cv::Mat& m, int x, int y) {
    return m.at<std::uint8_t>(y, x) != 0;
}

TEST(CutoutShoes, TheShoesUnderHisLegsAreHisAndTheShadowRunningOutBesideThemIsNot) {
    const Walker w;
    const cv::Mat out = w.refined();
    EXPECT_EQ(cv::countNonZero(out & w.figure), cv::countNonZero(w.figure)) << "all of him stays";
    // The dark shoe under his left leg, its toe beside the leg included.
    for (const cv::Point p : {cv::Point(59, 101), cv::Point(62, 101), cv::Point(65, 100), cv::Point(62, 102)})
        EXPECT_TRUE(at(out, p.x, p.y)) << p;
    // Under his right leg the ground his shadow darkens is his shoe's place too.
    EXPECT_TRUE(at(out, 78, 101));
    // The shadow farther out than a shoe reaches, and below a shoe's height, is ground.
    for (const cv::Point p : {cv::Point(90, 101), cv::Point(94, 100), cv::Point(62, 104), cv::Point(78, 104)})
        EXPECT_FALSE(at(out, p.x, p.y)) << p;
    // The tarmac is never taken.
    EXPECT_FALSE(at(out, 40, 101));
    EXPECT_FALSE(at(out, 70, 80));
}

TEST(CutoutShoes, APaintedLineUnderHisShoesAndATinyFigureAreLeftAsTheyAre) {
    Walker w;
    w.lines(cv::Rect(0, 100, 160, 5)).setTo(255);
    EXPECT_EQ(cv::countNonZero(w.refined() != w.figure), 0) << "the line under him is the ground's";
    w.lines.setTo(0);
    EXPECT_EQ(cv::countNonZero(w.refined(10) != w.figure), 0) << "a figure too small to tell shoe rows";
}

} // namespace cutout_shoes_test
} // namespace zb
