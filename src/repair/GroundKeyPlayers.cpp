// The player finder of the ground key: the non-ground region grown around a click, the box of
// the player standing there, and the player cut out of a rectangle. Used by the automatic
// extraction of a moved player's sprite.

#include "repair/GroundKey.h"

#include "model/Localization.h"
#include "render/RenderError.h"
#include "render/RendererGeometry.h"
#include "repair/RectRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb::GroundKey {

namespace {

// A pixel counts as player when its key alpha is above this (tolerance + 0.01575 in chroma
// distance), so the soft edge of the key does not leak the region into the grass.
constexpr double candidateAlpha = 0.35;
// How far from the seed the first player pixel may lie.
constexpr int seedReach = 8;
// The region grows to pixels up to two away, bridging a one-pixel line or shadow of ground.
constexpr int growthReach = 2;
// Regions of this many pixels or fewer are noise, not a player.
constexpr std::size_t smallestRegion = 4;

[[noreturn]] void fail(const char* japanese) {
    throw RenderError(L10n::text(japanese));
}

Color playerPixelColor(QRgb p) {
    return {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
}

} // namespace

std::vector<std::int64_t> connected(const Pixels& pixels, const QRectF& region, QPointF seed,
                                    const Color& color, double tolerance) {
    const auto x0 = std::max<std::int64_t>(std::int64_t(region.left()), 0);
    const auto y0 = std::max<std::int64_t>(std::int64_t(region.top()), 0);
    const auto x1 = std::min<std::int64_t>(std::int64_t(region.right()), pixels.width);
    const auto y1 = std::min<std::int64_t>(std::int64_t(region.bottom()), pixels.height);
    const std::int64_t w = std::max<std::int64_t>(x1 - x0, 0), h = std::max<std::int64_t>(y1 - y0, 0);
    // Candidates and visited pixels of the window only; the frame around it is never read.
    std::vector<std::uint8_t> state(std::size_t(w * h), 0);
    constexpr std::uint8_t candidate = 1, visited = 2;
    for (std::int64_t y = y0; y < y1; ++y)
        for (std::int64_t x = x0; x < x1; ++x)
            if (alpha(playerPixelColor(pixels.at(x, y)), color, tolerance) > candidateAlpha)
                state[std::size_t((y - y0) * w + (x - x0))] = candidate;

    const auto sx = std::int64_t(seed.x()), sy = std::int64_t(seed.y());
    std::int64_t best = std::numeric_limits<std::int64_t>::max(), startX = 0, startY = 0;
    for (std::int64_t y = std::max(sy - seedReach, y0); y <= std::min(sy + seedReach, y1 - 1); ++y)
        for (std::int64_t x = std::max(sx - seedReach, x0); x <= std::min(sx + seedReach, x1 - 1); ++x) {
            if (!(state[std::size_t((y - y0) * w + (x - x0))] & candidate)) continue;
            const std::int64_t d = (x - sx) * (x - sx) + (y - sy) * (y - sy);
            if (d < best) {
                best = d;
                startX = x;
                startY = y;
            }
        }
    if (best == std::numeric_limits<std::int64_t>::max())
        fail(
            "その場所は地面として認識されました。選手の胸をクリックするか、地面の抜き具合を弱めてください。");

    std::vector<std::int64_t> result{startY * pixels.width + startX};
    state[std::size_t((startY - y0) * w + (startX - x0))] |= visited;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const std::int64_t px = result[i] % pixels.width, py = result[i] / pixels.width;
        for (int dy = -growthReach; dy <= growthReach; ++dy)
            for (int dx = -growthReach; dx <= growthReach; ++dx) {
                if (dx == 0 && dy == 0) continue;
                const std::int64_t x = px + dx, y = py + dy;
                if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
                std::uint8_t& s = state[std::size_t((y - y0) * w + (x - x0))];
                if (s != candidate) continue;
                s |= visited;
                result.push_back(y * pixels.width + x);
            }
    }
    if (result.size() <= smallestRegion) fail("選手の胸あたりをもう一度クリックしてください。");
    return result;
}

