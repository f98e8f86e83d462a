#include "platform/vision/GrassKeySegmenter.h"

#include "platform/vision/PersonShapes.h"

#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace zb::vision {

namespace {

// The analysis works on the frame shrunk by a power of two while its short side keeps at least
// this many pixels: the legs of a distant player stay a few pixels wide, and 720p and 1080p frames
// both shrink by 2, the factor the fast path handles.
constexpr int kMinWorkSide = 360;
// Pitch lines seen from a match camera are at most a few working pixels wide; a pixel of line
// colour with grass this far away on both sides (across or along) is part of a line.
constexpr int kLineReach = 3;
// Chroma distance of a line pixel (pure or blended with grass) from the grass-to-white segment.
constexpr double kLineChroma = 0.05;
// Below this sum of the three 8-bit channels a pixel is black (letterbox bars, crushed shade):
// no colour can be told there, and black bars are not players.
constexpr int kBlackSum = 24;
// Spacing in working pixels of the samples that find the grass colour.
constexpr int kSampleStep = 8;
// A grass colour (sunlit or shaded pitch) must be the colour of this share of the samples.
constexpr double kMinGrassShare = 0.15;
// Below this share of grass the frame shows no pitch to stand on (crowd, close-up, title card):
// its mask is empty rather than covering most of the frame.
constexpr double kMinPitchShare = 0.3;

// A region that is not shaped like people is a surface with people in front when one colour
// covers at least this share of it (a road, a running track); the stands and the boards, of
// many colours, are dropped whole.
constexpr double kMinSurfaceShare = 0.5;
// The distance (8-bit levels) of a pixel from a surface's colour that still belongs to it, at
// least and at most, whatever the spread of the surface's pixels.
constexpr double kSurfaceTolerance[2] = {20, 48};
// Shade keeps a surface's colour and darkens it down to this share (a shadow on a road).
constexpr double kSurfaceShade = 0.35;
// Painted markings on a surface are light and nearly neutral (white paint, slightly tinted).
constexpr double kPaintLevel = 160;
constexpr double kPaintCast = 60;

// What a colour is, as written into the working mask before the shape filters: grass and
// players have their final mask values; line-coloured pixels wait for dropLines.
enum Class : std::uint8_t { grassClass = 0, lineClass = 1, droppedLine = 2, otherClass = 255 };
// In the class table only: a colour not judged yet for this frame's grass.
constexpr std::uint8_t unjudged = 3;

// In memory, on the little-endian machines this runs on, the 32-bit ARGB formats hold B, G, R, A.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

bool isBgra(QImage::Format f) {
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 ||
           f == QImage::Format_RGB32;
}

// 15-bit colour index: 5 bits of red, green and blue.
int colourIndex(int r, int g, int b) {
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

#if CV_SIMD128
// colourIndex of four pixels held as 32-bit words (byte order B, G, R, A or R, G, B, A).
template <bool Bgra> cv::v_uint32x4 colourIndexes(const cv::v_uint32x4& v) {
    const auto r5 = cv::v_setall_u32(0x7C00), g5 = cv::v_setall_u32(0x3E0), b5 = cv::v_setall_u32(0x1F);
    if constexpr (Bgra)
        return ((v >> 9) & r5) | ((v >> 6) & g5) | ((v >> 3) & b5);
    else
        return ((v << 7) & r5) | ((v >> 6) & g5) | ((v >> 19) & b5);
}

// The per-channel mean (rounded down) of four pixels each from four vectors.
cv::v_uint32x4 blockMean(const cv::v_uint32x4& a, const cv::v_uint32x4& b, const cv::v_uint32x4& c,
                         const cv::v_uint32x4& d) {
    cv::v_uint16x8 aLow, aHigh, bLow, bHigh, cLow, cHigh, dLow, dHigh;
    cv::v_expand(cv::v_reinterpret_as_u8(a), aLow, aHigh);
    cv::v_expand(cv::v_reinterpret_as_u8(b), bLow, bHigh);
    cv::v_expand(cv::v_reinterpret_as_u8(c), cLow, cHigh);
    cv::v_expand(cv::v_reinterpret_as_u8(d), dLow, dHigh);
    return cv::v_reinterpret_as_u32(
        cv::v_pack((aLow + bLow + cLow + dLow) >> 2, (aHigh + bHigh + cHigh + dHigh) >> 2));
}
#endif

bool isRgba(QImage::Format f) {
    return f == QImage::Format_RGBA8888_Premultiplied || f == QImage::Format_RGBA8888 ||
           f == QImage::Format_RGBX8888;
}

} // namespace

struct GrassKeySegmenter::Work {
    // A horizontal run of player pixels [x0, x1) of one working row, and the region it belongs to.
    struct Run {
        int y, x0, x1, region;
    };

