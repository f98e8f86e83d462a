// The strategy chain of the click cut-out: recognize (CutoutRecognize.cpp), then the person mask,
// then the contrast estimate, the first whose cut does not throw giving the cut-out of a box. The
// box itself and how a click's cut-out is made of its cuts are in CutoutBox.cpp and
// CutoutPipeline.cpp.

#include "repair/ClickPlayerCutout.h"

#include "ghost/PlayerMovement.h"
#include "ghost/PlayerSprites.h"
#include "model/Localization.h"
#include "platform/vision/PersonSegmenter.h"
#include "platform/vision/VisionImages.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/CutoutBox.h"
#include "repair/CutoutGround.h"
#include "repair/CutoutRepair.h"
#include "repair/CutoutSeparation.h"
#include "repair/CutoutTuning.h"
#include "repair/StoredPng.h"

#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace zb {
namespace {

[[noreturn]] void fail(std::string_view japanese) {
    throw RenderError(L10n::text(japanese));
}

// Breadth-first growth from `start` over the pixels within `reach` columns and rows that
// `joins` accepts.
template <typename Joins>
std::vector<std::size_t> grow(std::size_t start, int width, int height, int reach, Joins joins) {
    std::vector<bool> visited(std::size_t(width) * height, false);
    std::vector<std::size_t> region;
    std::deque<std::size_t> queue{start};
    visited[start] = true;
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        region.push_back(i);
        const int x = int(i % width);
        const int y = int(i / width);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const std::size_t n = std::size_t(ny) * width + nx;
                if (visited[n] || !joins(nx, ny, n)) continue;
                visited[n] = true;
                queue.push_back(n);
            }
    }
    return region;
}

// The crop with every pixel of `region` scaled by its alpha (0…1) and everything else cleared.
QImage isolate(const QImage& crop, const std::vector<std::size_t>& region, const std::vector<double>& alpha) {
    QImage out(crop.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int width = crop.width();
    for (const std::size_t i : region) {
        const int x = int(i % width);
        const int y = int(i / width);
        const QRgb px = reinterpret_cast<const QRgb*>(crop.constScanLine(y))[x];
        const double a = alpha[i];
        reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
            qRgba(int(qRed(px) * a), int(qGreen(px) * a), int(qBlue(px) * a), int(qAlpha(px) * a));
    }
    return out;
}

// Whether a region of `size` pixels is too small to be a person in a crop of w × h: the box around
// a chest click holds a player of 40 pixels or more, who covers some 5 % of it, while a strap, a
// scarf or a hand that stood out where his jacket matched the ground covers well under 1 %.
bool tooSmallForAPerson(std::size_t size, int w, int h) {
    return double(size) < cutout::tuning::kLeastPersonCropShare * w * h;
}

// How surely each pixel of `bgr` is not ground, 0…1 (CV_32F), by the crop's ground model: the
// one recognize starts from.
cv::Mat groundDifference(const cv::Mat& bgr, const ClickPlayerCutout::Ground& ground) {
    return cutout::GroundModel(bgr, ground.color, ground.tolerance,
                               cutout::GroundModel::likelyBody(bgr.size()))
        .difference(bgr);
}

// The crop's ground model as a person mask: 255 where a pixel surely is not ground.
QImage groundModelMask(const QImage& crop, const ClickPlayerCutout::Ground& ground) {
    const cv::Mat difference = groundDifference(vision::bgrImage(crop), ground);
    QImage mask(crop.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y) {
        const float* in = difference.ptr<float>(y);
        auto* out = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            out[x] = std::uint8_t(std::lround(255 * in[x]));
    }
    return mask;
}

class RecognizeStrategy final : public ClickPlayerCutout::Strategy {
  public:
    CutoutMethod method() const override { return CutoutMethod::recognize; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        return ClickPlayerCutout::recognize(crop, seed, ground);
    }
};

class PersonMaskStrategy final : public ClickPlayerCutout::Strategy {
  public:
    CutoutMethod method() const override { return CutoutMethod::personMask; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        return ClickPlayerCutout::personMask(crop, seed, ground);
    }
};

class LocalContrastStrategy final : public ClickPlayerCutout::Strategy {
  public:
    CutoutMethod method() const override { return CutoutMethod::localContrast; }
    QImage cut(const QImage& crop, Point seed, const ClickPlayerCutout::Ground& ground) const override {
        return ClickPlayerCutout::localContrast(crop, seed, ground);
    }
};

} // namespace

