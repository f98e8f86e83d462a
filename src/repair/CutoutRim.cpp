// The rim of a recognised cut-out: the pixels beside his edge that are more him than ground by
// their colours, where the cut put them outside him. The cut decides on the enlarged raster which
// side of his edge a pixel lies on, and the edge's alpha is unmixed from that side's surest
// colours; where the cut's edge runs a pixel inside his, the unmixing reads his own edge as ground
// and the pixel stays under half however much of him it holds. Here each pixel next to him is
// compared with the ground just beyond it and with his colours just inside his edge: it is his
// where it stands out from nearly all of that ground as a blend shows and lies at least halfway
// along the way from the ground's colour to one of his.

#include "repair/CutoutRim.h"

#include "repair/CutoutGround.h"
#include "repair/CutoutTuning.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zb::cutout {
namespace {

// The widest channel of `v`.
float widest(const cv::Vec3f& v) {
    return std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
}

} // namespace

void withRim(const cv::Mat& bgr, const cv::Mat& others, cv::Mat& alpha) {
    const int w = bgr.cols, h = bgr.rows;
    const cv::Mat hard = alpha > 0.5f;
    cv::Mat beyond, inside;
    cv::distanceTransform(~hard, beyond, cv::DIST_L2, 3);
    cv::distanceTransform(hard, inside, cv::DIST_L2, 3);
    cv::Mat out = alpha.clone();
    std::vector<cv::Vec3s> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A pixel touching the figure (8-neighbours), some of which the unmixing already gives
            // him, and no thing known to be another's.
            if (hard.at<std::uint8_t>(y, x) || beyond.at<float>(y, x) > 1.5f) continue;
            if (alpha.at<float>(y, x) < tuning::kRimLeastUnmixedRatio) continue;
            if (!others.empty() && others.at<std::uint8_t>(y, x)) continue;
            // The ground beyond it: the pixels about it that lie clear of him.
            samples.clear();
            constexpr int reach = tuning::kRimGroundReachPx;
            for (int qy = std::max(0, y - reach); qy <= std::min(h - 1, y + reach); ++qy)
                for (int qx = std::max(0, x - reach); qx <= std::min(w - 1, x + reach); ++qx)
                    if (beyond.at<float>(qy, qx) >= tuning::kRimGroundClearPx)
                        samples.emplace_back(bgr.at<cv::Vec3b>(qy, qx));
            if (int(samples.size()) < tuning::kRimLeastGroundSamples) continue;
            // It shows against the ground only where it is unlike nearly all of it: the ground
            // about him is no one colour (gravel, a kerb's shade, mown stripes), and a pixel as
            // dark as a patch of it beside him may be that patch.
            const cv::Vec3f c(bgr.at<cv::Vec3b>(y, x));
            const auto alike = std::ranges::count_if(samples, [&](const cv::Vec3s& s) {
                return widest(c - cv::Vec3f(s[0], s[1], s[2])) <= tuning::kUnmixVisibleLevels8;
            });
            if (double(alike) > tuning::kRimGroundAlikeShare * double(samples.size())) continue;
            // The best mix of the ground's middle colour with one of his colours inside his edge
            // (his edge pixels are blends themselves: against them a pixel a third him reads as
            // half).
            const cv::Vec3f ground(medianColour(samples));
            const cv::Vec3f off = c - ground;
            double best = tuning::kRimMissLevels8 * tuning::kRimMissLevels8, share = -1, span = 0;
            constexpr int his = tuning::kRimFigureReachPx;
            for (int qy = std::max(0, y - his); qy <= std::min(h - 1, y + his); ++qy)
                for (int qx = std::max(0, x - his); qx <= std::min(w - 1, x + his); ++qx) {
                    if (inside.at<float>(qy, qx) < tuning::kRimFigureDepthPx) continue;
                    const cv::Vec3f towards = cv::Vec3f(bgr.at<cv::Vec3b>(qy, qx)) - ground;
                    const double spread = towards.dot(towards);
                    if (spread < tuning::kUnmixContrastLevels8 * tuning::kUnmixContrastLevels8) continue;
                    const double a = std::clamp(double(off.dot(towards)) / spread, 0.0, 1.0);
                    const cv::Vec3f miss = off - float(a) * towards;
                    if (const double e = miss.dot(miss); e < best) {
                        best = e;
                        share = a;
                        span = widest(towards);
                    }
                }
            // Less than half of him is where the unmixing put the edge's half mark: left as it is.
            if (share < tuning::kRimLeastShare) continue;
            // The edge's alpha as the unmixing maps a blend to it (half covered where the blend
            // first shows), and more than half, as the pixel is his.
            const double v = std::clamp(tuning::kUnmixVisibleLevels8 / span, tuning::kVisibleLeastRatio,
                                        tuning::kVisibleMostRatio);
            const double shown = share < v || v >= 1 ? 0.5 * share / v : 0.5 + 0.5 * (share - v) / (1 - v);
            float& a = out.at<float>(y, x);
            a = std::max(a, float(std::clamp(shown, tuning::kRimLeastAlphaRatio, 1.0)));
        }
    alpha = out;
}

} // namespace zb::cutout
