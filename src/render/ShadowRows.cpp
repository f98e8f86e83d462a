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
    std::vector<RowSpan> spans;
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

void findRowSpans(const std::uint8_t* plane, int w, int h, std::span<RowSpan> spans) {
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * w;
        RowSpan& span = spans[static_cast<std::size_t>(y)];
        span = RowSpan{};
        int from = 0;
        while (from < w && !row[from])
            ++from;
        if (from == w) continue;
        int to = w - 1;
        while (!row[to])
            --to;
        span = RowSpan{from, to};
    }
}

ZB_SHADOW_LOOPS void boxRows(const std::uint8_t* in, std::uint8_t* out, int w, int h, int r,
                             std::span<RowSpan> spans) {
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
        // The columns the strip's rows may hold something in, and those the blur spreads them to.
        int from = 0, to = w - 1;
        if (!spans.empty()) {
            from = w;
            to = -1;
            for (int j = 0; j < rows; ++j) {
                RowSpan& span = spans[static_cast<std::size_t>(y0 + j)];
                if (span.from > span.to) continue;
                from = std::min(from, span.from);
                to = std::max(to, span.to);
                span = RowSpan{std::max(span.from - r, 0), std::min(span.to + r, w - 1)};
            }
            if (from > to) {
                std::fill(out + static_cast<std::ptrdiff_t>(y0) * w,
                          out + static_cast<std::ptrdiff_t>(y0 + rows) * w, std::uint8_t(0));
                continue;
            }
        }
        const int first = std::max(from - r, 0), last = std::min(to + r, w - 1); // columns written
        // The running sum reads r columns before the first written and r + 1 after the last.
        const int readFirst = std::max(first - r, 0), readLast = std::min(last + r + 1, w - 1);
        const std::size_t count = static_cast<std::size_t>(readLast - readFirst + 1);
        // The strip's bytes of column x.
        const auto column = [&](int x) {
            return strip.data() + static_cast<std::size_t>(x - readFirst) * lanes;
        };
        if (rows < lanes)
            std::fill(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(count * lanes), 0);
        for (int j = 0; j < rows; ++j) {
            const std::uint8_t* src = in + static_cast<std::ptrdiff_t>(y0 + j) * w;
            for (int x = readFirst; x <= readLast; ++x)
                column(x)[j] = src[x];
        }
        // The sum at the first column written: columns first − r … first + r within the row.
        std::uint32_t sum[lanes] = {};
        for (int x = readFirst; x <= std::min(first + r, w - 1); ++x)
            for (int j = 0; j < lanes; ++j)
                sum[j] += column(x)[j];
        for (int x = first; x <= last; ++x) {
            std::uint8_t* dst = blurred.data() + static_cast<std::size_t>(x - first) * lanes;
            for (int j = 0; j < lanes; ++j)
                dst[j] =
                    static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (sum[j] * scale + 32768) >> 16));
            if (x + r + 1 < w) {
                const std::uint8_t* add = column(x + r + 1);
                for (int j = 0; j < lanes; ++j)
                    sum[j] += add[j];
            }
            if (x - r >= 0) {
                const std::uint8_t* remove = column(x - r);
                for (int j = 0; j < lanes; ++j)
                    sum[j] -= remove[j];
            }
        }
        for (int j = 0; j < rows; ++j) {
            std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(y0 + j) * w;
            std::fill(dst, dst + first, std::uint8_t(0));
            for (int x = first; x <= last; ++x)
                dst[x] = blurred[static_cast<std::size_t>(x - first) * lanes + j];
            std::fill(dst + last + 1, dst + w, std::uint8_t(0));
        }
    }
}

ZB_SHADOW_LOOPS void boxColumns(const std::uint8_t* in, std::uint8_t* out, int w, int h, int r,
                                std::vector<std::uint32_t>& sums, std::span<RowSpan> spans) {
    const std::uint32_t scale = static_cast<std::uint32_t>(std::lround(65536.0 / (2 * r + 1)));
    sums.assign(static_cast<std::size_t>(w), 0);
    // Where each row of `in` may hold something; the spans of `out` are set once every row of
    // `in` that reaches them has been read.
    std::vector<RowSpan>& inSpans = scratchOfThisThread().spans;
    if (spans.empty())
        inSpans.assign(static_cast<std::size_t>(h), RowSpan{0, w - 1});
    else
        inSpans.assign(spans.begin(), spans.end());
    const auto row = [&](int y) { return in + static_cast<std::ptrdiff_t>(y) * w; };
    const auto add = [&](int y) {
        const RowSpan span = inSpans[static_cast<std::size_t>(y)];
        const std::uint8_t* src = row(y);
        for (int x = span.from; x <= span.to; ++x)
            sums[static_cast<std::size_t>(x)] += src[x];
    };
    const auto remove = [&](int y) {
        const RowSpan span = inSpans[static_cast<std::size_t>(y)];
        const std::uint8_t* src = row(y);
        for (int x = span.from; x <= span.to; ++x)
            sums[static_cast<std::size_t>(x)] -= src[x];
    };
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        add(y);
    for (int y = 0; y < h; ++y) {
        // The sums hold rows y − r … y + r: outside their spans they are zero.
        int from = w, to = -1;
        for (int k = std::max(y - r, 0); k <= std::min(y + r, h - 1); ++k) {
            const RowSpan span = inSpans[static_cast<std::size_t>(k)];
            if (span.from > span.to) continue;
            from = std::min(from, span.from);
            to = std::max(to, span.to);
        }
        std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(y) * w;
        if (from > to) {
            std::fill(dst, dst + w, std::uint8_t(0));
        } else {
            std::fill(dst, dst + from, std::uint8_t(0));
            for (int x = from; x <= to; ++x)
                dst[x] = static_cast<std::uint8_t>(
                    std::min<std::uint32_t>(255, (sums[static_cast<std::size_t>(x)] * scale + 32768) >> 16));
            std::fill(dst + to + 1, dst + w, std::uint8_t(0));
        }
        if (!spans.empty()) spans[static_cast<std::size_t>(y)] = from > to ? RowSpan{} : RowSpan{from, to};
        if (y + r + 1 < h) add(y + r + 1);
        if (y - r >= 0) remove(y - r);
    }
}

} // namespace zb::ShadowRows

#undef ZB_SHADOW_LOOPS
