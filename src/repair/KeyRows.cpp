// Compiled on its own without errno for the square root, which would otherwise keep the loop
// scalar, and without contracting products into fused multiply-adds, so that the vector builds
// for current processors key exactly as the portable one does (see CMakeLists.txt). The build
// for 512-bit registers takes half to two thirds of the time of the 256-bit one.
#include "repair/KeyRows.h"

#include <algorithm>
#include <bit>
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

#if defined(__GNUC__) && !defined(__clang__)
// The blocks' vector types below never cross a call (every function taking them is inlined), so
// the calling convention for them, which differs between the builds, does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zb::GroundKey {

namespace {

// Below this sum of the components (on the 0…255 scale) a colour's chromaticity would swing
// wildly with noise.
constexpr float chromaFloor255 = 0.06f * 255;
// Pixels are classified in blocks: a block wholly ground or wholly kept is written without the
// fade, which is most of a frame of pitch. A block is one register of the widest build (16
// pixels) and two of the 256-bit one (8): wider blocks there leave the registers spilling to the
// stack. Which pixels a block holds changes no byte written, only what is skipped.
constexpr std::size_t blockWidth = 16;

// A block's values, one lane per pixel. Loops over a block are so short that the compiler
// unrolls them before it would vectorise them; written on whole blocks, every operation is one
// vector instruction (or two or four on narrower registers), rounded as the single values are.
template <std::size_t W> struct Lanes;
template <> struct Lanes<16> {
    using Floats = float __attribute__((vector_size(16 * sizeof(float))));
    using Ints = std::int32_t __attribute__((vector_size(16 * sizeof(std::int32_t))));
    using Bytes = std::int8_t __attribute__((vector_size(16)));
};
template <> struct Lanes<8> {
    using Floats = float __attribute__((vector_size(8 * sizeof(float))));
    using Ints = std::int32_t __attribute__((vector_size(8 * sizeof(std::int32_t))));
    using Bytes = std::int8_t __attribute__((vector_size(8)));
};

// Whether every lane of a comparison's result holds.
template <std::size_t W> [[gnu::always_inline]] inline bool allLanes(typename Lanes<W>::Ints holds) {
    if constexpr (W == 8) {
        // 256-bit registers narrow lanes to bytes only lane by lane: halving twice is quicker.
        using Ints = typename Lanes<8>::Ints;
        holds &= __builtin_shuffle(holds, Ints{4, 5, 6, 7, 0, 1, 2, 3});
        holds &= __builtin_shuffle(holds, Ints{2, 3, 0, 1, 6, 7, 4, 5});
        holds &= __builtin_shuffle(holds, Ints{1, 0, 3, 2, 5, 4, 7, 6});
        return holds[0] != 0;
    } else {
        const typename Lanes<W>::Bytes narrow = __builtin_convertvector(holds, typename Lanes<W>::Bytes);
        std::uint64_t all = ~std::uint64_t(0);
        for (std::size_t i = 0; i < W; i += 8) {
            std::uint64_t part;
            std::memcpy(&part, reinterpret_cast<const char*>(&narrow) + i, sizeof part);
            all &= part;
        }
        return all == ~std::uint64_t(0);
    }
}

// The chromaticities of a block of pixels, one vector per component.
template <std::size_t W> struct Chromaticities {
    using Floats = typename Lanes<W>::Floats;
    using Ints = typename Lanes<W>::Ints;
    Floats r, g, b;
};

template <std::size_t W>
[[gnu::always_inline]] inline void chromaticitiesOf(const QRgb* in, Chromaticities<W>& c) {
    using Floats = typename Lanes<W>::Floats;
    using Ints = typename Lanes<W>::Ints;
    Ints p;
    std::memcpy(&p, in, sizeof p);
    const Floats pr = __builtin_convertvector((p >> 16) & 0xff, Floats);
    const Floats pg = __builtin_convertvector((p >> 8) & 0xff, Floats);
    const Floats pb = __builtin_convertvector(p & 0xff, Floats);
    const Floats sum = pr + pg + pb;
    // 2 / max(sum, floor), the larger one as the sum of both plus their distance, halved.
    const Floats difference = sum - chromaFloor255;
    const Floats magnitude = std::bit_cast<Floats>(std::bit_cast<Ints>(difference) & 0x7fffffff);
    const Floats inverse = 2.0f / (sum + chromaFloor255 + magnitude);
    c.r = pr * inverse;
    c.g = pg * inverse;
    c.b = pb * inverse;
}

// The squared distance of every pixel of the block to one key.
template <std::size_t W>
[[gnu::always_inline]] inline void squaresTo(const Chromaticities<W>& c, const std::array<float, 3>& key,
                                             typename Lanes<W>::Floats& d) {
    using Floats = typename Lanes<W>::Floats;
    const Floats dr = c.r - key[0], dg = c.g - key[1], db = c.b - key[2];
    d = dr * dr + dg * dg + db * db;
}

// The squared distance of every pixel of the block to the nearest key; returns the key nearest
// to the block's last pixel.
template <std::size_t W>
[[gnu::always_inline]] inline std::size_t
squaredDistances(const Chromaticities<W>& c, typename Lanes<W>::Floats& m, const std::array<float, 3>* keys,
                 std::size_t keyCount) {
    using Floats = typename Lanes<W>::Floats;
    using Ints = typename Lanes<W>::Ints;
    squaresTo(c, keys[0], m);
    Ints nearest = {};
    for (std::size_t k = 1; k < keyCount; ++k) {
        Floats d;
        squaresTo(c, keys[k], d);
        const Ints nearer = d < m;
        nearest = nearer ? Ints{} + std::int32_t(k) : nearest;
        m = nearer ? d : m;
    }
    return std::size_t(nearest[W - 1]);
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

// a² (3 − 2a) exceeds 1 for no a ≥ 0, whatever the clamp's rounding leaves, by more than the
// rounding of its own products: a byte times it plus the nudge stays below 256.
[[gnu::always_inline]] inline std::int32_t scaled(std::int32_t byte, float f) {
    return std::int32_t(float(byte) * f + 1e-3f);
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

enum class Block { ground, kept, mixed };

// The bounds of a row's classes as the bits of their floats: squared distances are never
// negative, so their bits compare as the numbers do, in integer lanes; a distance that is not a
// number falls in no class.
struct ClassBits {
    explicit ClassBits(const KeyRow::Bounds& bounds)
        : ground(bounds.ground < 0 ? -1 : bits(bounds.ground)), kept(bits(bounds.kept)),
          keptLimit(bits(bounds.keptLimit)) {}

    static std::int32_t bits(float v) {
        std::int32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }

    std::int32_t ground, kept, keptLimit;
};

// What a pixel needs: its fade exactly 0, exactly 1, or the fade itself.
constexpr std::uint8_t groundPixel = 1, keptPixel = 2;
constexpr std::uint64_t allGround = 0x0101010101010101u * groundPixel;
constexpr std::uint64_t allKept = 0x0101010101010101u * keptPixel;

// Classified pixel by pixel, in plain loops the compiler turns into vector code: on the edges of
// the pitch, ground and mixed blocks alternate as no branch predictor guesses, and a branch on a
// block's class must not wait for the block's distances.
[[gnu::always_inline]] inline void classify(const float* m, std::uint8_t* __restrict pixelClasses,
                                            std::size_t width, const ClassBits& classes) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::int32_t d = ClassBits::bits(m[x]);
        pixelClasses[x] = std::uint8_t((d <= classes.ground) * groundPixel +
                                       (d >= classes.kept && d <= classes.keptLimit) * keptPixel);
    }
}

template <std::size_t W> [[gnu::always_inline]] inline Block blockOf(const std::uint8_t* pixelClasses) {
    static_assert(W % 8 == 0);
    bool ground = true, kept = true;
    for (std::size_t i = 0; i < W; i += 8) {
        std::uint64_t part;
        std::memcpy(&part, pixelClasses + i, 8);
        ground = ground && part == allGround;
        kept = kept && part == allKept;
    }
    return ground ? Block::ground : kept ? Block::kept : Block::mixed;
}

constexpr std::size_t blocksOf(std::size_t width, std::size_t w = blockWidth) {
    return (width + w - 1) / w;
}

// Measures a row block by block into `row`: the squared distance of every pixel to the nearest
// key (in ground blocks, perhaps to another key within the tolerance), and the class of every
// pixel. The pixels after the last whole block are measured as a block of their own, padded with
// black, and always faded.
//
// A block that one key alone puts wholly within the tolerance is ground whatever the other keys
// say, and on a pitch most blocks are, mostly through the key that took the block before: that
// key is measured first, and the others only when it does not take the whole block. Keys that
// are not numbers would change which distance is the nearest, so with one of them every key is
// measured.
template <std::size_t W>
[[gnu::always_inline]] inline void measureRow(const QRgb* in, std::size_t width, KeyRow& row,
                                              const std::array<float, 3>* keys, std::size_t keyCount) {
    const ClassBits classes(row.bounds);
    bool oneFirst = true;
    for (std::size_t k = 0; k < keyCount; ++k)
        oneFirst =
            oneFirst && std::isfinite(keys[k][0]) && std::isfinite(keys[k][1]) && std::isfinite(keys[k][2]);
    float* m = row.m.data();
    std::uint8_t* pixelClasses = row.classes.data();
    Chromaticities<W> c;
    typename Lanes<W>::Floats d;
    std::size_t last = 0;
    const std::size_t whole = width / W;
    if (oneFirst && keyCount > 1) {
        using Ints = typename Lanes<W>::Ints;
        const auto rest = [&](std::size_t i, const Chromaticities<W>& block) {
            last = squaredDistances(block, d, keys, keyCount);
            std::memcpy(m + i * W, &d, sizeof d);
            classify(m + i * W, pixelClasses + i * W, W, classes);
        };
        // Two blocks at a time, one test of their lanes together: most pairs are ground.
        Chromaticities<W> second;
        typename Lanes<W>::Floats e;
        std::size_t i = 0;
        for (; i + 1 < whole; i += 2) {
            chromaticitiesOf(in + i * W, c);
            chromaticitiesOf(in + (i + 1) * W, second);
            squaresTo(c, keys[last], d);
            squaresTo(second, keys[last], e);
            const Ints near = std::bit_cast<Ints>(d) <= classes.ground,
                       nearToo = std::bit_cast<Ints>(e) <= classes.ground;
            if (allLanes<W>(near & nearToo)) {
                std::memset(pixelClasses + i * W, groundPixel, 2 * W);
                continue;
            }
            if (allLanes<W>(near))
                std::memset(pixelClasses + i * W, groundPixel, W);
            else
                rest(i, c);
            if (allLanes<W>(nearToo))
                std::memset(pixelClasses + (i + 1) * W, groundPixel, W);
            else
                rest(i + 1, second);
        }
        for (; i < whole; ++i) {
            chromaticitiesOf(in + i * W, c);
            squaresTo(c, keys[last], d);
            if (allLanes<W>(std::bit_cast<Ints>(d) <= classes.ground))
                std::memset(pixelClasses + i * W, groundPixel, W);
            else
                rest(i, c);
        }
    } else {
        for (std::size_t i = 0; i < whole; ++i) {
            chromaticitiesOf(in + i * W, c);
            squaredDistances(c, d, keys, keyCount);
            std::memcpy(m + i * W, &d, sizeof d);
        }
        classify(m, pixelClasses, whole * W, classes);
    }
    if (whole < blocksOf(width, W)) {
        QRgb tail[W] = {};
        std::memcpy(tail, in + whole * W, (width - whole * W) * sizeof(QRgb));
        chromaticitiesOf(tail, c);
        squaredDistances(c, d, keys, keyCount);
        std::memcpy(m + whole * W, &d, sizeof d);
    }
}

// Calls `write(x, n, block)` for every block of the measured row and then for the pixels after
// the last whole block.
template <std::size_t W, class Write>
[[gnu::always_inline]] inline void writeBlocks(const KeyRow& row, std::size_t width, Write write) {
    const std::uint8_t* pixelClasses = row.classes.data();
    const std::size_t whole = width / W;
    for (std::size_t i = 0; i < whole; ++i)
        write(i * W, W, blockOf<W>(pixelClasses + i * W));
    if (whole * W < width) write(whole * W, width - whole * W, Block::mixed);
}

} // namespace