    struct Region {
        int area = 0;
        int minX = 0, minY = 0, maxX = 0, maxY = 0; // inclusive
    };

    // The grass colours of one frame, quantised so that the class table depends on the frame alone
    // (not on the frames masked before it) and is rebuilt only when the pitch's look changes. A pitch
    // half in the stands' shadow is lit by the sky and has a colour of its own: then there are two.
    struct GrassColour {
        int r = 0, g = 0, b = 0; // chromaticity × 1024
        int brightness = 0;      // mean channel sum / 8
        bool operator==(const GrassColour&) const = default;
    };

    struct Grass {
        std::array<GrassColour, 2> colours{};
        int count = 0;
        int tolerance = 0; // chroma distance × 1024
        bool operator==(const Grass&) const = default;
    };

    struct Chroma {
        double r, g, b;
    };

    static Chroma chromaOf(double r, double g, double b) {
        const double s = std::max(r + g + b, 15.3);
        return {r / s, g / s, b / s};
    }

    static double distance(const Chroma& a, const Chroma& b) {
        return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
    }

    // What judges a colour against this frame's grass: each grass colour, the white of the lines
    // painted on it, and the segment between the two.
    struct Key {
        Chroma colour, white;
        double brightness;
        Chroma along;         // white − colour
        double lengthSquared; // of `along`, at least 1e-9
        Chroma low, high;     // the box around the segment
    };

    cv::Mat keep; // Class of each working pixel, then 255 = player
    // Class by colour index, or `unjudged`: a frame shows a few thousand of the 32768 colours, so
    // each is judged when first seen.
    std::array<std::uint8_t, 32768> table{};
    std::optional<Grass> tableFor;
    std::array<Key, 2> keys{};
    int keyCount = 0;
    double tolerance = 0;
    std::array<int, 32768> colourCounts{}; // zero between calls
    std::vector<int> seenColours;
    std::vector<int> dropped; // offsets in keep of line pixels
    std::vector<Run> runs;
    std::vector<int> parent;
    std::vector<Region> regions;
    std::array<std::uint8_t, 32768> surface{}; // 1 for the colours of the surface being keyed out
    std::vector<std::uint16_t> surfaceColours; // of its pixels, in run order
    // Masks handed out, reused once their callers have let go of them, each with the boxes its
    // last mask was written in (none while its bytes are unknown): outside them it is 0, as
    // only this instance writes it.
    struct Output {
        QImage image;
        std::optional<std::vector<cv::Rect>> written;
    };
    std::vector<Output> outputs;

