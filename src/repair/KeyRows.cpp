// Compiled on its own without errno for the square root, which would otherwise keep the loop
// scalar, and without contracting products into fused multiply-adds, so that the vector builds
// for current processors key exactly as the portable one does (see CMakeLists.txt). The build
// for 512-bit registers takes half to two thirds of the time of the 256-bit one.
#include "repair/KeyRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_KEY_ROWS __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define ZB_KEY_ROWS
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zb::GroundKey {

namespace {

// Below this sum of the components (on the 0…255 scale) a colour's chromaticity would swing
// wildly with noise.
constexpr float chromaFloor255 = 0.06f * 255;
// Pixels are classified in blocks of this many: a block wholly ground or wholly kept is written
// without the fade, which is most of a frame of pitch.
constexpr std::size_t blockWidth = 16;
// Up to this many keys are measured in the same pass as the chromaticity.
constexpr std::size_t fusedKeys = 5;

// The squared chromaticity distance of every pixel to the nearest of the first N keys.
template <std::size_t N>
[[gnu::always_inline]] inline void nearestSquares(const QRgb* in, float* __restrict m, std::size_t width,
                                                  const std::array<float, 3>* keys) {
    float kr[N], kg[N], kb[N];
    for (std::size_t k = 0; k < N; ++k) {
        kr[k] = keys[k][0];
        kg[k] = keys[k][1];
        kb[k] = keys[k][2];
    }
    for (std::size_t x = 0; x < width; ++x) {
        const auto p = std::int32_t(in[x]);
        const float pr = float((p >> 16) & 0xff), pg = float((p >> 8) & 0xff), pb = float(p & 0xff);
        const float sum = pr + pg + pb;
        // max(sum, floor) without a select, which would keep the division out of vector code.
        const float inverse = 2.0f / (sum + chromaFloor255 + std::fabs(sum - chromaFloor255));
        const float r = pr * inverse, g = pg * inverse, b = pb * inverse;
        float best = 0;
        for (std::size_t k = 0; k < N; ++k) {
            const float dr = r - kr[k], dg = g - kg[k], db = b - kb[k];
            const float d = dr * dr + dg * dg + db * db;
            best = k == 0 || d < best ? d : best;
        }
        m[x] = best;
    }
}

// Keys beyond the fused ones, one pass each over the row.
[[gnu::always_inline]] inline void nearerSquares(const QRgb* in, float* __restrict m, std::size_t width,
                                                 const std::array<float, 3>& key) {
    for (std::size_t x = 0; x < width; ++x) {
        const auto p = std::int32_t(in[x]);
        const float pr = float((p >> 16) & 0xff), pg = float((p >> 8) & 0xff), pb = float(p & 0xff);
        const float sum = pr + pg + pb;
        const float inverse = 2.0f / (sum + chromaFloor255 + std::fabs(sum - chromaFloor255));
        const float dr = pr * inverse - key[0], dg = pg * inverse - key[1], db = pb * inverse - key[2];
        const float d = dr * dr + dg * dg + db * db;
        m[x] = d < m[x] ? d : m[x];
    }
}

[[gnu::always_inline]] inline void squaredDistances(const QRgb* in, float* m, std::size_t width,
                                                    const std::array<float, 3>* keys, std::size_t keyCount) {
    switch (std::min(keyCount, fusedKeys)) {
    case 1:
        nearestSquares<1>(in, m, width, keys);
        break;
    case 2:
        nearestSquares<2>(in, m, width, keys);
        break;
    case 3:
        nearestSquares<3>(in, m, width, keys);
        break;
    case 4:
        nearestSquares<4>(in, m, width, keys);
        break;
    default:
        nearestSquares<fusedKeys>(in, m, width, keys);
        break;
    }
    for (std::size_t k = fusedKeys; k < keyCount; ++k)
        nearerSquares(in, m, width, keys[k]);
}

// The fade factor of a squared distance: the smoothstep of how far the distance lies beyond the
// tolerance, over the softness.
[[gnu::always_inline]] inline float factor(float m, float tolerance, float inverseSoftness) {
    const float t = (std::sqrt(m) - tolerance) * inverseSoftness;
    // clamp(t, 0, 1), again without selects: with them the conversions below stay scalar.
    const float u = 0.5f * (t + std::fabs(t));
    const float a = 0.5f * (u + 1 - std::fabs(u - 1));
    return a * a * (3 - 2 * a);
}

[[gnu::always_inline]] inline std::int32_t scaled(std::int32_t byte, float f) {
    const auto v = std::int32_t(float(byte) * f + 1e-3f);
    return v < 255 ? v : 255;
}

[[gnu::always_inline]] inline void fade(const QRgb* in, const float* m, QRgb* out, std::size_t width,
                                        float tolerance, float inverseSoftness) {
    for (std::size_t x = 0; x < width; ++x) {
        const float f = factor(m[x], tolerance, inverseSoftness);
        const auto p = std::int32_t(in[x]);
        out[x] = QRgb(scaled((p >> 24) & 0xff, f) << 24 | scaled((p >> 16) & 0xff, f) << 16 |
                      scaled((p >> 8) & 0xff, f) << 8 | scaled(p & 0xff, f));
    }
}

[[gnu::always_inline]] inline void fadeAlpha(const QRgb* in, const float* m, std::uint8_t* out,
                                             std::size_t width, float tolerance, float inverseSoftness) {
    for (std::size_t x = 0; x < width; ++x)
        out[x] = std::uint8_t(scaled(std::int32_t(in[x] >> 24), factor(m[x], tolerance, inverseSoftness)));
}

// What a run of pixels needs: every pixel's fade exactly 0, exactly 1, or the fade itself.
constexpr std::uint8_t groundPixel = 1, keptPixel = 2;
constexpr std::uint64_t allGround = 0x0101010101010101u * groundPixel;
constexpr std::uint64_t allKept = 0x0101010101010101u * keptPixel;

enum class Block { ground, kept, mixed };

// Squared distances are never negative, so their bits compare as the numbers do, and in integer
// lanes the comparisons become vector code; a distance that is not a number falls in no class.
[[gnu::always_inline]] inline void classifyRow(const float* m, std::uint8_t* __restrict classes,
                                               std::size_t width, const KeyRow::Bounds& bounds) {
    const auto bits = [](float v) {
        std::int32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const std::int32_t ground = bounds.ground < 0 ? -1 : bits(bounds.ground);
    const std::int32_t kept = bits(bounds.kept), keptLimit = bits(bounds.keptLimit);
    for (std::size_t x = 0; x < width; ++x) {
        const std::int32_t d = bits(m[x]);
        classes[x] = std::uint8_t((d <= ground) * groundPixel + (d >= kept && d <= keptLimit) * keptPixel);
    }
}

[[gnu::always_inline]] inline Block blockOf(const std::uint8_t* classes) {
    static_assert(blockWidth == 16);
    std::uint64_t a, b;
    std::memcpy(&a, classes, 8);
    std::memcpy(&b, classes + 8, 8);
    return a == allGround && b == allGround ? Block::ground
           : a == allKept && b == allKept   ? Block::kept
                                            : Block::mixed;
}

} // namespace

KeyRow::KeyRow(std::size_t width, float tolerance, float inverseSoftness)
    : m(width), classes(width), tolerance(tolerance), inverseSoftness(inverseSoftness) {
    if (!(tolerance >= 0) || !(inverseSoftness > 0) || !std::isfinite(inverseSoftness)) return;
    // Margins of a millionth and a hundred-thousandth keep every rounding of the single-precision
    // square root, difference and product on the same side: up to `ground` the fade is exactly 0,
    // from `kept` to `keptLimit` exactly 1 (beyond, the clamp's own rounding could leave 1 by
    // more than the nudge of the product absorbs).
    const double t = tolerance, s = 1.0 / double(inverseSoftness);
    bounds.ground = float(t * t * (1 - 1e-6));
    bounds.kept = float((t + s) * (t + s) * (1 + 1e-5));
    bounds.keptLimit = float((t + 1000 * s) * (t + 1000 * s));
}

ZB_KEY_ROWS void keyRow(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row,
                        const std::array<float, 3>* keys, std::size_t keyCount) {
    const float tolerance = row.tolerance, inverseSoftness = row.inverseSoftness;
    float* m = row.m.data();
    squaredDistances(in, m, width, keys, keyCount);
    classifyRow(m, row.classes.data(), width, row.bounds);
    std::size_t x = 0;
    for (; x + blockWidth <= width; x += blockWidth) {
        switch (blockOf(row.classes.data() + x)) {
        case Block::ground:
            std::memset(out + x, 0, blockWidth * sizeof(QRgb));
            break;
        case Block::kept:
            std::memcpy(out + x, in + x, blockWidth * sizeof(QRgb));
            break;
        case Block::mixed:
            fade(in + x, m + x, out + x, blockWidth, tolerance, inverseSoftness);
            break;
        }
    }
    fade(in + x, m + x, out + x, width - x, tolerance, inverseSoftness);
}

ZB_KEY_ROWS void keyAlphaRow(const QRgb* in, std::uint8_t* out, std::size_t width, KeyRow& row,
                             const std::array<float, 3>* keys, std::size_t keyCount) {
    const float tolerance = row.tolerance, inverseSoftness = row.inverseSoftness;
    float* m = row.m.data();
    squaredDistances(in, m, width, keys, keyCount);
    classifyRow(m, row.classes.data(), width, row.bounds);
    std::size_t x = 0;
    for (; x + blockWidth <= width; x += blockWidth) {
        switch (blockOf(row.classes.data() + x)) {
        case Block::ground:
            std::memset(out + x, 0, blockWidth);
            break;
        case Block::kept:
            for (std::size_t i = 0; i < blockWidth; ++i)
                out[x + i] = std::uint8_t(in[x + i] >> 24);
            break;
        case Block::mixed:
            fadeAlpha(in + x, m + x, out + x, blockWidth, tolerance, inverseSoftness);
            break;
        }
    }
    fadeAlpha(in + x, m + x, out + x, width - x, tolerance, inverseSoftness);
}

ZB_KEY_ROWS void maskRow(const QRgb* in, const std::uint8_t* coverage, QRgb* out, std::size_t width) {
    std::size_t x = 0;
    const auto scaleAll = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const std::uint32_t a = coverage[i], p = in[i];
            const auto scale = [a](std::uint32_t byte) {
                const std::uint32_t v = byte * a + 128;
                return (v + (v >> 8)) >> 8;
            };
            out[i] = scale(p >> 24) << 24 | scale((p >> 16) & 0xff) << 16 | scale((p >> 8) & 0xff) << 8 |
                     scale(p & 0xff);
        }
    };
    // Coverage 0 and 255 scale every byte to 0 and to itself: most of a mask is one or the other.
    for (; x + blockWidth <= width; x += blockWidth) {
        std::uint64_t a, b;
        std::memcpy(&a, coverage + x, 8);
        std::memcpy(&b, coverage + x + 8, 8);
        if ((a | b) == 0)
            std::memset(out + x, 0, blockWidth * sizeof(QRgb));
        else if ((a & b) == ~std::uint64_t(0))
            std::memcpy(out + x, in + x, blockWidth * sizeof(QRgb));
        else
            scaleAll(x, x + blockWidth);
    }
    scaleAll(x, width);
}

