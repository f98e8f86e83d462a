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
#include "repair/GroundKey.h"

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

[[noreturn]] void refuseCut(std::string_view japanese) {
    throw RenderError(L10n::text(japanese));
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
    if (crop.isNull() || w < 8 || h < 8) refuseCut("選手を認識できませんでした。");
    const double scale = std::min(1.0, double(kWorkHeight) / h);
    const QImage work = scale < 1 ? crop.scaled(std::max(1, int(std::lround(w * scale))), kWorkHeight,
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  : crop;
    const int ww = work.width();
    const int wh = work.height();
    const cv::Mat bgr = vision::bgrImage(work);
    const cv::Point seedPixel(std::clamp(int(seed.x * ww), 0, ww - 1),
                              std::clamp(int(seed.y * wh), 0, wh - 1));

    // The grass key: pixels the key calls ground are probably ground; shadows and mowing stripes
    // change the brightness, not the chromaticity the key compares. Without the clip's colour the
    // key's own estimate around the player stands in.
    const GroundKey::Color groundColor =
        ground.color ? GroundKey::color(*ground.color)
                     : GroundKey::automaticColor(GroundKey::Pixels(work), seedPixel.x, seedPixel.y);
    const GroundKey::Pixels pixels(work);
    cv::Mat mask(wh, ww, CV_8UC1);
    int probablePlayer = 0;
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const bool player = GroundKey::alpha(pixels.rgb(x, y), groundColor, ground.tolerance) > 0.5;
            mask.at<std::uint8_t>(y, x) = player ? cv::GC_PR_FGD : cv::GC_PR_BGD;
            probablePlayer += player;
        }
    if (probablePlayer == 0) refuseCut("選手を認識できませんでした。");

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
            if (x >= 0 && y >= 0 && x < ww && y < wh &&
                std::hypot(x - seedPixel.x, y - seedPixel.y) <= radius &&
                mask.at<std::uint8_t>(y, x) == cv::GC_PR_FGD)
                mask.at<std::uint8_t>(y, x) = cv::GC_FGD;

    try {
        cv::Mat backgroundModel, foregroundModel;
        cv::grabCut(bgr, mask, cv::Rect(), backgroundModel, foregroundModel, kRounds, cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        // One side without samples (all ground or all player): nothing to separate.
        refuseCut("選手を認識できませんでした。");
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
    if (count < 2 || best == 0 || !(bestDistance < kSeedReach))
        refuseCut("クリックした選手を特定できませんでした。");

    // A soft edge of about a working pixel, then at the crop's own size.
    cv::Mat alpha;
    cv::Mat(labels == best).convertTo(alpha, CV_32F, 1.0 / 255);
    cv::GaussianBlur(alpha, alpha, cv::Size(3, 3), 0.7);
    if (ww != w || wh != h) cv::resize(alpha, alpha, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) refuseCut("選手を切り抜けませんでした。");
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(crop.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const float* a = alpha.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
            const double k = std::clamp<double>(a[x], 0, 1);
            o[x] = qRgba(int(qRed(in[x]) * k), int(qGreen(in[x]) * k), int(qBlue(in[x]) * k),
                         int(qAlpha(in[x]) * k));
        }
    }
    if (!PlayerMovement::hasSubject(out)) refuseCut("選手を切り抜けませんでした。");
    return out;
}

} // namespace zb
