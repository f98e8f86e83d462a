#include "render/PixelRows.h"

#include <algorithm>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zb::PixelRows {
namespace {

void darkenPlain(QRgb* from, QRgb* to, unsigned alpha) {
    const unsigned keep = 255 - alpha, add = alpha << 24;
    for (QRgb* p = from; p < to; ++p) {
        const unsigned x = *p;
        unsigned rb = (x & 0xff00ff) * keep;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        unsigned ag = ((x >> 8) & 0xff00ff) * keep;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        *p = (ag | rb) + add;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Each pixel's channels times 0…255 factors, divided by 255 and rounded as Qt rounds, plus `add`:
// `rb` holds the red and blue factors in its low and high 16 bits, `ag` the green and alpha
// ones. (t × 257) >> 16 is (t + (t >> 8)) >> 8 for every t these products reach.
__attribute__((target("avx2"))) QRgb* scaleAvx2(QRgb* p, QRgb* to, unsigned rb, unsigned ag, unsigned add) {
    const __m256i rbBy = _mm256_set1_epi32(static_cast<int>(rb)), agBy = _mm256_set1_epi32(static_cast<int>(ag));
    const __m256i low = _mm256_set1_epi16(0x00ff), half = _mm256_set1_epi16(0x0080);
    const __m256i by257 = _mm256_set1_epi16(257), plus = _mm256_set1_epi32(static_cast<int>(add));
    for (; to - p >= 8; p += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i r =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, low), rbBy), half), by257);
        const __m256i g =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(x, 8), agBy), half), by257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                            _mm256_add_epi32(_mm256_or_si256(r, _mm256_slli_epi16(g, 8)), plus));
    }
    return p;
}

// The same, sixteen pixels at a time, the remainder under a lane mask.
__attribute__((target("avx512bw"))) void scaleAvx512(QRgb* from, QRgb* to, unsigned rb, unsigned ag, unsigned add) {
    const __m512i rbBy = _mm512_set1_epi32(static_cast<int>(rb)), agBy = _mm512_set1_epi32(static_cast<int>(ag));
    const __m512i low = _mm512_set1_epi16(0x00ff), half = _mm512_set1_epi16(0x0080);
    const __m512i by257 = _mm512_set1_epi16(257), plus = _mm512_set1_epi32(static_cast<int>(add));
    for (QRgb* p = from; p < to; p += 16) {
        const __mmask16 lanes = to - p >= 16 ? __mmask16(0xffff) : __mmask16((1u << (to - p)) - 1);
        const __m512i x = _mm512_maskz_loadu_epi32(lanes, p);
        const __m512i r =
            _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(x, low), rbBy), half), by257);
        const __m512i g =
            _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(x, 8), agBy), half), by257);
        _mm512_mask_storeu_epi32(p, lanes, _mm512_add_epi32(_mm512_or_si512(r, _mm512_slli_epi16(g, 8)), plus));
    }
}

const bool hasAvx512 = __builtin_cpu_supports("avx512bw");
const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// Returns where the wide kernels stopped; the caller finishes the row.
QRgb* scaleWide(QRgb* from, QRgb* to, unsigned rb, unsigned ag, unsigned add) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (hasAvx512) {
        scaleAvx512(from, to, rb, ag, add);
        return to;
    }
    if (hasAvx2) return scaleAvx2(from, to, rb, ag, add);
#endif
    (void)rb, (void)ag, (void)add;
    return from;
}

// The columns [x0, x1) of row `y` that the darkness falls on: up to two spans, either side of
// the kept box.
template <class F> void spansOf(int y, int x0, int x1, const Darkness& d, F&& f) {
    if (d.alpha == 0 || y < d.pixels.top() || y > d.pixels.bottom()) return;
    const int from = std::max(x0, d.pixels.left()), to = std::min(x1, d.pixels.right() + 1);
    if (from >= to) return;
    if (d.kept.isEmpty() || y < d.kept.top() || y > d.kept.bottom()) {
        f(from, to);
        return;
    }
    const int keptFrom = std::clamp(d.kept.left(), from, to), keptTo = std::clamp(d.kept.right() + 1, from, to);
    if (from < keptFrom) f(from, keptFrom);
    if (keptTo < to) f(keptTo, to);
}

} // namespace

void darken(QRgb* from, QRgb* to, unsigned alpha) {
    const unsigned keep = 255 - alpha;
    darkenPlain(scaleWide(from, to, keep * 0x10001u, keep * 0x10001u, alpha << 24), to, alpha);
}

void darken(QRgb* row, int y, const Darkness& darkness) {
    spansOf(y, darkness.pixels.left(), darkness.pixels.right() + 1, darkness,
            [&](int from, int to) { darken(row + from, row + to, darkness.alpha); });
}

void shade(QRgb* row, int y, int x0, int x1, const Darkness& darkness, QPoint offset) {
    const unsigned keep = 255 - darkness.alpha;
    spansOf(y + offset.y(), x0 + offset.x(), x1 + offset.x(), darkness, [&](int from, int to) {
        QRgb* const end = row + to - offset.x();
        for (QRgb* p = scaleWide(row + from - offset.x(), end, keep * 0x10001u, keep | 255u << 16, 0); p < end; ++p) {
            const unsigned x = *p;
            if (!x) continue;
            unsigned rb = (x & 0xff00ff) * keep;
            rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
            unsigned ag = ((x >> 8) & 0xff00ff) * keep;
            ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
            *p = (x & 0xff000000u) | (ag & 0xff00) | rb;
        }
    });
}

} // namespace zb::PixelRows