ZB_KEY_ROWS void maxAlphaRow(const QRgb* first, const QRgb* second, std::uint8_t* out, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x)
        out[x] = std::uint8_t(std::max(first[x] >> 24, second[x] >> 24));
}

ZB_KEY_ROWS void halvedRow(const QRgb* above, const QRgb* below, QRgb* out, std::size_t width) {
    // Two neighbouring pixels are read as one 64-bit word; two bytes of each pixel lie side by
    // side in 16-bit lanes, where four of them add up without overflow.
    constexpr std::uint64_t lanes = 0x00ff00ff00ff00ffu, half = 0x00020002u;
    for (std::size_t x = 0; x < width; ++x) {
        std::uint64_t a, b;
        std::memcpy(&a, above + 2 * x, sizeof a);
        std::memcpy(&b, below + 2 * x, sizeof b);
        const std::uint64_t even = (a & lanes) + (b & lanes), odd = ((a >> 8) & lanes) + ((b >> 8) & lanes);
        const auto sum = [](std::uint64_t pair) { return std::uint32_t(pair + (pair >> 32) + half); };
        out[x] = ((sum(even) >> 2) & 0x00ff00ffu) | (((sum(odd) >> 2) & 0x00ff00ffu) << 8);
    }
}

ZB_KEY_ROWS void doubledColumns(const std::uint8_t* source, std::int16_t* out, std::size_t width) {
    // Weights in 2048ths: an output column lies a quarter of a source column from the nearer
    // one; the first and last columns take their source column alone. Kept divided by 16, as
    // the rows are blended in 16-bit lanes.
    const auto scaled = [](std::int32_t h) { return std::int16_t(h >> 4); };
    out[0] = scaled(source[0] * 2048);
    for (std::size_t x = 0; x + 1 < width; ++x) {
        const std::int32_t s0 = source[x], s1 = source[x + 1];
        out[2 * x + 1] = scaled(s0 * 1536 + s1 * 512);
        out[2 * x + 2] = scaled(s0 * 512 + s1 * 1536);
    }
    out[2 * width - 1] = scaled(source[width - 1] * 2048);
}

ZB_KEY_ROWS void blendedRows(const std::int16_t* above, const std::int16_t* below, bool evenRow,
                             std::uint8_t* out, std::size_t width) {
    const std::int32_t first = evenRow ? 512 : 1536, second = evenRow ? 1536 : 512;
    for (std::size_t x = 0; x < width; ++x)
        out[x] = std::uint8_t((((above[x] * first) >> 16) + ((below[x] * second) >> 16) + 2) >> 2);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void zeroUpperHalves() {
    _mm256_zeroupper();
}
} // namespace
#endif

void clearUpperRegisters() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) zeroUpperHalves();
#endif
}

} // namespace zb::GroundKey
