#include "repair/AutomaticGroundProtection.h"

#include "render/Alongside.h"
#include "repair/EllipseDilation.h"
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

// Every byte / 255, divided once rather than three times a sample.
const std::array<double, 256> unit = [] {
    std::array<double, 256> u{};
    for (std::size_t i = 0; i < u.size(); ++i)
        u[i] = double(i) / 255.0;
    return u;
}();

// How many samples of each byte each channel of a bin holds.
using ChannelCounts = std::array<std::array<std::uint32_t, 256>, 3>;

struct Bin {
    int key = 0;
    std::uint32_t samples = 0;
};

// Whether the level of byte `a` exceeds `factor` (= num / den) times the level of byte `b`, as
// the doubles of the levels compare: the integers tell but for a tie, which the doubles settle.
inline bool exceedsTimes(int a, int b, int num, int den, double factor) {
    const int left = a * den, right = b * num;
    return left != right ? left > right : unit[std::size_t(a)] > factor * unit[std::size_t(b)];
}

// Whether a colour of bytes r, g and b (levels / 255) is a pitch sample: bright enough, green
// over red and blue, and not grey. The sum and the spread of levels lie far from their bounds
// (0.12 and 0.06 fall between two levels' sixths), so their bytes' sums tell.
inline bool isPitchSample(int r, int g, int b) {
    return r + g + b >= 31 && exceedsTimes(g, r, 27, 25, 1.08) && exceedsTimes(g, b, 59, 50, 1.18) &&
           std::max({r, g, b}) - std::min({r, g, b}) >= 16;
}

// 2³² / s rounded up, for every sum s of three bytes: a numerator up to binSteps · 255 times it,
// shifted down 32 bits, is the integer quotient, which the rounding raises by less than
// numerator / 2³², far less than the 1 / s the fraction of a quotient stays below.
const std::array<std::uint64_t, 3 * 255 + 1> reciprocals = [] {
    std::array<std::uint64_t, 3 * 255 + 1> r{};
    for (std::uint64_t s = 1; s < r.size(); ++s)
        r[s] = ((std::uint64_t(1) << 32) + s - 1) / s;
    return r;
}();

// ⌊binSteps · level / (sum of the three levels)⌋ as the doubles give it: the integer quotient,
// but for an exact one, where the doubles' rounding settles it.
inline int binStep(int c, int r, int g, int b) {
    const int numerator = binSteps * c, sum = r + g + b;
    const auto quotient = int((std::uint64_t(numerator) * reciprocals[std::size_t(sum)]) >> 32);
    if (quotient * sum != numerator) return quotient;
    const double levels = unit[std::size_t(r)] + unit[std::size_t(g)] + unit[std::size_t(b)];
    return int(binSteps * unit[std::size_t(c)] / levels);
}

// The per-channel median (upper one for even counts) of `total` samples counted in `counts`.
// Channels are bytes, so counting them finds the median without sorting thousands of samples.
Color channelMedian(const ChannelCounts& counts, std::size_t total) {
    Color result{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        std::size_t below = 0;
        int value = 0;
        while (below + counts[ch][std::size_t(value)] <= total / 2)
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

#if !defined(__SSE2__)
// Four pixels of combined rows `v` (16 sums, four channels each) into three output pixels `o`,
// `groups` times along a row.
void reduceColumns(const std::uint16_t* v, std::uint8_t* o, int groups) {
    for (int k = 0; k < groups; ++k, v += 16, o += 12)
        for (int ch = 0; ch < 4; ++ch) {
            o[ch] = std::uint8_t(sixteenths(std::uint16_t(3 * v[ch] + v[4 + ch])));
            o[4 + ch] = std::uint8_t(sixteenths(std::uint16_t(2 * v[4 + ch] + 2 * v[8 + ch])));
            o[8 + ch] = std::uint8_t(sixteenths(std::uint16_t(v[8 + ch] + 3 * v[12 + ch])));
        }
}
#endif

#if defined(__SSE2__)
// The three output pixels of four pixels of combined rows, pixels a, b in `ab` and c, d in `cd`
// (four 16-bit sums each): their twelve bytes first in the result.
inline __m128i reducedGroup(__m128i ab, __m128i cd) {
    const __m128i b = _mm_srli_si128(ab, 8), d = _mm_srli_si128(cd, 8);
    const __m128i first = _mm_add_epi16(_mm_add_epi16(ab, _mm_add_epi16(ab, ab)), b); // 3a + b
    const __m128i second = _mm_slli_epi16(_mm_add_epi16(b, cd), 1);                   // 2b + 2c
    const __m128i third = _mm_add_epi16(cd, _mm_add_epi16(d, _mm_add_epi16(d, d)));   // c + 3d
    const auto rounded = [](__m128i sum) {
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(sum, 4), _mm_set1_epi16(1));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, _mm_set1_epi16(7)), odd), 4);
    };
    return _mm_packus_epi16(rounded(_mm_unpacklo_epi64(first, second)), rounded(third));
}

