#include "render/PixelRows.h"

#include <algorithm>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zb::PixelRows {
namespace {

// How a row's pixels are scaled: each channel times a 0…255 factor, divided by 255 and rounded
// as Qt's raster engine rounds, then `add` added. `rb` holds the red and blue factors in its low
// and high 16 bits, `ag` the green and alpha ones. `opaque` is or-ed into each pixel first.
struct Scale {
    unsigned rb = 0, ag = 0, add = 0, opaque = 0;
};

inline unsigned byTwo(unsigned pair, unsigned factors) {
    // Two channels, 8 bits each at bits 0 and 16, times their factors: (t + (t >> 8) + 128) >> 8.
    const unsigned lo = (pair & 0xff) * (factors & 0xffff), hi = (pair >> 16 & 0xff) * (factors >> 16);
    return ((lo + (lo >> 8) + 0x80) >> 8) | ((hi + (hi >> 8) + 0x80) >> 8) << 16;
}

void scalePlain(const QRgb* from, QRgb* to, int n, const Scale& s) {
    for (int i = 0; i < n; ++i) {
        const unsigned x = from[i] | s.opaque;
        to[i] = (byTwo(x & 0xff00ff, s.rb) | byTwo(x >> 8 & 0xff00ff, s.ag) << 8) + s.add;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// (t × 257) >> 16 is (t + (t >> 8)) >> 8 for every t these products reach, so the wide kernels
// give scalePlain's bytes. Eight pixels at a time; returns how many it did.
__attribute__((target("avx2"))) int scaleAvx2(const QRgb* from, QRgb* to, int n, const Scale& s) {
    const __m256i rbBy = _mm256_set1_epi32(static_cast<int>(s.rb)), agBy = _mm256_set1_epi32(static_cast<int>(s.ag));
    const __m256i low = _mm256_set1_epi16(0x00ff), half = _mm256_set1_epi16(0x0080);
    const __m256i by257 = _mm256_set1_epi16(257), plus = _mm256_set1_epi32(static_cast<int>(s.add));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(s.opaque));
    int i = 0;
    for (; n - i >= 8; i += 8) {
        const __m256i x =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), opaque);
        const __m256i r =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, low), rbBy), half), by257);
        const __m256i g =
            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(x, 8), agBy), half), by257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                            _mm256_add_epi32(_mm256_or_si256(r, _mm256_slli_epi16(g, 8)), plus));
    }
    return i;
}

// The constants of a Scale in 32 lanes.
struct Wide512 {
    __m512i rb, ag, add, opaque;
};

__attribute__((target("avx512bw"))) inline __m512i scaled(__m512i x, const Wide512& w) {
    const __m512i low = _mm512_set1_epi16(0x00ff), half = _mm512_set1_epi16(0x0080);
    const __m512i by257 = _mm512_set1_epi16(257);
    x = _mm512_or_si512(x, w.opaque);
    const __m512i r = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(x, low), w.rb), half), by257);
    const __m512i g = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(x, 8), w.ag), half), by257);
    return _mm512_add_epi32(_mm512_or_si512(r, _mm512_slli_epi16(g, 8)), w.add);
}

// The same, sixteen pixels at a time: whole vectors with plain loads and stores, which stream
// faster than masked ones, and the end under a lane mask.
__attribute__((target("avx512bw"))) int scaleAvx512(const QRgb* from, QRgb* to, int n, const Scale& s) {
    const Wide512 w{_mm512_set1_epi32(static_cast<int>(s.rb)), _mm512_set1_epi32(static_cast<int>(s.ag)),
                    _mm512_set1_epi32(static_cast<int>(s.add)), _mm512_set1_epi32(static_cast<int>(s.opaque))};
    int i = 0;
    for (; n - i >= 16; i += 16)
        _mm512_storeu_si512(to + i, scaled(_mm512_loadu_si512(from + i), w));
    if (i < n) {
        const auto lanes = static_cast<__mmask16>((1u << (n - i)) - 1);
        _mm512_mask_storeu_epi32(to + i, lanes, scaled(_mm512_maskz_loadu_epi32(lanes, from + i), w));
    }
    return n;
}

const bool hasAvx512 = __builtin_cpu_supports("avx512bw");
const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// `n` pixels of `from` scaled into `to` (which may be `from`).
void scale(const QRgb* from, QRgb* to, int n, const Scale& s) {
    int done = 0;
#if defined(__GNUC__) && defined(__x86_64__)
    if (hasAvx512)
        done = scaleAvx512(from, to, n, s);
    else if (hasAvx2)
        done = scaleAvx2(from, to, n, s);
#endif
    scalePlain(from + done, to + done, n - done, s);
}

Scale darkening(unsigned alpha) {
    const unsigned keep = 255 - alpha;
    return {keep * 0x10001u, keep * 0x10001u, alpha << 24, 0};
}

// Copies n premultiplied pixels made opaque: each is what it shows over black. Kept out of line
// so the loop vectorises.
[[gnu::noinline]] void opaqueCopy(const std::uint32_t* __restrict from, std::uint32_t* __restrict to, int n) {
    for (int x = 0; x < n; ++x)
        to[x] = from[x] | 0xff000000u;
}

// The columns [x0, x1) of row `y` that the darkness falls on, in order: up to two spans, either
// side of the kept box.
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
    scale(from, from, static_cast<int>(to - from), darkening(alpha));
}

void darken(QRgb* row, int y, const Darkness& darkness) {
    spansOf(y, darkness.pixels.left(), darkness.pixels.right() + 1, darkness,
            [&](int from, int to) { darken(row + from, row + to, darkness.alpha); });
}

void layOverBlack(const QRgb* from, QRgb* row, int x0, int n, int y, const Darkness* darkness) {
    int x = x0;
    const auto copy = [&](int to) {
        if (to > x) opaqueCopy(from + (x - x0), row + x, to - x);
        x = std::max(x, to);
    };
    if (darkness) {
        Scale dark = darkening(darkness->alpha);
        dark.opaque = 0xff000000u;
        spansOf(y, x0, x0 + n, *darkness, [&](int spanFrom, int spanTo) {
            copy(spanFrom);
            scale(from + (spanFrom - x0), row + spanFrom, spanTo - spanFrom, dark);
            x = spanTo;
        });
    }
    copy(x0 + n);
}

void shade(QRgb* row, int y, int x0, int x1, const Darkness& darkness, QPoint offset) {
    const unsigned keep = 255 - darkness.alpha;
    const Scale colours{keep * 0x10001u, keep | 255u << 16, 0, 0};
    spansOf(y + offset.y(), x0 + offset.x(), x1 + offset.x(), darkness, [&](int from, int to) {
        QRgb* const p = row + from - offset.x();
        scale(p, p, to - from, colours);
    });
}

} // namespace zb::PixelRows