KeyRow::KeyRow(std::size_t width, float tolerance, float inverseSoftness)
    : m(blocksOf(width) * blockWidth), classes(width), tolerance(tolerance),
      inverseSoftness(inverseSoftness) {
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

namespace {

template <std::size_t W>
[[gnu::always_inline]] inline void keyRowIn(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row,
                                            const std::array<float, 3>* keys, std::size_t keyCount) {
    measureRow<W>(in, width, row, keys, keyCount);
    const float* m = row.m.data();
    const float tolerance = row.tolerance, inverseSoftness = row.inverseSoftness;
    writeBlocks<W>(row, width, [&](std::size_t x, std::size_t n, Block block) {
        switch (block) {
        case Block::ground:
            std::memset(out + x, 0, n * sizeof(QRgb));
            break;
        case Block::kept:
            std::memcpy(out + x, in + x, n * sizeof(QRgb));
            break;
        case Block::mixed:
            fade(in + x, m + x, out + x, n, tolerance, inverseSoftness);
            break;
        }
    });
}

template <std::size_t W>
[[gnu::always_inline]] inline void keyAlphaRowIn(const QRgb* in, std::uint8_t* out, std::size_t width,
                                                 KeyRow& row, const std::array<float, 3>* keys,
                                                 std::size_t keyCount) {
    measureRow<W>(in, width, row, keys, keyCount);
    const float* m = row.m.data();
    const float tolerance = row.tolerance, inverseSoftness = row.inverseSoftness;
    writeBlocks<W>(row, width, [&](std::size_t x, std::size_t n, Block block) {
        switch (block) {
        case Block::ground:
            std::memset(out + x, 0, n);
            break;
        case Block::kept:
            for (std::size_t i = 0; i < n; ++i)
                out[x + i] = std::uint8_t(in[x + i] >> 24);
            break;
        case Block::mixed:
            fadeAlpha(in + x, m + x, out + x, n, tolerance, inverseSoftness);
            break;
        }
    });
}

using KeyRowLoop = void (*)(const QRgb*, QRgb*, std::size_t, KeyRow&, const std::array<float, 3>*,
                            std::size_t);
using KeyAlphaRowLoop = void (*)(const QRgb*, std::uint8_t*, std::size_t, KeyRow&,
                                 const std::array<float, 3>*, std::size_t);

// One build of the keying loops per kind of processor, chosen once: each with the block that
// fills its registers.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v4"))) void keyRowWide(const QRgb* in, QRgb* out, std::size_t width,
                                                          KeyRow& row, const std::array<float, 3>* keys,
                                                          std::size_t keyCount) {
    keyRowIn<16>(in, out, width, row, keys, keyCount);
}
__attribute__((target("arch=x86-64-v3"))) void keyRowAvx2(const QRgb* in, QRgb* out, std::size_t width,
                                                          KeyRow& row, const std::array<float, 3>* keys,
                                                          std::size_t keyCount) {
    keyRowIn<8>(in, out, width, row, keys, keyCount);
}
__attribute__((target("arch=x86-64-v4"))) void keyAlphaRowWide(const QRgb* in, std::uint8_t* out,
                                                               std::size_t width, KeyRow& row,
                                                               const std::array<float, 3>* keys,
                                                               std::size_t keyCount) {
    keyAlphaRowIn<16>(in, out, width, row, keys, keyCount);
}
__attribute__((target("arch=x86-64-v3"))) void keyAlphaRowAvx2(const QRgb* in, std::uint8_t* out,
                                                               std::size_t width, KeyRow& row,
                                                               const std::array<float, 3>* keys,
                                                               std::size_t keyCount) {
    keyAlphaRowIn<8>(in, out, width, row, keys, keyCount);
}
#endif

void keyRowPlain(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row, const std::array<float, 3>* keys,
                 std::size_t keyCount) {
    keyRowIn<16>(in, out, width, row, keys, keyCount);
}
void keyAlphaRowPlain(const QRgb* in, std::uint8_t* out, std::size_t width, KeyRow& row,
                      const std::array<float, 3>* keys, std::size_t keyCount) {
    keyAlphaRowIn<16>(in, out, width, row, keys, keyCount);
}

template <class Loop> Loop chosen(Loop wide, Loop avx2, Loop plain) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return wide;
    if (__builtin_cpu_supports("x86-64-v3")) return avx2;
#else
    (void)wide;
    (void)avx2;
#endif
    return plain;
}

} // namespace