// Twelve bytes of `bytes` to `o`; sixteen when `spare` allows, the four past them being the next
// group's, written next.
inline void storeGroup(std::uint8_t* o, __m128i bytes, bool spare) {
    if (spare) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), bytes);
    const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
    std::memcpy(o + 8, &last, 4);
}
#endif

// The area average of four pixels by four into three by three, per byte: each output pixel takes
// ¾ and ¼, ½ and ½, or ¼ and ¾ of two source pixels along each axis. The same bytes as
// cv::resize with INTER_AREA, whose general path for a ratio of 4:3 (a 720p frame analysed
// 960 wide) costs most of the layer's work. With `rows`, only the groups of three output rows
// that hold a row it marks are written.
void reduceFourToThree(const cv::Mat& in, cv::Mat& out, const std::vector<bool>* rows = nullptr) {
    const int groups = out.cols / 3;
    const auto wanted = [&](int group) {
        return !rows || (*rows)[std::size_t(3 * group)] || (*rows)[std::size_t(3 * group + 1)] ||
               (*rows)[std::size_t(3 * group + 2)];
    };
#if defined(__SSE2__)
    // Four source rows by four pixels at a time, in 16-bit lanes: the sums of sixteenths reach
    // at most 16 · 255.
    const __m128i zero = _mm_setzero_si128();
    for (int group = 0; group < out.rows / 3; ++group) {
        if (!wanted(group)) continue;
        const std::uint8_t* a = in.ptr<std::uint8_t>(group * 4);
        const std::uint8_t* b = in.ptr<std::uint8_t>(group * 4 + 1);
        const std::uint8_t* c = in.ptr<std::uint8_t>(group * 4 + 2);
        const std::uint8_t* d = in.ptr<std::uint8_t>(group * 4 + 3);
        std::uint8_t* o0 = out.ptr<std::uint8_t>(group * 3);
        std::uint8_t* o1 = out.ptr<std::uint8_t>(group * 3 + 1);
        std::uint8_t* o2 = out.ptr<std::uint8_t>(group * 3 + 2);
        for (int k = 0; k < groups; ++k) {
            const auto load = [&](const std::uint8_t* row) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * k));
            };
            const __m128i av = load(a), bv = load(b), cw = load(c), dv = load(d);
            const __m128i al = _mm_unpacklo_epi8(av, zero), ah = _mm_unpackhi_epi8(av, zero);
            const __m128i bl = _mm_unpacklo_epi8(bv, zero), bh = _mm_unpackhi_epi8(bv, zero);
            const __m128i cl = _mm_unpacklo_epi8(cw, zero), ch = _mm_unpackhi_epi8(cw, zero);
            const __m128i dl = _mm_unpacklo_epi8(dv, zero), dh = _mm_unpackhi_epi8(dv, zero);
            const auto thrice = [](__m128i x) { return _mm_add_epi16(x, _mm_add_epi16(x, x)); };
            const bool spare = k + 1 < groups;
            storeGroup(o0 + 12 * k,
                       reducedGroup(_mm_add_epi16(thrice(al), bl), _mm_add_epi16(thrice(ah), bh)), spare);
            storeGroup(o1 + 12 * k,
                       reducedGroup(_mm_slli_epi16(_mm_add_epi16(bl, cl), 1),
                                    _mm_slli_epi16(_mm_add_epi16(bh, ch), 1)),
                       spare);
            storeGroup(o2 + 12 * k,
                       reducedGroup(_mm_add_epi16(cl, thrice(dl)), _mm_add_epi16(ch, thrice(dh))), spare);
        }
    }
