// Per colour channel c of premultiplied pixels s (source) and d (target), with alphas sa and da:
//   m = div255(s·d + s·(255 − da) + d·(255 − sa))
// the alpha 255 − div255((255 − sa)·(255 − da)) (the same value but for the rounding of
// div255, which the painter's own choice decides), and, below full coverage k, the result mixed
// back as div255(m·k + d·(255 − k)). Every intermediate stays below 65,536, so eight channels
// are computed at once in 16-bit lanes.

#include "materials/MultiplyRows.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zb::MultiplyRows {

namespace {

// x / 255 rounded, for x ≤ 65,025 (the raster painter's own division).
constexpr unsigned div255(unsigned x) {
    return (x + (x >> 8) + 0x80) >> 8;
}

std::uint32_t multiplyPixel(std::uint32_t d, std::uint32_t s, unsigned k) {
    const unsigned sa = s >> 24;
    const unsigned da = d >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned sc = (s >> shift) & 0xff;
        const unsigned dc = (d >> shift) & 0xff;
        unsigned m = shift == 24 ? 255 - div255((255 - sa) * (255 - da))
                                 : div255(sc * dc + sc * (255 - da) + dc * (255 - sa));
        if (k != 255) m = div255(m * k + dc * (255 - k));
        out |= std::uint32_t(m) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// Two pixels widened to 16-bit lanes.
inline __m128i multiplyLanes(__m128i s, __m128i d, __m128i k, __m128i inverseK, bool partial) {
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto alphas = [](__m128i v) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    };
    const auto divide = [&](__m128i x) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), half), 8);
    };
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i inverseSa = _mm_sub_epi16(c255, alphas(s));
    const __m128i inverseDa = _mm_sub_epi16(c255, alphas(d));
    __m128i x = _mm_mullo_epi16(s, d);
    x = _mm_add_epi16(x, _mm_mullo_epi16(s, inverseDa));
    x = _mm_add_epi16(x, _mm_mullo_epi16(d, inverseSa));
    const __m128i alpha = _mm_sub_epi16(c255, divide(_mm_mullo_epi16(inverseSa, inverseDa)));
    __m128i m = _mm_or_si128(_mm_andnot_si128(alphaLanes, divide(x)), _mm_and_si128(alphaLanes, alpha));
    if (partial) m = divide(_mm_add_epi16(_mm_mullo_epi16(m, k), _mm_mullo_epi16(d, inverseK)));
    return m;
}

template <bool partial>
int multiplyBlocks(std::uint32_t* target, const std::uint32_t* source, int count, unsigned k) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i kk = _mm_set1_epi16(short(k));
    const __m128i inverseK = _mm_set1_epi16(short(255 - k));
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const __m128i half = _mm_set1_epi16(0x80);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i alphas = _mm_and_si128(_mm_and_si128(s, d), opaque);
        if (!partial && _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, opaque)) == 0xffff) {
            // An opaque picture over an opaque frame, the common case: the terms with
            // 255 − alpha vanish and each channel is div255(s·d), alpha staying 255.
            const auto product = [&](__m128i a, __m128i b) {
                const __m128i x = _mm_mullo_epi16(a, b);
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), half), 8);
            };
            const __m128i lo = product(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
            const __m128i hi = product(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(lo, hi));
            continue;
        }
        const __m128i lo =
            multiplyLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), kk, inverseK, partial);
        const __m128i hi =
            multiplyLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), kk, inverseK, partial);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same arithmetic on eight pixels at a time, on processors with the wider registers. Its
// instructions are also of the newer encoding, which matters as much as the width: where other
// code in the process has left the upper halves of the registers in use, every instruction of
// the older encoding pays for them, which made the narrow path several times slower inside the
// editor than on its own.
__attribute__((target("avx2"))) inline __m256i divide255Wide(__m256i x) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), _mm256_set1_epi16(0x80)), 8);
}

__attribute__((target("avx2"))) inline __m256i alphasWide(__m256i v) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)),
                                  _MM_SHUFFLE(3, 3, 3, 3));
}

// Four pixels widened to 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i multiplyLanesWide(__m256i s, __m256i d, __m256i k,
                                                                 __m256i inverseK, bool partial) {
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i inverseSa = _mm256_sub_epi16(c255, alphasWide(s));
    const __m256i inverseDa = _mm256_sub_epi16(c255, alphasWide(d));
    __m256i x = _mm256_mullo_epi16(s, d);
    x = _mm256_add_epi16(x, _mm256_mullo_epi16(s, inverseDa));
    x = _mm256_add_epi16(x, _mm256_mullo_epi16(d, inverseSa));
    const __m256i alpha = _mm256_sub_epi16(c255, divide255Wide(_mm256_mullo_epi16(inverseSa, inverseDa)));
    __m256i m = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, divide255Wide(x)),
                                _mm256_and_si256(alphaLanes, alpha));
    if (partial)
        m = divide255Wide(_mm256_add_epi16(_mm256_mullo_epi16(m, k), _mm256_mullo_epi16(d, inverseK)));
    return m;
}

template <bool partial>
__attribute__((target("avx2"))) int multiplyBlocksWide(std::uint32_t* target, const std::uint32_t* source,
                                                       int count, unsigned k) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kk = _mm256_set1_epi16(short(k));
    const __m256i inverseK = _mm256_set1_epi16(short(255 - k));
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
        // Unpacking and packing both work within 128-bit halves, so the order comes back.
        const __m256i sLow = _mm256_unpacklo_epi8(s, zero), sHigh = _mm256_unpackhi_epi8(s, zero);
        const __m256i dLow = _mm256_unpacklo_epi8(d, zero), dHigh = _mm256_unpackhi_epi8(d, zero);
        const __m256i alphas = _mm256_and_si256(_mm256_and_si256(s, d), opaque);
        __m256i lo, hi;
        if (!partial && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, opaque)) == -1) {
            // Opaque over opaque: div255(s·d) per channel, as on the narrow path.
            lo = divide255Wide(_mm256_mullo_epi16(sLow, dLow));
            hi = divide255Wide(_mm256_mullo_epi16(sHigh, dHigh));
        } else {
            lo = multiplyLanesWide(sLow, dLow, kk, inverseK, partial);
            hi = multiplyLanesWide(sHigh, dHigh, kk, inverseK, partial);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

bool hasWideRegisters() {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}
#endif

} // namespace

void multiply(std::uint32_t* target, const std::uint32_t* source, int count, int coverage) {
    const unsigned k = unsigned(coverage < 0 ? 0 : coverage > 255 ? 255 : coverage);
    int i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasWideRegisters()) {
        i = k == 255 ? multiplyBlocksWide<false>(target, source, count, k)
                     : multiplyBlocksWide<true>(target, source, count, k);
        for (; i < count; ++i)
            target[i] = multiplyPixel(target[i], source[i], k);
        return;
    }
#endif
#if defined(__SSE2__)
    i = k == 255 ? multiplyBlocks<false>(target, source, count, k)
                 : multiplyBlocks<true>(target, source, count, k);
#endif
    for (; i < count; ++i)
        target[i] = multiplyPixel(target[i], source[i], k);
}

int coverageOf(double opacity) {
    // The painter keeps its opacity in whole 256ths (cut, not rounded) and scales full
    // coverage (255) by it.
    const double clamped = opacity < 0 ? 0 : opacity > 1 ? 1 : opacity;
    return (255 * int(clamped * 256)) >> 8;
}

} // namespace zb::MultiplyRows
