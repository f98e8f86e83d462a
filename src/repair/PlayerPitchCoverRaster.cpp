/*
 * Turns a cover, a crop rectangle in canvas units plus a place to lay it, into a patch of pixels
 * with a matching coverage mask. The lookup rejects unusable input, converts both rectangles to
 * 1280 × 720 canvas units and asks the cache. On a miss the crop is mapped into frame pixels, cut
 * to the frame, resized to the cover's raster and faded at its edges. Canvas units reach the
 * frame's pixels through the fitted picture, so a frame with another aspect ratio is still sampled
 * where the user sees it.
 */
#include "repair/PlayerPitchCoverRaster.h"

#include "model/Primitives.h"
#include "render/RendererGeometry.h"
#include "repair/PlayerGroundRaster.h"
#include "repair/RepairPatchCache.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

// Covers are rastered once per frame image and cover values: a still frame with an unchanged
// cover costs one look-up per redraw. The raster is never more than 1920 pixels a side nor finer
// than the source frame. As the cache counts the whole frame in each entry, a few covers on
// different full-size frames fill its byte budget long before its entry limit.

namespace zb::PlayerPitchCoverRaster {

namespace {

constexpr int kLargestSide = 16384;
constexpr double kLargestRaster = 1920;
constexpr double kSmallestCover = 0.1;

struct Key {
    qint64 base = 0;
    std::array<double, 9> values{};
    // Source x, y, width, height, then the cover's four, then the feather. They compare exactly,
    // so the slightest change is a different cover.
    bool operator==(const Key&) const = default;
};

// The entry holds the frame, so its identity in the key cannot pass to another image.
struct Entry {
    QImage base;
    PlayerGroundRepair::Patch patch;
};

RepairPatchCache<Key, Entry>& coverCache() {
    static RepairPatchCache<Key, Entry> instance; // made once, safely against concurrent first use
    return instance;
}

std::int64_t imageBytes(const QImage& image) {
    // Widened before multiplying: 16384 × 16384 pixels at 8 bytes each are 2^31 bytes, one more
    // than a 32-bit int holds.
    return std::int64_t(image.bytesPerLine()) * image.height();
}

// Both sides of `cover` must be above zero, as they are divisors here; the caller's size check
// ensures it.
std::optional<PlayerGroundRepair::Patch> raster(const QImage& base, const QRectF& source, const QRectF& cover,
                                                double feather) {
    const QRectF fit = Renderer::fit(base, Renderer::canvasRect);
    const double W = base.width(), H = base.height();
    const QRectF inPicture((source.x() - fit.x()) / fit.width() * W,
                           (source.y() - fit.y()) / fit.height() * H, source.width() / fit.width() * W,
                           source.height() / fit.height() * H);
    // Cut to the frame because OpenCV throws on a rectangle that reaches outside its matrix.
    const auto crop =
        PlayerGroundRepair::intersection(PlayerGroundRepair::integral(inPicture), QRectF(0, 0, W, H));
    if (!crop || !(crop->width() > 0) || !(crop->height() > 0)) return std::nullopt;

    // Raster pixels per canvas unit. On a 3840-pixel frame filling the canvas, a 320 × 180 cover
    // takes min(6, 10.67, 3) = 3 and becomes 960 × 540; a cover of the whole canvas takes 1.5 and
    // becomes 1920 × 1080.
    const double scale =
        std::min({kLargestRaster / cover.width(), kLargestRaster / cover.height(), W / fit.width()});
    const int rw = std::max(1, int(std::round(cover.width() * scale)));
    const int rh = std::max(1, int(std::round(cover.height() * scale)));
    const QImage picture = base.format() == QImage::Format_ARGB32_Premultiplied
                               ? base
                               : base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage image(rw, rh, QImage::Format_ARGB32_Premultiplied);
    QImage mask(rw, rh, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull() || image.isNull() || mask.isNull()) return std::nullopt;
    {
        // A view of the frame's own memory, not a copy. The const_cast is only for the
        // constructor, and the pixels are only read.
        const cv::Mat whole(picture.height(), picture.width(), CV_8UC4,
                            const_cast<uchar*>(picture.constBits()), std::size_t(picture.bytesPerLine()));
        const cv::Mat in =
            whole(cv::Rect(int(crop->x()), int(crop->y()), int(crop->width()), int(crop->height())));
        // Already has the size and type that resize asks for, so OpenCV writes straight into
        // `image` instead of allocating a buffer of its own.
        cv::Mat out(rh, rw, CV_8UC4, image.bits(), std::size_t(image.bytesPerLine()));
        // Area averaging is used only if neither side grows; a crop stretched along even one side
        // is interpolated.
        const bool shrinks = in.cols >= rw && in.rows >= rh;
        cv::resize(in, out, out.size(), 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    }

    // Fade to the edges over the feather width, measured in canvas units.
    const double F = std::min(std::min(cover.width(), cover.height()) * 0.5, feather);
    std::vector<double> fadeX(std::size_t(rw), 1), fadeY(std::size_t(rh), 1);
    for (int x = 0; x < rw; ++x)
        fadeX[std::size_t(x)] = std::min(x + 0.5, rw - x - 0.5) * cover.width() / rw;
    for (int y = 0; y < rh; ++y)
        fadeY[std::size_t(y)] = std::min(y + 0.5, rh - y - 0.5) * cover.height() / rh;
    for (int y = 0; y < rh; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        auto* maskRow = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < rw; ++x) {
            double s = 1;
            if (F != 0) {
                double a = std::min(fadeX[std::size_t(x)], fadeY[std::size_t(y)]) / F;
                a = std::isnan(a) ? 0 : std::clamp(a, 0.0, 1.0);
                // Smoothstep of the distance to the nearest edge. Three units in with a feather of
                // 12, a = 0.25 and s = 0.156, so a channel of 200 becomes 31.
                s = a * a * (3 - 2 * a);
            }
            QRgb p = row[x];
            if (s != 1) {
                // All four channels take the same factor, which keeps the pixel validly
                // premultiplied.
                const auto times = [s](int v) { return int(std::round(v * s)); };
                p = qRgba(times(qRed(p)), times(qGreen(p)), times(qBlue(p)), times(qAlpha(p)));
                row[x] = p;
            }
            // Read after the fade, so the mask also carries transparency the frame itself had.
            const int a = qAlpha(p);
            maskRow[x] = qRgba(a, a, a, a);
        }
    }
    PlayerGroundRepair::Patch patch;
    patch.image = std::move(image);
    patch.mask = std::move(mask);
    patch.rect = cover;
    // Mapped back from the cut crop, so it names the ground really copied, not the rectangle asked
    // for.
    patch.donorRect = QRectF(fit.x() + crop->x() / W * fit.width(), fit.y() + crop->y() / H * fit.height(),
                             crop->width() / W * fit.width(), crop->height() / H * fit.height());
    return patch;
}

} // namespace

std::optional<PlayerGroundRepair::Patch> cached(const QImage& base, const PlayerPitchCover& cover) {
    if (!cover.valid()) return std::nullopt;
    if (base.width() <= 0 || base.height() <= 0 || base.width() > kLargestSide ||
        base.height() > kLargestSide)
        return std::nullopt;
    // The corners may come in any order; min and abs give the same rectangle.
    const Point a = cover.source[0], b = cover.source[1];
    const QRectF source(std::min(a.x, b.x) * 1280, std::min(a.y, b.y) * 720, std::abs(b.x - a.x) * 1280,
                        std::abs(b.y - a.y) * 720);
    const QRectF rect((cover.center.x - cover.size.x / 2) * 1280, (cover.center.y - cover.size.y / 2) * 720,
                      cover.size.x * 1280, cover.size.y * 720);
    if (rect.width() < kSmallestCover || rect.height() < kSmallestCover) return std::nullopt;

    const Key key{base.cacheKey(),
                  {source.x(), source.y(), source.width(), source.height(), rect.x(), rect.y(), rect.width(),
                   rect.height(), cover.feather}};
    const auto entry = coverCache().get(key, [&]() -> std::optional<std::pair<Entry, std::int64_t>> {
        auto patch = raster(base, source, rect, cover.feather);
        if (!patch) return std::nullopt;
        // Must be computed before the patch is moved into the entry below.
        const std::int64_t cost = imageBytes(base) + imageBytes(patch->image) + imageBytes(patch->mask);
        return std::pair{Entry{base, std::move(*patch)}, cost};
    });
    if (!entry) return std::nullopt;
    // The copy shares its pixels with the entry; QImage copies on write, so painting on it leaves
    // the cached one unchanged.
    return entry->patch;
}

} // namespace zb::PlayerPitchCoverRaster