#else
    const int inWidth = in.cols * 4; // bytes of a source row
    thread_local std::vector<std::uint16_t> rows;
    rows.resize(std::size_t(inWidth) * 3);
    std::uint16_t* v0 = rows.data();
    std::uint16_t* v1 = v0 + inWidth;
    std::uint16_t* v2 = v1 + inWidth;
    for (int group = 0; group < out.rows / 3; ++group) {
        if (!wanted(group)) continue;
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
                          groups);
    }
#endif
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

// The kept area of a frame of `width` × `height` as runs: the area's own runs, the runs of its
// bytes, or every row whole without an area. Runs beyond the frame are cut off.
const RowRuns& keptRuns(const KeptArea& kept, int width, int height) {
    thread_local RowRuns runs;
    if (kept.runs && kept.runs->width == width && kept.runs->height() == height) return *kept.runs;
    if (kept.runs) {
        runs.clear(width);
        for (int y = 0; y < height; ++y) {
            if (y < kept.runs->height())
                for (const PixelRun& run : kept.runs->row(y))
                    runs.add(std::max(run.begin, 0), std::min(run.end, width));
            runs.endRow();
        }
    } else if (kept.bytes) {
        nonzeroRuns(kept.bytes, kept.stride, width, height, runs);
    } else {
        runs.clear(width);
        for (int y = 0; y < height; ++y) {
            runs.add(0, width);
            runs.endRow();
        }
    }
    return runs;
}

// maskRow over `runs`; transparent elsewhere.
void maskRowWithin(const QRgb* in, const std::uint8_t* coverage, std::span<const PixelRun> runs, QRgb* out,
                   std::size_t width) {
    std::size_t x = 0;
    for (const PixelRun& run : runs) {
        std::memset(out + x, 0, (std::size_t(run.begin) - x) * sizeof(QRgb));
        maskRow(in + run.begin, coverage + run.begin, out + run.begin, std::size_t(run.end - run.begin));
        x = std::size_t(run.end);
    }
    std::memset(out + x, 0, (width - x) * sizeof(QRgb));
}

// `frame` with every pixel multiplied by the coverage of the same pixel (0…255), rounded, and
// transparent outside `kept`.
QImage maskedFrame(const QImage& frame, const cv::Mat& coverage, const RowRuns& kept) {
    QImage out = recycledFrame(frame.size());
    const auto width = std::size_t(frame.width());
    for (int y = 0; y < frame.height(); ++y)
        maskRowWithin(reinterpret_cast<const QRgb*>(frame.constScanLine(y)), coverage.ptr<std::uint8_t>(y),
                      kept.row(y), reinterpret_cast<QRgb*>(out.scanLine(y)), width);
    return out;
}

// Which rows of the analysed frame (`analysed` rows) a layer of `height` rows kept only in
// `kept` reads: those near a row with anything kept. The enlarged mask blends two neighbouring
// rows, so two on either side are more than enough.
std::vector<bool> analysedRowsRead(const RowRuns& kept, int height, int analysed) {
    std::vector<bool> read(std::size_t(analysed), false);
    for (int y = 0; y < height; ++y) {
        if (kept.row(y).empty()) continue;
        const int centre = int(std::int64_t(y) * analysed / height);
        for (int r = std::max(0, centre - 2); r <= std::min(analysed - 1, centre + 2); ++r)
            read[std::size_t(r)] = true;
    }
    return read;
}

} // namespace

namespace {

// The distance between samples along both axes of an analysed image.
std::int64_t sampleStep(std::int64_t width, std::int64_t height) {
    const std::int64_t shorter = std::min(width, height);
    return shorter >= samplesAcross ? shorter / samplesAcross : 1;
}

// The samples of some rows of an analysed image, binned by chromaticity.
struct Tally {
    std::array<int, binCount> slot;
    // In the order they were first found, with the counts of their samples' bytes.
    std::vector<Bin> bins;
    std::vector<ChannelCounts> counts;
    std::int64_t n = 0, pitch = 0;

    void clear() {
        slot.fill(-1);
        bins.clear();
        n = pitch = 0;
    }

