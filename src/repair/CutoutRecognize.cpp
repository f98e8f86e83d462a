// The first and most careful of the click cut-out's strategies: people box → grass key →
// GrabCut. The grass key alone loses a player's green-tinted edges and keeps the white line he
// stands on; the graph cut fixes both from the colours of the two sides, and the people box keeps
// a second player beside him out of the region.

#include "repair/ClickPlayerCutout.h"

#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
#include "platform/vision/PersonDetector.h"
#include "platform/vision/VisionImages.h"
#include "render/RenderError.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace zb {
namespace {

// Working height of the graph cut. Measured on 720p and 1080p synthetic players: above 160 px
// the cut-out gets no closer to the drawn silhouette and the graph cut's time grows with the
// pixel count; a 4K crop would otherwise cost ten times as much.
constexpr int kWorkHeight = 160;
// GrabCut's rounds: the second still moves the edge by a pixel or two, a third hardly at all.
constexpr int kRounds = 2;
// The seed disc that is surely player, as a share of the working height.
constexpr double kSeedRadius = 0.035;
// The component kept must come this close to the seed (normalised crop units).
constexpr double kSeedReach = 0.16;
// Extra working pixels around the people box before everything outside counts as ground: the
// detector's box is trimmed to the body and may clip an arm or a boot.
constexpr double kBoxSlack = 0.08;

[[noreturn]] void refuse(std::string_view japanese) {
    throw RenderError(L10n::text(japanese));
}

std::array<double, 3> chromaticity(double r, double g, double b) {
    const double sum = std::max(r + g + b, 0.06);
    return {r / sum, g / sum, b / sum};
}

// The ground's chromaticity when the clip has no colour: the median of the crop's outer band,
// which is ground around a player in all but the most crowded crops.
std::array<double, 3> borderChromaticity(const cv::Mat& bgr) {
    std::array<std::vector<double>, 3> values;
    const int band = std::max(1, std::min(bgr.cols, bgr.rows) / 10);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            if (x >= band && x < bgr.cols - band && y >= band && y < bgr.rows - band) continue;
            const cv::Vec3b px = bgr.at<cv::Vec3b>(y, x);
            const auto c = chromaticity(px[2] / 255.0, px[1] / 255.0, px[0] / 255.0);
            for (int k = 0; k < 3; ++k)
                values[k].push_back(c[k]);
        }
    std::array<double, 3> median{};
    for (int k = 0; k < 3; ++k) {
        auto& v = values[k];
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median[k] = v[v.size() / 2];
    }
    return median;
}

// The person box (working pixels) that holds the seed, the most confident first; none when the
// detector finds nobody there.
std::optional<cv::Rect> personBox(vision::PersonDetector& detector, const QImage& work, cv::Point seed) {
    const auto people = detector.detect(work, work.rect());
    for (const auto& person : people) {
        const cv::Rect box = vision::pixelBox(person.box, work.width(), work.height());
        const int slackX = int(std::lround(kBoxSlack * work.width()));
        const int slackY = int(std::lround(kBoxSlack * work.height()));
        const cv::Rect wide =
            cv::Rect(box.x - slackX, box.y - slackY, box.width + 2 * slackX, box.height + 2 * slackY) &
            cv::Rect(0, 0, work.width(), work.height());
        if (wide.contains(seed)) return wide;
    }
    return std::nullopt;
}

} // namespace