    template <bool Bgra> std::optional<Grass> estimateGrass(const cv::Mat& frame, int factor);
    void buildTable(const Grass& grass);
    std::uint8_t judge(int colour) const;
    std::uint8_t classOf(int colour) {
        std::uint8_t& k = table[std::size_t(colour)];
        if (k == unjudged) k = judge(colour);
        return k;
    }
    template <bool Bgra> void classify(const cv::Mat& frame, int factor);
    void dropLines();
    void findRegions();
    void dropSmallRegions();
    template <bool Bgra> bool keepPeople(const cv::Mat& frame, int factor, bool keyOutSurfaces);
    template <bool Bgra> bool keyOutSurface(const cv::Mat& frame, int factor, int region);
    void clearDropped();
    void upscale(cv::Mat& out, int factor, Output& target) const;
    Output& output(int width, int height);
};

// Colours are judged on working pixels, each the mean of a factor × factor block of the frame,
// which evens out sensor and compression noise.
struct Blocks {
    int factor;
    int scale; // (sum · scale) >> 16 is sum / factor² for sums of 8-bit values
    explicit Blocks(int f) : factor(f), scale((1 << 16) / (f * f) + 1) {}
};

template <bool Bgra> int blockColour(const std::uint8_t* block, std::size_t step, const Blocks& blocks) {
    constexpr int red = Bgra ? 2 : 0, blue = 2 - red;
    int r = 0, g = 0, b = 0;
    for (int dy = 0; dy < blocks.factor; ++dy)
        for (int dx = 0; dx < blocks.factor; ++dx) {
            const std::uint8_t* p = block + dy * step + 4 * dx;
            r += p[red], g += p[1], b += p[blue];
        }
    return colourIndex((r * blocks.scale) >> 16, (g * blocks.scale) >> 16, (b * blocks.scale) >> 16);
}

// The pitch colour is the peak of a chromaticity histogram of green-dominant pixels; its
// tolerance follows the spread of the pixels around the peak (noise, lighting, stripes).
template <bool Bgra>
auto GrassKeySegmenter::Work::estimateGrass(const cv::Mat& frame, int factor) -> std::optional<Grass> {
    // A sparse grid of working pixels is plenty for the peak of a histogram, and reads a fraction
    // of the frame that the full pass reads again.
    seenColours.clear();
    const Blocks blocks(factor);
    int samples = 0;
    for (int y = 0; y + factor <= frame.rows; y += kSampleStep * factor) {
        const std::uint8_t* row = frame.ptr<std::uint8_t>(y);
        for (int x = 0; x + factor <= frame.cols; x += kSampleStep * factor, ++samples) {
            const int c = blockColour<Bgra>(row + 4 * x, frame.step, blocks);
            if (colourCounts[c]++ == 0) seenColours.push_back(c);
        }
    }
    const auto forget = qScopeGuard([this] {
        for (int c : seenColours)
            colourCounts[c] = 0;
    });
    constexpr int bins = 64;
    std::array<int, bins * bins> histogram{};
    auto binColour = [](int i) {
        return std::array<int, 3>{((i >> 10) & 31) * 8 + 4, ((i >> 5) & 31) * 8 + 4, (i & 31) * 8 + 4};
    };
    auto greenDominant = [](const std::array<int, 3>& c) {
        return c[1] > c[0] && c[1] > c[2] && c[0] + c[1] + c[2] >= 60;
    };
    int greens = 0;
    for (int i : seenColours) {
        const auto c = binColour(i);
        if (!greenDominant(c)) continue;
        const int s = c[0] + c[1] + c[2];
        greens += colourCounts[i];
        histogram[(c[0] * bins / s) * bins + c[1] * bins / s] += colourCounts[i];
    }
    if (greens < kMinGrassShare * samples) return std::nullopt;

    // The strongest histogram peak (3 × 3 bins) among the bins that `allowed` accepts.
    auto peak = [&](auto allowed) {
        int best = -1, bestCount = 0;
        for (int i = 1; i < bins - 1; ++i)
            for (int j = 1; j < bins - 1; ++j) {
                if (!allowed(Chroma{(i + 0.5) / bins, (j + 0.5) / bins, 1 - (i + j + 1.0) / bins})) continue;
                int sum = 0;
                for (int di = -1; di <= 1; ++di)
                    for (int dj = -1; dj <= 1; ++dj)
                        sum += histogram[(i + di) * bins + j + dj];
                if (sum > bestCount) bestCount = sum, best = i * bins + j;
            }
        return best;
    };
    // Mean chromaticity, its spread and the mean brightness of the green samples near a peak.
    struct Cluster {
        double n = 0;
        Chroma centre{};
        double spread = 0, brightness = 0;
    };
    auto cluster = [&](int at) {
        const double peakR = (at / bins + 0.5) / bins, peakG = (at % bins + 0.5) / bins;
        double n = 0, sumR = 0, sumG = 0, sumB = 0, sumS = 0, sumSquares = 0;
        for (int i : seenColours) {
            const auto rgb = binColour(i);
            if (!greenDominant(rgb)) continue;
            const Chroma c = chromaOf(rgb[0], rgb[1], rgb[2]);
            if (std::abs(c.r - peakR) > 0.04 || std::abs(c.g - peakG) > 0.04) continue;
            const double k = colourCounts[i];
            n += k;
            sumR += k * c.r, sumG += k * c.g, sumB += k * c.b, sumS += k * (rgb[0] + rgb[1] + rgb[2]);
            sumSquares += k * (c.r * c.r + c.g * c.g + c.b * c.b);
        }
        Cluster result;
        if (n == 0) return result;
        result.n = n;
        result.centre = {sumR / n, sumG / n, sumB / n};
        const Chroma& m = result.centre;
        result.spread = std::sqrt(std::max(0.0, sumSquares / n - (m.r * m.r + m.g * m.g + m.b * m.b)));
        result.brightness = sumS / n;
        return result;
    };
    auto toleranceOf = [](const Cluster& c) { return std::clamp(3 * c.spread + 0.03, 0.06, 0.14); };

    const Cluster first = cluster(peak([](const Chroma&) { return true; }));
    if (first.n < kMinGrassShare * samples) return std::nullopt;
    double tolerance = toleranceOf(first);
    std::array<Cluster, 2> found{first};
    int count = 1;
    const int secondPeak =
        peak([&](const Chroma& c) { return distance(c, first.centre) > tolerance + 0.03; });
    if (secondPeak >= 0) {
        const Cluster second = cluster(secondPeak);
        if (second.n >= kMinGrassShare * samples) {
            found[count++] = second;
            tolerance = std::max(tolerance, toleranceOf(second));
        }
    }

    Grass grass;
    auto q = [](double v) { return int(std::lround(v * 1024)); };
    for (int k = 0; k < count; ++k) {
        const Cluster& c = found[k];
        grass.colours[grass.count++] = {q(c.centre.r), q(c.centre.g), q(c.centre.b),
                                        int(std::lround(c.brightness / 8))};
    }
    grass.tolerance = q(tolerance);

    int pitch = 0;
    for (int i : seenColours) {
        const auto rgb = binColour(i);
        const Chroma c = chromaOf(rgb[0], rgb[1], rgb[2]);
        for (int k = 0; k < count; ++k)
            if (distance(c, found[k].centre) <= tolerance) {
                pitch += colourCounts[i];
                break;
            }
    }
    if (pitch < kMinPitchShare * samples) return std::nullopt;
    return grass;
}

// The class of each 15-bit colour for this frame's grass. Line paint is white: under the sun it
// is neutral, in the shadow it takes the cast of the light there, which is the shaded grass colour
// divided by the sunlit one. A line pixel blended with grass lies between the grass colour and
// that white.
void GrassKeySegmenter::Work::buildTable(const Grass& grass) {
    tolerance = grass.tolerance / 1024.0;
    // The brighter grass is the sunlit one.
    const auto& sun = grass.count == 2 && grass.colours[1].brightness > grass.colours[0].brightness
                          ? grass.colours[1]
                          : grass.colours[0];
    keyCount = grass.count;
    for (int k = 0; k < grass.count; ++k) {
        const auto& g = grass.colours[k];
        Key& key = keys[std::size_t(k)];
        key.colour = {g.r / 1024.0, g.g / 1024.0, g.b / 1024.0};
        const double r = double(g.r) / sun.r, gg = double(g.g) / sun.g, b = double(g.b) / sun.b;
        key.white = {r / (r + gg + b), gg / (r + gg + b), b / (r + gg + b)};
        key.brightness = g.brightness * 8.0;
        const Chroma& from = key.colour;
        const Chroma& to = key.white;
        key.along = {to.r - from.r, to.g - from.g, to.b - from.b};
        key.lengthSquared =
            std::max(key.along.r * key.along.r + key.along.g * key.along.g + key.along.b * key.along.b, 1e-9);
        key.low = {std::min(from.r, to.r), std::min(from.g, to.g), std::min(from.b, to.b)};
        key.high = {std::max(from.r, to.r), std::max(from.g, to.g), std::max(from.b, to.b)};
    }
    table.fill(unjudged);
    tableFor = grass;
}

std::uint8_t GrassKeySegmenter::Work::judge(int i) const {
    // Most colours are far from the grass and from its lines: a bound that only the distance
    // along one axis gives turns them away before the exact test, which then decides alone. The
    // margins keep the bound clear of the rounding of the exact test.
    const auto beyond = [](double d, double limit) { return d > limit * (1 + 1e-9) + 1e-12; };
    const auto outside = [&](double v, double low, double high) {
        return beyond(std::max(low - v, v - high), kLineChroma);
    };
    const auto nearSegment = [&](const Chroma& c, const Key& key) {
        if (outside(c.r, key.low.r, key.high.r) || outside(c.g, key.low.g, key.high.g) ||
            outside(c.b, key.low.b, key.high.b))
            return false;
        const Chroma& a = key.colour;
        const Chroma& ab = key.along;
        const double t = std::clamp(
            ((c.r - a.r) * ab.r + (c.g - a.g) * ab.g + (c.b - a.b) * ab.b) / key.lengthSquared, 0.0, 1.0);
        return distance(c, Chroma{a.r + t * ab.r, a.g + t * ab.g, a.b + t * ab.b}) <= kLineChroma;
    };
    const double r = ((i >> 10) & 31) * 8 + 4, g = ((i >> 5) & 31) * 8 + 4, b = (i & 31) * 8 + 4;
    const double sum = r + g + b;
    if (sum - 12 < kBlackSum) return grassClass; // the darkest colour of the bin is black
    const Chroma c = chromaOf(r, g, b);
    // Grass by either key wins over a line by the other.
    std::uint8_t k = otherClass;
    for (int j = 0; j < keyCount; ++j) {
        const Key& key = keys[std::size_t(j)];
        // The chromaticity of dark pixels is noisy: widen the key for what is much darker than
        // the grass, so that shaded grass stays grass while black kit stays well outside.
        const double darkness = std::clamp(1 - sum / (0.5 * key.brightness), 0.0, 1.0);
        const double reach = tolerance + 0.12 * darkness;
        const bool far = beyond(std::abs(c.r - key.colour.r), reach) ||
                         beyond(std::abs(c.g - key.colour.g), reach) ||
                         beyond(std::abs(c.b - key.colour.b), reach);
        if (!far && distance(c, key.colour) <= reach) return grassClass;
        if (sum >= 0.8 * key.brightness && nearSegment(c, key)) k = lineClass;
    }
    return k;
}

// The class of every working pixel. This pass reads every byte of the frame, so for factors 1 and
// 2 (every frame up to 1080p) the colours of eight working pixels at a time come from vector
// registers.
template <bool Bgra> void GrassKeySegmenter::Work::classify(const cv::Mat& frame, int factor) {
    keep.create(frame.rows / factor, frame.cols / factor, CV_8UC1);
    const Blocks blocks(factor);
    for (int y = 0; y < keep.rows; ++y) {
        std::uint8_t* out = keep.ptr<std::uint8_t>(y);
        const std::uint8_t* top = frame.ptr<std::uint8_t>(y * factor);
        int x = 0;
#if CV_SIMD128
        if (factor <= 2) {
            const auto* row0 = reinterpret_cast<const unsigned*>(top);
            const auto* row1 = reinterpret_cast<const unsigned*>(top + (factor - 1) * frame.step);
            alignas(16) std::uint16_t colours[8];
            for (; x + 8 <= keep.cols; x += 8) {
                cv::v_uint32x4 p0, p1;
                if (factor == 1) {
                    p0 = cv::v_load(row0 + x);
                    p1 = cv::v_load(row0 + x + 4);
                } else {
                    cv::v_uint32x4 e0, o0, e1, o1, e2, o2, e3, o3;
                    cv::v_load_deinterleave(row0 + 2 * x, e0, o0);
                    cv::v_load_deinterleave(row0 + 2 * x + 8, e1, o1);
                    cv::v_load_deinterleave(row1 + 2 * x, e2, o2);
                    cv::v_load_deinterleave(row1 + 2 * x + 8, e3, o3);
                    p0 = blockMean(e0, o0, e2, o2);
                    p1 = blockMean(e1, o1, e3, o3);
                }
                cv::v_store_aligned(colours, cv::v_pack(colourIndexes<Bgra>(p0), colourIndexes<Bgra>(p1)));
                for (int k = 0; k < 8; ++k)
                    out[x + k] = classOf(colours[k]);
            }
        }
#endif
        for (; x < keep.cols; ++x)
            out[x] = classOf(blockColour<Bgra>(top + 4 * factor * x, frame.step, blocks));
    }
}

// A pixel of line colour with grass at the reach on both sides, across or along, is a pitch
// line. Bodies and kits are wider than the reach, so their own bright neutral parts (white
// shirts and shorts) have kit, not grass, on at least one side; beyond the frame counts as grass.
// Dropped pixels stay marked (not grass) until all are judged, so the order does not matter.
void GrassKeySegmenter::Work::dropLines() {
    const int w = keep.cols, h = keep.rows;
    auto grassAt = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h || keep.at<std::uint8_t>(y, x) == grassClass;
    };
    dropped.clear();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = keep.ptr<std::uint8_t>(y);
        for (std::uint8_t* p = row; (p = static_cast<std::uint8_t*>(std::memchr(p, lineClass, row + w - p)));
             ++p) {
            const int x = int(p - row);
            const bool across = grassAt(x - kLineReach, y) && grassAt(x + kLineReach, y);
            const bool along = grassAt(x, y - kLineReach) && grassAt(x, y + kLineReach);
            if (across || along) {
                *p = droppedLine;
                dropped.push_back(int(p - keep.data));
            } else {
                *p = otherClass;
            }
        }
    }
    for (int offset : dropped)
        keep.data[offset] = grassClass;
}