const ClickPlayerCutout::Strategies& ClickPlayerCutout::standardStrategies() {
    static const Strategies strategies{std::make_shared<RecognizeStrategy>(),
                                       std::make_shared<PersonMaskStrategy>(),
                                       std::make_shared<LocalContrastStrategy>()};
    return strategies;
}

ClickPlayerCutout::Cut ClickPlayerCutout::firstCut(const QImage& crop, Point seed, const Ground& ground,
                                                   const Strategies& strategies) {
    for (const auto& strategy : strategies) {
        if (!strategy) continue;
        try {
            QImage image = strategy->cut(crop, seed, ground);
            if (!image.isNull()) return {std::move(image), strategy->method()};
        } catch (const std::exception&) {
            // The next strategy tries; only the last resort below cannot fail.
        }
    }
    return {crop.convertToFormat(QImage::Format_ARGB32_Premultiplied), CutoutMethod::manual};
}

namespace {

// The crop of the material's box on `frame`, its click normalised to the crop, and what the
// strategies know of the ground there.
struct BoxCrop {
    QImage crop;
    Point seed;
    ClickPlayerCutout::Ground ground;
};

BoxCrop boxCrop(const Graphic& g, const QImage& frame,
                std::shared_ptr<std::optional<ClickPlayerCutout::ClickedPerson>> clicked,
                double bodyHeight = 0) {
    const QRectF box = PlayerMovement::sourceRect(g);
    const QPointF click(g.playerSeed->x * Renderer::canvasWidth, g.playerSeed->y * Renderer::canvasHeight);
    return {PlayerMovement::sourceCrop(0, g, frame),
            {(click.x() - box.left()) / box.width(), (click.y() - box.top()) / box.height()},
            {g.groundRGB, g.keyTolerance.value_or(cutout::tuning::kDefaultKeyTolerance), frame,
             PlayerMovement::sourcePixels(g, frame), bodyHeight, std::move(clicked)}};
}

} // namespace

ClickPlayerCutout::Cut ClickPlayerCutout::cutInBox(const Graphic& g, const QImage& frame,
                                                   const Strategies& strategies,
                                                   std::shared_ptr<std::optional<ClickedPerson>> clicked) {
    const BoxCrop at = boxCrop(g, frame, std::move(clicked));
    return firstCut(at.crop, at.seed, at.ground, strategies);
}

void ClickPlayerCutout::lookInBox(const Graphic& g, const QImage& frame,
                                  std::shared_ptr<std::optional<ClickedPerson>> clicked, double bodyHeight) {
    const BoxCrop at = boxCrop(g, frame, std::move(clicked), bodyHeight);
    lookUnderClick(at.crop, at.seed, at.ground);
}

