#include "render/ShadowRows.h"

#include "render/PixelMath.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// These loops run right after Qt's fills and blends, which leave the upper halves of the wide
// vector registers in use: a loop encoded for plain SSE then pays a state-transition penalty on
// its instructions. Also compiled for x86-64-v3, they use the VEX encoding, which does not pay
// it. They compute in integers only, so either version gives the same pixels.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_SHADOW_LOOPS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_SHADOW_LOOPS
#endif

namespace zb::ShadowRows {

namespace {

// Work rows reused by every shadow drawn on this thread (the preview's worker and each export
// thread have their own).
struct Scratch {
    std::vector<std::uint8_t> zeros, alpha, strip, blurred;
    std::vector<std::uint16_t> mixed;
    std::vector<int> columns, columnWeights, rows, rowWeights;
};

Scratch& scratchOfThisThread() {
    thread_local Scratch scratch;
    return scratch;
}

// Where the centre of each device column (or row) `first`…`first + count − 1` samples the plane
// laid from `corner` + `shift`: the lower plane index and the weight (0–255) of the next one, in
// 16.16 fixed point as the raster painter steps through an enlarged image. Whole pixels and the
// fraction are kept apart so that a layer's position changes no sample.
void samplePoints(int first, int count, int corner, double shift, int factor, int size,
                  std::vector<int>& index, std::vector<int>& weight) {
    index.resize(static_cast<std::size_t>(count));
    weight.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double at = (first + i - corner) + (0.5 - shift);
        const int f = static_cast<int>(std::floor(at * 65536 / factor)) - 32768;
        index[static_cast<std::size_t>(i)] = std::clamp(f >> 16, -1, size - 1);
        weight[static_cast<std::size_t>(i)] = (f & 0xffff) >> 8;
    }
}

// The alpha of each pixel of a row, from the row of the plane mixed between its two plane rows.
ZB_SHADOW_LOOPS void alphaRow(const std::uint16_t* column, const int* index, const int* weight, int count,
                              std::uint8_t* alpha) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t dx = static_cast<std::uint32_t>(weight[i]);
        const std::uint32_t left = column[index[i]], right = column[index[i] + 1];
        alpha[i] = static_cast<std::uint8_t>((left * (256 - dx) + right * dx) >> 16);
    }
}

// The shadow's colour at each alpha under each pixel (destination-over). The tint is computed,
// not looked up, and nothing branches, so that the pixels go through in vectors: a tint of alpha
// 0 and a covered pixel both add nothing.
ZB_SHADOW_LOOPS void blendRow(std::uint32_t* dst, const std::uint8_t* alpha, int count, QRgb color) {
    const std::uint32_t colorAlpha = qAlpha(color);
    const std::uint32_t redBlue = color & 0xff00ff;
    const std::uint32_t green = (color >> 8) & 0xff;
    for (int i = 0; i < count; ++i) {
        // (colorAlpha · alpha + 127) / 255, exactly, without a division.
        const std::uint32_t x = colorAlpha * alpha[i] + 127;
        const std::uint32_t a = (x + 1 + (x >> 8)) >> 8;
        // qPremultiply's rounding.
        std::uint32_t rb = redBlue * a;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        std::uint32_t g = green * a;
        g = (g + ((g >> 8) & 0xff) + 0x80) & 0xff00;
        const std::uint32_t tint = (a << 24) | g | rb;
        const std::uint32_t d = dst[i];
        dst[i] = d + byteMultiply(tint, 255 - (d >> 24));
    }
}

ZB_SHADOW_LOOPS void mixRows(const std::uint8_t* top, const std::uint8_t* bottom, unsigned dy,
                             std::uint16_t* out, int count) {
    // Eight bits of fraction are kept between the two steps: the four-channel enlargement it
    // stands in for rounds once, at the end.
    for (int x = 0; x < count; ++x)
        out[x] = static_cast<std::uint16_t>(top[x] * (256 - dy) + bottom[x] * dy);
}

} // namespace