Detection detect(const QImage& image, Point click, std::optional<Color> color, double tolerance) {
    const Pixels pixels(image);
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const QPointF c(click.x * Renderer::canvasWidth, click.y * Renderer::canvasHeight);
    if (!RectRules::contains(fit, c)) fail("映像内の選手の胸あたりをクリックしてください。");
    const double W = double(pixels.width), H = double(pixels.height);
    const auto ix = std::int64_t((c.x() - fit.left()) / fit.width() * W);
    const auto iy = std::int64_t((c.y() - fit.top()) / fit.height() * H);
    const Color ground = color ? *color : automaticColor(pixels, ix, iy);

    // The window a standing player can fill around a click on his chest.
    const double s = W / fit.width();
    const auto rx = std::int64_t(60 * s), ry = std::int64_t(95 * s);
    const std::int64_t x0 = std::max<std::int64_t>(ix - rx, 0), y0 = std::max<std::int64_t>(iy - ry, 0);
    const std::int64_t x1 = std::min<std::int64_t>(ix + rx, pixels.width);
    const std::int64_t y1 = std::min<std::int64_t>(iy + ry, pixels.height);
    const QRectF region(double(x0), double(y0), double(x1 - x0), double(y1 - y0));
    const auto indexes = connected(pixels, region, QPointF(double(ix), double(iy)), ground, tolerance);

    std::int64_t minX = pixels.width, minY = pixels.height, maxX = -1, maxY = -1;
    for (const std::int64_t i : indexes) {
        const std::int64_t x = i % pixels.width, y = i / pixels.width;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const auto boxed = RectRules::intersection(
        QRectF(double(minX - 3), double(minY - 3), double(maxX - minX + 7), double(maxY - minY + 7)),
        QRectF(0, 0, W, H));
    const QRectF box = boxed.value_or(QRectF());
    // A region that fills its window is ground the key did not separate (a crowd, a wrong
    // colour); one too low or too wide is no standing player.
    const bool shaped = box.width() < region.width() - 3 && box.height() < region.height() - 3 &&
                        box.height() >= 6 * s && box.width() < 2 * box.height();
    if (!boxed || !shaped)
        fail("選手を判別できませんでした。先に近くの芝を「地面色を選ぶ」で指定し、選手の胸をクリックしてくだ"
             "さい。");
    return {QRectF(fit.left() + fit.width() * box.left() / W, fit.top() + fit.height() * box.top() / H,
                   box.width() / W * fit.width(), box.height() / H * fit.height()),
            ground};
}

QImage cutout(const QImage& image, const QRectF& rect, Point seed, const Color& color, double tolerance) {
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const double W = image.width(), H = image.height();
    const QRectF pixelRect((rect.left() - fit.left()) / fit.width() * W,
                           (rect.top() - fit.top()) / fit.height() * H, rect.width() / fit.width() * W,
                           rect.height() / fit.height() * H);
    const auto inside = RectRules::intersection(RectRules::integral(pixelRect), QRectF(0, 0, W, H));
    if (!inside) fail("切り抜き範囲が映像外です。");
    const QRect crop = inside->toRect();
    const Pixels pixels(image.copy(crop));
    const QPointF cropSeed((seed.x * Renderer::canvasWidth - fit.left()) / fit.width() * W - crop.left(),
                           (seed.y * Renderer::canvasHeight - fit.top()) / fit.height() * H - crop.top());
    const auto indexes = connected(pixels, QRectF(0, 0, double(pixels.width), double(pixels.height)),
                                   cropSeed, color, tolerance);

    QImage out(int(pixels.width), int(pixels.height), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (const std::int64_t i : indexes) {
        const std::int64_t x = i % pixels.width, y = i / pixels.width;
        const QRgb p = pixels.at(x, y);
        const double a = alpha(playerPixelColor(p), color, tolerance);
        const auto scale = [a](int byte) { return int(byte * a); };
        reinterpret_cast<QRgb*>(out.scanLine(int(y)))[x] =
            qRgba(scale(qRed(p)), scale(qGreen(p)), scale(qBlue(p)), scale(qAlpha(p)));
    }
    return out;
}

} // namespace zb::GroundKey