void keyRow(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row, const std::array<float, 3>* keys,
            std::size_t keyCount) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    static const KeyRowLoop loop = chosen<KeyRowLoop>(keyRowWide, keyRowAvx2, keyRowPlain);
#else
    static const KeyRowLoop loop = keyRowPlain;
#endif
    loop(in, out, width, row, keys, keyCount);
}

void keyAlphaRow(const QRgb* in, std::uint8_t* out, std::size_t width, KeyRow& row,
                 const std::array<float, 3>* keys, std::size_t keyCount) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
    static const KeyAlphaRowLoop loop =
        chosen<KeyAlphaRowLoop>(keyAlphaRowWide, keyAlphaRowAvx2, keyAlphaRowPlain);
#else
    static const KeyAlphaRowLoop loop = keyAlphaRowPlain;
#endif
    loop(in, out, width, row, keys, keyCount);
}

namespace {

// `out` = `in` with every byte multiplied by the coverage of its pixel / 255, rounded.
[[gnu::always_inline]] inline void scaleByCoverage(const QRgb* in, const std::uint8_t* coverage, QRgb* out,
                                                   std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint32_t a = coverage[i], p = in[i];
        const auto scale = [a](std::uint32_t byte) {
            const std::uint32_t v = byte * a + 128;
            return (v + (v >> 8)) >> 8;
        };
        out[i] = scale(p >> 24) << 24 | scale((p >> 16) & 0xff) << 16 | scale((p >> 8) & 0xff) << 8 |
                 scale(p & 0xff);
    }
}