    // The bin of chromaticity `key`, made empty at the end when there is none yet.
    std::size_t binOf(int key) {
        int& index = slot[std::size_t(key)];
        if (index < 0) {
            index = int(bins.size());
            bins.push_back({key, 0});
            if (counts.size() < bins.size()) counts.emplace_back();
            counts[std::size_t(index)] = {};
        }
        return std::size_t(index);
    }

    // The samples of `at`(x, y) at multiples of `step` from row `from` to before row `to`.
    template <class At>
    void add(std::int64_t width, std::int64_t from, std::int64_t to, std::int64_t step, const At& at) {
        for (std::int64_t y = from; y < to; y += step)
            for (std::int64_t x = 0; x < width; x += step) {
                ++n;
                const QRgb p = at(x, y);
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                if (!isPitchSample(r, g, b)) continue;
                ++pitch;
                const std::size_t index = binOf(binStep(r, r, g, b) * binStride + binStep(g, r, g, b));
                ++bins[index].samples;
                ChannelCounts& c = counts[index];
                ++c[0][std::size_t(r)];
                ++c[1][std::size_t(g)];
                ++c[2][std::size_t(b)];
            }
    }

    // Adds the samples of `later`, taken from rows after these: the bins stay in the order a
    // tally of all the rows at once finds them.
    void merge(const Tally& later) {
        n += later.n;
        pitch += later.pitch;
        for (std::size_t i = 0; i < later.bins.size(); ++i) {
            const std::size_t index = binOf(later.bins[i].key);
            bins[index].samples += later.bins[i].samples;
            for (std::size_t ch = 0; ch < 3; ++ch)
                for (std::size_t v = 0; v < 256; ++v)
                    counts[index][ch][v] += later.counts[i][ch][v];
        }
    }
};

// The pitch colours of the samples of a whole image.
std::optional<std::vector<Color>> pitchColorsOf(const Tally& tally) {
    const std::vector<Bin>& bins = tally.bins;
    const std::vector<ChannelCounts>& counts = tally.counts;
    const std::int64_t n = tally.n, pitch = tally.pitch;
    if (bins.empty()) return std::nullopt;
    const Bin* fullest = &bins.front();
    for (const Bin& b : bins)
        if (b.samples > fullest->samples) fullest = &b;
    // The pitch must cover more than a fifth of the frame, and one shade of it more than a
    // twenty-fifth: a close-up or the stands is not keyed.
    if (!(n / 5 < pitch) || !(n / 25 < std::int64_t(fullest->samples))) return std::nullopt;

    ChannelCounts around{};
    std::size_t aroundSamples = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        if (!binsNear(bins[i].key, fullest->key, 1)) continue;
        aroundSamples += bins[i].samples;
        for (std::size_t ch = 0; ch < 3; ++ch)
            for (std::size_t v = 0; v < 256; ++v)
                around[ch][v] += counts[i][ch][v];
    }
    std::vector<Color> result{channelMedian(around, aroundSamples)};

    // Neighbouring shades (stripes, shade, worn grass) as further key colours.
    std::vector<std::size_t> shades;
    for (std::size_t i = 0; i < bins.size(); ++i)
        if (binsNear(bins[i].key, fullest->key, 2) && std::int64_t(bins[i].samples) > n / 40)
            shades.push_back(i);
    std::stable_sort(shades.begin(), shades.end(),
                     [&](std::size_t a, std::size_t b) { return bins[a].samples > bins[b].samples; });
    if (shades.size() > 4) shades.resize(4);
    for (const std::size_t i : shades)
        result.push_back(channelMedian(counts[i], bins[i].samples));
    return result;
}

// automaticPitchColors() of an image of `width` × `height` pixels, of which it reads only
// `at(x, y)` at multiples of sampleStep(); a large image's rows are sampled by two threads.
template <class At>
std::optional<std::vector<Color>> pitchColors(std::int64_t width, std::int64_t height, const At& at) {
    if (width < 1 || height < 1) return std::nullopt;
    const std::int64_t step = sampleStep(width, height);
    // Both are this thread's, the second filled by whichever thread samples the lower rows.
    thread_local Tally upper, lower;
    upper.clear();
    lower.clear();
    const std::int64_t rows = (height + step - 1) / step, middle = rows / 2 * step;
    if (width * height < sharedRowsPixels || rows < 2) {
        upper.add(width, 0, height, step, at);
    } else {
        Tally &above = upper, &below = lower;
        alongside([&] { above.add(width, 0, middle, step, at); },
                  [&] { below.add(width, middle, height, step, at); });
        upper.merge(lower);
    }
    return pitchColorsOf(upper);
}

} // namespace