// Regions are found from runs of player pixels joined across rows (8-connected) with a
// union-find, which costs little when players cover a small part of the frame.
void GrassKeySegmenter::Work::findRegions() {
    runs.clear();
    parent.clear();
    auto root = [this](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::size_t previousBegin = 0, previousEnd = 0;
    for (int y = 0; y < keep.rows; ++y) {
        const std::uint8_t* row = keep.ptr<std::uint8_t>(y);
        const std::size_t begin = runs.size();
        for (int x = 0; x < keep.cols;) {
            if (!row[x]) {
                // Most of the frame is pitch: skip it eight pixels at a time.
                for (++x; x + 8 <= keep.cols; x += 8) {
                    std::uint64_t word;
                    std::memcpy(&word, row + x, 8);
                    if (word) break;
                }
                continue;
            }
            const int x0 = x;
            while (x < keep.cols && row[x])
                ++x;
            const int id = int(parent.size());
            parent.push_back(id);
            runs.push_back({y, x0, x, id});
            // Runs of the row above that touch this one, diagonals included.
            for (std::size_t k = previousBegin; k < previousEnd; ++k) {
                const Run& above = runs[k];
                if (above.x0 > x) break;
                if (above.x1 < x0) continue;
                const int a = root(above.region), b = root(id);
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
        }
        previousBegin = begin;
        previousEnd = runs.size();
    }
    regions.assign(parent.size(), Region{});
    for (auto& run : runs) {
        run.region = root(run.region);
        Region& r = regions[run.region];
        if (r.area == 0) r = {0, run.x0, run.y, run.x1 - 1, run.y};
        r.area += run.x1 - run.x0;
        r.minX = std::min(r.minX, run.x0);
        r.maxX = std::max(r.maxX, run.x1 - 1);
        r.maxY = run.y;
    }
}

// Noise, the ball, and what is left of lines (crossings, ends touching a kit) form regions too
// small or too thin to be a person.
void GrassKeySegmenter::Work::dropSmallRegions() {
    const double minArea = std::max(4.0, 1e-4 * double(keep.total()));
    constexpr double minThickness = 1.6;
    for (auto& r : regions) {
        if (r.area <= 0) continue;
        const double length = std::max(r.maxX - r.minX, r.maxY - r.minY) + 1;
        if (r.area < minArea || r.area / length < minThickness) r.area = -1;
    }
}

// Regions not shaped like people are dropped, unless they are a uniform surface: then its colour
// is keyed out of it (`keyOutSurfaces`), and what stands on it forms regions of its own, to be
// found and judged again. Returns whether a surface was keyed out.
template <bool Bgra>
bool GrassKeySegmenter::Work::keepPeople(const cv::Mat& frame, int factor, bool keyOutSurfaces) {
    bool keyed = false;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        Region& r = regions[i];
        if (r.area <= 0) continue;
        const RegionShape shape{r.maxX - r.minX + 1, r.maxY - r.minY + 1, r.area};
        if (shapedLikePeople(shape, keep.cols, keep.rows)) continue;
        if (keyOutSurfaces && keyOutSurface<Bgra>(frame, factor, int(i))) {
            r.area = 0; // what is left of it is judged once found again
            keyed = true;
        } else {
            r.area = -1;
        }
    }
    return keyed;
}

// Keys a surface's colour out of a region, when one colour covers most of it: the peak of the
// region's colours (each counted with its neighbours a quantisation step away), and around it
// every colour within a few times the spread of the pixels near the peak, in light or in shade
// (a darker version of it: the shadows of the people standing on it). Painted markings (lane
// lines, road markings) are dropped after it as the pitch lines are on grass, or they would join
// everyone on the surface into one region too wide to be people.
template <bool Bgra>
bool GrassKeySegmenter::Work::keyOutSurface(const cv::Mat& frame, int factor, int region) {
    const Blocks blocks(factor);
    auto colourAt = [&](int x, int y) {
        return blockColour<Bgra>(frame.ptr<std::uint8_t>(y * factor) + 4 * factor * x, frame.step, blocks);
    };
    // The region's colours in run order, read once for the passes below.
    seenColours.clear();
    surfaceColours.clear();
    for (const Run& run : runs) {
        if (run.region != region) continue;
        for (int x = run.x0; x < run.x1; ++x) {
            const int c = colourAt(x, run.y);
            surfaceColours.push_back(std::uint16_t(c));
            if (colourCounts[c]++ == 0) seenColours.push_back(c);
        }
    }
    const int total = int(surfaceColours.size());
    const auto forget = qScopeGuard([this] {
        for (int c : seenColours)
            colourCounts[c] = 0, surface[c] = 0;
    });
    // Bin centres in 8-bit levels.
    auto rgbOf = [](int c) {
        return std::array<double, 3>{((c >> 10) & 31) * 8 + 4.0, ((c >> 5) & 31) * 8 + 4.0,
                                     (c & 31) * 8 + 4.0};
    };
    auto near = [&](int c, int reach, auto each) {
        const int r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
        for (int dr = -reach; dr <= reach; ++dr)
            for (int dg = -reach; dg <= reach; ++dg)
                for (int db = -reach; db <= reach; ++db) {
                    const int nr = r + dr, ng = g + dg, nb = b + db;
                    if (nr >= 0 && ng >= 0 && nb >= 0 && nr < 32 && ng < 32 && nb < 32)
                        each((nr << 10) | (ng << 5) | nb);
                }
    };
    int peak = -1, peakCount = 0;
    for (int c : seenColours) {
        int sum = 0;
        near(c, 1, [&](int n) { sum += colourCounts[n]; });
        if (sum > peakCount) peakCount = sum, peak = c;
    }
    if (peak < 0) return false;
    double n = 0;
    std::array<double, 3> sum{}, squares{};
    near(peak, 2, [&](int c) {
        const double k = colourCounts[c];
        const auto rgb = rgbOf(c);
        n += k;
        for (int j = 0; j < 3; ++j)
            sum[j] += k * rgb[j], squares[j] += k * rgb[j] * rgb[j];
    });
    std::array<double, 3> mean{};
    double variance = 0;
    for (int j = 0; j < 3; ++j) {
        mean[j] = sum[j] / n;
        variance += std::max(0.0, squares[j] / n - mean[j] * mean[j]);
    }
    const double tolerance =
        std::clamp(3 * std::sqrt(variance) + 8, kSurfaceTolerance[0], kSurfaceTolerance[1]);
    const double meanSquare = std::max(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2], 1.0);
    int members = 0;
    for (int c : seenColours) {
        const auto rgb = rgbOf(c);
        // The nearest shade of the surface colour: the colour scaled towards black.
        const double t = std::clamp((rgb[0] * mean[0] + rgb[1] * mean[1] + rgb[2] * mean[2]) / meanSquare,
                                    kSurfaceShade, 1.0);
        if (std::hypot(rgb[0] - t * mean[0], rgb[1] - t * mean[1], rgb[2] - t * mean[2]) <= tolerance)
            surface[c] = 1, members += colourCounts[c];
    }
    if (members < kMinSurfaceShare * total) return false;
    dropped.clear();
    std::size_t next = 0;
    for (const Run& run : runs) {
        if (run.region != region) continue;
        std::uint8_t* row = keep.ptr<std::uint8_t>(run.y);
        for (int x = run.x0; x < run.x1; ++x)
            if (surface[surfaceColours[next++]]) row[x] = grassClass;
    }
    const int w = keep.cols, h = keep.rows;
    auto groundAt = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h || keep.at<std::uint8_t>(y, x) == grassClass;
    };
    next = 0;
    for (const Run& run : runs) {
        if (run.region != region) continue;
        const std::uint8_t* row = keep.ptr<std::uint8_t>(run.y);
        for (int x = run.x0; x < run.x1; ++x) {
            const int colour = surfaceColours[next++];
            if (row[x] == grassClass) continue;
            const auto rgb = rgbOf(colour);
            const double lightest = std::max({rgb[0], rgb[1], rgb[2]}),
                         darkest = std::min({rgb[0], rgb[1], rgb[2]});
            if (darkest < kPaintLevel || lightest - darkest > kPaintCast) continue;
            const bool across = groundAt(x - kLineReach, run.y) && groundAt(x + kLineReach, run.y);
            const bool along = groundAt(x, run.y - kLineReach) && groundAt(x, run.y + kLineReach);
            if (across || along) dropped.push_back(int(row + x - keep.data));
        }
    }
    for (int offset : dropped)
        keep.data[offset] = grassClass;
    return true;
}