[[gnu::always_inline]] inline void blend(const std::int16_t* above, const std::int16_t* below, bool evenRow,
                                         std::uint8_t* out, std::size_t width) {
    const std::int32_t first = evenRow ? 512 : 1536, second = evenRow ? 1536 : 512;
    for (std::size_t x = 0; x < width; ++x)
        out[x] = std::uint8_t((((above[x] * first) >> 16) + ((below[x] * second) >> 16) + 2) >> 2);
}

// Whether the `count` bytes from `bytes` are all 0 or all 255: coverage that scales every byte
// of a pixel to 0 or to itself.
enum class Uniform { none, clear, full };

[[gnu::always_inline]] inline Uniform uniform(const std::uint8_t* bytes) {
    std::uint64_t a, b;
    std::memcpy(&a, bytes, 8);
    std::memcpy(&b, bytes + 8, 8);
    return (a | b) == 0 ? Uniform::clear : (a & b) == ~std::uint64_t(0) ? Uniform::full : Uniform::none;
}

} // namespace

ZB_KEY_ROWS void maskRow(const QRgb* in, const std::uint8_t* coverage, QRgb* out, std::size_t width) {
    std::size_t x = 0;
    // Coverage 0 and 255 scale every byte to 0 and to itself: most of a mask is one or the other.
    for (; x + blockWidth <= width; x += blockWidth) {
        switch (uniform(coverage + x)) {
        case Uniform::clear:
            std::memset(out + x, 0, blockWidth * sizeof(QRgb));
            break;
        case Uniform::full:
            std::memcpy(out + x, in + x, blockWidth * sizeof(QRgb));
            break;
        case Uniform::none:
            scaleByCoverage(in + x, coverage + x, out + x, blockWidth);
            break;
        }
    }
    scaleByCoverage(in + x, coverage + x, out + x, width - x);
}

