#include "repair/AutomaticGroundProtection.h"

#include "repair/KeyRows.h"
#include "repair/RecycledFrames.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zb::GroundKey {

namespace {

// The analysis runs on frames at most this wide: the pitch colours do not need more, and the
// keying of the reduced frame is a quarter of the work at 1080p.
constexpr double analysisWidth = 960;
// About this many samples along the shorter side of the analysed image.
constexpr int samplesAcross = 80;
// The key of the reduced frame: tighter than a user's key, since the colours are many.
constexpr double automaticTolerance = 0.075;
constexpr double automaticSoftness = 0.025;
// Chromaticity bins of side 1/16 on the red–green plane, keyed kr · 32 + kg.
constexpr int binSteps = 16;
constexpr int binStride = 32;
constexpr int binCount = (binSteps + 1) * binStride;

struct Bin {
    int key = 0;
    std::vector<QRgb> samples;
};

bool isPitchSample(const Color& c) {
    const double r = c[0], g = c[1], b = c[2];
    const double spread = std::max({r, g, b}) - std::min({r, g, b});
    return r + g + b > 0.12 && g > 1.08 * r && g > 1.18 * b && spread > 0.06;
}

// The per-channel median (upper one for even counts) of the pixels' colours. Channels are
// bytes, so counting them finds the median without sorting thousands of samples.
Color channelMedian(const std::vector<QRgb>& pixels) {
    std::array<std::array<std::uint32_t, 256>, 3> counts{};
    for (const QRgb p : pixels) {
        ++counts[0][qRed(p)];
        ++counts[1][qGreen(p)];
        ++counts[2][qBlue(p)];
    }
    Color result{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        std::size_t below = 0;
        int value = 0;
        while (below + counts[ch][std::size_t(value)] <= pixels.size() / 2)
            below += counts[ch][std::size_t(value++)];
        result[ch] = value / 255.0;
    }
    return result;
}

bool binsNear(int a, int b, int radius) {
    return std::abs(a / binStride - b / binStride) <= radius &&
           std::abs(a % binStride - b % binStride) <= radius;
}

// A QImage's 32-bit rows as an OpenCV matrix, without copying.
cv::Mat rowsOf(const QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   std::size_t(image.bytesPerLine()));
}

// Rounds a sum of sixteenths to the nearest level, halves to even, as OpenCV's area resize
// rounds its (here exact) float sums.
inline std::uint16_t sixteenths(std::uint16_t sum) {
    return std::uint16_t((sum + 7 + ((sum >> 4) & 1)) >> 4);
}

// Four pixels of combined rows `v` (16 sums, four channels each) into three output pixels `o`,
// `groups` times along a row.
void reduceColumns(const std::uint16_t* v, std::uint8_t* o, int groups) {
    int k = 0;
#if defined(__SSE2__)
    // The same sums and rounding, one group of four pixels per step: sums of sixteenths reach at
    // most 16 · 255, so 16-bit lanes hold them.
    const __m128i one = _mm_set1_epi16(1);
    const __m128i seven = _mm_set1_epi16(7);
    const auto rounded = [&](__m128i sum) {
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(sum, 4), one);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, seven), odd), 4);
    };
    for (; k < groups; ++k, v += 16, o += 12) {
        const __m128i ab = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
        const __m128i cd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8));
        const __m128i b = _mm_srli_si128(ab, 8), d = _mm_srli_si128(cd, 8);
        const __m128i first = _mm_add_epi16(_mm_add_epi16(ab, _mm_add_epi16(ab, ab)), b); // 3a + b
        const __m128i second = _mm_slli_epi16(_mm_add_epi16(b, cd), 1);                   // 2b + 2c
        const __m128i third = _mm_add_epi16(cd, _mm_add_epi16(d, _mm_add_epi16(d, d)));   // c + 3d
        const __m128i bytes =
            _mm_packus_epi16(rounded(_mm_unpacklo_epi64(first, second)), rounded(third));
        if (k + 1 < groups) {
            // The four bytes past this group's twelve are the next group's, written next.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), bytes);
            const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
            std::memcpy(o + 8, &last, 4);
        }
    }
#endif
    for (; k < groups; ++k, v += 16, o += 12)
        for (int ch = 0; ch < 4; ++ch) {
            o[ch] = std::uint8_t(sixteenths(std::uint16_t(3 * v[ch] + v[4 + ch])));
            o[4 + ch] = std::uint8_t(sixteenths(std::uint16_t(2 * v[4 + ch] + 2 * v[8 + ch])));
            o[8 + ch] = std::uint8_t(sixteenths(std::uint16_t(v[8 + ch] + 3 * v[12 + ch])));
        }
}