void GrassKeySegmenter::Work::clearDropped() {
    for (const auto& run : runs)
        if (regions[run.region].area < 0)
            std::memset(keep.ptr<std::uint8_t>(run.y) + run.x0, 0, run.x1 - run.x0);
}

// Only the boxes of the players are scaled up (bilinear, soft edges); the rest of the mask is
// 0. The boxes get a margin of one working pixel so the interpolation reaches zero
// inside them.
void GrassKeySegmenter::Work::upscale(cv::Mat& out, int factor, Output& target) const {
    // Only the boxes the last mask in this buffer was written in are cleared; the rest is 0.
    if (target.written)
        for (const cv::Rect& box : *target.written)
            out(box).setTo(0);
    else
        out.setTo(0);
    target.written.emplace();
    for (const auto& r : regions) {
        if (r.area <= 0) continue;
        const int x0 = std::max(r.minX - 1, 0), y0 = std::max(r.minY - 1, 0);
        const int x1 = std::min(r.maxX + 2, keep.cols), y1 = std::min(r.maxY + 2, keep.rows);
        const cv::Rect from(x0, y0, x1 - x0, y1 - y0);
        // The last block column and row also cover the frame pixels left over by the division.
        const int toX1 = x1 == keep.cols ? out.cols : x1 * factor;
        const int toY1 = y1 == keep.rows ? out.rows : y1 * factor;
        const cv::Rect to(x0 * factor, y0 * factor, toX1 - x0 * factor, toY1 - y0 * factor);
        cv::Mat box = out(to);
        if (factor == 1)
            keep(from).copyTo(box);
        else
            cv::resize(keep(from), box, box.size(), 0, 0, cv::INTER_LINEAR);
        target.written->push_back(to);
    }
}