QImage ClickPlayerCutout::recognize(const QImage& source, Point seed, const Ground& ground,
                                    vision::PersonDetector* detector) {
    const QImage crop = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = crop.width();
    const int h = crop.height();
    if (crop.isNull() || w < 8 || h < 8) refuse("選手を認識できませんでした。");
    const double scale = std::min(1.0, double(kWorkHeight) / h);
    const QImage work = scale < 1 ? crop.scaled(std::max(1, int(std::lround(w * scale))), kWorkHeight,
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  : crop;
    const int ww = work.width();
    const int wh = work.height();
    const cv::Mat bgr = vision::bgrImage(work);
    const cv::Point seedPixel(std::clamp(int(seed.x * ww), 0, ww - 1), std::clamp(int(seed.y * wh), 0, wh - 1));

    // The grass key: pixels whose chromaticity lies within the tolerance of the ground's are
    // probably ground; shadows and mowing stripes change the brightness, not the chromaticity.
    const std::array<double, 3> groundChroma =
        ground.color && ground.color->size() >= 3 ? chromaticity((*ground.color)[0], (*ground.color)[1], (*ground.color)[2])
                                                   : borderChromaticity(bgr);
    const double tolerance = std::max(ground.tolerance, 0.02);
    cv::Mat mask(wh, ww, CV_8UC1);
    int probablePlayer = 0;
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const cv::Vec3b px = bgr.at<cv::Vec3b>(y, x);
            const auto c = chromaticity(px[2] / 255.0, px[1] / 255.0, px[0] / 255.0);
            const double d = std::hypot(c[0] - groundChroma[0], c[1] - groundChroma[1], c[2] - groundChroma[2]);
            const bool player = d > tolerance;
            mask.at<std::uint8_t>(y, x) = player ? cv::GC_PR_FGD : cv::GC_PR_BGD;
            probablePlayer += player;
        }
    if (probablePlayer == 0) refuse("選手を認識できませんでした。");

    std::shared_ptr<vision::PersonDetector> owned;
    if (!detector) {
        owned = vision::defaultPersonDetector();
        detector = owned.get();
    }
    if (const auto box = personBox(*detector, work, seedPixel)) {
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x)
                if (!box->contains(cv::Point(x, y))) mask.at<std::uint8_t>(y, x) = cv::GC_BGD;
    }
    // The disc at the click is player, where it is not ground: a click on the grass beside a
    // player must not make a player of the grass.
    const int radius = std::max(1, int(std::lround(kSeedRadius * wh)));
    for (int y = seedPixel.y - radius; y <= seedPixel.y + radius; ++y)
        for (int x = seedPixel.x - radius; x <= seedPixel.x + radius; ++x)
            if (x >= 0 && y >= 0 && x < ww && y < wh && std::hypot(x - seedPixel.x, y - seedPixel.y) <= radius &&
                mask.at<std::uint8_t>(y, x) == cv::GC_PR_FGD)
                mask.at<std::uint8_t>(y, x) = cv::GC_FGD;

    try {
        cv::Mat backgroundModel, foregroundModel;
        cv::grabCut(bgr, mask, cv::Rect(), backgroundModel, foregroundModel, kRounds, cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        // One side without samples (all ground or all player): nothing to separate.
        refuse("選手を認識できませんでした。");
    }
    const cv::Mat player = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);

    cv::Mat labels;
    const int count = cv::connectedComponents(player, labels, 8, CV_32S);
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const int label = labels.at<int>(y, x);
            if (label == 0) continue;
            const double d = std::hypot(double(x) / ww - seed.x, double(y) / wh - seed.y);
            if (d < bestDistance) {
                bestDistance = d;
                best = label;
            }
        }
    if (count < 2 || best == 0 || !(bestDistance < kSeedReach)) refuse("クリックした選手を特定できませんでした。");

    // A soft edge of about a working pixel, then at the crop's own size.
    cv::Mat alpha;
    cv::Mat(labels == best).convertTo(alpha, CV_32F, 1.0 / 255);
    cv::GaussianBlur(alpha, alpha, cv::Size(3, 3), 0.7);
    if (ww != w || wh != h) cv::resize(alpha, alpha, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) refuse("選手を切り抜けませんでした。");
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(crop.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const float* a = alpha.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const double k = std::clamp<double>(a[x], 0, 1);
            o[x] = qRgba(int(qRed(in[x]) * k), int(qGreen(in[x]) * k), int(qBlue(in[x]) * k), int(qAlpha(in[x]) * k));
        }
    }
    if (!PlayerMovement::hasSubject(out)) refuse("選手を切り抜けませんでした。");
    return out;
}

} // namespace zb