std::optional<std::vector<Color>> automaticPitchColors(const QImage& image) {
    const Pixels pixels(image);
    return pitchColors(pixels.width, pixels.height,
                       [&](std::int64_t x, std::int64_t y) { return pixels.at(x, y); });
}

QSize automaticAnalysisSize(QSize frame) {
    const double scale = std::min(analysisWidth / frame.width(), 1.0);
    return {std::max(1, int(std::floor(frame.width() * scale))),
            std::max(1, int(std::floor(frame.height() * scale)))};
}

namespace {

// The columns of the half-size coverage row that doubling it reads for the result's pixels
// [begin, end), which start at the even column at or before `begin`: each result column blends
// the two source columns on either side of it.
PixelRun doubledFrom(const PixelRun& run, int halfWidth) {
    const int from = run.begin & ~1;
    return {std::max(from / 2 - 1, 0), std::min((run.end - 1) / 2 + 2, halfWidth)};
}

// automaticForeground() of a frame of twice the analysis size (1080p), whose halving and the
// doubling of its mask own row loops do with OpenCV's bytes in a fraction of its time. The
// pitch colours come from samples of the halved frame, so only its sampled pixels are halved
// first; then the frame goes through once, a row of the halved frame at a time halved, keyed,
// its coverage doubled and applied while the rows it came from are still in the cache. Only the
// columns of a halved row that the kept runs of the result rows beside it read are halved, keyed
// and doubled; the rest of the row is never read.
// With `given`, the halved frame is that image's rows rather than the frame's own halved here.
std::optional<QImage> halvedForeground(const QImage& source, int w, int h, const KeptArea& keptArea,
                                       const QImage* given = nullptr) {
    const int W = source.width(), H = source.height();
    const RowRuns& kept = keptRuns(keptArea, W, H);
    const auto rowOf = [&](int y) { return reinterpret_cast<const QRgb*>(source.constScanLine(y)); };
    const auto givenRow = [&](std::int64_t y) {
        return reinterpret_cast<const QRgb*>(given->constScanLine(int(y)));
    };
    std::optional<std::vector<Color>> colors;
    if (given) {
        colors = pitchColors(w, h, [&](std::int64_t x, std::int64_t y) { return givenRow(y)[x]; });
    } else {
        colors = pitchColors(w, h, [&](std::int64_t x, std::int64_t y) {
            QRgb halved;
            halvedRow(rowOf(int(2 * y)) + 2 * x, rowOf(int(2 * y + 1)) + 2 * x, &halved, 1);
            return halved;
        });
    }
    if (!colors) return std::nullopt;

    const auto keys = chromaticityKeys(*colors);
    // With a kept area, a layer cleared where the last layer on its buffer was kept, rather than
    // everywhere; without one, a layer of any pixels, whose holders may write it.
    std::optional<SparseLayer> sparse;
    QImage out;
    if (keptArea.bytes || keptArea.runs)
        sparse.emplace(source.size());
    else
        out = recycledFrame(source.size());
    uchar* const bits = sparse ? nullptr : out.bits(); // detached once, before the rows are shared out
    const std::size_t outStride = sparse ? 0 : std::size_t(out.bytesPerLine());
    const RowRuns* stale = sparse ? sparse->stale() : nullptr;
    // The result rows made from the halved rows [first, last), the last one's too when `last`
    // is h: those on either side of each halved row but the first, whose coverage only serves the
    // rows after it unless it is row 0.
    const auto resultRows = [&](std::int64_t first64, std::int64_t last64) {
        const int first = int(first64), last = int(last64);
        KeyRow row(std::size_t(w), float(automaticTolerance), float(1 / automaticSoftness));
        clearUpperRegisters();
        // The halved row, and the coverage of the last two halved rows and the same widened, by
        // parity: each serves the result rows on either side of it. Coverage rows are padded on both
        // sides, as the doubling reads a little beyond them.
        constexpr int padding = 16;
        const auto stride = std::size_t(w + 2 * padding);
        thread_local std::vector<QRgb> halved;
        thread_local std::vector<std::uint8_t> coverage;
        thread_local std::vector<std::int16_t> widened;
        thread_local std::vector<PixelRun> needed, doubled, mapped, next;
        halved.resize(std::size_t(w));
        coverage.resize(2 * stride);
        widened.resize(2 * std::size_t(W));
        const auto coverageOf = [&](int y) {
            return coverage.data() + std::size_t(y % 2) * stride + padding;
        };
        const auto widenedOf = [&](int y) { return widened.data() + std::size_t(y % 2) * std::size_t(W); };
        // Result row y blends the halved rows on either side of it (the same one at the edges).
        const auto maskRowOf = [&](int y) {
            const bool even = y % 2 == 0;
            const int above = std::max(even ? y / 2 - 1 : y / 2, 0),
                      below = std::min(even ? y / 2 : y / 2 + 1, h - 1);
            QRgb* target =
                sparse ? sparse->row(y) : reinterpret_cast<QRgb*>(bits + std::size_t(y) * outStride);
            // Only the kept runs are masked, each from an even column, where its half-size mask
            // columns start; the rest is cleared, or on a layer cleared but for its stale runs,
            // those are.
            if (stale)
                for (const PixelRun& run : stale->row(y))
                    std::memset(target + run.begin, 0, std::size_t(run.end - run.begin) * sizeof(QRgb));
            std::size_t x = 0;
            for (const PixelRun& run : kept.row(y)) {
                const auto start = std::size_t(run.begin), end = std::size_t(run.end);
                if (!stale) std::memset(target + x, 0, (start - x) * sizeof(QRgb));
                const std::size_t from = start & ~std::size_t(1);
                const DoubledRows part{coverageOf(above) + from / 2, coverageOf(below) + from / 2,
                                       widenedOf(above) + from, widenedOf(below) + from, even};
                maskDoubledRow(rowOf(y) + from, part, target + from, end - from);
                if (from < start) target[from] = 0;
                x = end;
            }
            if (!stale) std::memset(target + x, 0, (std::size_t(W) - x) * sizeof(QRgb));
        };
        // The halved columns that the result rows reading halved row y need, from the runs of those
        // rows (y's own pair, and the rows on either side, which blend it with their neighbour).
        const auto neededColumns = [&](int y, std::vector<PixelRun>& columns) {
            columns.clear();
            for (int r = std::max(2 * y - 1, 0); r <= std::min(2 * y + 2, H - 1); ++r) {
                const std::span<const PixelRun> runs = kept.row(r);
                if (runs.empty()) continue;
                mapped.clear();
                for (const PixelRun& run : runs)
                    mapped.push_back(doubledFrom(run, w));
                next.clear();
                std::size_t i = 0, j = 0;
                while (i < columns.size() || j < mapped.size()) {
                    const PixelRun c =
                        j == mapped.size() || (i < columns.size() && columns[i].begin <= mapped[j].begin)
                            ? columns[i++]
                            : mapped[j++];
                    if (!next.empty() && next.back().end >= c.begin)
                        next.back().end = std::max(next.back().end, c.end);
                    else
                        next.push_back(c);
                }
                std::swap(columns, next);
            }
        };
        // The frame's pixels under the kept runs of result row y, and the halved pixels beside them,
        // asked for a few rows ahead of their use: short runs far apart are otherwise read at the
        // memory's latency, one after another.
        const auto prefetch = [&](int y) {
            if (y >= H) return;
            const auto* frameRow = reinterpret_cast<const char*>(rowOf(y));
            const auto* halvedRow = given ? reinterpret_cast<const char*>(givenRow(y / 2)) : nullptr;
            for (const PixelRun& run : kept.row(y)) {
                for (int x = run.begin & ~15; x < run.end; x += 16)
                    __builtin_prefetch(frameRow + 4 * std::ptrdiff_t(x));
                if (halvedRow && y % 2 == 0)
                    for (int x = (run.begin / 2) & ~15; x < (run.end + 1) / 2; x += 16)
                        __builtin_prefetch(halvedRow + 4 * std::ptrdiff_t(x));
            }
        };
        constexpr int ahead = 6;
        const int from = std::max(first - 1, 0);
        for (int y = 2 * from; y < 2 * from + ahead && y < H; ++y)
            prefetch(y);
        for (int y = from; y < last; ++y) {
            prefetch(2 * y + ahead);
            prefetch(2 * y + ahead + 1);
            neededColumns(y, needed);
            if (!needed.empty()) {
                std::uint8_t* keyed = coverageOf(y);
                for (const PixelRun& c : needed) {
                    const auto n = std::size_t(c.end - c.begin);
                    const QRgb* reduced = halved.data() + c.begin;
                    if (given)
                        reduced = givenRow(y) + c.begin;
                    else
                        halvedRow(rowOf(2 * y) + 2 * c.begin, rowOf(2 * y + 1) + 2 * c.begin,
                                  halved.data() + c.begin, n);
                    keyAlphaRow(reduced, keyed + c.begin, n, row, keys.data(), keys.size());
                }
                // The widened columns of each needed stretch: those of the result pixels it serves.
                doubled.clear();
                for (const PixelRun& c : needed)
                    doubled.push_back({std::max(2 * c.begin - 1, 0), std::min(2 * c.end, W)});
                for (const PixelRun& d : doubled)
                    doubledColumnsWithin(keyed, widenedOf(y), std::size_t(w), std::size_t(d.begin),
                                         std::size_t(d.end));
            }
            if (y < first) continue;
            if (y > 0) maskRowOf(2 * y - 1);
            maskRowOf(2 * y);
        }
        if (last == h) maskRowOf(H - 1);
    };
    sharedRows(std::int64_t(W) * H, h, resultRows);
    return sparse ? sparse->finish(kept) : out;
}

} // namespace