// Callers keep only the last mask or two (a reader's small mask cache); recycling the ones
// nobody holds any more spares a full-size allocation and its page faults per frame.
auto GrassKeySegmenter::Work::output(int width, int height) -> Output& {
    for (auto& o : outputs)
        if (o.image.isDetached() && o.image.width() == width && o.image.height() == height) return o;
    if (outputs.size() >= 3) outputs.erase(outputs.begin());
    return outputs.emplace_back(Output{QImage(width, height, QImage::Format_Grayscale8), std::nullopt});
}

GrassKeySegmenter::GrassKeySegmenter() : work_(std::make_unique<Work>()) {}

GrassKeySegmenter::~GrassKeySegmenter() = default;

QImage GrassKeySegmenter::mask(const QImage& frame) {
    return segment(frame, nullptr);
}

QImage GrassKeySegmenter::maskWithHalved(const QImage& frame, const QImage& halved) {
    return segment(frame, &halved);
}

QImage GrassKeySegmenter::segment(const QImage& frame, const QImage* halved) {
    if (frame.isNull()) return QImage();
    const std::lock_guard guard(lock_);
    Work& work = *work_;

    QImage converted;
    const QImage* source = &frame;
    if (!isBgra(frame.format()) && !isRgba(frame.format())) {
        converted = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        source = &converted;
    }
    const int width = source->width(), height = source->height();
    int factor = 1;
    while (std::min(width, height) / (2 * factor) >= kMinWorkSide)
        factor *= 2;
    // The working pixels are read from the halved frame where they are its pixels: the frame
    // shrinks by 2 and has no pixels left over by the division.
    const bool readsHalved = halved && factor == 2 &&
                             halved->format() == QImage::Format_ARGB32_Premultiplied &&
                             halved->width() * 2 == width && halved->height() * 2 == height;
    const QImage& read = readsHalved ? *halved : *source;
    const int readFactor = readsHalved ? 1 : factor;
    const cv::Mat in(read.height(), read.width(), CV_8UC4, const_cast<uchar*>(read.constBits()),
                     std::size_t(read.bytesPerLine()));

    // Written while only this instance holds it (bits() must not detach), then shared with the caller.
    Work::Output& target = work.output(width, height);
    QImage& result = target.image;
    cv::Mat out(height, width, CV_8UC1, result.bits(), std::size_t(result.bytesPerLine()));
    const bool bgra = isBgra(read.format());
    const auto grass =
        bgra ? work.estimateGrass<true>(in, readFactor) : work.estimateGrass<false>(in, readFactor);
    if (!grass) {
        out.setTo(0);
        target.written.emplace();
        return result;
    }
    if (work.tableFor != grass) work.buildTable(*grass);
    if (bgra)
        work.classify<true>(in, readFactor);
    else
        work.classify<false>(in, readFactor);
    work.dropLines();
    work.findRegions();
    work.dropSmallRegions();
    // Only regions sized and shaped like people (PersonShapes.h) stay. A region that is not, but
    // mostly of one colour (a road, a running track), has that colour keyed out too, so that the
    // people standing on it are found; the rest (stands, boards) is dropped.
    const bool keyed =
        bgra ? work.keepPeople<true>(in, readFactor, true) : work.keepPeople<false>(in, readFactor, true);
    if (keyed) {
        work.clearDropped();
        work.findRegions();
        work.dropSmallRegions();
        if (bgra)
            work.keepPeople<true>(in, readFactor, false);
        else
            work.keepPeople<false>(in, readFactor, false);
    }
    work.clearDropped();
    work.upscale(out, factor, target);
    return result;
}

} // namespace zb::vision
