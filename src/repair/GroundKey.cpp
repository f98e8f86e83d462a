/*
 * Separates ground from figures by the distance between chromaticities, and supplies the pixel
 * conversions this needs. A key colour comes from sample(), which reads around a click, or from
 * automaticColor(), which searches a wider grid; both take a median per channel through
 * Pixels::rgb(), whose clamping lets them reach past the image border. alpha() then judges a
 * single colour, while foreground() turns its key colours into float chromaticities once and keys
 * the whole image row by row. The functions keep no state between calls, so the order of calls
 * matters only in that a key colour must exist before it is used.
 */
#include "repair/GroundKey.h"

#include "render/Alongside.h"
#include "render/RendererGeometry.h"
#include "repair/KeyRows.h"
#include "repair/RectRules.h"
#include "repair/RecycledFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zb::GroundKey {

namespace {

// Below this sum of the components a colour's chromaticity would swing wildly with noise.
constexpr double chromaFloor = 0.06;
// Softness of the key of alpha(): the band over which a colour fades from ground to player.
constexpr double alphaBand = 0.045;
// Keeps the reciprocal taken in foreground() finite: a softness of 0 becomes 0.005, so the factor
// is at most 200.
constexpr double minimumSoftness = 0.005;

Color pixelColor(QRgb p) {
    return {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
}

} // namespace

// An image already in the right format is shared by QImage's reference counting, so no pixels are
// copied here.
Pixels::Pixels(const QImage& image)
    : width(image.width()), height(image.height()),
      image_(image.format() == QImage::Format_ARGB32_Premultiplied
                 ? image
                 : image.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {}

// The image must have at least one pixel: with a width or height of 0 the clamp's upper bound
// would fall below its lower one.
Color Pixels::rgb(std::int64_t x, std::int64_t y) const {
    return pixelColor(
        at(std::clamp<std::int64_t>(x, 0, width - 1), std::clamp<std::int64_t>(y, 0, height - 1)));
}

std::vector<std::uint8_t> Pixels::bytes() const {
    std::vector<std::uint8_t> out(std::size_t(width * height * 4));
    std::uint8_t* o = out.data();
    for (std::int64_t y = 0; y < height; ++y) {
        const QRgb* r = row(y);
        for (std::int64_t x = 0; x < width; ++x) {
            *o++ = std::uint8_t(qRed(r[x]));
            *o++ = std::uint8_t(qGreen(r[x]));
            *o++ = std::uint8_t(qBlue(r[x]));
            *o++ = std::uint8_t(qAlpha(r[x]));
        }
    }
    return out;
}

QImage image(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height) {
    QImage rgba(int(width), int(height), QImage::Format_RGBA8888_Premultiplied);
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::size_t offset = std::size_t(y) * rowBytes;
        // A row that the bytes cover only partly is cleared whole. With a width of 2 and 20 bytes,
        // rows 0 and 1 take 16, and row 2 would need 24, so it becomes transparent.
        if (offset + rowBytes > bytes.size()) {
            std::memset(rgba.scanLine(int(y)), 0, rowBytes);
            continue;
        }
        std::memcpy(rgba.scanLine(int(y)), bytes.data() + offset, rowBytes);
    }
    return rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Color color(const RGB& rgb) {
    Color c{0, 0, 0};
    // Components past the third are ignored.
    for (std::size_t i = 0; i < 3 && i < rgb.size(); ++i)
        c[i] = rgb[i];
    return c;
}

RGB rgbList(const Color& color) {
    return RGB(color.begin(), color.end());
}

Color chromaticity(const Color& color) {
    // Scaling a colour cancels out above the floor. Below it the result shrinks instead: (0.01,
    // 0.02, 0.01) sums to 0.04 but is divided by 0.06, giving about (0.17, 0.33, 0.17).
    const double sum = std::max(color[0] + color[1] + color[2], chromaFloor);
    return {color[0] / sum, color[1] / sum, color[2] / sum};
}

double alpha(const Color& pixel, const Color& ground, double tolerance) {
    const Color p = chromaticity(pixel), g = chromaticity(ground);
    const double d = std::sqrt((p[0] - g[0]) * (p[0] - g[0]) + (p[1] - g[1]) * (p[1] - g[1]) +
                               (p[2] - g[2]) * (p[2] - g[2]));
    // With a tolerance of 0.05, a distance of 0.0725 gives 0.0225 / 0.045 = 0.5, halfway between
    // ground and player.
    return std::clamp((d - tolerance) / alphaBand, 0.0, 1.0);
}

std::vector<std::array<float, 3>> chromaticityKeys(std::span<const Color> colors) {
    std::vector<std::array<float, 3>> keys;
    keys.reserve(colors.size());
    for (const Color& c : colors) {
        const Color k = chromaticity(c);
        keys.push_back({float(k[0]), float(k[1]), float(k[2])});
    }
    return keys;
}

QImage foreground(const QImage& image, std::span<const Color> colors, double tolerance, double softness) {
    // Returned before any conversion, so the image keeps its own format here.
    if (colors.empty()) return image;
    const Pixels pixels(image);
    const double soft = std::max(softness, minimumSoftness);
    const std::vector<std::array<float, 3>> keys = chromaticityKeys(colors);
    const auto width = std::size_t(pixels.width);
    QImage out = recycledFrame(QSize(int(pixels.width), int(pixels.height)));
    uchar* bits = out.bits(); // detached once, before the rows are shared out
    const auto stride = std::size_t(out.bytesPerLine());
    // Rows [from, to), with a work row of their own.
    const auto keyRows = [&](std::int64_t from, std::int64_t to) {
        KeyRow row(width, float(tolerance), float(1 / soft));
        clearUpperRegisters();
        for (std::int64_t y = from; y < to; ++y)
            keyRow(pixels.row(y), reinterpret_cast<QRgb*>(bits + std::size_t(y) * stride), width, row,
                   keys.data(), keys.size());
    };
    // keyRows captures the locals by reference, so no call of it may outlive this function. Each
    // call writes its own rows of the output.
    sharedRows(pixels.width * pixels.height, pixels.height, keyRows);
    return out;
}

std::optional<Color> sample(const QImage& image, Point click) {
    const QRectF fit = Renderer::fit(image, Renderer::canvasRect);
    const QPointF c(click.x * Renderer::canvasWidth, click.y * Renderer::canvasHeight);
    if (!RectRules::contains(fit, c)) return std::nullopt;
    const Pixels pixels(image);
    // The offset inside the fitted frame is scaled to pixels: with the frame at 160 and 960 wide,
    // canvas x 640 in a 1920-pixel image gives 480 / 960 * 1920 = 960.
    const auto ix = std::int64_t((c.x() - fit.left()) / fit.width() * double(pixels.width));
    const auto iy = std::int64_t((c.y() - fit.top()) / fit.height() * double(pixels.height));
    std::array<std::array<double, 25>, 3> channels{};
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx, ++n) {
            const Color v = pixels.rgb(ix + dx, iy + dy);
            for (int ch = 0; ch < 3; ++ch)
                channels[ch][n] = v[ch];
        }
    Color result{};
    for (int ch = 0; ch < 3; ++ch) {
        // Index 12 is the middle of the 25 values, so a partial sort is enough.
        std::nth_element(channels[ch].begin(), channels[ch].begin() + 12, channels[ch].end());
        result[ch] = channels[ch][12];
    }
    return result;
}

Color automaticColor(const Pixels& pixels, std::int64_t x, std::int64_t y) {
    std::array<std::vector<double>, 3> channels;
    for (int dy = -50; dy <= 50; dy += 5)
        for (int dx = -50; dx <= 50; dx += 5) {
            // The player's own body around the point says nothing about the ground.
            if (std::abs(dx) <= 12 && std::abs(dy) <= 25) continue;
            const Color c = pixels.rgb(x + dx, y + dy);
            // Both tests are strict, so black never counts as green. (0.30, 0.40, 0.30) passes, as
            // 0.40 exceeds 0.312 and 0.345.
            if (c[1] > 1.04 * c[0] && c[1] > 1.15 * c[2])
                for (int ch = 0; ch < 3; ++ch)
                    channels[ch].push_back(c[ch]);
        }
    if (channels[0].empty()) return pixels.rgb(x + 25, y + 15);
    Color result{};
    for (int ch = 0; ch < 3; ++ch) {
        auto& v = channels[ch];
        std::sort(v.begin(), v.end());
        // Each channel is sorted by itself, so the result may be a colour no single pixel has. For
        // an even count this takes the upper of the two middle values.
        result[ch] = v[v.size() / 2];
    }
    return result;
}

} // namespace zb::GroundKey