ZB_KEY_ROWS void maskDoubledRow(const QRgb* in, const DoubledRows& mask, QRgb* out, std::size_t width) {
    std::uint8_t coverage[blockWidth];
    std::size_t x = 0;
    for (; x + blockWidth <= width; x += blockWidth) {
        // The block's coverage blends source columns x / 2 − 1 to x / 2 + 8 of the two rows (the
        // edge ones repeated beyond the rows): when the sixteen around them are uniform in both,
        // so is the block.
        const Uniform above = uniform(mask.sourceAbove + x / 2 - 4),
                      below = uniform(mask.sourceBelow + x / 2 - 4);
        if (above == below && above == Uniform::clear) {
            std::memset(out + x, 0, blockWidth * sizeof(QRgb));
        } else if (above == below && above == Uniform::full) {
            std::memcpy(out + x, in + x, blockWidth * sizeof(QRgb));
        } else {
            blend(mask.widenedAbove + x, mask.widenedBelow + x, mask.evenRow, coverage, blockWidth);
            scaleByCoverage(in + x, coverage, out + x, blockWidth);
        }
    }
    const std::size_t rest = std::min(width - x, blockWidth);
    blend(mask.widenedAbove + x, mask.widenedBelow + x, mask.evenRow, coverage, rest);
    scaleByCoverage(in + x, coverage, out + x, rest);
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

namespace {

// Columns 2j + 1 and 2j + 2 of a widened row, for j from 0 to `pairs` − 1 (`source` and `out`
// from the first pair's source column and result column on): they lie a quarter of a column from
// source column j and from j + 1. Weights in 2048ths, kept divided by 16.
[[gnu::always_inline]] inline void widenedPairs(const std::uint8_t* __restrict source,
                                                std::int16_t* __restrict out, std::size_t pairs) {
    for (std::size_t j = 0; j < pairs; ++j) {
        const std::int32_t s0 = source[j], s1 = source[j + 1];
        out[2 * j] = std::int16_t((s0 * 1536 + s1 * 512) >> 4);
        out[2 * j + 1] = std::int16_t((s0 * 512 + s1 * 1536) >> 4);
    }
}

} // namespace

ZB_KEY_ROWS void doubledColumns(const std::uint8_t* source, std::int16_t* out, std::size_t width) {
    // Weights in 2048ths: an output column lies a quarter of a source column from the nearer
    // one; the first and last columns take their source column alone. Kept divided by 16, as
    // the rows are blended in 16-bit lanes.
    const auto scaled = [](std::int32_t h) { return std::int16_t(h >> 4); };
    out[0] = scaled(source[0] * 2048);
    widenedPairs(source, out + 1, width - 1);
    out[2 * width - 1] = scaled(source[width - 1] * 2048);
}

ZB_KEY_ROWS void doubledColumnsWithin(const std::uint8_t* source, std::int16_t* out, std::size_t width,
                                      std::size_t from, std::size_t to) {
    const auto scaled = [](std::int32_t h) { return std::int16_t(h >> 4); };
    const auto column = [&](std::size_t x) {
        if (x == 0 || x + 1 == 2 * width) {
            out[x] = scaled(source[x / 2] * 2048);
            return;
        }
        // Odd columns lie nearer the source column on their left, even ones the one on their right.
        const std::size_t left = (x - 1) / 2;
        const std::int32_t s0 = source[left], s1 = source[left + 1];
        out[x] = x % 2 ? scaled(s0 * 1536 + s1 * 512) : scaled(s0 * 512 + s1 * 1536);
    };
    to = std::min(to, 2 * width);
    std::size_t x = from;
    if (x < to && x % 2 == 0) column(x++);
    // Columns 2j + 1 and 2j + 2 lie between source columns j and j + 1, as in doubledColumns();
    // the last column is an edge.
    if (x + 1 < to && x + 2 < 2 * width) {
        const std::size_t pairs = (std::min(to, 2 * width - 1) - x) / 2;
        widenedPairs(source + x / 2, out + x, pairs);
        x += 2 * pairs;
    }
    for (; x < to; ++x)
        column(x);
}

ZB_KEY_ROWS void blendedRows(const std::int16_t* above, const std::int16_t* below, bool evenRow,
                             std::uint8_t* out, std::size_t width) {
    blend(above, below, evenRow, out, width);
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
