// The first and most careful of the click cut-out's strategies: grass key → body box → GrabCut.
// The grass key alone loses a player's green-tinted edges and keeps the white line he stands on;
// the graph cut fixes both from the colours of the two sides, and the body box keeps players
// elsewhere in the crop out of the region.

#include "repair/ClickPlayerCutout.h"

#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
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

// Working height of the graph cut, measured on chest clicks at 720p and 1080p synthetic players
// (mean overlap with the drawn silhouette): 96 px 0.83, 128 px 0.88, 160 px and above 0.88 with
// no further gain, while the graph cut's time grows with the pixel count; a 4K crop would
// otherwise cost ten times as much.
constexpr int kWorkHeight = 160;
// GrabCut's rounds: the second still moves the edge by a pixel or two, a third hardly at all.
constexpr int kRounds = 2;
// The seed disc that is surely player, as a share of the working height.
constexpr double kSeedRadius = 0.035;
// The component kept must come this close to the seed (normalised crop units).
constexpr double kSeedReach = 0.16;
// Extra room around the keyed body, as a share of the working raster, before everything outside
// counts as ground: the key may lose an arm's green-tinted edge or a boot in the shade.
constexpr double kBoxSlack = 0.08;

[[noreturn]] void refuseCut(std::string_view japanese) {
    throw RenderError(L10n::text(japanese));
}

// The grass colours along the crop's border: the median of each stretch of border that is mostly
// green, four stretches a side, so grass in the sun and in the stands' shade each give one.
std::vector<GroundKey::Color> borderGroundColors(const GroundKey::Pixels& pixels, int w, int h) {
    std::vector<GroundKey::Color> colors;
    const auto stretch = [&](cv::Point from, cv::Point to) {
        const int n = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) + 1;
        std::array<std::vector<double>, 3> channels;
        for (int i = 0; i < n; ++i) {
            const int x = from.x + (to.x - from.x) * i / std::max(1, n - 1);
            const int y = from.y + (to.y - from.y) * i / std::max(1, n - 1);
            const GroundKey::Color c = pixels.rgb(x, y);
            if (c[1] > 1.04 * c[0] && c[1] > 1.15 * c[2])
                for (int ch = 0; ch < 3; ++ch)
                    channels[ch].push_back(c[ch]);
        }
        if (2 * channels[0].size() < std::size_t(n)) return;
        GroundKey::Color median{};
        for (int ch = 0; ch < 3; ++ch) {
            auto& v = channels[ch];
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            median[ch] = v[v.size() / 2];
        }
        colors.push_back(median);
    };
    constexpr int kStretches = 4;
    for (int i = 0; i < kStretches; ++i) {
        const int x0 = (w - 1) * i / kStretches, x1 = (w - 1) * (i + 1) / kStretches;
        const int y0 = (h - 1) * i / kStretches, y1 = (h - 1) * (i + 1) / kStretches;
        stretch({x0, 0}, {x1, 0});
        stretch({x0, h - 1}, {x1, h - 1});
        stretch({0, y0}, {0, y1});
        stretch({w - 1, y0}, {w - 1, y1});
    }
    return colors;
}

// The bounds (working pixels, with slack) of the keyed region joined to the seed or to a keyed
// pixel near it; none when no keyed pixel lies near the seed.
std::optional<cv::Rect> bodyBox(const cv::Mat& keyed, cv::Point seed) {
    cv::Mat labels;
    cv::Mat stats, centroids;
    // A one-pixel bridge joins limbs the key split at a thin, grass-coloured seam.
    cv::Mat joined;
    cv::dilate(keyed, joined, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
    const int reach = std::max(2, int(std::lround(kSeedRadius * keyed.rows * 2)));
    int label = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int y = std::max(0, seed.y - reach); y <= std::min(keyed.rows - 1, seed.y + reach); ++y)
        for (int x = std::max(0, seed.x - reach); x <= std::min(keyed.cols - 1, seed.x + reach); ++x) {
            const int l = labels.at<int>(y, x);
            const double d = std::hypot(x - seed.x, y - seed.y);
            if (l != 0 && d < nearest) {
                nearest = d;
                label = l;
            }
        }
    if (label == 0) return std::nullopt;
    const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                       stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
    const int slackX = int(std::lround(kBoxSlack * keyed.cols));
    const int slackY = int(std::lround(kBoxSlack * keyed.rows));
    return cv::Rect(box.x - slackX, box.y - slackY, box.width + 2 * slackX, box.height + 2 * slackY) &
           cv::Rect(0, 0, keyed.cols, keyed.rows);
}

} // namespace

QImage ClickPlayerCutout::recognize(const QImage& source, Point seed, const Ground& ground) {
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

    // The grass key: pixels the key calls ground are probably ground; mowing stripes change the
    // brightness, not the chromaticity the key compares. The stands' shade does shift the
    // chromaticity, and its edge may cross the crop, so the grass along the crop's border and the
    // key's own estimate around the player are asked as well: any of them calling a pixel ground
    // makes it probable ground.
    const GroundKey::Pixels pixels(work);
    std::vector<GroundKey::Color> groundColors = borderGroundColors(pixels, ww, wh);
    groundColors.push_back(GroundKey::automaticColor(pixels, seedPixel.x, seedPixel.y));
    if (ground.color) groundColors.push_back(GroundKey::color(*ground.color));
    cv::Mat keyed(wh, ww, CV_8UC1);
    for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
            const GroundKey::Color c = pixels.rgb(x, y);
            bool player = true;
            for (const auto& g : groundColors)
                player = player && GroundKey::alpha(c, g, ground.tolerance) > 0.5;
            keyed.at<std::uint8_t>(y, x) = player ? 255 : 0;
        }

    // The body is the keyed region joined to the click; everything beyond its bounds (with a
    // little slack for an edge the key lost) is surely ground. A detector's people box would be
    // the alternative, but a player filling the crop from head to cut-off boots is no person to
    // it, and its box then held the shirt alone.
    const std::optional<cv::Rect> body = bodyBox(keyed, seedPixel);
    if (!body) refuseCut("選手を認識できませんでした。");
    cv::Mat mask(wh, ww, CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (int y = body->y; y < body->y + body->height; ++y)
        for (int x = body->x; x < body->x + body->width; ++x)
            mask.at<std::uint8_t>(y, x) = keyed.at<std::uint8_t>(y, x) ? cv::GC_PR_FGD : cv::GC_PR_BGD;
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
