#pragma once

// The per-row loops of the chromaticity key, in single precision and without branches inside a
// block of pixels, so that the compiler turns them into vector code (and further builds for
// current x86 processors, which give the same bytes).

#include <QRgb>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zb::GroundKey {

// Work row and settings of one keying call, reused from row to row.
struct KeyRow {
    // Squared distances at or below `ground` fade to exactly 0, those from `kept` to `keptLimit`
    // to exactly 1; the defaults hold no distance (a negative tolerance, say).
    struct Bounds {
        float ground = -1, kept = 1, keptLimit = 0;
    };

    KeyRow(std::size_t width, float tolerance, float inverseSoftness);

    std::vector<float> m;
    std::vector<std::uint8_t> classes;
    float tolerance, inverseSoftness;
    Bounds bounds;
};

// The chromaticities of key colours (r, g, b in 0…1) in the precision of the rows.
std::vector<std::array<float, 3>> chromaticityKeys(std::span<const std::array<double, 3>> colors);

// `out` = `in` with every byte multiplied by the smoothstep of how far the pixel's chromaticity
// lies beyond the row's tolerance from the nearest of `keys` (chromaticities, at least one), over
// 1 / its inverse softness, truncated. The factor differs from the exact double calculation by
// far less than a step of a byte; the product is nudged up by a thousandth of a step so that
// exact halves and wholes truncate as they do in double precision.
void keyRow(const QRgb* in, QRgb* out, std::size_t width, KeyRow& row, const std::array<float, 3>* keys,
            std::size_t keyCount);

// The alpha bytes keyRow() would write, alone.
void keyAlphaRow(const QRgb* in, std::uint8_t* out, std::size_t width, KeyRow& row,
                 const std::array<float, 3>* keys, std::size_t keyCount);

// `out` = `in` with every byte multiplied by the coverage of its pixel (0…255) / 255, rounded.
void maskRow(const QRgb* in, const std::uint8_t* coverage, QRgb* out, std::size_t width);

// `out` = the larger alpha of the two pixels at every place.
void maxAlphaRow(const QRgb* first, const QRgb* second, std::uint8_t* out, std::size_t width);

// `out` (`width` pixels) = the rounded mean of each 2 × 2 pixels of the rows `above` and
// `below` (2 · `width` pixels each), byte by byte: OpenCV's area reduction to half size.
void halvedRow(const QRgb* above, const QRgb* below, QRgb* out, std::size_t width);

// A coverage mask scaled to twice its size bilinearly, with OpenCV's fixed-point arithmetic, in
// two steps. doubledColumns(): one source row of `width` bytes widened to 2 · `width` columns
// (kept as sixteenths of the 2048ths OpenCV weighs with). blendedRows(): one row of the result
// (`width` bytes) from the widened source rows on either side of it (the same row at the
// edges); `evenRow` says whether it is an even row of the result, which lies nearer `below`.
void doubledColumns(const std::uint8_t* source, std::int16_t* out, std::size_t width);
// The columns [from, to) of doubledColumns()'s result alone, which read only the source columns
// on either side of them.
void doubledColumnsWithin(const std::uint8_t* source, std::int16_t* out, std::size_t width, std::size_t from,
                          std::size_t to);
void blendedRows(const std::int16_t* above, const std::int16_t* below, bool evenRow, std::uint8_t* out,
                 std::size_t width);

// One row of a frame masked by a coverage mask of half its size, doubled as above: the source
// rows on either side (readable from 4 bytes before to 12 after their `width` / 2 bytes, whatever
// those hold) and the same rows widened.
struct DoubledRows {
    const std::uint8_t* sourceAbove;
    const std::uint8_t* sourceBelow;
    const std::int16_t* widenedAbove;
    const std::int16_t* widenedBelow;
    bool evenRow;
};
// maskRow() of `in` with blendedRows() of the widened rows, without blending where the source
// rows' coverage is wholly 0 or wholly 255 around a run of pixels.
void maskDoubledRow(const QRgb* in, const DoubledRows& mask, QRgb* out, std::size_t width);

// Marks the upper halves of the wide vector registers unused. Qt's fills leave them in use, and
// until they are cleared every instruction of the older encoding (the plain builds of the loops
// around the keying) waits on them.
void clearUpperRegisters();

} // namespace zb::GroundKey
