// The player's shoes under his legs, told from his cast shadow by where they lie.

#include "repair/CutoutShoes.h"

#include "repair/CutoutGround.h"
#include "repair/CutoutTuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zb::cutout {

cv::Mat withShoesUnderLegs(const cv::Mat& smooth, const cv::Mat& groundOfLines, const cv::Mat& figure,
                           double bodyHeight) {
    const cv::Rect bounds = cv::boundingRect(figure);
    if (bounds.empty() || bodyHeight < tuning::kShoesLeastBodyPx) return figure;
    const int bottom = bounds.br().y - 1;
    const int legsTop = std::max(0, int(std::lround(bottom - tuning::kShoesLegsBodyHeights * bodyHeight)));
    const int shoeBottom = std::min(figure.rows - 1 - tuning::kShoesClearOfEdgePx,
                                    bottom + int(std::ceil(tuning::kShoesBelowBodyHeights * bodyHeight)));
    const int reach = std::max(1, int(std::lround(tuning::kShoesReachBodyHeights * bodyHeight)));
    const int near = std::max(1, int(std::lround(tuning::kFeetGroundNearBodyHeights * bodyHeight)));
    const int far = std::max(near + 2, int(std::lround(tuning::kFeetGroundFarBodyHeights * bodyHeight)));
    const int left = std::max(0, bounds.x - reach), right = std::min(figure.cols, bounds.br().x + reach);
    if (shoeBottom < legsTop || right <= left) return figure;

    // What differs from the ground beside him on his own row, darkened evenly or not: the ground is
    // the median of the row beside the figure, a little off it.
    cv::Mat off;
    cv::dilate(figure, off, cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * near + 1, 2 * near + 1}));
    cv::Mat differs = cv::Mat::zeros(figure.size(), CV_8UC1);
    std::vector<cv::Vec3s> samples;
    for (int y = legsTop; y <= shoeBottom; ++y) {
        const auto beside = groundOnRow(smooth, off, y, bounds, far, near, samples);
        if (!beside) continue;
        const cv::Vec3d ground = *beside;
        for (int x = left; x < right; ++x) {
            if (groundOfLines.at<std::uint8_t>(y, x)) continue;
            const cv::Vec3b c = smooth.at<cv::Vec3b>(y, x);
            double most = 0;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::abs(c[k] - ground[k]));
            if (most > tuning::kShoesContrastLevels8) differs.at<std::uint8_t>(y, x) = 255;
        }
    }

    // Straight down from his legs through what differs, to a shoe's height below his lowest row.
    cv::Mat shoes = cv::Mat::zeros(figure.size(), CV_8UC1);
    for (int x = left; x < right; ++x) {
        bool hanging = false;
        for (int y = legsTop; y <= shoeBottom; ++y) {
            const bool his = figure.at<std::uint8_t>(y, x) != 0;
            hanging = his || (hanging && differs.at<std::uint8_t>(y, x));
            if (hanging && !his) shoes.at<std::uint8_t>(y, x) = 255;
        }
    }
    // Out forward or back along those rows as far as a shoe reaches beside the leg.
    cv::Mat feet = figure | shoes;
    for (int y = legsTop; y <= shoeBottom; ++y)
        for (int x = left; x < right; ++x) {
            if (!shoes.at<std::uint8_t>(y, x)) continue;
            for (const int step : {-1, 1})
                for (int d = 1, to = x + step;
                     d <= reach && to >= left && to < right && differs.at<std::uint8_t>(y, to);
                     ++d, to += step)
                    feet.at<std::uint8_t>(y, to) = 255;
        }
    // A speck of the tarmac's grain is no shoe: only what is at least a few pixels across stays.
    cv::Mat added = feet & ~figure;
    cv::morphologyEx(added, added, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}));
    return figure | added;
}

} // namespace zb::cutout