// The area average of four pixels by four into three by three, per byte: each output pixel takes
// ¾ and ¼, ½ and ½, or ¼ and ¾ of two source pixels along each axis. The same bytes as
// cv::resize with INTER_AREA, whose general path for a ratio of 4:3 (a 720p frame analysed
// 960 wide) costs most of the layer's work. Rows are combined first, in plain loops the compiler
// turns into vector code.
void reduceFourToThree(const cv::Mat& in, cv::Mat& out) {
    const int inWidth = in.cols * 4; // bytes of a source row
    thread_local std::vector<std::uint16_t> rows;
    rows.resize(std::size_t(inWidth) * 3);
    std::uint16_t* v0 = rows.data();
    std::uint16_t* v1 = v0 + inWidth;
    std::uint16_t* v2 = v1 + inWidth;
    for (int group = 0; group < out.rows / 3; ++group) {
        const std::uint8_t* a = in.ptr<std::uint8_t>(group * 4);
        const std::uint8_t* b = in.ptr<std::uint8_t>(group * 4 + 1);
        const std::uint8_t* c = in.ptr<std::uint8_t>(group * 4 + 2);
        const std::uint8_t* d = in.ptr<std::uint8_t>(group * 4 + 3);
        for (int x = 0; x < inWidth; ++x) {
            v0[x] = std::uint16_t(3 * a[x] + b[x]);
            v1[x] = std::uint16_t(2 * b[x] + 2 * c[x]);
            v2[x] = std::uint16_t(c[x] + 3 * d[x]);
        }
        for (int r = 0; r < 3; ++r)
            reduceColumns(rows.data() + std::ptrdiff_t(r) * inWidth, out.ptr<std::uint8_t>(group * 3 + r),
                          out.cols / 3);
    }
}

} // namespace

void reduceForAnalysis(const QImage& frame, QImage& reduced) {
    const cv::Mat in = rowsOf(frame);
    cv::Mat out(reduced.height(), reduced.width(), CV_8UC4, reduced.bits(),
                std::size_t(reduced.bytesPerLine()));
    if (frame.width() * 3 == reduced.width() * 4 && frame.height() * 3 == reduced.height() * 4)
        reduceFourToThree(in, out);
    else
        cv::resize(in, out, out.size(), 0, 0, cv::INTER_AREA);
}

namespace {

// `frame` with every pixel multiplied by the coverage of the same pixel (0…255), rounded.
QImage maskedFrame(const QImage& frame, const cv::Mat& coverage) {
    QImage out = recycledFrame(frame.size());
    const auto width = std::size_t(frame.width());
    for (int y = 0; y < frame.height(); ++y)
        maskRow(reinterpret_cast<const QRgb*>(frame.constScanLine(y)), coverage.ptr<std::uint8_t>(y),
                reinterpret_cast<QRgb*>(out.scanLine(y)), width);
    return out;
}

} // namespace