QImage ClickPlayerCutout::personMask(const QImage& source, Point seed, const Ground& ground,
                                     vision::PersonSegmenter* segmenter) {
    const QImage crop = cutout::premultipliedArgb(source);
    const int w = crop.width();
    const int h = crop.height();
    if (crop.isNull() || w < 1 || h < 1) fail("人物を認識できませんでした。");
    QImage mask = segmenter ? segmenter->mask(crop) : groundModelMask(crop, ground);
    if (mask.isNull()) fail("人物を認識できませんでした。");
    if (mask.size() != crop.size())
        mask = mask.scaled(crop.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    const auto value = [&](int x, int y) { return int(mask.constScanLine(y)[x]); };

    const double sx = seed.x * w;
    const double sy = seed.y * h;
    const double radius = cutout::tuning::kMaskSeedBoxHeights * h;
    std::vector<std::size_t> candidates;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (value(x, y) > cutout::tuning::kMaskStartLevels8 && std::hypot(x - sx, y - sy) < radius)
                candidates.push_back(std::size_t(y) * w + x);
    if (candidates.empty()) fail("クリック位置の人物を認識できませんでした。");

    const std::size_t start = cutout::nearestPixel(candidates, w, sx, sy);
    const auto region = grow(start, w, h, 1, [&](int x, int y, std::size_t) {
        return value(x, y) > cutout::tuning::kMaskJoinLevels8;
    });
    if (region.size() <= std::size_t(cutout::tuning::kLeastRegionPx) ||
        tooSmallForAPerson(region.size(), w, h) ||
        region.size() >= std::size_t(w) * h / cutout::tuning::kMostMaskCropDivisor)
        fail("人物の輪郭を確認してください。");

    std::vector<double> alpha(std::size_t(w) * h, 0);
    for (const std::size_t i : region)
        alpha[i] = value(int(i % w), int(i / w)) / 255.0;
    return isolate(crop, region, alpha);
}

QImage ClickPlayerCutout::localContrast(const QImage& source, Point seed, const Ground& ground) {
    namespace tune = cutout::tuning;
    const QImage crop = cutout::premultipliedArgb(source);
    const int w = crop.width();
    const int h = crop.height();
    const int left = w / 5;        // side columns: x < left
    const int right = (4 * w) / 5; // and x > right
    if (crop.isNull() || (left <= 0 && right >= w - 1)) fail("手動で切り抜きを調整してください。");

    const auto rgb = [&](int x, int y) {
        const QRgb px = reinterpret_cast<const QRgb*>(crop.constScanLine(y))[x];
        return std::array<double, 3>{qRed(px) / 255.0, qGreen(px) / 255.0, qBlue(px) / 255.0};
    };
    // How far each pixel's colour is from the ground at the sides of its rows, 0…1, and from
    // every ground the crop shows: the sides of a row crossing a road's edge or a shade's
    // differ, and the other one then stood out as a block.
    const cv::Mat modelDifference = groundDifference(vision::bgrImage(crop), ground);
    std::vector<double> difference(std::size_t(w) * h, 0);
    std::array<std::vector<double>, 3> side;
    for (int y = 0; y < h; ++y) {
        for (auto& values : side)
            values.clear();
        for (int row = y - 2; row <= y + 2; ++row) {
            const int r = std::clamp(row, 0, h - 1);
            for (int x = 0; x < w; ++x) {
                if (x >= left && x <= right) continue;
                const auto c = rgb(x, r);
                for (int k = 0; k < 3; ++k)
                    side[k].push_back(c[k]);
            }
        }
        std::array<double, 3> ground{};
        for (int k = 0; k < 3; ++k) {
            auto& values = side[k];
            const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            ground[k] = *middle;
        }
        for (int x = 0; x < w; ++x) {
            const auto c = rgb(x, y);
            const double d = std::hypot(c[0] - ground[0], c[1] - ground[1], c[2] - ground[2]);
            difference[std::size_t(y) * w + x] =
                std::min<double>(std::clamp((d - tune::kContrastFromRgb) / tune::kContrastRampRgb, 0.0, 1.0),
                                 modelDifference.at<float>(y, x));
        }
    }

    const double sx = seed.x * w;
    const double sy = seed.y * h;
    std::vector<std::size_t> candidates;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (difference[i] > tune::kContrastStartShare &&
                std::abs(x - sx) < tune::kContrastSeedBoxWidths * w &&
                std::abs(y - sy) < tune::kContrastSeedBoxHeights * h)
                candidates.push_back(i);
        }
    if (candidates.empty()) fail("手動で切り抜きを調整してください。");

    const std::size_t start = cutout::nearestPixel(candidates, w, sx, sy);
    // Bridges one-pixel gaps; the window reaches further below the seed (the legs) than above.
    const auto region = grow(start, w, h, 2, [&](int x, int y, std::size_t i) {
        return std::abs(x - sx) < tune::kWindowSideBoxWidths * w &&
               y > sy - tune::kWindowAboveBoxHeights * h && y < sy + tune::kWindowBelowBoxHeights * h &&
               difference[i] > tune::kContrastJoinShare;
    });
    int top = h;
    int bottom = -1;
    bool clearOfBorder = true;
    for (const std::size_t i : region) {
        const int x = int(i % w);
        const int y = int(i / w);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (x < 2 || x > w - 3 || y < 2 || y > h - 3) clearOfBorder = false;
    }
    // A player cut by the crop's edge is refused rather than cut out half.
    if (region.size() <= std::size_t(tune::kLeastRegionPx) || tooSmallForAPerson(region.size(), w, h) ||
        double(region.size()) >= tune::kMostContrastCropShare * w * h ||
        bottom - top <= h / tune::kContrastLeastSpanDivisor || !clearOfBorder)
        fail("手動で切り抜きを調整してください。");
    return isolate(crop, region, difference);
}

} // namespace zb