void layUnder(QImage& image, const std::uint8_t* plane, int w, int h, QPoint corner, QPointF shift,
              int factor, QRgb color, const QRegion& reach) {
    if (w <= 0 || h <= 0 || factor <= 0 || image.format() != QImage::Format_ARGB32_Premultiplied) return;
    if (factor == 1) {
        // The raster painter does not resample an image it draws at its own size: it lays it at
        // the nearest whole pixel.
        corner = QPoint(qRound(corner.x() + shift.x()), qRound(corner.y() + shift.y()));
        shift = QPointF();
    }
    const QRect bounds = reach.boundingRect() & image.rect();
    if (bounds.isEmpty()) return;
    Scratch& scratch = scratchOfThisThread();
    // Plane columns −1 and w read as zero, like the clamped edge of a plane whose ring is zero.
    scratch.zeros.assign(static_cast<std::size_t>(w) + 2, 0);
    scratch.mixed.resize(static_cast<std::size_t>(w) + 2);
    scratch.alpha.resize(static_cast<std::size_t>(bounds.width()));
    std::uint16_t* mixed = scratch.mixed.data();
    const auto planeRow = [&](int y) {
        return y < 0 || y >= h ? scratch.zeros.data() + 1 : plane + static_cast<std::ptrdiff_t>(y) * w;
    };
    // Sample points once for all the rectangles of the reach.
    samplePoints(bounds.left(), bounds.width(), corner.x(), shift.x(), factor, w, scratch.columns,
                 scratch.columnWeights);
    samplePoints(bounds.top(), bounds.height(), corner.y(), shift.y(), factor, h, scratch.rows,
                 scratch.rowWeights);
    // Offsets into `mixed`, which holds plane column c at c + 1.
    for (int& c : scratch.columns)
        ++c;
    for (const QRect& rect : reach) {
        const QRect r = rect & bounds;
        if (r.isEmpty()) continue;
        const int* columns = scratch.columns.data() + (r.left() - bounds.left());
        const int* columnWeights = scratch.columnWeights.data() + (r.left() - bounds.left());
        const int from = std::max(columns[0] - 1, 0);
        const int to = std::min(columns[r.width() - 1], w - 1); // plane columns read, inclusive
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const int py = scratch.rows[static_cast<std::size_t>(y - bounds.top())];
            const unsigned dy =
                static_cast<unsigned>(scratch.rowWeights[static_cast<std::size_t>(y - bounds.top())]);
            mixed[0] = 0;
            mixed[w + 1] = 0;
            if (to >= from)
                mixRows(planeRow(py) + from, planeRow(std::min(py + 1, h - 1)) + from, dy, mixed + 1 + from,
                        to - from + 1);
            auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + r.left();
            alphaRow(mixed, columns, columnWeights, r.width(), scratch.alpha.data());
            blendRow(dst, scratch.alpha.data(), r.width(), color);
        }
    }
}

ZB_SHADOW_LOOPS void boxRows(const std::uint8_t* in, std::uint8_t* out, int w, int h, int r) {
    const std::uint32_t scale = static_cast<std::uint32_t>(std::lround(65536.0 / (2 * r + 1)));
    constexpr int lanes = 16;
    // A strip of rows turned on its side: the bytes of one column of all its rows lie together.
    Scratch& scratch = scratchOfThisThread();
    std::vector<std::uint8_t>& strip = scratch.strip;
    std::vector<std::uint8_t>& blurred = scratch.blurred;
    strip.resize(static_cast<std::size_t>(w) * lanes);
    blurred.resize(static_cast<std::size_t>(w) * lanes);
    for (int y0 = 0; y0 < h; y0 += lanes) {
        const int rows = std::min(lanes, h - y0);
        if (rows < lanes) std::fill(strip.begin(), strip.end(), 0);
        for (int j = 0; j < rows; ++j) {
            const std::uint8_t* src = in + static_cast<std::ptrdiff_t>(y0 + j) * w;
            for (int x = 0; x < w; ++x)
                strip[static_cast<std::size_t>(x) * lanes + j] = src[x];
        }
        std::uint32_t sum[lanes] = {};
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            for (int j = 0; j < lanes; ++j)
                sum[j] += strip[static_cast<std::size_t>(x) * lanes + j];
        for (int x = 0; x < w; ++x) {
            std::uint8_t* dst = blurred.data() + static_cast<std::size_t>(x) * lanes;
            for (int j = 0; j < lanes; ++j)
                dst[j] =
                    static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum[j] * scale + 32768) >> 16));
            if (x + r + 1 < w) {
                const std::uint8_t* add = strip.data() + static_cast<std::size_t>(x + r + 1) * lanes;
                for (int j = 0; j < lanes; ++j)
                    sum[j] += add[j];
            }
            if (x - r >= 0) {
                const std::uint8_t* remove = strip.data() + static_cast<std::size_t>(x - r) * lanes;
                for (int j = 0; j < lanes; ++j)
                    sum[j] -= remove[j];
            }
        }
        for (int j = 0; j < rows; ++j) {
            std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(y0 + j) * w;
            for (int x = 0; x < w; ++x)
                dst[x] = blurred[static_cast<std::size_t>(x) * lanes + j];
        }
    }
}

} // namespace zb::ShadowRows

#undef ZB_SHADOW_LOOPS
