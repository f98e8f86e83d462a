#pragma once

// The per-row loops of the chromaticity key, in single precision and without branches, so that
// the compiler turns them into vector code (and a second build for current x86 processors).

#include <QRgb>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zb::GroundKey {

// Work rows of one keying call, reused from row to row.
struct KeyRow {
    std::vector<float> r, g, b, m;

    explicit KeyRow(std::size_t width) : r(width), g(width), b(width), m(width) {}
};

// `out` = `in` with every byte multiplied by the smoothstep of how far the pixel's chromaticity
// lies beyond `tolerance` from the nearest of `keys` (chromaticities, at least one), over
// 1 / `inverseSoftness`, truncated. The factor differs from the exact double calculation by far
// less than a step of a byte; the product is nudged up by a thousandth of a step so that exact
// halves and wholes truncate as they do in double precision.
void keyRow(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row, const std::array<float, 3>* keys,
            std::size_t keyCount, float tolerance, float inverseSoftness);

// `out` = `in` with every byte multiplied by the coverage of its pixel (0…255) / 255, rounded.
void maskRow(const QRgb* in, const std::uint8_t* coverage, QRgb* out, std::size_t width);

} // namespace zb::GroundKey