std::optional<QImage> automaticForeground(const QImage& frame) {
    return automaticForeground(frame, {});
}

std::optional<QImage> automaticForeground(const QImage& frame, const KeptArea& kept, const QImage& halved) {
    if (frame.isNull() || frame.format() != QImage::Format_ARGB32_Premultiplied ||
        halved.format() != QImage::Format_ARGB32_Premultiplied || halved.width() * 2 != frame.width() ||
        halved.height() * 2 != frame.height())
        return automaticForeground(frame, kept);
    clearUpperRegisters();
    return halvedForeground(frame, halved.width(), halved.height(), kept, &halved);
}

std::optional<QImage> automaticForeground(const QImage& frame, const KeptArea& kept) {
    if (frame.isNull()) return std::nullopt;
    clearUpperRegisters();
    const QImage source = frame.format() == QImage::Format_ARGB32_Premultiplied
                              ? frame
                              : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = source.width(), H = source.height();
    const QSize analysed = automaticAnalysisSize(source.size());
    const int w = analysed.width(), h = analysed.height();
    if (W == 2 * w && H == 2 * h) return halvedForeground(source, w, h, kept);
    // Rows that no kept pixel reads are left out of the key; the enlarged mask's rows made from
    // them are cleared anyway.
    const RowRuns& keptRows = keptRuns(kept, W, H);
    const std::vector<bool> read = analysedRowsRead(keptRows, H, h);
    QImage reduced = source;
    if (w != W || h != H) {
        reduced = recycledFrame(QSize(w, h));
        if ((kept.bytes || kept.runs) && W * 3 == w * 4 && H * 3 == h * 4) {
            // Only the rows the pitch colours are sampled from and the rows keyed are read.
            std::vector<bool> rows = read;
            const std::int64_t step = sampleStep(w, h);
            for (std::int64_t y = 0; y < h; y += step)
                rows[std::size_t(y)] = true;
            cv::Mat out(h, w, CV_8UC4, reduced.bits(), std::size_t(reduced.bytesPerLine()));
            reduceFourToThree(rowsOf(source), out, &rows);
        } else {
            reduceForAnalysis(source, reduced);
        }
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
        if (read[std::size_t(y)])
            keyAlphaRow(reinterpret_cast<const QRgb*>(reduced.constScanLine(y)),
                        coverage.ptr<std::uint8_t>(y), std::size_t(w), row, keys.data(), keys.size());
        else
            std::memset(coverage.ptr<std::uint8_t>(y), 0, std::size_t(w));
    if (w == W && h == H) return maskedFrame(source, coverage, keptRows);
    cv::resize(coverage, full, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
    return maskedFrame(source, full, keptRows);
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
    return maskedFrame(f, coverage, keptRuns({}, f.width(), f.height()));
}

} // namespace zb::GroundKey
