// Compiled on its own without errno for the square root, which would otherwise keep the loop
// scalar (see CMakeLists.txt).
#include "repair/KeyRows.h"

#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZB_KEY_ROWS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZB_KEY_ROWS
#endif

namespace zb::GroundKey {

namespace {

// Below this sum of the components (on the 0…255 scale) a colour's chromaticity would swing
// wildly with noise.
constexpr float chromaFloor255 = 0.06f * 255;

} // namespace

ZB_KEY_ROWS void keyRow(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row,
                        const std::array<float, 3>* keys, std::size_t keyCount, float tolerance,
                        float inverseSoftness) {
    float* __restrict r = row.r.data();
    float* __restrict g = row.g.data();
    float* __restrict b = row.b.data();
    float* __restrict m = row.m.data();
    for (std::size_t x = 0; x < width; ++x) {
        const auto p = std::int32_t(in[x]);
        const float pr = float((p >> 16) & 0xff), pg = float((p >> 8) & 0xff), pb = float(p & 0xff);
        const float sum = pr + pg + pb;
        // max(sum, floor) without a select, which would keep the division out of vector code.
        const float inverse = 2.0f / (sum + chromaFloor255 + std::fabs(sum - chromaFloor255));
        r[x] = pr * inverse;
        g[x] = pg * inverse;
        b[x] = pb * inverse;
    }
    for (std::size_t k = 0; k < keyCount; ++k) {
        const float kr = keys[k][0], kg = keys[k][1], kb = keys[k][2];
        for (std::size_t x = 0; x < width; ++x) {
            const float dr = r[x] - kr, dg = g[x] - kg, db = b[x] - kb;
            const float d = dr * dr + dg * dg + db * db;
            m[x] = k == 0 || d < m[x] ? d : m[x];
        }
    }
    for (std::size_t x = 0; x < width; ++x) {
        const float t = (std::sqrt(m[x]) - tolerance) * inverseSoftness;
        // clamp(t, 0, 1), again without selects: with them the conversions below stay scalar.
        const float u = 0.5f * (t + std::fabs(t));
        const float a = 0.5f * (u + 1 - std::fabs(u - 1));
        const float f = a * a * (3 - 2 * a);
        const auto p = std::int32_t(in[x]);
        const auto scale = [f](std::int32_t byte) {
            const auto v = std::int32_t(float(byte) * f + 1e-3f);
            return v < 255 ? v : 255;
        };
        out[x] = QRgb(scale((p >> 24) & 0xff) << 24 | scale((p >> 16) & 0xff) << 16 |
                      scale((p >> 8) & 0xff) << 8 | scale(p & 0xff));
    }
}

ZB_KEY_ROWS void maskRow(const QRgb* in, const std::uint8_t* coverage, QRgb* out, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t a = coverage[x], p = in[x];
        const auto scale = [a](std::uint32_t byte) {
            const std::uint32_t v = byte * a + 128;
            return (v + (v >> 8)) >> 8;
        };
        out[x] = scale(p >> 24) << 24 | scale((p >> 16) & 0xff) << 16 | scale((p >> 8) & 0xff) << 8 |
                 scale(p & 0xff);
    }
}

} // namespace zb::GroundKey