std::optional<std::vector<Color>> automaticPitchColors(const QImage& image) {
    const Pixels pixels(image);
    if (pixels.width < 1 || pixels.height < 1) return std::nullopt;
    const std::int64_t shorter = std::min(pixels.width, pixels.height);
    const std::int64_t step = shorter >= samplesAcross ? shorter / samplesAcross : 1;

    std::array<int, binCount> slot;
    slot.fill(-1);
    std::vector<Bin> bins; // in the order they were first found
    std::int64_t n = 0, pitch = 0;
    for (std::int64_t y = 0; y < pixels.height; y += step)
        for (std::int64_t x = 0; x < pixels.width; x += step) {
            ++n;
            const QRgb p = pixels.at(x, y);
            const Color c{qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
            if (!isPitchSample(c)) continue;
            ++pitch;
            const double sum = c[0] + c[1] + c[2];
            const int key = int(binSteps * c[0] / sum) * binStride + int(binSteps * c[1] / sum);
            if (slot[std::size_t(key)] < 0) {
                slot[std::size_t(key)] = int(bins.size());
                bins.push_back({key, {}});
            }
            bins[std::size_t(slot[std::size_t(key)])].samples.push_back(p);
        }
    if (bins.empty()) return std::nullopt;
    const Bin* fullest = &bins.front();
    for (const Bin& b : bins)
        if (b.samples.size() > fullest->samples.size()) fullest = &b;
    // The pitch must cover more than a fifth of the frame, and one shade of it more than a
    // twenty-fifth: a close-up or the stands is not keyed.
    if (!(n / 5 < pitch) || !(n / 25 < std::int64_t(fullest->samples.size()))) return std::nullopt;

    std::vector<QRgb> around;
    for (const Bin& b : bins)
        if (binsNear(b.key, fullest->key, 1)) around.insert(around.end(), b.samples.begin(), b.samples.end());
    std::vector<Color> result{channelMedian(around)};

    // Neighbouring shades (stripes, shade, worn grass) as further key colours.
    std::vector<const Bin*> shades;
    for (const Bin& b : bins)
        if (binsNear(b.key, fullest->key, 2) && std::int64_t(b.samples.size()) > n / 40) shades.push_back(&b);
    std::stable_sort(shades.begin(), shades.end(),
                     [](const Bin* a, const Bin* b) { return a->samples.size() > b->samples.size(); });
    if (shades.size() > 4) shades.resize(4);
    for (const Bin* b : shades)
        result.push_back(channelMedian(b->samples));
    return result;
}

QSize automaticAnalysisSize(QSize frame) {
    const double scale = std::min(analysisWidth / frame.width(), 1.0);
    return {std::max(1, int(std::floor(frame.width() * scale))),
            std::max(1, int(std::floor(frame.height() * scale)))};
}

std::optional<QImage> automaticForeground(const QImage& frame) {
    if (frame.isNull()) return std::nullopt;
    clearUpperRegisters();
    const QImage source = frame.format() == QImage::Format_ARGB32_Premultiplied
                              ? frame
                              : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = source.width(), H = source.height();
    const QSize analysed = automaticAnalysisSize(source.size());
    const int w = analysed.width(), h = analysed.height();
    // Frames of twice the analysis size (1080p) are halved and their mask doubled by own row
    // loops, which give OpenCV's bytes in a fraction of its time; other sizes go through it.
    const bool halved = W == 2 * w && H == 2 * h;
    QImage reduced = source;
    if (halved) {
        reduced = recycledFrame(QSize(w, h));
        for (int y = 0; y < h; ++y)
            halvedRow(reinterpret_cast<const QRgb*>(source.constScanLine(2 * y)),
                      reinterpret_cast<const QRgb*>(source.constScanLine(2 * y + 1)),
                      reinterpret_cast<QRgb*>(reduced.scanLine(y)), std::size_t(w));
    } else if (w != W || h != H) {
        reduced = recycledFrame(QSize(w, h));
        reduceForAnalysis(source, reduced);
    }
    const auto colors = automaticPitchColors(reduced);
    if (!colors) return std::nullopt;

    // Masks of every frame of playback and export: a fresh one would fault in all its pages.
    // Only the alpha of the keyed reduced frame is needed, so only that is written.
    thread_local cv::Mat coverage, full;
    coverage.create(h, w, CV_8UC1);
    const auto keys = chromaticityKeys(*colors);
    KeyRow row(std::size_t(w), float(automaticTolerance), float(1 / automaticSoftness));
    for (int y = 0; y < h; ++y)
        keyAlphaRow(reinterpret_cast<const QRgb*>(reduced.constScanLine(y)), coverage.ptr<std::uint8_t>(y),
                    std::size_t(w), row, keys.data(), keys.size());
    if (w == W && h == H) return maskedFrame(source, coverage);
    if (!halved) {
        cv::resize(coverage, full, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
        return maskedFrame(source, full);
    }
    // The doubled mask a row at a time, each applied as it is made.
    // Each source row is widened once, into the slot of its parity, and serves the result rows
    // on either side of it.
    QImage out = recycledFrame(source.size());
    thread_local std::vector<std::int16_t> widened;
    thread_local std::vector<std::uint8_t> doubled;
    widened.resize(2 * std::size_t(W));
    doubled.resize(std::size_t(W));
    std::array<int, 2> widenedRow{-1, -1};
    const auto widenedOf = [&](int row) {
        const auto slot = std::size_t(row % 2);
        std::int16_t* columns = widened.data() + slot * std::size_t(W);
        if (widenedRow[slot] != row) {
            doubledColumns(coverage.ptr<std::uint8_t>(row), columns, std::size_t(w));
            widenedRow[slot] = row;
        }
        return columns;
    };
    for (int y = 0; y < H; ++y) {
        const bool even = y % 2 == 0;
        const int above = std::max(even ? y / 2 - 1 : y / 2, 0),
                  below = std::min(even ? y / 2 : y / 2 + 1, h - 1);
        const std::int16_t* aboveColumns = widenedOf(above);
        blendedRows(aboveColumns, widenedOf(below), even, doubled.data(), std::size_t(W));
        maskRow(reinterpret_cast<const QRgb*>(source.constScanLine(y)), doubled.data(),
                reinterpret_cast<QRgb*>(out.scanLine(y)), std::size_t(W));
    }
    return out;
}

QImage combinedForeground(const QImage& frame, const QImage& first, const QImage& second) {
    if (first.size() != frame.size() || second.size() != frame.size()) return first;
    const auto alphaOf = [](const QImage& image) {
        return image.format() == QImage::Format_ARGB32_Premultiplied
                   ? image
                   : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage a = alphaOf(first), b = alphaOf(second), f = alphaOf(frame);
    clearUpperRegisters();
    thread_local cv::Mat coverage;
    coverage.create(f.height(), f.width(), CV_8UC1);
    for (int y = 0; y < f.height(); ++y)
        maxAlphaRow(reinterpret_cast<const QRgb*>(a.constScanLine(y)),
                    reinterpret_cast<const QRgb*>(b.constScanLine(y)), coverage.ptr<std::uint8_t>(y),
                    std::size_t(f.width()));
    return maskedFrame(f, coverage);
}

} // namespace zb::GroundKey
