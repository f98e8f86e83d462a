// Taking the clicked figure apart from what touches him: drawn figures of flat colours on black
// (off the figure), each case one reason a region leaves or stays.

#include "repair/CutoutSeparation.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>

namespace zb {
namespace cutout_separation_test {

const cv::Scalar kRed(40, 30, 200), kBlue(180, 70, 40), kSkin(120, 160, 220), kWhite(245, 245, 245),
    kBlack(30, 25, 25), kYellow(40, 220, 235);

// A standing figure 100 px tall with its feet at `feet`: head, shirt with arms, shorts, legs.
void drawFigure(cv::Mat& image, cv::Point feet, const cv::Scalar& shirt, const cv::Scalar& shorts) {
    const int x = feet.x, y = feet.y;
    cv::circle(image, {x, y - 90}, 9, kSkin, cv::FILLED);
    cv::rectangle(image, cv::Rect(x - 16, y - 80, 32, 32), shirt, cv::FILLED);
    cv::rectangle(image, cv::Rect(x - 22, y - 78, 6, 28), kSkin, cv::FILLED);
    cv::rectangle(image, cv::Rect(x + 16, y - 78, 6, 28), kSkin, cv::FILLED);
    cv::rectangle(image, cv::Rect(x - 14, y - 48, 28, 14), shorts, cv::FILLED);
    cv::rectangle(image, cv::Rect(x - 12, y - 34, 8, 34), kSkin, cv::FILLED);
    cv::rectangle(image, cv::Rect(x + 4, y - 34, 8, 34), kSkin, cv::FILLED);
}

cv::Mat figureOf(const cv::Mat& image) {
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey > 0;
}

struct Case {
    const char* name;
    std::function<void(cv::Mat&)> draw; // the clicked figure stands at (70, 210), clicked on the chest
    std::vector<cv::Point> kept, gone;
    double leastHeight = 0; // how tall he is known to be
};

TEST(CutoutSeparation, TakesTheClickedFigureApartFromWhatTouchesHim) {
    const std::vector<Case> cases{
        {"alone: every part of him stays",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kRed, kWhite);
         },
         {{70, 120}, {70, 145}, {52, 150}, {70, 168}, {62, 200}, {78, 200}},
         {}},
        {"another kit beside him at shirt height goes, with the shorts below it",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kRed, kWhite);
             drawFigure(m, {108, 210}, kBlue, kBlack);
         },
         {{70, 120}, {70, 145}, {70, 168}, {62, 200}},
         {{110, 145}, {110, 168}}},
        {"a player above him goes: nobody is taller than his torso allows",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kRed, kWhite);
             drawFigure(m, {75, 110}, kYellow, kBlack);
         },
         {{70, 145}, {70, 168}, {62, 200}},
         {{75, 45}, {75, 70}}},
        {"a pitch line along his arm goes, the arm stays",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kRed, kBlack);
             cv::line(m, {47, 20}, {47, 239}, kWhite, 2);
         },
         {{70, 145}, {51, 150}, {70, 168}, {62, 200}},
         {{47, 40}, {47, 230}}},
        // The shirt's colours chain: its rim is as near the clicked upper half as the lower half
        // is, but the rim and the lower half lie too far apart to be one even colour. Measured
        // from the rim, which is met first, the lower half looked like another kit beside him.
        {"a shaded shirt with a darker rim stays whole",
         [](cv::Mat& m) {
             const cv::Scalar upper(180, 70, 40), lower(200, 90, 60), rim(160, 50, 20);
             drawFigure(m, {70, 210}, upper, kBlack);
             cv::rectangle(m, cv::Rect(54, 146, 32, 16), lower, cv::FILLED);
             cv::rectangle(m, cv::Rect(54, 130, 32, 32), rim, 1);
         },
         {{70, 138}, {60, 140}, {70, 152}, {60, 158}, {80, 158}, {70, 168}, {62, 200}},
         {}},
        // Clicked on the shaded half of his jacket, the lit half beside it is of the same hue.
        {"the lit side of his jacket beside the shaded one stays, with the arm on it",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kBlue, kBlack);
             cv::rectangle(m, cv::Rect(70, 130, 16, 32), kBlue * 0.6, cv::FILLED);
         },
         {{60, 140}, {80, 140}, {51, 150}, {70, 168}, {62, 200}},
         {}},
        // A jacket red in front and navy at the back, clicked on the red: the navy is another
        // colour beside the torso, level with it, but no wider together with it than one person.
        {"a jacket of two colours stays whole",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kRed, kBlack);
             cv::rectangle(m, cv::Rect(54, 130, 14, 32), kBlue, cv::FILLED);
         },
         {{58, 135}, {60, 150}, {80, 140}, {70, 168}, {62, 200}},
         {},
         100},
        // A band across his chest under the click is a few pixels high, but he is known to be
        // as tall as the figure.
        {"a band across the chest under the click keeps the legs of a player known to be tall",
         [](cv::Mat& m) {
             drawFigure(m, {70, 210}, kWhite, kBlack);
             cv::rectangle(m, cv::Rect(54, 140, 32, 8), kRed, cv::FILLED);
         },
         {{70, 144}, {70, 135}, {70, 155}, {70, 168}, {62, 200}, {78, 200}},
         {},
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image(240, 140, CV_8UC3, cv::Scalar(0, 0, 0));
        c.draw(image);
        const cv::Mat figure = figureOf(image);
        const cv::Mat kept = cutout::clickedFigure(image, figure, {70, 145}, c.leastHeight);
        for (const cv::Point p : c.kept)
            EXPECT_NE(kept.at<std::uint8_t>(p), 0) << p.x << "," << p.y;
        for (const cv::Point p : c.gone) {
            ASSERT_NE(figure.at<std::uint8_t>(p), 0) << "not on the figure: " << p.x << "," << p.y;
            EXPECT_EQ(kept.at<std::uint8_t>(p), 0) << p.x << "," << p.y;
        }
    }
}

} // namespace cutout_separation_test
} // namespace zb
